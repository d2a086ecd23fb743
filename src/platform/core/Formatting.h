#pragma once
// Number and date texts as the operator sees them: printf-style formats with the locale's
// decimal separator, fixed notation, picture formats, banker's rounding, and the date-time
// patterns "dd/mm/yy  hh:nn:ss", "dd mmm yyyy hh:nn", "dd/mm/yyyy".  The parse-back functions
// read the same texts.

#include "platform/core/Clock.h"

#include <QString>
#include <initializer_list>
#include <variant>

// The decimal separator of the default locale (QLocale()); tests pin the C locale, giving '.'.
QChar DecimalSeparator();

// One argument of Format: an integer, a floating value or a text.
class TFormatArg
{
public:
    TFormatArg(int v) : V(qint64(v)) {}
    TFormatArg(unsigned v) : V(qint64(v)) {}
    TFormatArg(long v) : V(qint64(v)) {}
    TFormatArg(long long v) : V(qint64(v)) {}
    TFormatArg(unsigned long v) : V(qint64(v)) {}
    TFormatArg(unsigned long long v) : V(qint64(v)) {}
    TFormatArg(double v) : V(v) {}
    TFormatArg(float v) : V(double(v)) {}
    TFormatArg(const QString &v) : V(v) {}
    TFormatArg(const char *v) : V(QString::fromUtf8(v)) {}
    std::variant<qint64, double, QString> V;
};

// printf-style formatting: %[-][width][.precision]type with d, u, x (upper-case hex), f, e, g,
// n (fixed with thousands separators), m (as n), s; "%%" is a percent sign.  Floating values use
// the decimal separator; "%f" without a precision means two decimals.  A missing or mistyped
// argument raises EConvertError "Format '%s' invalid or incompatible with argument".
QString Format(const QString &fmt, std::initializer_list<TFormatArg> args);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };
// FloatToStrF: ffFixed gives `digits` decimals (scientific when the integer part has more than
// `precision` digits); ffGeneral the shortest text of at most `precision` significant digits.
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
QString FloatToStr(double value); // ffGeneral, 15 digits
// Picture formats such as "0.00", "#.##", "#0.###", "###": '0' a digit always shown, '#' a digit
// shown when significant, '.' the decimal separator, ',' thousands grouping, ';' sections
// (positive;negative;zero), quoted text kept.
QString FormatFloat(const QString &picture, double value);

// Round half to even (452.5 -> 452, 453.5 -> 454); Trunc toward zero.
qint64 Round(double value);
qint64 Trunc(double value);

// Reading numbers back.  StrToFloat accepts the locale's separator (and '.'), surrounding blanks
// and an exponent, and raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(const QString &text);
double StrToFloatDef(const QString &text, double def);
bool TryStrToFloat(const QString &text, double &value);
// Decimal or "$"/"0x" hexadecimal; EConvertError "'%s' is not a valid integer value".
int StrToInt(const QString &text);
int StrToIntDef(const QString &text, int def);
bool TryStrToInt(const QString &text, int &value);

// Date-time patterns: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz am/pm, "/" and ":"
// literally, text in quotes kept; m or mm right after an hour means minutes.
// A time outside the calendar (InCalendar) gives no text.
QString FormatDateTime(const QString &pattern, TDateTime dt);
// Parses a text written with the same pattern; false when it does not fit.  Two-digit years
// are taken as 20yy.
bool TryParseDateTime(const QString &pattern, const QString &text, TDateTime &dt);

extern const char *const ShortMonthNames[12];

// A text as a window must draw it.  Text layout treats a soft hyphen (U+00AD) as a place where a
// word may break and draws nothing elsewhere, while the unit texts ("ln min" + U+00AD + U+00B9)
// use it for the minus of "min⁻¹", as the fonts of the platform they come from drew it: before a
// superscript digit it becomes the superscript minus (U+207B), elsewhere a hyphen.
QString VisibleText(const QString &text);
