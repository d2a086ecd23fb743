/*
 * Turns numbers and times into text and back, with the separators of the default QLocale but
 * English month and day names. Numbers are first built as digit strings in the C locale by FixedC
 * or SignificantDigits, which do their own rounding, and are localised last. These helpers expect
 * finite values, so FloatToStrF, Format and FormatFloat divert infinities and NaN to NonFinite
 * beforehand. FormatDateTime and TryParseDateTime share Tokenise, so writing and reading split a
 * pattern the same way. The Try functions return false and leave the output alone on bad text;
 * StrToFloat and StrToInt throw EConvertError instead.
 */
#include "platform/core/Formatting.h"

#include "platform/core/Exceptions.h"

#include <QLocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

const char *const ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
static const char *const LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                               "July",    "August",   "September", "October", "November", "December"};
static const char *const ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
static const char *const LongDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};

QChar DecimalSeparator()
{
    const QString dp = QLocale().decimalPoint();
    return dp.isEmpty() ? QChar('.') : dp.at(0);
}

static QChar ThousandSeparator()
{
    const QString gs = QLocale().groupSeparator();
    return gs.isEmpty() ? QChar(',') : gs.at(0);
}

// Fixed notation in the C locale.  A digit string that ends in an exact half rounds away from
// zero (2.5 -> "3", 0.125 -> "0.13"), as texts shown to operators always have; Round() is the
// one place with banker's rounding.
static QString FixedC(double value, int decimals)
{
    // At most 60 decimals are printed, so the 309 integer digits of the largest double, the point
    // and the terminator still fit in buf.
    decimals = std::clamp(decimals, 0, 40);
    char buf[512];
    // glibc prints the exact binary value, so the digit after the kept ones decides.
    std::snprintf(buf, sizeof buf, "%.*f", decimals + 20, std::abs(value));
    QByteArray s(buf);
    const int dot = s.indexOf('.');
    QByteArray kept = s.left(decimals > 0 ? dot + 1 + decimals : dot);
    // The first dropped digit alone decides. 2.675 is stored slightly below that value and prints
    // as 2.67499..., so with two decimals the digit is 4 and the result 2.67.
    if (s.at(dot + 1 + decimals) >= '5') {
        int i = kept.size() - 1;
        for (; i >= 0; --i) {
            if (kept[i] == '.')
                continue;
            if (kept[i] == '9') {
                kept[i] = '0';
            } else {
                kept[i] = char(kept[i] + 1);
                break;
            }
        }
        // The carry ran off the front: 9.5 with no decimals keeps 9, turns it to 0 and becomes 10.
        if (i < 0)
            kept.prepend('1');
    }
    bool allZero = true;
    for (char c : kept)
        if (c != '0' && c != '.')
            allZero = false;
    // A negative value that rounds to zero loses its sign: -0.001 with two decimals gives 0.00.
    if (value < 0 && !allZero)
        kept.prepend('-');
    return QString::fromLatin1(kept);
}

static QString Localise(QString s)
{
    const QChar sep = DecimalSeparator();
    if (sep != QChar('.'))
        s.replace(QChar('.'), sep);
    return s;
}

// Counts from the right end of the integer digits, with the sign kept out, so -123456 becomes
// -123,456 and not -,123,456. Only the decimals pass through Localise, after the separators are
// in; in a locale that groups with a point, replacing over the whole text would change those as
// well.
static QString Group(const QString &fixedC)
{
    // fixedC: optional '-', digits, optional '.' and decimals, C locale.
    int start = fixedC.startsWith('-') ? 1 : 0;
    int dot = fixedC.indexOf('.');
    if (dot < 0)
        dot = fixedC.size();
    QString intPart = fixedC.mid(start, dot - start);
    QString grouped;
    const QChar ts = ThousandSeparator();
    for (int i = 0; i < intPart.size(); ++i) {
        if (i > 0 && (intPart.size() - i) % 3 == 0)
            grouped += ts;
        grouped += intPart.at(i);
    }
    return fixedC.left(start) + grouped + Localise(fixedC.mid(dot));
}

