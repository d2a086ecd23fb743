// The widgets' rules without windows: number texts of the spin edit and the flow display,
// the odometer's counting and roll frames, and the sliding panel's motion on a manual clock.

#include "platform/core/Clock.h"
#include "widgets/core/ELflowMfcLogic.h"
#include "widgets/core/FloatSpinValue.h"
#include "widgets/core/OdometerCounter.h"
#include "widgets/core/PanelMotion.h"

#include <QLocale>
#include <QtTest>

// Drives the number, layout, counter and motion logic as plain objects and compares what they
// return. Tests with a matching _data slot run once per table row, and the two types declared here
// become column types that QFETCH can read back. The motion tests hand-drive the panel: they turn
// its own timer off, start a move, call Tick and look at position, flags and callbacks. The two
// timed ones also swap the global clock for a manual one, advance it before a tick where time must
// pass, and put the old clock back at the end.
Q_DECLARE_METATYPE(TBaseType)
Q_DECLARE_METATYPE(TDirection)

class TestWidgetsCore : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test. The C locale fixes the dot as decimal
    // separator, so expected texts such as "12.5" do not depend on the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // ------------------------------------------------------------------ float spin value

    void spinCheckValue_data()
    {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("no limits keeps a large number") << 0.0 << 0.0 << 1e9 << 1e9;
        QTest::newRow("no limits keeps a negative one") << 0.0 << 0.0 << -7.5 << -7.5;
        // Equal bounds switch clamping off whatever their value: with 5 and 5 the input 150 stays
        // 150 and is not pulled to 5.
        QTest::newRow("equal non-zero bounds are no limits") << 5.0 << 5.0 << 150.0 << 150.0;
        QTest::newRow("above max") << 0.0 << 100.0 << 150.0 << 100.0;
        QTest::newRow("below min") << 0.0 << 100.0 << -5.0 << 0.0;
        QTest::newRow("inside") << 0.0 << 100.0 << 42.5 << 42.5;
        QTest::newRow("on the bound") << 0.0 << 100.0 << 100.0 << 100.0;
    }
    void spinCheckValue()
    {
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, in);
        QFETCH(double, out);
        TFloatSpinValue r;
        r.MinValue = min;
        r.MaxValue = max;
        // For doubles QCOMPARE is a relative comparison, which leaves no tolerance around zero:
        // the row "below min" passes only if the result is exactly 0.
        QCOMPARE(r.CheckValue(in), out);
    }

    void spinTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        // Text that cannot be read as a number falls back to MinValue. The test sets it to 2, so
        // the fallback cannot be mistaken for a parser that returns 0 on failure.
        QTest::newRow("empty reads as MinValue") << "" << 2.0;
        QTest::newRow("lone minus") << "-" << 2.0;
        QTest::newRow("lone separator") << "." << 2.0;
        QTest::newRow("letters") << "abc" << 2.0;
        QTest::newRow("number") << "12.5" << 12.5;
        QTest::newRow("signed") << "-3" << -3.0;
        QTest::newRow("plus") << "+4" << 4.0;
        // 1e999 lies beyond the double range of about 1.8e308, so it must take the same fallback
        // and not come out as infinity.
        QTest::newRow("infinity is no number") << "1e999" << 2.0;
    }
    void spinTexts()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        TFloatSpinValue r;
        r.MinValue = 2;
        r.MaxValue = 0; // reading never clamps, whatever the bounds
        QCOMPARE(r.ValueOf(text), value);
    }

    // Pins the text form to 15 significant digits without trailing zeros. That is why 0.1 + 0.2,
    // which is 0.30000000000000004 in binary, shows as 0.3, while 1/3 shows fifteen threes.
    void spinWritesGeneralFormat()
    {
        TFloatSpinValue r;
        QCOMPARE(r.TextOf(20), QString("20"));
        QCOMPARE(r.TextOf(0.1 + 0.2), QString("0.3"));
        QCOMPARE(r.TextOf(1.0 / 3.0), QString("0.333333333333333"));
        QCOMPARE(r.TextOf(-2.5), QString("-2.5"));
        r.Increment = 0.2;
        // Up and Down take the text in the editor, read it, add or subtract Increment and return
        // the new text. No bounds have been set yet, so 0.1 - 0.2 may go below zero.
        QCOMPARE(r.Up("0.1"), QString("0.3"));
        QCOMPARE(r.Down("0.1"), QString("-0.1"));
        // From here the bounds differ and clamping is active: TextOf cuts 150 to 100, and the same
        // step down from 0.1 now stops at 0.
        r.MinValue = 0;
        r.MaxValue = 100;
        QCOMPARE(r.TextOf(150), QString("100"));
        QCOMPARE(r.Down("0.1"), QString("0"));
        QCOMPARE(r.Up("garbage"), QString("0.2")); // MinValue + Increment
    }

    void spinKeyFilter_data()
    {
        QTest::addColumn<bool>("editorEnabled");
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<QString>("rejected");
        // The letter e is refused, so an exponent cannot be typed, even though ValueOf can be
        // handed a text that holds one. The comma is refused as well; the separator here is the
        // dot.
        QTest::newRow("editor on") << true << QString("+-0123456789.\b\x1b\x01\x16") << QString("aZ ,e\r/:");
        // With the editor off the filter still lets some control characters through, but digits,
        // signs, the separator, backspace and carriage return are refused.
        QTest::newRow("editor off") << false << QString("\x1b\x01\x03\x16") << QString("0159+-.\b\ra");
    }
    void spinKeyFilter()
    {
        QFETCH(bool, editorEnabled);
        QFETCH(QString, accepted);
        QFETCH(QString, rejected);
        TFloatSpinValue r;
        r.EditorEnabled = editorEnabled;
        // Tries the characters one by one and reports a failing one as a four-digit hex code,
        // because a control character would be invisible in the message.
        for (QChar c : accepted)
            QVERIFY2(r.AcceptsChar(c), qPrintable(QString("refused U+%1").arg(c.unicode(), 4, 16, QChar('0'))));
        for (QChar c : rejected)
            QVERIFY2(!r.AcceptsChar(c), qPrintable(QString("accepted U+%1").arg(c.unicode(), 4, 16, QChar('0'))));
    }

    // ------------------------------------------------------------------ flow display

    void mfcCaption_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("caption");
        QTest::newRow("rounded to 2") << 12.3456f << 2 << "12.35";
        QTest::newRow("whole") << 5.0f << 2 << "5.00";
        // Rounding goes in two stages: first to 4 significant digits, 123.456 to 123.5, then to
        // the fixed number of decimals, which only pads here and gives 123.50. Formatting straight
        // to 2 decimals would give 123.46.
        QTest::newRow("4 significant digits") << 123.456f << 2 << "123.50";
        QTest::newRow("zero") << 0.0f << 2 << "0.00";
        // Four significant digits leave 7.26 untouched, so here it is the decimals setting that
        // rounds it to 7.3.
        QTest::newRow("one decimal") << 7.26f << 1 << "7.3";
        QTest::newRow("negative") << -1.5f << 2 << "-1.50";
        // Four significant digits cannot show five integer digits, so the text turns to an
        // exponent. The mantissa 1.2345 is a tie and goes up to 1.235; the decimals setting has no
        // effect on it.
        QTest::newRow("5 integer digits go scientific") << 12345.0f << 2 << "1.235E+4";
        QTest::newRow("NaN is blank") << std::numeric_limits<float>::quiet_NaN() << 2 << "";
        QTest::newRow("infinity is blank") << std::numeric_limits<float>::infinity() << 2 << "";
    }
    void mfcCaption()
    {
        QFETCH(float, value);
        QFETCH(int, decimals);
        QFETCH(QString, caption);
        QCOMPARE(ELflowMfc::CaptionOf(value, decimals), caption);
    }

    void mfcLayout()
    {
        // The heights show what each flag adds. The second one brings 39 pixels for the button and
        // edit rows, 58 to 97; the first one adds 20 more, 97 to 117, which matches the TopPos of
        // 20.
        auto l = ELflowMfc::LayoutFor(false, false);
        QCOMPARE(l.TopPos, 0);
        QCOMPARE(l.Height, 58);
        QCOMPARE(l.Led, QRect(1, 0, 52, 21));
        QCOMPARE(l.Picture, QPoint(6, 22));
        l = ELflowMfc::LayoutFor(true, true);
        QCOMPARE(l.TopPos, 20);
        QCOMPARE(l.Height, 117);
        // The rows join without a gap: the button starts at 79 and is 16 high, so the edit starts
        // at 95, and its 21 pixels end at 116, one short of the full height of 117.
        QCOMPARE(l.Button, QRect(0, 79, 54, 16));
        QCOMPARE(l.Edit, QRect(0, 95, 54, 21));
        QCOMPARE(ELflowMfc::LayoutFor(false, true).Height, 97);
        QCOMPARE(ELflowMfc::BoundedSetPoint(150, 100), 100.0);
        QCOMPARE(ELflowMfc::BoundedSetPoint(-5, 100), -5.0); // only the upper bound applies
    }

    // ------------------------------------------------------------------ odometer

    void odometerLimit_data()
    {
        QTest::addColumn<TBaseType>("base");
        QTest::addColumn<int>("digits");
        QTest::addColumn<quint32>("limit");
        QTest::newRow("dec 1") << btDecimal << 1 << 9u;
        QTest::newRow("dec 4") << btDecimal << 4 << 9999u;
        QTest::newRow("dec 8") << btDecimal << 8 << 99999999u;
        QTest::newRow("dec 9") << btDecimal << 9 << 999999999u;
        // The limit is base to the power of digits, minus 1, capped at 2147483647, the largest
        // signed 32-bit number. Nine decimal digits still fit; ten would need 9999999999 and hit
        // the cap, as eight hex digits do.
        QTest::newRow("dec 10") << btDecimal << 10 << 2147483647u;
        QTest::newRow("hex 2") << btHexadecimal << 2 << 255u;
        QTest::newRow("hex 7") << btHexadecimal << 7 << 0xFFFFFFFu;
        QTest::newRow("hex 8") << btHexadecimal << 8 << 2147483647u;
        QTest::newRow("bin 4") << btBinary << 4 << 15u;
        // 31 binary digits reach the cap exactly, since 2^31 - 1 is 2147483647. One digit more
        // must not raise it or overflow the shift or power behind it.
        QTest::newRow("bin 31") << btBinary << 31 << 2147483647u;
        QTest::newRow("bin 32") << btBinary << 32 << 2147483647u;
        QTest::newRow("bin 1") << btBinary << 1 << 1u;
    }
    void odometerLimit()
    {
        QFETCH(TBaseType, base);
        QFETCH(int, digits);
        QFETCH(quint32, limit);
        QCOMPARE(TOdometerCounter::LimitFor(base, digits), limit);
        // Repeats the check on an instance. The digit count goes in while the base is still the
        // default decimal, so SetBaseType has to work the limit out again: "bin 4" passes through
        // 9999 before it ends at 15.
        TOdometerCounter c;
        c.SetDigitCount(digits);
        c.SetBaseType(base);
        QCOMPARE(c.Limit(), limit);
    }

    void odometerDigits_data()
    {
        QTest::addColumn<TBaseType>("base");
        QTest::addColumn<int>("digits");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("hex AB") << btHexadecimal << 2 << 171u << "AB";
        QTest::newRow("bin 0101") << btBinary << 4 << 5u << "0101";
        QTest::newRow("dec padded") << btDecimal << 4 << 7u << "0007";
        // A value above Limit is reduced modulo Limit, not modulo Limit + 1: 10000 mod 9999 is 1,
        // so the display shows 0001 and not 0000.
        QTest::newRow("mod Limit") << btDecimal << 4 << 10000u << "0001";
        QTest::newRow("mod Limit twice over") << btDecimal << 4 << 20000u << "0002";
        // The reduction starts only above the limit. A plain modulo would turn 9999 into 0000.
        QTest::newRow("the limit itself") << btDecimal << 4 << 9999u << "9999";
        QTest::newRow("hex padded upper case") << btHexadecimal << 4 << 0xbeu << "00BE";
        QTest::newRow("bin 32 digits") << btBinary << 32 << 5u << "00000000000000000000000000000101";
        QTest::newRow("dec 12 digits") << btDecimal << 12 << 4294967295u << "000000000001"; // mod 2147483647
    }
    void odometerDigits()
    {
        QFETCH(TBaseType, base);
        QFETCH(int, digits);
        QFETCH(quint32, value);
        QFETCH(QString, shown);
        TOdometerCounter c;
        // Digit count and base go in before the value, because SetValue reduces against the limit
        // in force at that moment.
        c.SetDigitCount(digits);
        c.SetBaseType(base);
        c.SetValue(value);
        QCOMPARE(c.DigitString(), shown);
    }

    void odometerSteps()
    {
        TOdometerCounter c;
        c.SetDigitCount(4);
        // SetValue stores the number and also returns how it differs from the previous one. Only a
        // neighbouring value is a step; a larger distance is a jump, and the same value is no
        // change.
        QCOMPARE(c.SetValue(9998), TOdometerCounter::chJump);
        QCOMPARE(c.SetValue(9999), TOdometerCounter::chStepUp);
        QCOMPARE(c.Value(), 9999u);
        // Increase and Decrease wrap round the ends, 9999 to 0 and back again. This differs from
        // SetValue(10000), which lands on 1 through the modulo.
        c.Increase();
        QCOMPARE(c.DigitString(), QString("0000"));
        c.Decrease();
        QCOMPARE(c.DigitString(), QString("9999"));
        QCOMPARE(c.SetValue(9998), TOdometerCounter::chStepDown);
        QCOMPARE(c.SetValue(9998), TOdometerCounter::chNone);
        c.SetValue(5);
        QCOMPARE(c.SetValue(9), TOdometerCounter::chJump);
        QCOMPARE(c.Value(), 9u);
        // At 0 a value one below is no step (it would be -1); at Limit one above is no step.
        c.SetValue(0);
        QCOMPARE(c.SetValue(1), TOdometerCounter::chStepUp);
        c.SetValue(9999);
        QCOMPARE(c.Classify(10000), TOdometerCounter::chJump); // 10000 mod 9999 = 1
    }

    void odometerPropertySetters()
    {
        TOdometerCounter c;
        // The setters return whether the value was taken, and a refused one leaves the old state
        // in place. Digit counts run from 1 to 32: 0 and 33 are refused here, and the digit tests
        // use 1 and 32.
        c.SetRedDigitCount(3);
        QVERIFY(!c.SetRedDigitCount(9)); // above DigitCount: ignored
        QCOMPARE(c.RedDigitCount(), 3);
        QVERIFY(!c.SetDigitCount(0));
        QVERIFY(!c.SetDigitCount(33));
        QVERIFY(c.SetDigitCount(2)); // red digits follow it down
        QCOMPARE(c.RedDigitCount(), 2);
        QCOMPARE(c.Limit(), 99u);
        c.SetValue(50);
        QVERIFY(c.SetBaseType(btBinary)); // Limit 3: 50 mod 3
        QCOMPARE(c.Value(), 2u);
        QCOMPARE(c.DigitString(), QString("10"));
        // Two red digits out of two cover both positions, so this holds from whichever end they
        // are counted.
        QVERIFY(c.IsRed(0) && c.IsRed(1));
        // Only 0 to 9 and upper-case A to F have a glyph of their own, which suits DigitString
        // writing hex in upper case. Other characters share index 16.
        QCOMPARE(TOdometerCounter::GlyphIndex('F'), 15);
        QCOMPARE(TOdometerCounter::GlyphIndex('a'), 16);
        QCOMPARE(TOdometerCounter::GlyphIndex(' '), 16);
    }

    // Only changing digits roll, all the same way; the way done grows with the frame to a full
    // digit at the last frame.
    void odometerFrames()
    {
        const int h = 20;
        // The arguments are the old text, the new text, the frame number, the digit height,
        // whether the value rises and whether the counter runs top to bottom. From 0199 to 0200
        // the last three digits change and the leading 0 rests. At frame 0 the changing ones
        // already count as moving, though their offset is still 0.
        auto f = TOdometerCounter::Frame("0199", "0200", 0, h, true, false);
        QCOMPARE(f.size(), 4);
        QVERIFY(!f[0].Moving);
        QCOMPARE(f[0].From, 0);
        QCOMPARE(f[0].Offset, 0);
        for (int i = 1; i < 4; ++i) {
            QVERIFY(f[i].Moving);
            QCOMPARE(f[i].Offset, 0);
        }
        QCOMPARE(f[1].From, 1);
        QCOMPARE(f[1].To, 2);
        QCOMPARE(f[3].From, 9); // 9 wraps to 0 rolling the same way as the others
        QCOMPARE(f[3].To, 0);
        f = TOdometerCounter::Frame("0199", "0200", 10, h, true, false);
        QCOMPARE(f[3].Offset, -9); // 10 x 255 / 20 = 127 of 255, 127 x 20 / 255 = 9 pixels, upwards
        QVERIFY(!f[3].FromAbove);
        // When the frame number equals the height, 20 x 255 / 20 gives the full 255, so the offset
        // is exactly one digit. The integer rounding of the frames between leaves no remainder at
        // the end.
        f = TOdometerCounter::Frame("0199", "0200", h, h, true, false);
        QCOMPARE(f[3].Offset, -h);
        // Falling values and the top-to-bottom counter roll the other way.
        QVERIFY(TOdometerCounter::Frame("5", "4", 5, h, false, false)[0].FromAbove);
        QVERIFY(TOdometerCounter::Frame("4", "5", 5, h, true, true)[0].FromAbove);
        // FromAbove holds exactly when the rising flag and the top-to-bottom flag are equal; with
        // the case further up, all four combinations are covered. The offset is positive when the
        // new digit comes from above and negative otherwise.
        QVERIFY(!TOdometerCounter::Frame("5", "4", 5, h, false, true)[0].FromAbove);
        QVERIFY(TOdometerCounter::Frame("5", "4", 5, h, false, false)[0].Offset > 0);
    }

    // ------------------------------------------------------------------ sliding panel

    void panelSetters()
    {
        TPanelMotion m;
        QCOMPARE(m.TimerInterval(), quint16(25));
        // An interval of 0 is ignored and the old 25 stays, whereas a negative step or length ends
        // up as 0. The accepted 40 must also reach the QTimer itself.
        m.SetTimerInterval(0);
        QCOMPARE(m.TimerInterval(), quint16(25));
        m.SetTimerInterval(40);
        QCOMPARE(m.IntTimer()->interval(), 40);
        m.SetMovePerTick(-3);
        QCOMPARE(m.MovePerTick(), 0);
        m.SetMoveLength(-3);
        QCOMPARE(m.MoveLength(), 0);
        QCOMPARE(m.MoveFullTime(), 1000u);
        QCOMPARE(m.Direction(), drDown);
    }

    void panelOutPosition_data()
    {
        QTest::addColumn<TDirection>("dir");
        QTest::addColumn<QPoint>("out");
        // The out position is home plus MoveLength along the direction, with y growing downwards:
        // 200 - 115 = 85 for up. It is not held inside the parent, so left gives 100 - 115 = -15.
        QTest::newRow("up") << drUp << QPoint(100, 85);
        QTest::newRow("down") << drDown << QPoint(100, 315);
        QTest::newRow("left") << drLeft << QPoint(-15, 200);
        QTest::newRow("right") << drRight << QPoint(215, 200);
    }
    void panelOutPosition()
    {
        QFETCH(TDirection, dir);
        QFETCH(QPoint, out);
        TPanelMotion m;
        m.SetMoveLength(115);
        m.SetDirection(dir);
        m.Loaded(QPoint(100, 200));
        // Picks a direction that differs from the row's own in all four cases, so a panel that
        // still followed the property after loading would fail.
        m.SetDirection(dir == drUp ? drDown : drUp); // fixed when loaded
        QCOMPARE(m.RealDirection(), dir);
        QCOMPARE(m.OutPosition(), out);
    }

    // Timed style: 500 ms full time, 115 px: fully out at 500 ms; reversed at 200 ms it turns
    // back from where it is and is home 200 ms later.
    void panelTimedMove()
    {
        TManualClock clock;
        // SetClock returns the clock it replaces. That one must go back in before the local manual
        // clock is destroyed, or the global pointer would refer to a dead object.
        TClock *old = SetClock(&clock);
        TPanelMotion m;
        m.SetTimerRunsItself(false);
        m.SetMoveNewStyle(true);
        m.SetMoveFullTime(500);
        m.SetMoveLength(115);
        m.Loaded(QPoint(10, 20));
        QList<QPoint> moves;
        int ends = 0, dos = 0, undos = 0;
        // Records each reported position, so that the end of the test can check the whole path and
        // not just the points where it stops to look.
        m.OnPosition = [&](QPoint p) { moves << p; };
        m.OnMoveEnd = [&] { ++ends; };
        m.OnDoMove = [&] { ++dos; };
        m.OnUndoMove = [&] { ++undos; };

        m.DoMove();
        QVERIFY(m.MovingNow && m.ToDirection);
        QCOMPARE(dos, 1);
        clock.Advance(100);
        m.Tick();
        // Distance follows elapsed time: 115 x 100 / 500 = 23 pixels. At 499 ms it is 114.77, cut
        // down to 114, so the panel touches its end only when the full time has passed.
        QCOMPARE(m.Position(), QPoint(10, 20 + 23));
        clock.Advance(399);
        m.Tick();
        QVERIFY(m.MovingNow);
        QCOMPARE(m.Position(), QPoint(10, 20 + 114));
        clock.Advance(1);
        m.Tick();
        QVERIFY(!m.MovingNow);
        QCOMPARE(m.Position(), QPoint(10, 135));
        QCOMPARE(ends, 1);

        m.UndoMove();
        QCOMPARE(undos, 1);
        clock.Advance(200);
        m.Tick();
        QCOMPARE(m.Position(), QPoint(10, 135 - 46));
        // The reversal must keep the place reached. After 200 ms of the way back the panel is 46
        // pixels from the end, so a tick without any elapsed time may not shift it, and the rest
        // takes 200 ms, not the full 500.
        m.DoMove(); // reverse: out again from where it is
        clock.Advance(0);
        m.Tick();
        QCOMPARE(m.Position(), QPoint(10, 135 - 46));
        clock.Advance(199);
        m.Tick();
        QVERIFY(m.MovingNow);
        clock.Advance(1);
        m.Tick();
        QVERIFY(!m.MovingNow);
        QCOMPARE(m.Position(), QPoint(10, 135));
        // The interrupted way home did not count as an end; only the two arrivals at 135 did.
        QCOMPARE(ends, 2);

        // The edge case as told: out from home, back after 200 ms, home 200 ms later.
        m.UndoMove();
        clock.Advance(500);
        m.Tick();
        QCOMPARE(m.Position(), QPoint(10, 20));
        m.DoMove();
        clock.Advance(200);
        m.Tick();
        m.UndoMove();
        clock.Advance(199);
        m.Tick();
        QVERIFY(m.MovingNow);
        // One millisecond before arrival only 0.23 pixels are left, yet the panel may not be home
        // already.
        QVERIFY(m.Position().y() > 20);
        clock.Advance(1);
        m.Tick();
        QVERIFY(!m.MovingNow);
        QCOMPARE(m.Position(), QPoint(10, 20));
        // No position ever left the track.
        for (QPoint p : moves)
            QVERIFY(p.x() == 10 && p.y() >= 20 && p.y() <= 135);
        SetClock(old);
    }

    // Telling a panel that is out to move out does not throw it home first.
    void panelTimedMoveToWhereItIs()
    {
        TManualClock clock;
        TClock *old = SetClock(&clock);
        TPanelMotion m;
        m.SetTimerRunsItself(false);
        m.SetMoveNewStyle(true);
        m.SetMoveFullTime(300);
        m.SetMoveLength(50);
        m.SetDirection(drRight);
        m.Loaded(QPoint(0, 0));
        m.DoMove();
        clock.Advance(300);
        m.Tick();
        QCOMPARE(m.Position(), QPoint(50, 0));
        // Counting starts after the first arrival, so the 1 expected below belongs to the second
        // DoMove alone. That move covers no distance but still reports its end, on a tick with no
        // time gone by.
        int ends = 0;
        m.OnPosition = [&](QPoint p) { QCOMPARE(p, QPoint(50, 0)); };
        m.OnMoveEnd = [&] { ++ends; };
        m.DoMove();
        m.Tick();
        QCOMPARE(ends, 1);
        QCOMPARE(m.Position(), QPoint(50, 0));
        // A full time of 0 arrives at once instead of dividing by zero.
        m.OnPosition = nullptr;
        // The position callback had to be removed first, because it insists on (50, 0) and this
        // move goes home.
        m.SetMoveFullTime(0);
        m.UndoMove();
        m.Tick();
        QCOMPARE(m.Position(), QPoint(0, 0));
        QVERIFY(!m.MovingNow);
        SetClock(old);
    }

    void panelPerTick()
    {
        // Without the new style a move advances by MovePerTick on each tick and needs no clock.
        // The 25 pixels take steps of 10, 10 and then 5, as the last one is cut at the end
        // position.
        TPanelMotion m;
        m.SetTimerRunsItself(false);
        m.SetMoveLength(25);
        m.SetMovePerTick(10);
        m.SetDirection(drLeft);
        m.Loaded(QPoint(100, 5));
        int ends = 0;
        m.OnMoveEnd = [&] { ++ends; };
        m.DoMove();
        m.Tick();
        QCOMPARE(m.Position(), QPoint(90, 5));
        m.Tick();
        QCOMPARE(m.Position(), QPoint(80, 5));
        QCOMPARE(ends, 0);
        m.Tick(); // snaps to the end
        QCOMPARE(m.Position(), QPoint(75, 5));
        QCOMPARE(ends, 1);
        QVERIFY(!m.MovingNow);
        m.Tick(); // a tick after arrival does nothing
        QCOMPARE(m.Position(), QPoint(75, 5));
        m.UndoMove();
        for (int i = 0; i < 3; ++i)
            m.Tick();
        QCOMPARE(m.Position(), QPoint(100, 5));
        QCOMPARE(ends, 2);

        // MovePerTick 0: nothing moves and the move never ends.
        m.SetMovePerTick(0);
        m.DoMove();
        for (int i = 0; i < 50; ++i)
            m.Tick();
        QCOMPARE(m.Position(), QPoint(100, 5));
        QVERIFY(m.MovingNow);
        QCOMPARE(ends, 2);
    }

    void panelAutoBackAndRepeat()
    {
        TPanelMotion m;
        m.SetTimerRunsItself(false);
        m.SetMoveLength(10);
        // The step equals the length, so one tick covers a whole way and each log entry can be
        // tied to a tick.
        m.SetMovePerTick(10);
        m.Loaded(QPoint(0, 0));
        QStringList log;
        m.OnDoMove = [&] { log << "do"; };
        m.OnUndoMove = [&] { log << "undo"; };
        m.OnMoveEnd = [&] { log << "end"; };
        m.SetAutoBack(true);
        m.DoMove();
        m.Tick();
        // The tick that arrives also starts the way back, so "end" and "undo" are both logged
        // within it.
        QVERIFY(m.MovingNow && !m.ToDirection); // went straight back
        m.Tick();
        QVERIFY(!m.MovingNow); // AutoBack does not return after the move home
        QCOMPARE(log, QStringList({"do", "end", "undo", "end"}));

        log.clear();
        m.SetAutoBack(false);
        m.SetAutoRepeat(true);
        // AutoRepeat turns round at both ends. Each of the four ticks logs an "end" followed by
        // the next start, which with the first "do" makes nine entries and leaves the panel on its
        // way out.
        m.DoMove();
        for (int i = 0; i < 4; ++i)
            m.Tick();
        QVERIFY(m.MovingNow);
        QCOMPARE(log, QStringList({"do", "end", "undo", "end", "do", "end", "undo", "end", "do"}));
        m.ChangeDirection();
        QVERIFY(!m.ToDirection);
    }
};

// The guiless main creates a QCoreApplication, which is enough for the panel's QTimer; no display
// is needed.
QTEST_GUILESS_MAIN(TestWidgetsCore)
#include "tst_widgets_core.moc"
