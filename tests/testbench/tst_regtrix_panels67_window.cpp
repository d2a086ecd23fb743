// The preconcentrator setup window offscreen against scripted controllers and unit on a
// pseudo-terminal: its controls, what it shows from the replies, the set point read back, the
// over-temperature shutdown and the recording buttons with the log grid.  With OV_SHOW_SECONDS
// set, showWindow keeps it up that long for a screen capture.

#include "CalDevice68.h"
#include "ModalDriver.h"
#include "platform/ui/LedNumber.h"
#include "platform/ui/PlainEdit.h"
#include "platform/ui/SpinNumberEdit.h"
#include "platform/ui/StringGridView.h"
#include "testbench/core/PreconcentratorModel.h"
#include "testbench/ui/InputSpinValue.h"
#include "testbench/ui/PreconcentratorSetupDlg.h"
#include "widgets/ui/Cal3300rs485.h"
#include "widgets/ui/CustomButtons.h"

#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Scripts three stations on one line: the oven controller at 29, the monitor at 8 and the unit at
// 247. Controller temperatures and limits are in tenths, so 3000 in register 148 is the 300 limit,
// 1495 in register 28 reads 149.5, and 15 in register 133 is a band of 1.5. Register 400 and the
// unit's registers are whole numbers.
static void Stations(TCalDevice &d)
{
    d.Set(148, 3000, 29);
    d.Set(150, 0, 29);
    d.Set(127, 1500, 29);
    d.Set(28, 1495, 29);
    d.Set(98, 25, 29);
    d.Set(120, 50, 29);
    d.Set(400, 60, 29);
    d.Set(133, 15, 29);
    d.Set(28, 2001, 8);
    d.Set(1004, 450, 247);
    d.SetInput(1003, 250, 247);
}

// Fires one poll by hand and waits for at least n more polls to be counted. The counter is read
// before firing so that no poll is missed, and a timer that does not fire fails at once instead of
// waiting out the 8 seconds.
static bool Tick(TfrmPreconcentrator &w, int n)
{
    const int polls = w.Model()->PollsCounter();
    return w.Model()->PollTimer().Fire() && WaitFor([&] { return w.Model()->PollsCounter() >= polls + n; }, 8000);
}

// Polls to wait for at each of the first eleven ticks, in order: one for each of the first seven,
// then 3, 2, 1 and 2, fifteen in all.
static const int TickRequests[] = {1, 1, 1, 1, 1, 1, 1, 3, 2, 1, 2};

class TestRegtrixPanels67Window : public QObject
{
    Q_OBJECT
private slots:
    // The texts compared below, such as 149.5, need a decimal point whatever the machine's locale.
    void init() { QLocale::setDefault(QLocale::c()); }