// The first `digits` significant digits of |value|, rounded half away from zero, and the
// decimal exponent of the first one.
static void SignificantDigits(double value, int digits, QByteArray &ds, int &exp)
{
    char buf[128];
    // Prints 20 digits more than asked, so ds.at(digits) is the first one dropped. Callers keep
    // digits within 1 to 18, which fits buf.
    std::snprintf(buf, sizeof buf, "%.*e", digits + 19, std::abs(value));
    const char *e = std::strchr(buf, 'e');
    exp = std::atoi(e + 1);
    ds.clear();
    for (const char *p = buf; p < e; ++p)
        if (*p != '.')
            ds += *p;
    const bool up = ds.at(digits) >= '5';
    ds.truncate(digits);
    if (up) {
        int i = digits - 1;
        for (; i >= 0 && ds[i] == '9'; --i)
            ds[i] = '0';
        if (i >= 0) {
            ds[i] = char(ds[i] + 1);
        } else {
            // The kept digits were all nines: 999.96 to four digits has 9999 with a 6 following,
            // becomes 1000, and its exponent goes from 2 to 3.
            ds.prepend('1');
            ds.truncate(digits);
            ++exp;
        }
    }
}

// |value| rounded to `digits` significant digits, with its sign.
static double RoundSignificant(double value, int digits)
{
    if (value == 0)
        return 0;
    QByteArray ds;
    int exp;
    SignificantDigits(value, digits, ds, exp);
    // The digits go back through text, 1235 with exponent 2 as 1.235e2, so the result is the
    // double nearest to the rounded decimal, 123.5.
    const double r = std::strtod((ds.left(1) + '.' + ds.mid(1) + 'e' + QByteArray::number(exp)).constData(), nullptr);
    return value < 0 ? -r : r;
}

// "-d.ddd...E+ddd" with `digits` significant digits and at least `expDigits` exponent digits.
static QString Scientific(double value, int digits, int expDigits, bool plusSign, bool trimZeros)
{
    digits = std::clamp(digits, 1, 18);
    QByteArray ds;
    int exp = 0;
    if (value != 0)
        SignificantDigits(value, digits, ds, exp);
    else
        ds = QByteArray(digits, '0');
    QString mant = (value < 0 ? QStringLiteral("-") : QString()) + QChar(ds.at(0));
    if (digits > 1)
        mant += '.' + QString::fromLatin1(ds.mid(1));
    if (trimZeros && mant.contains('.')) {
        while (mant.endsWith('0'))
            mant.chop(1);
        if (mant.endsWith('.'))
            mant.chop(1);
    }
    // 12345.678 with five digits and three exponent digits gives 1.2346E+004; with expDigits 0 the
    // exponent is as long as it needs to be.
    QString es = QString::number(std::abs(exp)).rightJustified(expDigits, '0');
    QString sign = exp < 0 ? QStringLiteral("-") : (plusSign ? QStringLiteral("+") : QString());
    return Localise(mant) + 'E' + sign + es;
}

// The shortest text of at most `precision` significant digits (ffGeneral).
static QString General(double value, int precision)
{
    if (value == 0)
        return QStringLiteral("0");
    if (precision < 1 || precision > 18)
        precision = 15;
    QByteArray ds;
    int exp;
    SignificantDigits(value, precision, ds, exp);
    // exp is the exponent after rounding, so 999999999999999.9 at 15 digits counts as 1E15 and
    // takes this branch. At the small end 0.00001 still prints in full and 0.000001 becomes 1E-6.
    if (exp >= precision || exp < -5)
        return Scientific(value, precision, 0, false, true);
    const int decimals = std::max(0, precision - 1 - exp);
    QString s = FixedC(value, decimals);
    if (s.contains('.')) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
    if (s == QStringLiteral("-0"))
        s = QStringLiteral("0");
    return Localise(s);
}

