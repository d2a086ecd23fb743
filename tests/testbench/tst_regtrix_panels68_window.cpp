// The CAL 3300 widget and window offscreen: the widget's sizes, set-point rules, LED text and
// lock-out, and the window against a scripted controller on a pseudo-terminal: what it shows from
// the replies, the set point from the widget going out inside the handshake, and "Tune".  With
// OV_SHOW_SECONDS set, the window stays up that long for a screen capture.

#include "CalDevice68.h"
#include "platform/core/Clock.h"
#include "platform/core/ScriptedPrompts.h"
#include "platform/ui/LedNumber.h"
#include "testbench/core/CalModel.h"
#include "testbench/ui/CalDlg.h"
#include "widgets/ui/Cal3300rs485.h"
#include "widgets/ui/FloatSpinEdit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The first three tests build the widget alone, the last binds the whole window to a
// pseudo-terminal line whose registers are preset through Device.Set. There the poll timer is
// manual, so a register is read when the test fires the timer and waits for the poll counter to go
// up by one. The requests the device has recorded are drained before the set point goes out, which
// leaves the last comparison with the handshake alone.
class TestRegtrixPanels68Window : public QObject
{
    Q_OBJECT
private slots:
    // Texts such as "123.4" are compared literally, so the decimal point must not depend on the
    // machine's locale.
    void init() { QLocale::setDefault(QLocale::c()); }

    void widgetDefaultsAndSizes()
    {
        TCal3300rs485 w;
        QCOMPARE(w.size(), QSize(54, 40));
        QVERIFY(!w.AllowSetPoint());
        QCOMPARE(w.SetPoint(), 20.0f);
        QCOMPARE(w.SetPointMax(), 100);
        QCOMPARE(w.DecimalPlaces(), 1);
        QCOMPARE(w.OnColor(), QColor(0, 255, 0));
        QCOMPARE(w.btnSetTemp->text(), QString("Set Temp"));
        QCOMPARE(w.btnSetTemp->toolTip(), QString("Set Temperature"));
        w.SetControlsEnabled(true); // ignored without set-point entry
        QVERIFY(!w.ControlsEnabled());
        w.SetAllowSetPoint(true);
        QCOMPARE(w.size(), QSize(54, 77));
        w.SetControlsEnabled(true);
        QVERIFY(w.btnSetTemp->isEnabled() && w.speTempValue->isEnabled());
        // Taking set-point entry away also switches off the controls that were on a moment before,
        // and the height drops back from 77 to 40.
        w.SetAllowSetPoint(false);
        QCOMPARE(w.size(), QSize(54, 40));
        QVERIFY(!w.ControlsEnabled());
        QVERIFY(!w.btnSetTemp->isEnabled() && !w.speTempValue->isEnabled());
    }

    void widgetValues()
    {
        TCal3300rs485 w;
        int updates = 0;
        w.OnUpdate = [&](TCal3300rs485 *) { ++updates; };
        w.SetValue(123.4f);
        QCOMPARE(w.Caption(), QString("123.4"));
        QCOMPARE(w.VpLEDNumber1->Text(), QString("123.4"));
        w.SetValue(123.4f);
        QCOMPARE(updates, 1); // unchanged text does nothing
        w.SetSetPointMax(60);
        // 75 lies above the maximum of 60 just set, so it is held at 60, and the spin edit
        // follows.
        w.SetSetPoint(75);
        QCOMPARE(w.SetPoint(), 60.0f);
        QCOMPARE(w.speTempValue->Value(), 60.0);
        // The band obeys the same two limits: 70 comes back as 60 and 5 as 30.
        w.SetSetPointMin(30);
        w.SetSetBand(70);
        QCOMPARE(w.SetBand(), 60);
        w.SetSetBand(5);
        QCOMPARE(w.SetBand(), 30);
    }

