// The Stepper Interface Board and Q71R284 windows in Regtrix against modbus-sim's bench devices:
// each New command, the values read from the simulator and the writes it served.

#include "BenchSession.h"
#include "ModbusSimProcess.h"
#include "TestSupport.h"
#include "modbus/editor/ModbusConnectionEditor.h"
#include "platform/ui/LedNumber.h"
#include "platform/ui/PlainEdit.h"
#include "platform/ui/SpinNumberEdit.h"
#include "testbench/ui/DeviceSetupDlg.h"
#include "testbench/ui/Q71R284Dlg.h"
#include "testbench/ui/RegtrixUnit.h"
#include "testbench/ui/StepperBoardDlg.h"
#include "testbench/core/DeviceModel.h"
#include "widgets/ui/Odometer.h"
#include "widgets/ui/Switch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestRegtrixPanels66E2E : public QObject, protected TBenchSession
{
    Q_OBJECT

private slots:
    void init() { StartBench(); }
    void cleanup() { StopBench(); }

    // The board at 200: a stall shows on the error display, the enable writes speed and
    // revolutions and starts the motor, the count rises, "Reset Count" sets it back.
    void stepper()
    {
        QCOMPARE(sim->Control("hold 200 errors 2"), QString("ok"));
        QCOMPARE(sim->Control("hold 200 digital-input 9"), QString("ok"));
        auto *w = NewWindow<TfrmStepperBoard>(main->actNewStepperBoard, 200);
        QVERIFY(w);
        w->RxSpinEdit1->setValue(100);
        QVERIFY(WaitFor([&] { return w->VpLEDLabel1->text() == "ERROR: MOTOR PUMP STALL"; }, 10000));
        QVERIFY(WaitFor([&] { return w->VpLEDLabel2->text() == "9"; }, 10000));
        QCOMPARE(sim->Control("hold 200 errors 0"), QString("ok"));
        QVERIFY(WaitFor([&] { return w->VpLEDLabel1->text() == "ERROR: NONE"; }, 10000));

        w->ESBPosEdit1->setValue(1200);
        w->ESBPosEdit2->setValue(1000);
        w->JvSwitch1->click();
        QVERIFY(sim->WaitRequest("REQ 200 write-register hr:100=1200"));
        QVERIFY(sim->WaitRequest("REQ 200 write-coil co:3004=0"));
        QCOMPARE(sim->Control("get 200 enable"), QString("ok 1"));
        QCOMPARE(sim->Control("get 200 dispense"), QString("ok 1000"));
        QVERIFY(WaitFor([&] { return w->Odometer1->Value() >= 20; }, 10000));

        w->JvSwitch1->click();
        QVERIFY(sim->WaitRequest("REQ 200 write-coil co:3000=0"));
        w->Switch5Click();
        QVERIFY(sim->WaitRequest("REQ 200 write-coil co:3005=1"));
        QCOMPARE(sim->Control("get 200 revolutions"), QString("ok 0"));
        // A count read after the reset still shows the board's zero.
        const int polls = w->Model()->PollsCounter();
        QVERIFY(WaitFor([&] { return w->Model()->PollsCounter() >= polls + 4; }, 10000));
        QCOMPARE(w->Odometer1->Value(), quint32(0));
        QVERIFY(!w->Switch5->BitSet());
    }

    // The module at 7: "&Refresh" reads the simulator's calibration and scale, "Apply Current"
    // sets channel 2 and reads it back, a relay and the scale are written.
    void q71r284()
    {
        auto *w = NewWindow<TfrmQ71R284>(main->actNewQ71R284, 7);
        QVERIFY(w);
        w->btnRefresh->click();
        QVERIFY(WaitFor([&] { return w->edtNumResponse->text() == "14"; }, 10000));
        QCOMPARE(w->Grid->item(0, 1)->text(), QString("800"));
        QCOMPARE(w->Grid->item(3, 2)->text(), QString("4003"));
        QCOMPARE(w->edtScale->text(), QString("1000"));
        QCOMPARE(w->ledCh[0]->Text(), QString("4"));

        w->VrSlider2->setValue(15000);
        w->cbChannel[1]->click();
        w->BitBtn1->click();
        QVERIFY(sim->WaitRequest("REQ 7 write-register hr:9=15000"));
        QVERIFY(WaitFor([&] { return w->ledCh[1]->Text() == "16"; }, 10000));
        QCOMPARE(sim->Control("get 7 ch2"), QString("ok 15000"));

        w->RelayBox[0]->click();
        QVERIFY(sim->WaitRequest("REQ 7 write-coil co:0=1"));
        w->edtScale->setText("1500");
        w->btnSetScale->click();
        QVERIFY(sim->WaitRequest("REQ 7 write-register hr:40=1500"));
        QVERIFY(WaitFor([&] { return sim->Control("get 7 scale") == "ok 1500"; }, 5000));
        QCOMPARE(sim->Control("get 7 relay1"), QString("ok 1"));
    }
};

QTEST_MAIN(TestRegtrixPanels66E2E)
#include "tst_regtrix_panels66_e2e.moc"
