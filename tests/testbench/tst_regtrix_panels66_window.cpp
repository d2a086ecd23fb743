// The stepper interface board and Q71R284 windows offscreen against a scripted output device on
// a pseudo-terminal: their controls and captions, what they show from the replies and the writes
// their controls make.  With OV_SHOW_SECONDS set, showPanels keeps both windows up that long for
// a screen capture.

#include "OutputDevice66.h"
#include "platform/core/ScriptedPrompts.h"
#include "platform/ui/PlainEdit.h"
#include "platform/ui/SpinNumberEdit.h"
#include "platform/ui/LedNumber.h"
#include "testbench/core/Q71R284Model.h"
#include "testbench/core/StepperBoardModel.h"
#include "testbench/ui/Q71R284Dlg.h"
#include "testbench/ui/StepperBoardDlg.h"
#include "widgets/ui/Odometer.h"
#include "widgets/ui/Switch.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTableWidget>
#include <QPushButton>
#include <QtTest>

// Polling is made manual before the connection is bound, so no timer tick can slip in a request;
// the exact reply counts and request lists below depend on that.
template <typename W> static void SetUp(W &w, TModbusConnection &c, const QString &name, int id)
{
    w.Model()->PollTimer().SetManual(true);
    w.BindConnection(&c);
    w.ApplySetup(name, id);
}

// Fires one poll and waits up to 3 s for its reply. The counter is read before firing so a quick
// reply isn't missed, and a timer that refuses to fire gives false at once.
template <typename W> static bool Tick(W &w)
{
    const int polls = w.Model()->PollsCounter();
    return w.Model()->PollTimer().Fire() && WaitFor([&] { return w.Model()->PollsCounter() == polls + 1; }, 3000);
}

// Uses isVisibleTo rather than isVisible, so labels count as visible before the window has been
// shown, while explicitly hidden ones are left out.
static QStringList LabelTexts(const QWidget &w)
{
    QStringList texts;
    for (auto *l : w.findChildren<QLabel *>())
        if (l->isVisibleTo(&w))
            texts << l->text();
    return texts;
}

// Each test builds its own connection and windows, so no device or window state carries over.
// Waits compare PollsCounter with running totals, so a request added or dropped in a window shifts
// every later total in that test.
class TestRegtrixPanels66Window : public QObject
{
    Q_OBJECT
private slots:
    // Fixes the decimal point, which texts such as "12.00" rely on.
    void init() { QLocale::setDefault(QLocale::c()); }

    void stepperWindow()
    {
        TLine line;
        // The ticks read these in turn: 1000 the error, 1001 the digital input, then the count
        // with 1002 as high word and 1003 as low word, so 1 and 0 give 1 * 65536 + 0 = 65536.
        line.Device.SetInput(1000, 3);
        line.Device.SetInput(1001, 12);
        line.Device.SetInput(1002, 1);
        line.Device.SetInput(1003, 0);
        // Declared after the line, so the window is destroyed before the connection it is bound
        // to.
        TfrmStepperBoard w;
        QCOMPARE(w.windowTitle(), QString("Stepper Interface Board"));
        QCOMPARE(w.Model()->DefaultDeviceID(), 200);
        QCOMPARE(w.RxSpinEdit1->value(), 500);
        QCOMPARE(w.RxSpinEdit1->maximum(), 30000);
        QCOMPARE(w.ESBPosEdit1->maximum(), 1200);
        QCOMPARE(w.ESBPosEdit2->maximum(), 65000);
        QCOMPARE(w.Odometer1->DigitCount(), quint8(8));
        QCOMPARE(w.VpLEDLabel1->text(), QString("ERROR: NONE"));
        const QStringList labels = LabelTexts(w);
        for (const char *t : {"Valid Responses:", "Speed", "Dispense Revolution", "Enable", "Direction",
                              "Anti-clockwise", "Clockwise", "Continuous", "Digital Output", "Async",
                              "Asynchronous", "Synchronous", "Reset Count", "Digital Input", "Count"})
            QVERIFY2(labels.contains(QString(t)), t);
        QCOMPARE(w.Switch1->CaptionHigh(), QString("1"));
        QCOMPARE(w.Switch1->CaptionLow(), QString("0"));

        SetUp(w, line.Conn, "Pump", 200);
        QVERIFY(Tick(w));
        QCOMPARE(w.VpLEDLabel1->text(), QString("ERROR: MOTOR PUMP STALL"));
        QVERIFY(Tick(w));
        QCOMPARE(w.VpLEDLabel2->text(), QString("12"));
        QVERIFY(Tick(w));
        QCOMPARE(w.Odometer1->Value(), quint32(65536));
        QCOMPARE(w.edtNumResponse->text(), QString("3"));
        // Drops the three reads from the log, leaving just the writes for the next comparison.
        line.Device.TakeRequests();

        // Switches and edits go out at the enable; the enable locks the switches.
        w.ESBPosEdit1->setValue(600);
        w.ESBPosEdit2->setValue(40);
        // Showing the window lays out the controls; mouseClick aims at the centre of the switch
        // and needs its real geometry, unlike click().
        w.show();
        QTest::mouseClick(w.Switch2, Qt::LeftButton);
        QVERIFY(w.Switch2->BitSet());
        w.JvSwitch1->click();
        // Write replies count too: 3 reads plus 7 writes make 10. Both registers go out ahead of
        // enable coil 3000, and the 1 for coil 3002 comes from the Switch2 click, which sent
        // nothing by itself.
        QVERIFY(WaitFor([&] { return w.Model()->PollsCounter() == 10; }));
        QCOMPARE(line.Device.TakeRequests(), QStringList({"6 100 600", "6 101 40", "5 3000 1", "5 3001 0",
                                                          "5 3002 1", "5 3003 0", "5 3004 0"}));
        QVERIFY(w.JvSwitch1->isChecked());
        QVERIFY(!w.Switch1->isEnabled());
        QVERIFY(!w.Switch4->isEnabled());
        // Switching off writes the enable coil alone; speed, revolutions and the other coils are
        // not sent again.
        w.JvSwitch1->click();
        QVERIFY(WaitFor([&] { return w.Model()->PollsCounter() == 11; }));
        QCOMPARE(line.Device.TakeRequests(), QStringList({"5 3000 0"}));
        QVERIFY(w.Switch1->isEnabled());

        // "Reset Count": coil 3005, the odometer at 0, the switch clears after the next tick.
        QTest::mouseClick(w.Switch5, Qt::LeftButton);
        QVERIFY(w.Switch5->BitSet());
        // The zero is set locally without waiting for a reply; the scripted device still holds
        // 65536.
        QCOMPARE(w.Odometer1->Value(), quint32(0));
        QVERIFY(WaitFor([&] { return w.Model()->PollsCounter() == 12; }));
        QVERIFY(w.Switch5->BitSet());
        // After three reads the rotation is back at register 1000, hence "4 1000 1" following the
        // reset write.
        QVERIFY(Tick(w));
        QVERIFY(!w.Switch5->BitSet());
        QCOMPARE(line.Device.TakeRequests(), QStringList({"5 3005 1", "4 1000 1"}));
    }