static QString NonFinite(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits)
{
    // snprintf writes inf and nan without the point or the e that the digit helpers look for, so
    // such values must leave here.
    if (!std::isfinite(value))
        return NonFinite(value);
    if (precision < 1 || precision > 18)
        precision = 15;
    switch (format) {
    case ffGeneral: return General(value, precision);
    // For the exponent format digits is the least number of exponent digits, not of decimals.
    case ffExponent: return Scientific(value, precision, std::clamp(digits, 0, 4), true, false);
    case ffFixed:
    case ffNumber: {
        digits = std::clamp(digits, 0, 18);
        // A value with more integer digits than precision switches to scientific notation: 1234567
        // at precision 6 has seven and gives 1.23457E+6.
        if (value != 0 && std::floor(std::log10(std::abs(value))) + 1 > precision)
            return Scientific(value, precision, 0, true, false);
        // Round to the precision's significant digits first, then show `digits` decimals.
        QString s = FixedC(RoundSignificant(value, precision), digits);
        return format == ffNumber ? Group(s) : Localise(s);
    }
    }
    return QString();
}

// Fifteen significant digits hide the binary tail of a double, so 0.1 + 0.2 reads 0.3, but not
// every double comes back unchanged from the text.
QString FloatToStr(double value)
{
    return FloatToStrF(value, ffGeneral, 15, 0);
}

// ---------------------------------------------------------------- Format

static EConvertError FormatError(const QString &fmt)
{
    return EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fmt));
}

// Copies fmt and replaces its % specifiers with the arguments. next is the argument the following
// specifier takes. Types must match exactly: an integer given to %f throws, as do a missing
// argument, an unknown letter and a % at the end of the text. Arguments left over are ignored.
QString Format(const QString &fmt, std::initializer_list<TFormatArg> args)
{
    QString out;
    const TFormatArg *argv = args.begin();
    const int argc = int(args.size());
    int next = 0;
    const int n = fmt.size();
    for (int i = 0; i < n; ++i) {
        QChar c = fmt.at(i);
        if (c != '%') {
            out += c;
            continue;
        }
        if (++i >= n)
            throw FormatError(fmt);
        if (fmt.at(i) == '%') {
            out += '%';
            continue;
        }
        // [index:] [-] [width] [.prec] type
        auto readNumber = [&](int &value) -> bool {
            if (i < n && fmt.at(i) == '*') {
                if (next >= argc || !std::holds_alternative<qint64>(argv[next].V))
                    throw FormatError(fmt);
                value = int(std::get<qint64>(argv[next++].V));
                ++i;
                return true;
            }
            bool any = false;
            value = 0;
            while (i < n && fmt.at(i).isDigit()) {
                value = value * 10 + fmt.at(i).digitValue();
                ++i;
                any = true;
            }
            return any;
        };
        int width = -1, prec = -1, num = 0;
        bool left = false;
        int save = i;
        if (readNumber(num) && i < n && fmt.at(i) == ':') {
            // An index also sets where later specifiers go on: after %0:s a plain %s takes
            // argument 1.
            next = num;
            ++i;
        } else {
            i = save;
        }
        if (i < n && fmt.at(i) == '-') {
            left = true;
            ++i;
        }
        if (!readNumber(width))
            width = -1;
        if (i < n && fmt.at(i) == '.') {
            ++i;
            // A point with no number after it means precision 0, unlike no point at all, which
            // leaves -1 and the default of the type.
            if (!readNumber(prec))
                prec = 0;
        }
        if (i >= n || next >= argc)
            throw FormatError(fmt);
        const QChar type = fmt.at(i).toLower();
        const TFormatArg &a = argv[next++];
        QString s;
        const bool isInt = std::holds_alternative<qint64>(a.V);
        const bool isFloat = std::holds_alternative<double>(a.V);
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            if (!isInt)
                throw FormatError(fmt);
            qint64 v = std::get<qint64>(a.V);
            if (type == 'u' && v < 0)
                v = qint64(quint32(v));
            // Negated as unsigned, because the smallest qint64 has no positive counterpart of its
            // own type.
            QString digits = QString::number(v < 0 ? -(quint64)v : (quint64)v);
            // Precision counts digits without the sign: %.4d turns -7 into -0007.
            if (prec > 0)
                digits = digits.rightJustified(prec, '0');
            s = (v < 0 ? QStringLiteral("-") : QString()) + digits;
            break;
        }
        case 'x': {
            if (!isInt)
                throw FormatError(fmt);
            qint64 v = std::get<qint64>(a.V);
            // Negative numbers show as 32-bit two's complement: -1 gives FFFFFFFF, not sixteen
            // digits.
            quint64 u = v < 0 ? quint64(quint32(v)) : quint64(v);
            s = QString::number(u, 16).toUpper();
            if (prec > 0)
                s = s.rightJustified(prec, '0');
            break;
        }
        case 'f':
        case 'n':
        case 'm':
        case 'e':
        case 'g': {
            double v;
            if (isFloat)
                v = std::get<double>(a.V);
            else
                throw FormatError(fmt);
            if (!std::isfinite(v)) {
                s = NonFinite(v);
            } else if (type == 'f') {
                s = Localise(FixedC(v, prec < 0 ? 2 : prec));
            } else if (type == 'n' || type == 'm') {
                s = Group(FixedC(v, prec < 0 ? 2 : prec));
            } else if (type == 'e') {
                // Precision counts significant digits here, not decimals: %.3e of 1234.5 gives
                // 1.23E+003.
                s = Scientific(v, prec < 0 ? 15 : std::clamp(prec, 1, 18), 3, true, false);
            } else {
                s = General(v, prec < 0 ? 15 : prec);
            }
            break;
        }
        case 's': {
            if (!std::holds_alternative<QString>(a.V))
                throw FormatError(fmt);
            s = std::get<QString>(a.V);
            if (prec >= 0 && s.size() > prec)
                s.truncate(prec);
            break;
        }
        default:
            throw FormatError(fmt);
        }
        // Width is a minimum: a longer text is left whole.
        if (width > s.size())
            s = left ? s.leftJustified(width, ' ') : s.rightJustified(width, ' ');
        out += s;
    }
    return out;
}

