/*
 * Converts between the edit's text and its number: a spin step parses the text, adds or subtracts
 * the increment, then bounds and formats the result.
 */
#include "widgets/core/FloatSpinValue.h"

#include "platform/core/Formatting.h"

#include <cmath>

double TFloatSpinValue::CheckValue(double value) const
{
    if (MinValue == MaxValue)
        return value;
    if (value < MinValue)
        return MinValue;
    if (value > MaxValue)
        return MaxValue;
    return value;
}

double TFloatSpinValue::ValueOf(const QString &text) const
{
    // The parsed number is not bounded here: with limits 0 to 10, "50" reads as 50 and its up step
    // writes "10".
    double v = 0;
    if (!TryStrToFloat(text, v) || !std::isfinite(v))
        return MinValue;
    return v;
}

QString TFloatSpinValue::TextOf(double value) const
{
    return FloatToStr(CheckValue(value));
}

bool TFloatSpinValue::AcceptsChar(QChar c) const
{
    const ushort u = c.unicode();
    const bool control = u < 32;
    // Backspace (8) is refused here because it would change the text.
    if (!EditorEnabled)
        return control && u != 8 && u != 13;
    if (control)
        return u != 13;
    return c == QLatin1Char('+') || c == QLatin1Char('-') || (u >= '0' && u <= '9') || c == DecimalSeparator();
}