    // Refused by a closed connection, "Enable" goes back off and the switches stay free.
    void stepperEnableRefused()
    {
        TPromptsGuard prompts;
        // Never opened, so the enable is refused before any request. The error must be expected
        // before the click, because it is raised during it.
        TModbusConnection conn;
        TfrmStepperBoard w;
        w.Model()->PollTimer().SetManual(true);
        w.BindConnection(&conn);
        w.ApplySetup("Pump", 200);
        prompts->ExpectError("There is no active connection");
        w.JvSwitch1->click();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(!w.JvSwitch1->isChecked());
        QVERIFY(w.Switch1->isEnabled());
    }
    void q71r284Window()
    {
        TPromptsGuard prompts;
        TLine line;
        // Registers 20 to 23 hold the 4 mA values and 30 to 33 the 20 mA values, one per channel;
        // the distinct numbers expose a swapped row or column.
        for (int i = 0; i < 4; ++i) {
            line.Device.SetHolding(20 + i, Word(800 + i));
            line.Device.SetHolding(30 + i, Word(4000 + i));
        }
        line.Device.SetHolding(40, 1000);
        // Channel outputs sit three registers apart, at 6, 9, 12 and 15. Current is 4 + counts *
        // 16 / 20000 mA: 20000 gives 20, an unset 0 gives 4, and -5000, stored as two's complement
        // 60536, gives 0.
        line.Device.SetHolding(9, 20000);
        line.Device.SetHolding(15, Word(65536 - 5000));
        line.Device.SetCoil(2, true);
        TfrmQ71R284 w;
        QCOMPARE(w.windowTitle(), QString("Q71R284"));
        QVERIFY(!w.RxSpinEdit1->isVisibleTo(&w));
        QVERIFY(LabelTexts(w).contains("Valid Slave Responses:"));
        QVERIFY(LabelTexts(w).contains("mA"));
        QVERIFY(LabelTexts(w).contains("Scale"));
        QCOMPARE(w.ledCh[3]->Caption(), QString("Channel 4"));
        QCOMPARE(w.ledCh[0]->Columns(), 4);
        QCOMPARE(w.VrSlider2->maximum(), 20000);
        QCOMPARE(w.btnRefresh->text(), QString("&Refresh"));
        QCOMPARE(w.Grid->columnCount(), 5);
        QStringList headers;
        for (int c = 0; c < 5; ++c)
            headers << w.Grid->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, QStringList({"Channel #", "4mA Value", "20mA Value", "", "Relay"}));
        QCOMPARE(w.Grid->item(3, 0)->text(), QString("4"));
        QCOMPARE(w.CalibrateButton[2]->text(), QString("Calibrate"));
        QCOMPARE(w.RelayBox[0]->text(), QString("OFF/ON"));

