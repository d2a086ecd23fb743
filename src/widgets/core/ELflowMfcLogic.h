#pragma once
// The mass-flow controller widget's rules without its window: the LED text of a measured value,
// where the parts sit for a label row and set-point entry, and the set point's upper bound.

#include <QPoint>
#include <QRect>
#include <QString>

namespace ELflowMfc {

// Fixed-point with `decimalPlaces` decimals and 4 significant digits (more than 4 integer digits
// come out in scientific notation); a value that cannot be written gives an empty text.
QString CaptionOf(float value, int decimalPlaces);

// The set point kept for a requested value: never above `setPointMax`.
double BoundedSetPoint(double requested, double setPointMax);

constexpr int Width = 54;
constexpr int LabelRowHeight = 20;
constexpr int HeightWithoutEntry = 58;
constexpr int HeightWithEntry = 97;

// Places of the parts for a top offset (0, or the label row while the label is visible).
struct TLayout
{
    int TopPos = 0;
    QRect Led;
    QPoint Picture;
    QRect Button;
    QRect Edit;
    int Height = HeightWithoutEntry;
};
TLayout LayoutFor(bool mfcLabelVisible, bool allowSetPoint);

} // namespace ELflowMfc