// ---------------------------------------------------------------- FormatFloat

static QStringList SplitSections(const QString &picture)
{
    // A semicolon inside quotes does not split. The quote marks stay in the section, because
    // FormatSection has to see them again. The result has at least one element, even for an empty
    // picture, so sections.at(0) is valid.
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : picture) {
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
        } else if (c == '"' || c == '\'') {
            quote = c;
            cur += c;
        } else if (c == ';') {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

static QString FormatSection(const QString &section, double value)
{
    // Scan for placeholders outside quotes.
    QString prefix, suffix;
    int intZeros = 0, decPlaces = 0, decMin = 0;
    bool seenDigit = false, seenPoint = false, grouping = false, afterDigits = false;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (afterDigits ? suffix : prefix) += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if (c == '0' || c == '#') {
            if (afterDigits && !suffix.isEmpty()) {
                // digits after a literal: treat the literal as part of the suffix anyway
            }
            seenDigit = true;
            if (seenPoint) {
                ++decPlaces;
                // The last 0 behind the point fixes how many decimals stay; a # after it shows its
                // digit when that is not a trailing zero. With 0.0## the value 2.5 gives 2.5 and
                // 2.125 gives 2.125.
                if (c == '0')
                    decMin = decPlaces;
            } else if (c == '0') {
                ++intZeros;
            }
            continue;
        }
        if (c == '.' && !seenPoint) {
            seenPoint = true;
            seenDigit = true;
            continue;
        }
        if (c == ',' && !seenPoint) {
            grouping = true;
            continue;
        }
        if (seenDigit)
            afterDigits = true;
        (afterDigits ? suffix : prefix) += c;
    }
    if (!seenDigit)
        return prefix + suffix;
    QString fixed = FixedC(std::abs(value), decPlaces);
    int dot = fixed.indexOf('.');
    QString intPart = dot < 0 ? fixed : fixed.left(dot);
    QString frac = dot < 0 ? QString() : fixed.mid(dot + 1);
    while (frac.size() > decMin && frac.endsWith('0'))
        frac.chop(1);
    // Without a 0 before the point a lone zero is dropped, so 0.5 through #.00 gives .50.
    if (intPart == QStringLiteral("0") && intZeros == 0)
        intPart.clear();
    if (intPart.size() < intZeros)
        intPart = intPart.rightJustified(intZeros, '0');
    // Padding comes first so that the filling zeros are grouped too: 7 through 0,000 gives 0,007.
    if (grouping && !intPart.isEmpty())
        intPart = Group(intPart);
    QString number = intPart;
    if (!frac.isEmpty())
        number += DecimalSeparator() + frac;
    return prefix + number + suffix;
}