        SetUp(w, line.Conn, "Outputs", 1);
        w.btnRefresh->click();
        // Four outputs, eight calibration values and the scale are 13 reads; one read of all four
        // relay coils makes 14.
        QVERIFY(WaitFor([&] { return w.Model()->PollsCounter() == 14; }));
        QCOMPARE(w.ledCh[1]->Text(), QString("20"));
        QCOMPARE(w.ledCh[0]->Text(), QString("4"));
        QCOMPARE(w.ledCh[3]->Text(), QString()); // -5000 counts: exactly 0 mA
        QCOMPARE(w.Grid->item(0, 1)->text(), QString("800"));
        QCOMPARE(w.Grid->item(3, 2)->text(), QString("4003"));
        QCOMPARE(w.edtScale->text(), QString("1000"));
        QVERIFY(w.RelayBox[2]->isChecked() && !w.RelayBox[0]->isChecked());
        QCOMPARE(w.edtNumResponse->text(), QString("14"));
        // The read-back set the relay box without writing it back.
        const QStringList reads = line.Device.TakeRequests();
        QCOMPARE(reads.size(), 14);
        QCOMPARE(reads.last(), QString("1 0 4"));
        QVERIFY(reads.filter(QRegularExpression("^5 ")).isEmpty());

        // Slider, channel box, "Apply Current" and its read-back.
        w.VrSlider2->setValue(10000);
        QCOMPARE(w.VrFloatNum1->Text(), QString("12.00"));
        // The channel boxes exclude each other: ticking the third clears the first. ChTag counts
        // from 1, so index 2 gives 3.
        w.cbChannel[0]->click();
        w.cbChannel[2]->click();
        QVERIFY(!w.cbChannel[0]->isChecked() && w.cbChannel[2]->isChecked());
        QCOMPARE(w.Module()->ChTag(), 3);
        w.BitBtn1->click();
        // One write and one read-back of register 12 take the total from 14 to 16; 10000 counts
        // read back as 4 + 8 = 12 mA.
        QVERIFY(WaitFor([&] { return w.Model()->PollsCounter() == 16; }));
        QCOMPARE(w.ledCh[2]->Text(), QString("12"));

        // Calibrate row 2 with typed values, a relay, the scale.
        w.Grid->item(1, 1)->setText("812");
        w.Grid->item(1, 2)->setText("4010");
        // The button takes the texts in its grid row at the click: row index 1 writes registers 21
        // and 31.
        w.CalibrateButton[1]->click();
        w.RelayBox[3]->click();
        w.edtScale->setText("1200");
        w.btnSetScale->click();
        // The clicks don't wait for replies, so the requests queue up and must keep click order:
        // two calibration writes, one relay and one scale take 16 to 20.
        QVERIFY(WaitFor([&] { return w.Model()->PollsCounter() == 20; }));
        QCOMPARE(line.Device.TakeRequests(), QStringList({"6 12 10000", "3 12 1", "6 21 812", "6 31 4010",
                                                          "5 3 1", "6 40 1200"}));
        QVERIFY(prompts->UnexpectedPrompts().isEmpty());
    }

    void showPanels()
    {
        // An unset or non-numeric variable reads as 0, so ordinary runs skip this test.
        const int seconds = qEnvironmentVariableIntValue("OV_SHOW_SECONDS");
        if (seconds <= 0)
            QSKIP("OV_SHOW_SECONDS not set");
        TLine line;
        line.Device.SetInput(1000, 2);
        line.Device.SetInput(1001, 5);
        line.Device.SetInput(1003, 1234);
        line.Device.SetHolding(6, 10000);
        line.Device.SetHolding(20, 800);
        line.Device.SetHolding(30, 4000);
        line.Device.SetCoil(1, true);
        QWidget host;
        auto *layout = new QHBoxLayout(&host);
        auto *stepper = new TfrmStepperBoard;
        auto *q71 = new TfrmQ71R284;
        // Adding the panels to the layout makes host their parent, which deletes them while the
        // connection still exists.
        layout->addWidget(stepper);
        layout->addWidget(q71);
        SetUp(*stepper, line.Conn, "Stepper Interface Board", 200);
        SetUp(*q71, line.Conn, "Q71R284", 1);
        // Three ticks cover one full round of the stepper's reads, so all its displays are filled
        // before the capture.
        for (int i = 0; i < 3; ++i)
            QVERIFY(Tick(*stepper));
        q71->btnRefresh->click();
        QVERIFY(WaitFor([&] { return q71->Model()->PollsCounter() == 14; }));
        host.resize(1150, 560);
        host.show();
        // qWait keeps processing events, so the windows go on painting; a plain sleep would freeze
        // them.
        QTest::qWait(seconds * 1000);
    }
};

// The windows are real widgets, so the test needs the QApplication this macro creates.
QTEST_MAIN(TestRegtrixPanels66Window)
#include "tst_regtrix_panels66_window.moc"
