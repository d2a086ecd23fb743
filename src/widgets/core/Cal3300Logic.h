#pragma once
// The CAL 3300 temperature controller widget's rules without its window: where its parts sit,
// its two heights, and how a set-point band is kept inside the set-point limits.  The LED text of
// a reading follows the mass-flow controller widget (ELflowMfc::CaptionOf).

#include <QRect>

namespace Cal3300 {

constexpr int Width = 54;
constexpr int HeightWithoutEntry = 40;
constexpr int HeightWithEntry = 77;

constexpr QRect LedRect{0, 0, 54, 21};
constexpr int PictureTop = 22;
constexpr QRect ButtonRect{0, 42, 54, 16};
constexpr QRect EditRect{0, 58, 54, 18};

// A band stored by the widget: inside setPointMin .. setPointMax (the minimum wins when the limits
// cross, so a band never lies above the maximum the device allows).
int ClampedBand(int band, int setPointMin, int setPointMax);

} // namespace Cal3300