    // One window is carried through all the stages, so each depends on the one before: the
    // recorded 150.00, for instance, is the set point that survived the refusal.
    void window()
    {
        // Declared before the window, so the connection outlives it when both are destroyed.
        TCalLine line;
        Stations(line.Device);
        TfrmPreconcentrator w;
        QCOMPARE(w.windowTitle(), QString("Preconcentrator Setup (70.442 +70.318)"));
        QCOMPARE(w.Model()->DefaultDeviceID(), 1);
        QCOMPARE(w.RxSpinEdit1->value(), 500);
        QVERIFY(w.Cal3300rs4851->AllowSetPoint());
        QVERIFY(!w.Cal3300rs4852->AllowSetPoint());
        // The maximum before any reply; the controller's own 300 replaces it after the reads.
        QCOMPARE(w.Cal3300rs4851->SetPointMax(), 200);
        QCOMPARE(w.VpLED_SP1P->Caption(), QString("SP1.P (%)"));
        QCOMPARE(w.VpLED_OET->Caption(), QString("Oven Element Temp"));
        QCOMPARE(w.btnSetPL1->toolTip(), QString("Set PL.1"));
        QCOMPARE(w.SaveFButton1->toolTip(), QString("Save to Disk"));
        QVERIFY(!w.StartButton1->isEnabled());
        QVERIFY(!w.StopButton1->isEnabled());
        QCOMPARE(w.StringGrid1->Grid()->Cells(6, 0), QString("Watchdog Temp"));

        w.show();
        // Both timers are manual before the connection is bound, so polls and log rows come only
        // when the test fires them.
        w.Model()->PollTimer().SetManual(true);
        w.Precon()->LogTimer().SetManual(true);
        w.BindConnection(&line.Conn);
        w.ApplySetup(w.windowTitle(), 8);
        QCOMPARE(w.edtID->text(), QString("8,29 & 247"));
        for (int n : TickRequests)
            QVERIFY(Tick(w, n));
        QCOMPARE(w.Cal3300rs4851->SetPointMax(), 300);
        QCOMPARE(w.Cal3300rs4851->SetPoint(), 150.0f);
        QCOMPARE(w.Cal3300rs4851->Caption(), QString("149.5"));
        QCOMPARE(w.Cal3300rs4852->Caption(), QString("200.1"));
        QCOMPARE(w.VpLED_SP1P->Text(), QString("50"));
        QCOMPARE(w.VpLED_PL1->Text(), QString("60"));
        QCOMPARE(w.VpLED_OPT->Text(), QString("450"));
        QCOMPARE(w.VpLED_OET->Text(), QString("250"));
        QCOMPARE(w.edtBand->text(), QString("1.5"));

        // PL.1 "Set": the spin dialog with the current value; Cancel writes nothing, OK writes.
        QString title, prompt;
        // Values the dialog cannot show, so the comparisons fail if it never opens.
        int shown = -1, max = -1, min = -1;
        // Set up before the click, which returns only after the dialog has been answered.
        OnNextModal<TInputSpinDlg>([&](TInputSpinDlg *d) {
            title = d->windowTitle();
            prompt = d->Prompt->text();
            shown = d->Edit->value();
            max = d->Edit->maximum();
            min = d->Edit->minimum();
            d->Cancel->click();
        });
        w.btnSetPL1->click();
        QCOMPARE(title, QString("PL.1 Input"));
        QCOMPARE(prompt, QString("Enter Value (0-100):"));
        QCOMPARE(shown, 60);
        QCOMPARE(max, 100);
        QCOMPARE(min, 0);
        // Gives a stray write time to reach the device; function 6 is the Modbus single register
        // write.
        QTest::qWait(50);
        QVERIFY(line.Device.TakeStationRequests().filter(" 6 ").isEmpty());
        OnNextModal<TInputSpinDlg>([](TInputSpinDlg *d) {
            d->Edit->setValue(75);
            d->OK->click();
        });
        w.btnSetPL1->click();
        QVERIFY(WaitFor([&] { return line.Device.Get(400, 29) == 75; }, 3000));
        QCOMPARE(w.Precon()->Tag(), 0);
        QVERIFY(Tick(w, 3));
        QVERIFY(WaitFor([&] { return w.VpLED_PL1->Text() == "75"; }, 3000));

        // A refused set point: the controller's value comes back after the read.
        line.Device.SetDeaf(768);
        // Register 768 opens the handshake. With it unanswered, 190 never reaches register 127,
        // and the next read puts 150.0 back on the panel.
        w.Cal3300rs4851->SetSetPoint(190);
        w.Cal3300rs4851SetTemp();
        QVERIFY(w.StartButton1->isEnabled());
        QVERIFY(Tick(w, 3));
        QCOMPARE(w.Cal3300rs4851->SetPoint(), 150.0f);
        // The shutdown further down needs the handshake answered to write its 0.
        line.Device.ClearDeaf();

        // Recording, one row a tick, the newest selected.
        w.StartButton1->click();
        QVERIFY(!w.StartButton1->isEnabled());
        QVERIFY(w.StopButton1->isEnabled());
        // Row 0 holds the headings, so three log ticks fill rows 1 to 3.
        for (int i = 0; i < 3; ++i)
            QVERIFY(w.Precon()->LogTimer().Fire());
        QCOMPARE(w.StringGrid1->currentIndex().row(), 3);
        QCOMPARE(w.StringGrid1->Grid()->Cells(1, 3), QString("150.00"));

        // Over temperature: the set point goes to 0 and the monitor turns red.
        line.Device.Set(28, 3250, 8);
        QVERIFY(Tick(w, 2));
        QCOMPARE(w.Cal3300rs4851->SetPoint(), 0.0f);
        QCOMPARE(w.Cal3300rs4852->OnColor(), QColor(255, 0, 0));
        // Checked in the device too, since the panel alone could show 0 without a write.
        QCOMPARE(line.Device.Get(127, 29), Word(0));
        QVERIFY(w.StartButton1->isEnabled());
    }

    void showWindow()
    {
        const int seconds = qEnvironmentVariableIntValue("OV_SHOW_SECONDS");
        if (seconds <= 0)
            QSKIP("OV_SHOW_SECONDS not set");
        TCalLine line;
        Stations(line.Device);
        TfrmPreconcentrator w;
        // The timers run by themselves here, adding a log row about every second.
        w.Precon()->LogTimer().SetInterval(1000);
        w.BindConnection(&line.Conn);
        w.ApplySetup(w.windowTitle(), 8);
        w.show();
        w.Precon()->StartClick();
        // Unlike a plain sleep, this wait keeps processing events, so polling, logging and
        // painting go on.
        QTest::qWait(seconds * 1000);
    }
};

QTEST_MAIN(TestRegtrixPanels67Window)
#include "tst_regtrix_panels67_window.moc"