// Picks a section by the value as rounded, then lets FormatSection draw it. A missing or empty
// second or third section falls back to the first.
QString FormatFloat(const QString &picture, double value)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    const QStringList sections = SplitSections(picture);
    if (picture.isEmpty())
        return FloatToStr(value);
    // Which section: positive, negative, zero.  The zero test uses the value as the first
    // section would round it.
    auto decimalsOf = [](const QString &s) {
        int p = s.indexOf('.');
        if (p < 0)
            return 0;
        int d = 0;
        for (int i = p + 1; i < s.size(); ++i)
            if (s.at(i) == '0' || s.at(i) == '#')
                ++d;
        return d;
    };
    const double rounded = FixedC(value, decimalsOf(sections.at(0))).toDouble();
    if (rounded == 0 && sections.size() >= 3 && !sections.at(2).isEmpty())
        return FormatSection(sections.at(2), 0);
    if (value < 0 && rounded != 0) {
        // The second section must bring its own minus or brackets, since FormatSection drops the
        // sign: -5 through 0;(0) gives (5).
        if (sections.size() >= 2 && !sections.at(1).isEmpty())
            return FormatSection(sections.at(1), value);
        return QStringLiteral("-") + FormatSection(sections.at(0), value);
    }
    return FormatSection(sections.at(0), value);
}

// ---------------------------------------------------------------- rounding

qint64 Round(double value)
{
    // nearbyint follows the current rounding mode, which is round-half-to-even by default.
    return qint64(std::nearbyint(value));
}

// Cuts towards zero, so -2.7 gives -2, where Round gives -3. The value must lie within the range
// of qint64.
qint64 Trunc(double value)
{
    return qint64(std::trunc(value));
}

// ---------------------------------------------------------------- parsing numbers

bool TryStrToFloat(const QString &text, double &value)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    const QChar sep = DecimalSeparator();
    // Both the locale's separator and a plain point are read: with a decimal comma 1,5 and 1.5 are
    // the same. 1.234,5 then holds two points and fails the scan below.
    if (sep != '.')
        s.replace(sep, QChar('.'));
    // Only digits, one point, a sign and an exponent: no "inf", "nan", hex floats or groups.
    int i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    bool digits = false;
    while (i < s.size() && s[i].isDigit()) {
        ++i;
        digits = true;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i].isDigit()) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        bool expDigits = false;
        while (i < s.size() && s[i].isDigit()) {
            ++i;
            expDigits = true;
        }
        if (!expDigits)
            return false;
    }
    if (i != s.size())
        return false;
    bool ok = false;
    const double v = s.toDouble(&ok); // QString::toDouble is always the C locale
    // A well-formed number can still be too large: 1e999 fails here and value keeps what it had.
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