    // "Set Temp" fires OnSetTemp once and keeps the button off for the 5 s lock-out.
    void widgetLockOut()
    {
        // The lock-out is measured on this clock, which must be in place before the click.
        TManualClock clock;
        TClock *previous = SetClock(&clock);
        TCal3300rs485 w;
        w.SetAllowSetPoint(true);
        w.SetControlsEnabled(true);
        int fired = 0;
        bool enabledDuring = true;
        w.OnSetTemp = [&](TCal3300rs485 *s) { ++fired; enabledDuring = s->btnSetTemp->isEnabled(); };
        w.btnSetTemp->click();
        // The old clock goes back before the first check: a failing QCOMPARE leaves the slot at
        // once and would leave the global clock pointing at a dead local.
        SetClock(previous);
        QCOMPARE(fired, 1);
        QVERIFY(!enabledDuring);
        QCOMPARE(clock.WaitedMs(), qint64(5000));
        QVERIFY(w.btnSetTemp->isEnabled());
    }

    void window()
    {
        TCalLine line;
        // Limits are held in tenths and shown whole, a half going to the even number: 615 is 61.5
        // and shows as 62, 305 is 30.5 and shows as 30.
        line.Device.Set(148, 615);
        line.Device.Set(150, 305);
        line.Device.Set(127, 500);
        line.Device.Set(133, 15);
        line.Device.Set(395, 32);
        line.Device.Set(396, 45);
        line.Device.Set(397, 200);
        line.Device.Set(28, 1234);
        TfrmCal w;
        QCOMPARE(w.windowTitle(), QString("Cal"));
        QCOMPARE(w.Cal3300rs4851->SetPointMin(), 30);
        QCOMPARE(w.Cal3300rs4851->SetPointMax(), 60);
        QCOMPARE(w.Cal3300rs4851->size(), QSize(54, 77));
        w.Model()->PollTimer().SetManual(true);
        w.BindConnection(&line.Conn);
        w.ApplySetup(QStringLiteral("Oven"), 8);
        // Eight registers are preset and eight polls fired, each one finished before the next
        // starts.
        for (int i = 0; i < 8; ++i) {
            const int polls = w.Model()->PollsCounter();
            QVERIFY(w.Model()->PollTimer().Fire());
            QVERIFY(WaitFor([&] { return w.Model()->PollsCounter() == polls + 1; }, 3000));
        }
        QCOMPARE(w.Cal3300rs4851->SetPointMax(), 62);
        QCOMPARE(w.Cal3300rs4851->SetPointMin(), 30);
        QCOMPARE(w.Cal3300rs4851->SetPoint(), 50.0f);
        QCOMPARE(w.Cal3300rs4851->Caption(), QString("123.4"));
        QCOMPARE(w.edtBand->text(), QString("1.5"));
        QCOMPARE(w.edtIntegral->text(), QString("3.2"));
        QCOMPARE(w.edtDerivative->text(), QString("45"));
        QCOMPARE(w.edtCycle->text(), QString("20"));
        QCOMPARE(w.btnTune->text(), QString("Tune"));
        if (const int show = qEnvironmentVariableIntValue("OV_SHOW_SECONDS")) {
            w.show();
            QTest::qWait(show * 1000);
        }
        line.Device.TakeRequests();
        // 45.25 is 452.5 tenths and goes out as 452.
        w.Cal3300rs4851->SetSetPoint(45.25f);
        w.Cal3300rs4851SetTemp();
        QVERIFY(WaitFor([&] { return line.Conn.CountPendingTransactions(nullptr) == 0; }, 3000));
        // The extra wait lets a late or surplus request arrive, which the exact list below would
        // then show.
        QTest::qWait(300);
        // Each string is function, register and value. The set point in 127 must stand between the
        // two pairs of writes to 768 and its partner register.
        QCOMPARE(line.Device.TakeRequests(),
                 QStringList({"6 768 5", "6 5376 0", "6 127 452", "6 768 6", "6 5632 0"}));
        w.btnTune->click();
        QCOMPARE(w.btnTune->text(), QString("Abort Tune"));
        QVERIFY(!w.Cal3300rs4851->ControlsEnabled());
    }
};

QTEST_MAIN(TestRegtrixPanels68Window)
#include "tst_regtrix_panels68_window.moc"
