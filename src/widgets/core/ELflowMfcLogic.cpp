#include "widgets/core/ELflowMfcLogic.h"

#include "platform/core/Formatting.h"

#include <cmath>

namespace ELflowMfc {

QString CaptionOf(float value, int decimalPlaces)
{
    // A NaN or an infinity has no LED text; the display goes blank rather than showing "NAN".
    if (!std::isfinite(value))
        return QString();
    try {
        return FloatToStrF(double(value), ffFixed, 4, decimalPlaces);
    } catch (...) {
        return QString();
    }
}

double BoundedSetPoint(double requested, double setPointMax)
{
    return requested > setPointMax ? setPointMax : requested;
}

TLayout LayoutFor(bool mfcLabelVisible, bool allowSetPoint)
{
    TLayout l;
    l.TopPos = mfcLabelVisible ? LabelRowHeight : 0;
    l.Led = QRect(1, l.TopPos, 52, 21);
    l.Picture = QPoint(6, l.TopPos + 22);
    l.Button = QRect(0, l.TopPos + 59, 54, 16);
    l.Edit = QRect(0, l.TopPos + 75, 54, 21);
    l.Height = l.TopPos + (allowSetPoint ? HeightWithEntry : HeightWithoutEntry);
    return l;
}

} // namespace ELflowMfc
