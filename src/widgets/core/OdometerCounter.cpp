/*
 * Keeps a bounded counter value and works out how its digits are written and rolled. Base and
 * digit count fix the limit; changing either one recomputes it and passes the stored value through
 * SetValue again, so that it fits. SetValue has Classify reduce and compare a new value before it
 * is stored, and the returned change tells a roll from a plain redraw. Frame works from two digit
 * strings alone and touches no counter state.
 */
#include "widgets/core/OdometerCounter.h"

namespace {
constexpr quint32 LargeLimit = 2147483647u;
const char Glyphs[] = "0123456789ABCDEF";
} // namespace

quint32 TOdometerCounter::LimitFor(TBaseType base, int digitCount)
{
    switch (base) {
    case btDecimal: {
        // Ten nines do not fit in 32 bits, so the limit stops at the signed 32-bit maximum; 9
        // digits still give 999999999.
        if (digitCount >= 10)
            return LargeLimit;
        quint32 l = 0;
        for (int i = 0; i < digitCount; ++i)
            l = l * 10 + 9;
        return l;
    }
    case btHexadecimal:
        if (digitCount >= 8)
            return LargeLimit;
        // Each digit holds four bits: 2 digits give 256 - 1 = 255.
        return quint32((quint64(1) << (4 * digitCount)) - 1);
    case btBinary:
        if (digitCount >= 32)
            return LargeLimit;
        return quint32((quint64(1) << digitCount) - 1);
    }
    return LargeLimit;
}

QString TOdometerCounter::DigitString(quint32 value, TBaseType base, int digitCount)
{
    QString s;
    switch (base) {
    case btBinary:
        // Shifting a 32-bit value by 32 or more is undefined, so positions above bit 31 become '0'
        // without a shift.
        for (int i = digitCount - 1; i >= 0; --i)
            s += QLatin1Char(i < 32 && ((value >> i) & 1u) ? '1' : '0');
        return s;
    case btDecimal:
        s = QString::number(value);
        break;
    case btHexadecimal:
        s = QString::number(value, 16).toUpper();
        break;
    }
    // A value wider than the digits keeps its lowest digits, as a mechanical counter would.
    if (s.size() > digitCount)
        return s.right(digitCount);
    return s.rightJustified(digitCount, QLatin1Char('0'));
}

int TOdometerCounter::GlyphIndex(QChar c)
{
    for (int i = 0; i < 16; ++i)
        if (c == QLatin1Char(Glyphs[i]))
            return i;
    return BlankGlyph;
}

bool TOdometerCounter::SetBaseType(TBaseType b)
{
    if (b == FBaseType)
        return false;
    FBaseType = b;
    FLimit = LimitFor(FBaseType, FDigitCount);
    // Fits the kept value to the new limit: decimal 200 in 3 digits becomes 200 % 7 = 4 in binary.
    SetValue(FValue);
    return true;
}

bool TOdometerCounter::SetDigitCount(int n)
{
    if (n <= 0 || n > MaxDigits || n == FDigitCount)
        return false;
    FDigitCount = n;
    if (FRedDigitCount > n)
        FRedDigitCount = n;
    FLimit = LimitFor(FBaseType, FDigitCount);
    SetValue(FValue);
    return true;
}

bool TOdometerCounter::SetRedDigitCount(int n)
{
    if (n < 0 || n == FRedDigitCount || n > FDigitCount)
        return false;
    FRedDigitCount = n;
    FLimit = LimitFor(FBaseType, FDigitCount);
    SetValue(FValue);
    return true;
}

TOdometerCounter::TChange TOdometerCounter::Classify(quint32 v, quint32 *bounded) const
{
    // The limit is at least 1 because SetDigitCount refuses counts below 1, so the modulo cannot
    // divide by zero. With limit 99, 250 becomes 52.
    if (v > FLimit)
        v %= FLimit;
    if (bounded)
        *bounded = v;
    // Both guards keep a wrap from counting as a step: at limit 99, setting 0 is a jump, and only
    // Increase rolls over.
    if (FValue < FLimit && v == FValue + 1)
        return chStepUp;
    if (FValue > 0 && v == FValue - 1)
        return chStepDown;
    return v != FValue ? chJump : chNone;
}

TOdometerCounter::TChange TOdometerCounter::SetValue(quint32 v)
{
    // Classify writes the reduced value back into v, so the default branch stores one within the
    // limit.
    const TChange change = Classify(v, &v);
    switch (change) {
    case chStepUp: Increase(); break;
    case chStepDown: Decrease(); break;
    default: FValue = v; break;
    }
    return change;
}

void TOdometerCounter::Increase()
{
    FValue = FValue >= FLimit ? 0 : FValue + 1;
}

void TOdometerCounter::Decrease()
{
    FValue = FValue == 0 ? FLimit : FValue - 1;
}

QList<TOdometerCounter::TFrameDigit> TOdometerCounter::Frame(const QString &oldDigits, const QString &newDigits,
                                                             int frame, int digitHeight, bool increasing,
                                                             bool incTopToBottom)
{
    QList<TFrameDigit> out;
    const int n = int(newDigits.size());
    if (digitHeight <= 0)
        digitHeight = 1;
    frame = qBound(0, frame, digitHeight);
    // Both divisions round down: with height 20, frame 10 gives way 127 and shift 9, while frame
    // 20 gives 255 and exactly 20, so the roll ends in place.
    const int way = frame * 255 / digitHeight;          // of 255
    const int shift = way * digitHeight / 255;          // pixels
    // Rising values roll up (the next glyph comes from below) unless the counter rolls top to
    // bottom; falling values roll the other way.  Every changing digit, a wrap to 0 included,
    // moves the same way.
    const bool fromAbove = increasing == incTopToBottom;
    for (int i = 0; i < n; ++i) {
        TFrameDigit d;
        d.To = GlyphIndex(newDigits.at(i));
        // A position with no old digit uses the new glyph for both ends and stays still.
        d.From = i < oldDigits.size() ? GlyphIndex(oldDigits.at(i)) : d.To;
        d.Moving = d.From != d.To;
        if (d.Moving) {
            d.FromAbove = fromAbove;
            d.Offset = fromAbove ? shift : -shift;
        } else {
            d.From = d.To;
        }
        out.append(d);
    }
    return out;
}
