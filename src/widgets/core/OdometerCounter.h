#pragma once
// The odometer's counting without its window: the largest value for a base and a number of
// digits, the digit string of a value, what a new value does (one step up or down rolls, any other
// change redraws at once) and where each digit's glyphs sit in a frame of the roll.

#include <QList>
#include <QString>
#include <QtGlobal>

enum TAnimationType { atNone, atSynchronous, atAsynchronous };
enum TBaseType { btBinary, btDecimal, btHexadecimal };

class TOdometerCounter
{
public:
    static constexpr int MaxDigits = 32;
    static constexpr int BlankGlyph = 16; // glyph index of the blank in "0123456789ABCDEF"+blank

    // What setting a value led to.
    enum TChange { chNone, chStepUp, chStepDown, chJump };

    quint32 Value() const { return FValue; }
    quint32 Limit() const { return FLimit; }
    TBaseType BaseType() const { return FBaseType; }
    int DigitCount() const { return FDigitCount; }
    int RedDigitCount() const { return FRedDigitCount; }

    // Setters follow the widget's property rules; each returns true when it took the value (the
    // widget then stops its animation and redraws).
    bool SetBaseType(TBaseType b);
    bool SetDigitCount(int n);
    bool SetRedDigitCount(int n);

    // A value above Limit is taken modulo Limit; one step up from below Limit or one step down
    // from above 0 is a step, anything else a jump.  The value is stored in every case.
    TChange SetValue(quint32 v);
    // What SetValue(v) would do, without doing it; `bounded` receives v after the modulo.
    TChange Classify(quint32 v, quint32 *bounded = nullptr) const;
    // One step up (Limit wraps to 0) and one step down (0 wraps to Limit).
    void Increase();
    void Decrease();

    static quint32 LimitFor(TBaseType base, int digitCount);
    // Exactly digitCount digits: binary the lowest bits, decimal and hexadecimal (upper case)
    // padded with zeros on the left.
    static QString DigitString(quint32 value, TBaseType base, int digitCount);
    QString DigitString() const { return DigitString(FValue, FBaseType, FDigitCount); }
    // Glyph index of a character: its place in "0123456789ABCDEF", else the blank.
    static int GlyphIndex(QChar c);

    // One digit of a frame of the roll from `oldDigits` to `newDigits` (same length).  The digit
    // shows glyph `From` moved by `Offset` pixels and glyph `To` beside it; Offset is negative
    // when the glyphs move up the window.  A digit that does not change has Offset 0 and From==To.
    struct TFrameDigit
    {
        int From = BlankGlyph;
        int To = BlankGlyph;
        int Offset = 0; // pixels From is moved by; To sits at Offset + digitHeight (or - digitHeight)
        bool Moving = false;
        bool FromAbove = false; // To comes in from above (glyphs move down)
    };
    // frame 0 .. digitHeight; the way done is frame x 255 / digitHeight (of 255).
    static QList<TFrameDigit> Frame(const QString &oldDigits, const QString &newDigits, int frame,
                                    int digitHeight, bool increasing, bool incTopToBottom);

    // Are the last `RedDigitCount` positions red?
    bool IsRed(int position) const { return position >= FDigitCount - FRedDigitCount; }

private:
    quint32 FValue = 0;
    quint32 FLimit = 99999999;
    TBaseType FBaseType = btDecimal;
    int FDigitCount = 8;
    int FRedDigitCount = 0;
};
