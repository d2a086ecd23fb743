// The MFC, Ostrel, Pressure Transmitter and R482K907 windows in Regtrix against modbus-sim's
// bench devices: each New command, the values read from the simulator and the writes it served.

#include "BenchSession.h"
#include "ModbusSimProcess.h"
#include "TestSupport.h"
#include "modbus/editor/ModbusConnectionEditor.h"
#include "platform/ui/LedNumber.h"
#include "platform/ui/PlainEdit.h"
#include "platform/ui/SpinNumberEdit.h"
#include "testbench/core/R482K907Model.h"
#include "testbench/ui/DeviceSetupDlg.h"
#include "testbench/ui/MfcDlg.h"
#include "testbench/ui/OstrelDlg.h"
#include "testbench/ui/PressureTransDlg.h"
#include "testbench/ui/R482K907Dlg.h"
#include "testbench/ui/RegtrixUnit.h"
#include "widgets/ui/ELflowMfc.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestRegtrixPanelsE2E : public QObject, protected TBenchSession
{
    Q_OBJECT

private slots:
    void init() { StartBench(); }
    void cleanup() { StopBench(); }

    // The MFC at 4 (capacity 2 ln/min): caption with the unit, the set point range, Set Flow
    // writes the scaled set point and the measured flow follows it.
    void mfc()
    {
        QVERIFY(main->actNewMFC->isEnabled());
        auto *w = NewWindow<TfrmMfc>(main->actNewMFC, 4);
        QVERIFY(w);
        w->RxSpinEdit1->setValue(100);
        QVERIFY(WaitFor([&] { return w->windowTitle() == QString::fromUtf8("MFC: 2 (ln min\u00AD\u00B9)"); }, 10000));
        QCOMPARE(w->ELflowMfc1->SetPointMax(), 2.0);
        w->ELflowMfc1->SetSetPoint(1.5);
        w->ELflowMfc1SetFlow();
        QVERIFY(sim->WaitRequest("REQ 4 write-register hr:33=24000"));
        QCOMPARE(sim->Control("get 4 setpoint"), QString("ok 24000"));
        QVERIFY(WaitFor([&] { return std::abs(w->ELflowMfc1->Value() - 1.5f) < 0.05f; }, 15000));
        w->SetpointSlope->setValue(400);
        w->btnSetSlope->click();
        QVERIFY(sim->WaitRequest("REQ 4 write-register hr:34=400"));
        QVERIFY(WaitFor([&] { return w->lbledtSlope->text() == "400"; }, 10000));
    }

    // Ostrel at 5 (-125 tenths held, two's complement on the wire) and the pressure transmitter at
    // 6 (2.5 bar held).
    void ostrelAndPressure()
    {
        QCOMPARE(sim->Control("hold 5 temperature -125"), QString("ok"));
        QCOMPARE(sim->Control("hold 6 pressure 2.5"), QString("ok"));
        auto *o = NewWindow<TfrmOstrel>(main->actNewOstrel, 5);
        auto *p = NewWindow<TfrmPressureTransmitter>(main->actNewPressureTransmitter, 6);
        QVERIFY(o && p);
        QVERIFY(WaitFor([&] { return p->ledRGM->Text() == "2.50000"; }, 10000));
        QVERIFY2(WaitFor([&] { return !o->ledRGM->Text().isEmpty(); }, 10000), qPrintable(sim->Control("get 5 temperature")));
        QCOMPARE(o->ledRGM->Text(), QString("-12.5"));
    }

    // The valve board at 246: "5" opens valve 5 (mask 16), "Reset" closes all.
    void valveBoard()
    {
        auto *w = NewWindow<TfrmR482K907>(main->actNewR482K907, 246);
        QVERIFY(w);
        w->rgValveButtons->button(5)->click();
        QVERIFY(WaitFor([&] { return w->edtNumResponse->text() == "1"; }, 5000));
        QCOMPARE(sim->Control("get 246 valves"), QString("ok 16"));
        w->rgValveButtons->button(0)->click();
        QVERIFY(WaitFor([&] { return w->edtNumResponse->text() == "2"; }, 5000));
        QCOMPARE(sim->Control("get 246 valves"), QString("ok 0"));
    }
};

QTEST_MAIN(TestRegtrixPanelsE2E)
#include "tst_regtrix_panels_e2e.moc"