double StrToFloat(const QString &text)
{
    double v;
    if (!TryStrToFloat(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

double StrToFloatDef(const QString &text, double def)
{
    double v;
    return TryStrToFloat(text, v) ? v : def;
}

bool TryStrToInt(const QString &text, int &value)
{
    QString s = text.trimmed();
    bool neg = false;
    if (s.startsWith('-') || s.startsWith('+')) {
        neg = s.startsWith('-');
        s.remove(0, 1);
    }
    int base = 10;
    if (s.startsWith('$')) {
        base = 16;
        s.remove(0, 1);
    } else if (s.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        base = 16;
        s.remove(0, 2);
    }
    if (s.isEmpty())
        return false;
    // The characters are checked here because toLongLong would itself take a second sign, letting
    // --5 through as 5.
    for (QChar c : s)
        if (base == 10 ? !c.isDigit() : !std::isxdigit(c.toLatin1()))
            return false;
    bool ok = false;
    const qint64 v = s.toLongLong(&ok, base);
    if (!ok)
        return false;
    const qint64 sv = neg ? -v : v;
    if (base == 10 && (sv < std::numeric_limits<int>::min() || sv > std::numeric_limits<int>::max()))
        return false;
    // Hex covers the unsigned 32-bit range, so $FFFFFFFF is accepted and becomes -1.
    if (base == 16 && v > 0xFFFFFFFFLL)
        return false;
    // A hex text names 32 bits; "-$80000000" wraps to itself as the 32-bit negation does.
    value = base == 16 ? int(neg ? 0u - quint32(v) : quint32(v)) : int(sv);
    return true;
}

int StrToInt(const QString &text)
{
    int v;
    if (!TryStrToInt(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

int StrToIntDef(const QString &text, int def)
{
    int v;
    return TryStrToInt(text, v) ? v : def;
}

// ---------------------------------------------------------------- dates

namespace {

// A 2 or 3 in a name is the width the number is padded to in output. The parser treats such pairs
// as Day and Day2 alike; Year2 and Year4 differ, as a two-digit year gets 2000 added.
enum class Tok { Literal, Day, Day2, DayShort, DayLong, Month, Month2, MonthShort, MonthLong, Year2, Year4,
                 Hour, Hour2, Min, Min2, Sec, Sec2, Ms, Ms3, AmPm, AP };

struct Token
{
    Tok kind;
    QString text; // literal text
};

// Splits a date pattern into tokens, ignoring the case of its letters. An m run of one or two
// letters means minutes right after an hour and the month elsewhere. Literals leave lastWasHour as
// it is, so hh:mm reads as hour and minute across the colon, while mm:ss without an hour starts
// with the month.
QList<Token> Tokenise(const QString &p)
{
    QList<Token> out;
    bool lastWasHour = false;
    auto run = [&](int i, QChar c) {
        int k = i;
        while (k < p.size() && p.at(k).toLower() == c)
            ++k;
        return k - i;
    };
    for (int i = 0; i < p.size();) {
        const QChar c = p.at(i);
        const QChar lc = c.toLower();
        if (c == '"' || c == '\'') {
            int j = p.indexOf(c, i + 1);
            if (j < 0)
                j = p.size();
            // A quote left open takes the rest of the pattern; i then ends up past the end and the
            // loop stops.
            out.append({Tok::Literal, p.mid(i + 1, j - i - 1)});
            i = j + 1;
            continue;
        }
        // Tested before the letter runs, or the m of am/pm would be taken for a month or a minute.
        if (p.mid(i, 5).compare(QStringLiteral("am/pm"), Qt::CaseInsensitive) == 0) {
            out.append({Tok::AmPm, {}});
            i += 5;
            continue;
        }
        if (p.mid(i, 3).compare(QStringLiteral("a/p"), Qt::CaseInsensitive) == 0) {
            out.append({Tok::AP, {}});
            i += 3;
            continue;
        }
        int r = run(i, lc);
        switch (lc.unicode()) {
        case 'd':
            out.append({r == 1 ? Tok::Day : r == 2 ? Tok::Day2 : r == 3 ? Tok::DayShort : Tok::DayLong, {}});
            lastWasHour = false;
            i += r;
            continue;
        case 'm':
            if (lastWasHour && r <= 2)
                out.append({r == 1 ? Tok::Min : Tok::Min2, {}});
            else
                out.append({r == 1 ? Tok::Month : r == 2 ? Tok::Month2 : r == 3 ? Tok::MonthShort : Tok::MonthLong, {}});
            lastWasHour = false;
            i += r;
            continue;
        case 'y':
            out.append({r <= 2 ? Tok::Year2 : Tok::Year4, {}});
            lastWasHour = false;
            i += r;
            continue;
        case 'h':
            out.append({r == 1 ? Tok::Hour : Tok::Hour2, {}});
            lastWasHour = true;
            i += r;
            continue;
        case 'n':
            out.append({r == 1 ? Tok::Min : Tok::Min2, {}});
            lastWasHour = false;
            i += r;
            continue;
        case 's':
            out.append({r == 1 ? Tok::Sec : Tok::Sec2, {}});
            lastWasHour = false;
            i += r;
            continue;
        case 'z':
            out.append({r < 3 ? Tok::Ms : Tok::Ms3, {}});
            lastWasHour = false;
            i += r;
            continue;
        default:
            // Neighbouring literal characters merge into one token. Separators such as / and : are
            // plain literals here and do not follow the locale.
            if (!out.isEmpty() && out.last().kind == Tok::Literal)
                out.last().text += c;
            else
                out.append({Tok::Literal, QString(c)});
            ++i;
        }
    }
    return out;
}

bool HasAmPm(const QList<Token> &toks)
{
    for (const auto &t : toks)
        if (t.kind == Tok::AmPm || t.kind == Tok::AP)
            return true;
    return false;
}

} // namespace

QString FormatDateTime(const QString &pattern, TDateTime dt)
{
    // A stored time that is no moment of the calendar (a damaged file's) has no text to show.
    if (!InCalendar(dt))
        return QString();
    int y, mo, d, h, mi, s, ms;
    DecodeDate(dt, y, mo, d);
    DecodeTime(dt, h, mi, s, ms);
    const QList<Token> toks = Tokenise(pattern);
    const bool ampm = HasAmPm(toks);
    int hh = h;
    if (ampm) {
        // Twelve-hour display has no hour 0: 0 becomes 12, 13 becomes 1 and 12 stays 12.
        hh = h % 12;
        if (hh == 0)
            hh = 12;
    }
    // Qt counts Monday as 1 to Sunday as 7; modulo 7 moves Sunday to 0, the first entry of the
    // name tables.
    const int dow = DateTimeToQDateTime(dt).date().dayOfWeek() % 7; // Sunday 0
    QString out;
    auto two = [](int v) { return QString::number(v).rightJustified(2, '0'); };
    for (const auto &t : toks) {
        switch (t.kind) {
        case Tok::Literal: out += t.text; break;
        case Tok::Day: out += QString::number(d); break;
        case Tok::Day2: out += two(d); break;
        case Tok::DayShort: out += QLatin1String(ShortDayNames[dow]); break;
        case Tok::DayLong: out += QLatin1String(LongDayNames[dow]); break;
        case Tok::Month: out += QString::number(mo); break;
        case Tok::Month2: out += two(mo); break;
        case Tok::MonthShort: out += QLatin1String(ShortMonthNames[mo - 1]); break;
        case Tok::MonthLong: out += QLatin1String(LongMonthNames[mo - 1]); break;
        case Tok::Year2: out += two(y % 100); break;
        case Tok::Year4: out += QString::number(y).rightJustified(4, '0'); break;
        case Tok::Hour: out += QString::number(hh); break;
        case Tok::Hour2: out += two(hh); break;
        case Tok::Min: out += QString::number(mi); break;
        case Tok::Min2: out += two(mi); break;
        case Tok::Sec: out += QString::number(s); break;
        case Tok::Sec2: out += two(s); break;
        case Tok::Ms: out += QString::number(ms); break;
        case Tok::Ms3: out += QString::number(ms).rightJustified(3, '0'); break;
        case Tok::AmPm: out += h < 12 ? QStringLiteral("am") : QStringLiteral("pm"); break;
        case Tok::AP: out += h < 12 ? QStringLiteral("a") : QStringLiteral("p"); break;
        }
    }
    return out;
}

// Consumes text token by token, pos marking how far it has come, and writes dt once every check
// has passed. Without a date token the result is a bare time of day, so 06:00 through hh:nn gives
// 0.25.
bool TryParseDateTime(const QString &pattern, const QString &text, TDateTime &dt)
{
    const QList<Token> toks = Tokenise(pattern);
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0, ms = 0;
    bool pm = false, hasAmPm = false, dateSeen = false;
    int pos = 0;
    auto readInt = [&](int minDigits, int maxDigits, int &v) {
        int start = pos;
        v = 0;
        // Stopping at maxDigits lets fields follow one another without separators: 050624 through
        // ddmmyy reads as 5, 6 and 24.
        while (pos < text.size() && pos - start < maxDigits && text.at(pos).isDigit())
            v = v * 10 + text.at(pos++).digitValue();
        return pos - start >= minDigits;
    };
    auto readName = [&](const char *const *names, int count, int &idx) {
        for (int k = 0; k < count; ++k) {
            const QLatin1String n(names[k]);
            if (text.mid(pos, n.size()).compare(n, Qt::CaseInsensitive) == 0) {
                idx = k;
                pos += n.size();
                return true;
            }
        }
        return false;
    };
    for (const auto &t : toks) {
        int v = 0;
        switch (t.kind) {
        case Tok::Literal:
            // Blanks in the pattern match any run of blanks (a date typed with one blank
            // instead of two still reads); other characters must match.
            for (QChar c : t.text) {
                if (c == ' ') {
                    // The run may be empty, so a blank in the pattern can be missing from the
                    // text.
                    while (pos < text.size() && text.at(pos) == ' ')
                        ++pos;
                } else {
                    if (pos >= text.size() || text.at(pos) != c)
                        return false;
                    ++pos;
                }
            }
            break;
        case Tok::Day:
        case Tok::Day2:
            if (!readInt(1, 2, d))
                return false;
            dateSeen = true;
            break;
        case Tok::DayShort:
            // The name must be a known one, but it is not compared with the date, and v is not
            // used further.
            if (!readName(ShortDayNames, 7, v))
                return false;
            break;
        case Tok::DayLong:
            if (!readName(LongDayNames, 7, v))
                return false;
            break;
        case Tok::Month:
        case Tok::Month2:
            if (!readInt(1, 2, mo))
                return false;
            dateSeen = true;
            break;
        case Tok::MonthShort:
        case Tok::MonthLong:
            if (!readName(t.kind == Tok::MonthShort ? ShortMonthNames : LongMonthNames, 12, v))
                return false;
            mo = v + 1;
            dateSeen = true;
            break;
        case Tok::Year2:
            if (!readInt(1, 2, y))
                return false;
            // Two-digit years are placed in 2000 to 2099, so 99 is 2099.
            y += 2000;
            dateSeen = true;
            break;
        case Tok::Year4:
            if (!readInt(1, 4, y))
                return false;
            dateSeen = true;
            break;
        case Tok::Hour:
        case Tok::Hour2:
            if (!readInt(1, 2, h))
                return false;
            break;
        case Tok::Min:
        case Tok::Min2:
            if (!readInt(1, 2, mi))
                return false;
            break;
        case Tok::Sec:
        case Tok::Sec2:
            if (!readInt(1, 2, s))
                return false;
            break;
        case Tok::Ms:
        case Tok::Ms3:
            if (!readInt(1, 3, ms))
                return false;
            break;
        case Tok::AmPm:
        case Tok::AP: {
            hasAmPm = true;
            // One letter or two are accepted for either token, regardless of case: p, pm and PM
            // mean afternoon.
            const QString rest = text.mid(pos, 2).toLower();
            if (rest.startsWith('p'))
                pm = true;
            else if (!rest.startsWith('a'))
                return false;
            pos += rest.startsWith(QStringLiteral("am")) || rest.startsWith(QStringLiteral("pm")) ? 2 : 1;
            break;
        }
        }
    }
    while (pos < text.size() && text.at(pos) == ' ')
        ++pos;
    if (pos != text.size())
        return false;
    if (hasAmPm) {
        if (h < 1 || h > 12)
            return false;
        // 12 am is hour 0 and 12 pm hour 12, so 12 is first folded to 0; 3 pm gives 3 + 12 = 15.
        h = h % 12 + (pm ? 12 : 0);
    }
    if (h > 23 || mi > 59 || s > 59)
        return false;
    // QDate checks the day against month and leap year. EncodeDate by itself would turn 30
    // February into day 0 without complaint.
    if (dateSeen && !QDate::isValid(y, mo, d))
        return false;
    dt = (dateSeen ? EncodeDate(y, mo, d) : 0.0) + EncodeTime(h, mi, s, ms);
    return true;
}

// Replaces soft hyphens, which are normally drawn only where a line breaks, with visible signs.
// Before a superscript digit the sign is a superscript minus, so 10, a soft hyphen and a
// superscript 3 read as ten to the minus three; elsewhere it is a plain hyphen. The text keeps its
// length.
QString VisibleText(const QString &text)
{
    static const QString superscripts = QStringLiteral("\u2070\u00B9\u00B2\u00B3\u2074\u2075\u2076\u2077\u2078\u2079");
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i)
        if (out[i] == QChar(0x00AD))
            out[i] = i + 1 < out.size() && superscripts.contains(out[i + 1]) ? QChar(0x207B) : QChar(u'-');
    return out;
}
