// Fuzz target: any text through the readers of typed numbers and stored dates: TryStrToFloat /
// StrToFloat / StrToFloatDef and TryStrToInt / StrToInt with a point or a comma as the decimal
// separator, and TryParseDateTime with the patterns the data files and the settings use (or, when
// the first byte says so, a pattern taken from the input).  The three forms of each reader agree,
// a number read is finite and reads back from its own text, and a date read writes with the same
// pattern to a text that reads back to the same moment.
//
// Input: byte 0 picks the locale (bit 0) and the date pattern (bits 1..3; 7 = the text up to the
// first '|' is the pattern); the rest is the text, as UTF-8.

#include "fuzz_support.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"

#include <QLocale>
#include <cmath>

namespace {

// False when the conversion raised its EConvertError.
template <typename F> bool Converts(F convert)
{
    try {
        convert();
        return true;
    } catch (const EConvertError &) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    QLocale::setDefault((data[0] & 1) ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    double v = 0;
    const bool isFloat = TryStrToFloat(text, v);
    FuzzCheck(!isFloat || std::isfinite(v), "a number read is finite");
    double w = 0;
    FuzzCheck(Converts([&] { w = StrToFloat(text); }) == isFloat && (!isFloat || w == v), "StrToFloat agrees with TryStrToFloat");
    FuzzCheck(StrToFloatDef(text, -7.25) == (isFloat ? v : -7.25), "StrToFloatDef agrees with TryStrToFloat");
    if (isFloat) {
        double again = 0;
        FuzzCheck(TryStrToFloat(FloatToStr(v), again), "a number's own text reads");
        FuzzCheck(again == v || std::abs(again - v) <= 1e-14 * std::abs(v), "and gives the number back");
    }

    int n = 0;
    const bool isInt = TryStrToInt(text, n);
    int m = 0;
    FuzzCheck(Converts([&] { m = StrToInt(text); }) == isInt && (!isInt || m == n), "StrToInt agrees with TryStrToInt");
    if (isInt) {
        int again = 0;
        FuzzCheck(TryStrToInt(QString::number(n), again) && again == n, "an integer's own text reads back");
    }

    static const char *const patterns[] = {"dd/mm/yy  hh:nn:ss", "dd/mm/yy hh:nn:ss", "dd/mm/yyyy hh:nn:ss",
                                           "dd/mm/yy hh:nn", "dd/mm/yy", "dd/mm/yyyy", "dd mmm yyyy hh:nn"};
    const int which = (data[0] >> 1) & 7;
    QString pattern;
    if (which < 7) {
        pattern = QString::fromLatin1(patterns[which]);
    } else {
        const int bar = text.indexOf(QLatin1Char('|'));
        if (bar < 0)
            return 0;
        pattern = text.left(bar);
        text = text.mid(bar + 1);
    }
    TDateTime dt = 0;
    if (TryParseDateTime(pattern, text, dt)) {
        FuzzCheck(std::isfinite(dt), "a date read is finite");
        if (which < 7) {
            const QString written = FormatDateTime(pattern, dt);
            TDateTime back = 0;
            FuzzCheck(TryParseDateTime(pattern, written, back), "a date's own text reads");
            FuzzCheck(std::abs(back - dt) < 1.0 / 86400000.0, "and gives the same moment");
        } else {
            (void)FormatDateTime(pattern, dt);
        }
    }
    return 0;
}
