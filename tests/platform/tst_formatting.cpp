/*
 * Checks number, date and text conversions against tables of expected texts. A slot ending in
 * _data fills a table, and Qt Test then runs the slot of the same name once for each row, where
 * QFETCH takes the columns by name. The expected texts assume the C locale, which is process-wide
 * state, so it is set again before each run. Conversions that can fail are checked both ways: the
 * strict ones by the exception and its message, the forgiving ones by the fallback value or the
 * false they return.
 */
#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"

#include <QLocale>
#include <QtTest>

#include <limits>

class TestFormatting : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row. Without it the German
    // locale that localeSeparator() sets would stay on, and a later "3.14" would come out as
    // "3,14".
    void init() { QLocale::setDefault(QLocale::c()); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void format_data()
    {
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // The width counts the whole text: "3.14" has 4 characters, so 4 blanks go in front to
        // make 8.
        QTest::newRow("%8.2f pi") << "%8.2f" << 3.14159 << "    3.14";
        QTest::newRow("%11.5f") << "%11.5f" << 48.0 << "   48.00000";
        QTest::newRow("%6.2f neg") << "%6.2f" << -1.005 << " -1.00"; // -1.00499.. in binary
        // 2.5 and 0.125 are exact in binary, so this row and the next are true ties. Both go away
        // from zero, to 3 and 0.13, while Round() further down takes ties to the even number.
        QTest::newRow("%.0f half away") << "%.0f" << 2.5 << "3";
        QTest::newRow("%.2f exact half") << "%.2f" << 0.125 << "0.13";
        QTest::newRow("%.2f carry") << "%.2f" << 9.999 << "10.00";
        // The sign goes when all the digits left are zero, so -0.001 gives "0.00" and not "-0.00".
        QTest::newRow("%.2f tiny negative") << "%.2f" << -0.001 << "0.00";
        // The width is a minimum and never cuts: ten decimals make 12 characters, one more than
        // the 11 asked for.
        QTest::newRow("%11.10f") << "%11.10f" << 0.1 << "0.1000000000";
        QTest::newRow("%f default 2") << "%f" << 1.0 << "1.00";
        QTest::newRow("%4.2f wider") << "%4.2f" << 123.456 << "123.46";
        // The minus sign pads on the right. The bar in the pattern makes the blanks visible: "2.3"
        // and 5 blanks, then "|".
        QTest::newRow("%-8.1f left") << "%-8.1f|" << 2.25 << "2.3     |";
        // With no precision given, %e shows 15 significant digits, one before the point and 14
        // after, and at least three exponent digits with a sign.
        QTest::newRow("%e") << "%e" << 1234.5 << "1.23450000000000E+003";
        // The precision of %e counts significant digits, not decimals as in C's printf: 3 gives
        // 1.23, where printf would show 1.230.
        QTest::newRow("%.3e") << "%.3e" << -0.000123 << "-1.23E-004";
        QTest::newRow("%g") << "%g" << 0.5 << "0.5";
        QTest::newRow("%n") << "%n" << 1234567.891 << "1,234,567.89";
    }
    void format()
    {
        QFETCH(QString, fmt);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(Format(fmt, {value}), expected);
    }

    void formatIntegersAndTexts()
    {
        QCOMPARE(Format("%s %d is %s.", {"Value", 5, "ok"}), QString("Value 5 is ok."));
        // For whole numbers the precision is the least count of digits, filled with zeros: 255 is
        // FF and becomes 00FF. A sign is not counted, so -7 with %.3d below gives -007.
        QCOMPARE(Format("%.4x", {255}), QString("00FF"));
        QCOMPARE(Format("%5d|%-5d|", {42, 42}), QString("   42|42   |"));
        QCOMPARE(Format("%.3d", {-7}), QString("-007"));
        QCOMPARE(Format("100%%", {}), QString("100%"));
        // For a text the precision is the greatest length, so it cuts here where it would fill up
        // a number.
        QCOMPARE(Format("%.3s", {"abcdef"}), QString("abc"));
        // The number before the colon picks the argument, counted from 0: %1 takes "b" first, then
        // %0 takes "a".
        QCOMPARE(Format("%1:s-%0:s", {"a", "b"}), QString("b-a"));
    }

    void formatRejectsMismatch_data()
    {
        QTest::addColumn<QString>("fmt");
        QTest::newRow("float for %d") << "%d";
        QTest::newRow("missing argument") << "%d %d";
        QTest::newRow("unknown type") << "%q";
        QTest::newRow("dangling percent") << "abc%";
    }
    void formatRejectsMismatch()
    {
        QFETCH(QString, fmt);
        try {
            Format(fmt, {1.5});
            // Reached only if Format returns. Without this line a pattern accepted by mistake
            // would let the test pass.
            QFAIL("no exception");
        } catch (const EConvertError &e) {
            // The message quotes the whole pattern, not just the specifier at fault: "abc%" gives
            // "Format 'abc%' invalid or incompatible with argument".
            QCOMPARE(e.Message(), QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fmt));
        }
    }

    void localeSeparator()
    {
        // Stays in force after this function returns; init() takes it back before the next one,
        // and cleanupTestCase() does if none follows.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(Format("%8.2f", {3.14159}), QString("    3,14"));
        QCOMPARE(FloatToStrF(2.5, ffFixed, 15, 3), QString("2,500"));
        QCOMPARE(FormatFloat("0.00", 1.5), QString("1,50"));
        QCOMPARE(StrToFloat("3,25"), 3.25);
        QCOMPARE(StrToFloat("3.25"), 3.25); // files written with a point still read
    }

    void rounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("round");
        QTest::addColumn<qint64>("trunc");
        // The casts are needed, as Qt Test checks each value against its column's type and a plain
        // int does not match qint64. This row and the next show that Round() takes ties to the
        // even neighbour: 452.5 goes down to 452, 453.5 up to 454.
        QTest::newRow("452.5") << 452.5 << qint64(452) << qint64(452);
        QTest::newRow("453.5") << 453.5 << qint64(454) << qint64(453);
        QTest::newRow("-2.5") << -2.5 << qint64(-2) << qint64(-2);
        QTest::newRow("-3.5") << -3.5 << qint64(-4) << qint64(-3);
        QTest::newRow("0.49") << 0.49 << qint64(0) << qint64(0);
        // A negative value tells cutting from rounding down: Trunc goes towards zero, to -7, where
        // a floor would give -8.
        QTest::newRow("-7.9") << -7.9 << qint64(-8) << qint64(-7);
    }
    void rounding()
    {
        QFETCH(double, value);
        QFETCH(qint64, round);
        QFETCH(qint64, trunc);
        QCOMPARE(Round(value), round);
        QCOMPARE(Trunc(value), trunc);
    }

    // What a window draws of a text: the soft hyphen that text layout would leave out.
    void visibleText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Before a superscript digit the soft hyphen (U+00AD) becomes a superscript minus
        // (U+207B), so that the exponent reads as -1. Before a letter or at the end of the text,
        // as in the rows below, it becomes a plain hyphen.
        QTest::newRow("per minute") << QString("ln min\u00AD\u00B9") << QString("ln min\u207B\u00B9");
        QTest::newRow("per cubic metre") << QString("ng m\u00AD\u00B3") << QString("ng m\u207B\u00B3");
        QTest::newRow("before a letter") << QString("co\u00ADop") << QString("co-op");
        QTest::newRow("at the end") << QString("x\u00AD") << QString("x-");
        QTest::newRow("nothing to change") << QString("m3n h") << QString("m3n h");
    }
    void visibleText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(VisibleText(text), shown);
    }

    void floatToStrF_data()
    {
        QTest::addColumn<double>("value");
        // Held as int and cast back to TFloatFormat at the call, so the table does not depend on
        // Qt's meta-type system knowing the enum.
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("precision");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fixed 5") << 48.0 << int(ffFixed) << 15 << 5 << "48.00000";
        // The precision limits the significant digits before the decimals are laid out: 123.456 to
        // 4 digits is 123.5, shown with 2 decimals as 123.50.
        QTest::newRow("fixed precision cuts") << 123.456 << int(ffFixed) << 4 << 2 << "123.50";
        // Six digits before the point do not fit a precision of 3, so the fixed format gives way
        // to an exponent with 3 significant digits.
        QTest::newRow("fixed too wide") << 123456.0 << int(ffFixed) << 3 << 2 << "1.23E+5";
        QTest::newRow("fixed 0 digits") << 2.5 << int(ffFixed) << 15 << 0 << "3";
        QTest::newRow("general") << 0.1 << int(ffGeneral) << 15 << 0 << "0.1";
        QTest::newRow("general big") << 1e20 << int(ffGeneral) << 15 << 0 << "1E20";
        QTest::newRow("general small") << 1.5e-6 << int(ffGeneral) << 15 << 0 << "1.5E-6";
        QTest::newRow("general integer") << 250.0 << int(ffGeneral) << 15 << 0 << "250";
        // Here digits is the least length of the exponent, not a count of decimals: precision 4
        // makes 1.235 of 1234.5, and digits 2 makes the exponent +03.
        QTest::newRow("exponent") << 1234.5 << int(ffExponent) << 4 << 2 << "1.235E+03";
        QTest::newRow("number") << 1234.5 << int(ffNumber) << 15 << 1 << "1,234.5";
    }
    void floatToStrF()
    {
        QFETCH(double, value);
        QFETCH(int, format);
        QFETCH(int, precision);
        QFETCH(int, digits);
        QFETCH(QString, expected);
        QCOMPARE(FloatToStrF(value, TFloatFormat(format), precision, digits), expected);
    }

    void formatFloat_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0.00") << "0.00" << 2.0 << "2.00";
        QTest::newRow("0.0 rounds") << "0.0" << 7.26 << "7.3";
        // A # shows a digit only where there is one to show, while 0 always shows one. So 0.5
        // loses its leading zero here, and 0.0 in the next row leaves no text at all.
        QTest::newRow("#.## fraction only") << "#.##" << 0.5 << ".5";
        QTest::newRow("#.## zero") << "#.##" << 0.0 << "";
        QTest::newRow("#.## integral") << "#.##" << 12.0 << "12";
        QTest::newRow("#0.###") << "#0.###" << 3.14159 << "3.142";
        QTest::newRow("#0.### zero") << "#0.###" << 0.0 << "0";
        QTest::newRow("### rounds") << "###" << 12.6 << "13";
        QTest::newRow("negative") << "0.00" << -1.5 << "-1.50";
        // The sections are for positive, negative and zero values. The negative one brings its own
        // marks, so no minus sign is added to "(2.0)".
        QTest::newRow("sections") << "0.0;(0.0);zero" << -2.0 << "(2.0)";
        // The zero section is chosen after rounding: 0.01 with one decimal is 0.0, so it reads
        // "zero" although the value is positive.
        QTest::newRow("zero section") << "0.0;(0.0);zero" << 0.01 << "zero";
        QTest::newRow("literal") << "0.0 'mA'" << 4.0 << "4.0 mA";
        QTest::newRow("grouping") << "#,##0.00" << 1234567.5 << "1,234,567.50";
    }
    void formatFloat()
    {
        QFETCH(QString, picture);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(FormatFloat(picture, value), expected);
    }

    void parseNumbers()
    {
        QCOMPARE(StrToFloat("  48.00000 "), 48.0);
        QCOMPARE(StrToFloat("-1.5E3"), -1500.0);
        QCOMPARE(StrToFloatDef("N/A", 0), 0.0);
        QCOMPARE(StrToFloatDef("", 0), 0.0);
        // Only finite numbers count: "nan" and the overflowing "1e999" in the next line both give
        // the fallback, not a NaN or an infinity.
        QCOMPARE(StrToFloatDef("nan", 7), 7.0);
        QCOMPARE(StrToFloatDef("1e999", 7), 7.0);
        QCOMPARE(StrToFloatDef("1.2.3", 7), 7.0);
        QCOMPARE(StrToInt("$1F"), 31);
        QCOMPARE(StrToInt("0x10"), 16);
        QCOMPARE(StrToInt(" -12 "), -12);
        QCOMPARE(StrToIntDef("12a", -1), -1);
        // Eleven digits go past 32 bits; the fallback comes back, not a wrapped number.
        QCOMPARE(StrToIntDef("99999999999", -1), -1);
        // 32 hex bits, negated as 32-bit integers are (the smallest one is its own negation).
        QCOMPARE(StrToInt("$FFFFFFFF"), -1);
        QCOMPARE(StrToInt("-$80000000"), std::numeric_limits<int>::min());
        QCOMPARE(StrToInt("-0x7FFFFFFF"), -std::numeric_limits<int>::max());
        // One bit more than 32, so this is refused where $FFFFFFFF above still reads as -1.
        QCOMPARE(StrToIntDef("$100000000", -1), -1);
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToFloat("abc"));
        try {
            StrToInt("x1");
            QFAIL("no exception");
        } catch (const EConvertError &e) {
            QCOMPARE(e.Message(), QString("'x1' is not a valid integer value"));
        }
        try {
            StrToFloat("1,5x");
            QFAIL("no exception");
        } catch (const EConvertError &e) {
            QCOMPARE(e.Message(), QString("'1,5x' is not a valid floating point value"));
        }
    }

    void dates_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::newRow("two blanks") << "dd/mm/yy  hh:nn:ss" << "05/03/26  09:07:02";
        QTest::newRow("month name") << "dd mmm yyyy hh:nn" << "05 Mar 2026 09:07";
        QTest::newRow("date only") << "dd/mm/yyyy" << "05/03/2026";
        // mm means minutes when it follows hh, and the month elsewhere: the first one here is 03,
        // the second 07.
        QTest::newRow("mm after hh") << "dd/mm/yy hh:mm" << "05/03/26 09:07";
        QTest::newRow("compact") << "ddmmmyy" << "05Mar26";
    }
    void dates()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        // Day, month, hour, minute and second all differ, so two fields swapped by mistake change
        // the text.
        const TDateTime dt = EncodeDateTime(2026, 3, 5, 9, 7, 2);
        QCOMPARE(FormatDateTime(pattern, dt), text);
        TDateTime back = 0;
        QVERIFY(TryParseDateTime(pattern, text, back));
        // The parse gives back the date-time to the resolution the pattern shows.
        QCOMPARE(FormatDateTime(pattern, back), text);
    }

    void dateParseRejects()
    {
        TDateTime dt = 0;
        // A day the month does not have is refused, not carried over into March.
        QVERIFY(!TryParseDateTime("dd/mm/yyyy", "31/02/2026", dt));
        QVERIFY(!TryParseDateTime("dd/mm/yyyy", "05/03/2026x", dt));
        QVERIFY(!TryParseDateTime("hh:nn", "25:00", dt));
        QVERIFY(!TryParseDateTime("dd mmm yyyy", "05 Xyz 2026", dt));
        QVERIFY(TryParseDateTime("dd/mm/yy  hh:nn:ss", "05/03/26 09:07:02", dt)); // one blank typed
        QCOMPARE(FormatDateTime("dd/mm/yy  hh:nn:ss", dt), QString("05/03/26  09:07:02"));
    }

    void dateTimeValues()
    {
        // A date-time counts days from 30 December 1899, with the time of day as the fraction: 1
        // January 1900 is 2.0, and noon is .5.
        QCOMPARE(EncodeDate(1899, 12, 30), 0.0);
        QCOMPARE(EncodeDate(1900, 1, 1), 2.0);
        QCOMPARE(EncodeDateTime(2000, 1, 1, 12, 0, 0), 36526.5);
        int h, m, s, ms;
        DecodeTime(36526.5 - 1e-12, h, m, s, ms); // a hair under noon still reads as noon
        QCOMPARE(h, 12);
        QCOMPARE(m, 0);
        // With am/pm in the pattern hh runs on a 12-hour clock, so five past midnight shows as
        // 12:05 and not 00:05.
        QCOMPARE(FormatDateTime("hh:nn am/pm", EncodeTime(0, 5, 0, 0)), QString("12:05 am"));
        QCOMPARE(FormatDateTime("dddd d mmmm", EncodeDate(2026, 12, 14)), QString("Monday 14 December"));
    }

    // A stored time may be any number (a damaged method file's "last modified"): one outside the
    // calendar's years 1..9999, or none, shows as no text and no date, and reads as 0; the
    // calendar's own first and last moments still show.
    void timesOutsideTheCalendar_data()
    {
        QTest::addColumn<double>("dt");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
        QTest::newRow("1e101") << 4.5584527579327867e+101;
        QTest::newRow("-1e300") << -1e300;
        // Midnight after the last day is the first moment outside, so the upper limit itself does
        // not belong to the calendar.
        QTest::newRow("year 10000") << EncodeDate(9999, 12, 31) + 1;
        QTest::newRow("before year 1") << EncodeDate(1, 1, 1) - 0.01;
    }
    void timesOutsideTheCalendar()
    {
        QFETCH(double, dt);
        QVERIFY(!InCalendar(dt));
        QCOMPARE(FormatDateTime("dd mmm yyyy hh:nn:ss", dt), QString());
        QVERIFY(!DateTimeToQDateTime(dt).isValid());
        // These start without values, so DecodeDate and DecodeTime must fill all seven even for a
        // time they cannot show; the compare below reads each one.
        int y, mo, d, h, mi, s, ms;
        DecodeDate(dt, y, mo, d);
        DecodeTime(dt, h, mi, s, ms);
        // The fields are those of the value 0, 30 December 1899 at midnight.
        QCOMPARE(QList<int>({y, mo, d, h, mi, s, ms}), QList<int>({1899, 12, 30, 0, 0, 0, 0}));
        QCOMPARE(DateOf(dt), 0.0);

        QCOMPARE(FormatDateTime("dd mmm yyyy hh:nn:ss", EncodeDate(1, 1, 1)), QString("01 Jan 0001 00:00:00"));
        QCOMPARE(FormatDateTime("dd mmm yyyy hh:nn:ss", EncodeDateTime(9999, 12, 31, 23, 59, 59)),
                 QString("31 Dec 9999 23:59:59"));
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include after it must stay,
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestFormatting)
#include "tst_formatting.moc"
