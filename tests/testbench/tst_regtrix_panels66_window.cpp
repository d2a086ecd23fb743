// The stepper interface board window offscreen against a scripted output device on a
// pseudo-terminal: its controls and captions, what it shows from the replies and the writes its
// controls make.

#include "OutputDevice66.h"
#include "platform/core/ScriptedPrompts.h"
#include "platform/ui/PlainEdit.h"
#include "platform/ui/SpinNumberEdit.h"
#include "testbench/core/StepperBoardModel.h"
#include "testbench/ui/StepperBoardDlg.h"
#include "widgets/ui/Odometer.h"
#include "widgets/ui/Switch.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

template <typename W> static void SetUp(W &w, TModbusConnection &c, const QString &name, int id)
{
    w.Model()->PollTimer().SetManual(true);
    w.BindConnection(&c);
    w.ApplySetup(name, id);
}

template <typename W> static bool Tick(W &w)
{
    const int polls = w.Model()->PollsCounter();
    return w.Model()->PollTimer().Fire() && WaitFor([&] { return w.Model()->PollsCounter() == polls + 1; }, 3000);
}

static QStringList LabelTexts(const QWidget &w)
{
    QStringList texts;
    for (auto *l : w.findChildren<QLabel *>())
        if (l->isVisibleTo(&w))
            texts << l->text();
    return texts;
}

class TestRegtrixPanels66Window : public QObject
{
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale::c()); }

    void stepperWindow()
    {
        TLine line;
        line.Device.SetInput(1000, 3);
        line.Device.SetInput(1001, 12);
        line.Device.SetInput(1002, 1);
        line.Device.SetInput(1003, 0);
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
        line.Device.TakeRequests();

        // Switches and edits go out at the enable; the enable locks the switches.
        w.ESBPosEdit1->setValue(600);
        w.ESBPosEdit2->setValue(40);
        w.show();
        QTest::mouseClick(w.Switch2, Qt::LeftButton);
        QVERIFY(w.Switch2->BitSet());
        w.JvSwitch1->click();
        QVERIFY(WaitFor([&] { return w.Model()->PollsCounter() == 10; }));
        QCOMPARE(line.Device.TakeRequests(), QStringList({"6 100 600", "6 101 40", "5 3000 1", "5 3001 0",
                                                          "5 3002 1", "5 3003 0", "5 3004 0"}));
        QVERIFY(w.JvSwitch1->isChecked());
        QVERIFY(!w.Switch1->isEnabled());
        QVERIFY(!w.Switch4->isEnabled());
        w.JvSwitch1->click();
        QVERIFY(WaitFor([&] { return w.Model()->PollsCounter() == 11; }));
        QCOMPARE(line.Device.TakeRequests(), QStringList({"5 3000 0"}));
        QVERIFY(w.Switch1->isEnabled());

        // "Reset Count": coil 3005, the odometer at 0, the switch clears after the next tick.
        QTest::mouseClick(w.Switch5, Qt::LeftButton);
        QVERIFY(w.Switch5->BitSet());
        QCOMPARE(w.Odometer1->Value(), quint32(0));
        QVERIFY(WaitFor([&] { return w.Model()->PollsCounter() == 12; }));
        QVERIFY(w.Switch5->BitSet());
        QVERIFY(Tick(w));
        QVERIFY(!w.Switch5->BitSet());
        QCOMPARE(line.Device.TakeRequests(), QStringList({"5 3005 1", "4 1000 1"}));
    }

    // Refused by a closed connection, "Enable" goes back off and the switches stay free.
    void stepperEnableRefused()
    {
        TPromptsGuard prompts;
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
};

QTEST_MAIN(TestRegtrixPanels66Window)
#include "tst_regtrix_panels66_window.moc"
