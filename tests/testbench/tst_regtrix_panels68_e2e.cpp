// The CAL 3300 window in Regtrix against modbus-sim's bench controller at 8, whose handshake
// refuses parameter writes out of turn: the limits, set point and terms read, a new set point
// taken by the controller, and a full tune (heat to set point, auto-tune start, finish and the
// new terms read back).

#include "BenchSession.h"
#include "ModbusSimProcess.h"
#include "TestSupport.h"
#include "modbus/editor/ModbusConnectionEditor.h"
#include "platform/ui/SpinNumberEdit.h"
#include "testbench/core/CalModel.h"
#include "testbench/ui/CalDlg.h"
#include "testbench/ui/DeviceSetupDlg.h"
#include "testbench/ui/RegtrixUnit.h"
#include "widgets/ui/Cal3300rs485.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestRegtrixPanels68E2E : public QObject, protected TBenchSession
{
    Q_OBJECT

private slots:
    void init() { StartBench(); }
    void cleanup() { StopBench(); }

    void setPointAndTune()
    {
        QCOMPARE(sim->Control("hold 8 temperature 300"), QString("ok"));
        auto *w = NewWindow<TfrmCal>(main->actNewCal, 8);
        QVERIFY(w);
        w->RxSpinEdit1->setValue(100);
        QVERIFY(WaitFor([&] { return w->Cal3300rs4851->Caption() == "30.0"; }, 10000));
        QCOMPARE(w->Cal3300rs4851->SetPointMax(), 60);
        QCOMPARE(w->Cal3300rs4851->SetPointMin(), 30);
        QCOMPARE(w->Cal3300rs4851->SetPoint(), 40.0f);
        QCOMPARE(w->edtBand->text(), QString("5"));
        QCOMPARE(w->edtIntegral->text(), QString("5"));
        QCOMPARE(w->edtDerivative->text(), QString("10"));
        QCOMPARE(w->edtCycle->text(), QString("1"));

        // The simulator refuses a set point outside the handshake, so its new value proves the
        // whole sequence went out in turn.
        w->Cal3300rs4851->SetSetPoint(45.25f);
        w->Cal3300rs4851SetTemp();
        QVERIFY(sim->WaitRequest("REQ 8 write-register hr:127=452"));
        QVERIFY(WaitFor([&] { return sim->Control("get 8 setpoint") == "ok 452"; }, 5000));
        QVERIFY(!w->Cal()->TcLocked());

        w->btnTune->click();
        QCOMPARE(w->btnTune->text(), QString("Abort Tune"));
        QVERIFY(!w->Cal3300rs4851->ControlsEnabled());
        QVERIFY(WaitFor([&] { return sim->Control("get 8 band") == "ok 1"; }, 5000));
        QCOMPARE(sim->Control("get 8 cycle-time"), QString("ok 1"));
        QVERIFY(!w->Cal()->TuneStarted());

        // At the set point the window starts the controller's auto-tune.
        QCOMPARE(sim->Control("hold 8 temperature 460"), QString("ok"));
        QVERIFY(sim->WaitRequest("REQ 8 write-register hr:393=3"));
        QVERIFY(WaitFor([&] { return w->Cal()->TuneStarted(); }, 5000));
        QVERIFY(WaitFor([&] { return sim->Control("get 8 tune") == "ok 3"; }, 5000));

        // The tune finishes: the window sees 393 at 0 and reads the new terms.
        QCOMPARE(sim->Control("advance 31"), QString("ok"));
        QVERIFY(WaitFor([&] { return w->btnTune->text() == "Tune"; }, 15000));
        QVERIFY(w->Cal3300rs4851->ControlsEnabled());
        // Cycle time is the last of the terms read again.
        QVERIFY(WaitFor([&] { return w->edtCycle->text() == "2"; }, 10000));
        QCOMPARE(w->edtBand->text(), QString("8.5"));
        QCOMPARE(w->edtIntegral->text(), QString("3.4"));
        QCOMPARE(w->edtDerivative->text(), QString("12"));
    }
};

QTEST_MAIN(TestRegtrixPanels68E2E)
#include "tst_regtrix_panels68_e2e.moc"
