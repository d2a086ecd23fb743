/*
 * Clamps a set-point band to its limits with two ordered tests.
 */
#include "widgets/core/Cal3300Logic.h"

namespace Cal3300 {

int ClampedBand(int band, int setPointMin, int setPointMax)
{
    if (band > setPointMax)
        band = setPointMax;
    // Tested last: with crossed limits 10 and 5, band 7 drops to 5 and ends at 10.
    if (band < setPointMin)
        band = setPointMin;
    return band;
}

} // namespace Cal3300
