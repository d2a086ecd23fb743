// Regtrix's windows against modbus-sim's bench devices on a pseudo-terminal: opening the line
// from the options dialog, the ADAM 4017+ window's readings and counters, Cancel in Device
// Details, a silent device, Discard Pending with two windows polling, the Acromag 942's reset.

#include "ModalDriver.h"
#include "ModbusSimProcess.h"
#include "TestSupport.h"
#include "modbus/editor/ModbusConnectionEditor.h"
#include "platform/ui/LedNumber.h"
#include "platform/ui/PlainEdit.h"
#include "platform/ui/SpinNumberEdit.h"
#include "testbench/core/AnalogInputModels.h"
#include "testbench/ui/AcromagDlg.h"
#include "testbench/ui/Acromag913Dlg.h"
#include "testbench/ui/Adam4017Dlg.h"
#include "testbench/ui/ChartDlg.h"
#include "testbench/ui/DeviceSetupDlg.h"
#include "testbench/ui/LogDlg.h"
#include "testbench/ui/RegtrixUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestRegtrixE2E : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TModbusSimProcess> sim;
    std::unique_ptr<TfrmRegtrix> main;

    // Tools > "Modbus Connection Options..." with the simulator's link at 8N1 and OK.
    void OpenConnection(int receiveTimeout = 300)
    {
        const QString link = sim->Link();
        OnNextModal<TfrmModbusConnectionEdit>([link, receiveTimeout](TfrmModbusConnectionEdit *d) {
            d->cbxPort->setCurrentText(link);
            d->cbxParity->setCurrentIndex(int(psNone));
            d->PageControl->setCurrentWidget(d->tsTransaction);
            d->edtReceiveTimeout->setText(QString::number(receiveTimeout));
            d->btnOK->click();
        });
        main->actConnectionOptions->trigger();
    }

    // A New command answered in Device Details with the ID (OK) or cancelled.
    template <typename W> W *NewWindow(QAction *command, int id, bool ok = true)
    {
        OnNextModal<TfrmDeviceSetup>([id, ok](TfrmDeviceSetup *d) {
            d->SpinEdit1->setValue(id);
            (ok ? d->btnOK : d->btnCancel)->click();
        });
        const int before = int(main->MdiArea()->subWindowList().size());
        command->trigger();
        const auto list = main->MdiArea()->subWindowList();
        if (list.size() == before)
            return nullptr;
        return qobject_cast<W *>(list.last()->widget());
    }

    static int Number(const QLineEdit *e) { return e->text().toInt(); }

private slots:
    void init()
    {
        QLocale::setDefault(QLocale::c());
        dir = std::make_unique<QTemporaryDir>();
        sim = std::make_unique<TModbusSimProcess>(dir->path());
        QVERIFY2(sim->Start({"--profile", "bench"}), qPrintable(sim->Error()));
        main = std::make_unique<TfrmRegtrix>();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    }

    void cleanup()
    {
        main.reset();
        sim.reset();
        dir.reset();
    }

    // OK in the options dialog opens the line and the log says so; an ADAM 4017+ window on the
    // simulator's ID shows 4, 20 and 12 mA for raw 0, 65535 and 32768, and its polls count up.
    void adamWindowReadsTheSimulator()
    {
        main->ViewLogExecute();
        QVERIFY(main->LogEnabled());
        OpenConnection();
        QVERIFY(main->ModbusConnection1().Active());
        const QStringList log = main->frmLog()->Lines();
        QVERIFY2(log.contains("Opening Modbus connection on " + sim->Link() + "..."), qPrintable(log.join('|')));
        QVERIFY(log.contains("Modbus connection has been successfully opened."));
        QVERIFY(log.contains("Modbus connection: Opened [" + sim->Link() + "]"));

        QCOMPARE(sim->Control("hold 1 ch0 0"), QString("ok"));
        QCOMPARE(sim->Control("hold 1 ch1 65535"), QString("ok"));
        QCOMPARE(sim->Control("hold 1 ch2 32768"), QString("ok"));
        auto *w = NewWindow<TfrmAdam4017>(main->actNewAdam4017, 1);
        QVERIFY(w);
        QCOMPARE(w->edtID->text(), QString("1"));
        QCOMPARE(w->windowTitle(), QString("ADAM 4017+"));
        w->RxSpinEdit1->setValue(100);
        QVERIFY(WaitFor([&] { return w->ledCh[2]->Text() == "12"; }, 10000));
        QCOMPARE(w->ledCh[0]->Text(), QString("4"));
        QCOMPARE(w->ledCh[1]->Text(), QString("20"));
        const int polls = Number(w->edtNumPolls);
        QVERIFY(WaitFor([&] { return Number(w->edtNumPolls) >= polls + 3; }, 10000));
        QVERIFY(Number(w->edtNumResponse) >= polls + 3);
        QVERIFY(w->Analog()->Grid().RowCount() >= 4);
        QCOMPARE(w->Analog()->Grid().Cells(1, 1), QString("4"));
        // Frames are logged while the log window is shown.
        QVERIFY(WaitFor([&] { return main->frmLog()->Lines().contains("TX: 01 04 00 00 00 08 F1 CC "); }));
        QVERIFY(main->frmLog()->Lines().filter(QRegularExpression("^RX: 01 04 10 00 00 FF FF 80 00 ")).size() > 0);
    }

    // Cancel in Device Details: the window goes and nothing is ever sent for it.
    void cancelledWindowSendsNothing()
    {
        OpenConnection();
        QVERIFY(!NewWindow<TfrmAcromag913>(main->actNewAcromag913, 3, false));
        QVERIFY(main->MdiArea()->subWindowList().isEmpty());
        QTest::qWait(1000);
        QCOMPARE(sim->Control("requests 3"), QString("ok 0"));
        QVERIFY(sim->Requests().filter(QRegularExpression("^REQ 3 ")).isEmpty());
    }

    // A silent device blanks every channel and writes no grid row; polls go on counting.
    void silentDeviceBlanks()
    {
        OpenConnection(200);
        auto *w = NewWindow<TfrmAcromag913>(main->actNewAcromag913, 3);
        QVERIFY(w);
        w->RxSpinEdit1->setValue(50);
        QVERIFY(WaitFor([&] { return Number(w->edtNumResponse) >= 2; }, 10000));
        QVERIFY(!w->ledCh[0]->Text().isEmpty());
        QVERIFY(sim->Control("fault 3 silent").startsWith("ok"));
        QVERIFY(WaitFor([&] { return w->ledCh[0]->Text().isEmpty(); }, 10000));
        const int rows = w->Analog()->Grid().RowCount(), replies = Number(w->edtNumResponse);
        const int polls = Number(w->edtNumPolls);
        QVERIFY(WaitFor([&] { return Number(w->edtNumPolls) >= polls + 3; }, 10000));
        for (int ch = 0; ch < 4; ++ch)
            QCOMPARE(w->ledCh[ch]->Text(), QString());
        QCOMPARE(w->Analog()->Grid().RowCount(), rows);
        QCOMPARE(Number(w->edtNumResponse), replies);
        QVERIFY(sim->Control("fault 3 none").startsWith("ok"));
        QVERIFY(WaitFor([&] { return !w->ledCh[0]->Text().isEmpty(); }, 10000));
    }

    // Discard Pending with two windows polling slow devices: one poll is on the line, the other
    // queued and dropped; both windows keep polling afterwards.
    void discardKeepsBothWindowsPolling()
    {
        main->ViewLogExecute();
        OpenConnection(1000);
        QVERIFY(sim->Control("fault 1 late 150").startsWith("ok"));
        QVERIFY(sim->Control("fault 3 late 150").startsWith("ok"));
        auto *adam = NewWindow<TfrmAdam4017>(main->actNewAdam4017, 1);
        auto *acro = NewWindow<TfrmAcromag913>(main->actNewAcromag913, 3);
        QVERIFY(adam && acro);
        adam->RxSpinEdit1->setValue(10);
        acro->RxSpinEdit1->setValue(10);
        QVERIFY(WaitFor([&] { return Number(adam->edtNumPolls) >= 2 && Number(acro->edtNumPolls) >= 2; }, 15000));
        // Discard at a moment when a request waits in the queue.
        QVERIFY(WaitFor([&] { return main->ModbusConnection1().CountPendingTransactions(nullptr) > 0; }, 5000));
        main->frmLog()->Clear();
        main->actDiscardPending->trigger();
        QCOMPARE(main->frmLog()->Lines().mid(0, 3),
                 (QStringList{"", "Pending Modbus transactions are being discarded...", ""}));
        const int a = Number(adam->edtNumPolls), b = Number(acro->edtNumPolls);
        QVERIFY2(WaitFor([&] { return Number(adam->edtNumPolls) >= a + 3 && Number(acro->edtNumPolls) >= b + 3; }, 15000),
                 qPrintable(QString("%1 -> %2, %3 -> %4").arg(a).arg(adam->edtNumPolls->text()).arg(b).arg(acro->edtNumPolls->text())));
    }

    // "Event counter Reset" writes 1 to register 15 and the count starts again from 0.
    void acromag942Reset()
    {
        OpenConnection();
        QCOMPARE(sim->Control("set 2 counter 4000"), QString("ok"));
        auto *w = NewWindow<TfrmAcromag>(main->actNewAcromag, 2);
        QVERIFY(w);
        w->RxSpinEdit1->setValue(100);
        QVERIFY(WaitFor([&] { return w->ledRGM->Text().toDouble() >= 2000; }, 10000));
        w->RxSpinEdit2->setValue(60000);
        w->btnReset->click();
        QVERIFY(!w->RxSpinEdit2->isEnabled());
        QVERIFY(WaitFor([&] { return w->ledRGM->Text().toDouble() < 100; }, 10000));
        QVERIFY(WaitFor([&] { return w->btnReset->isEnabled(); }, 5000));
        QVERIFY(sim->Requests().filter(QRegularExpression("^REQ 2 write-register hr:15=1 -> normal")).size() == 1);
    }

    // Two windows polling, the log and a chart recorder: the scene of the program's picture.
    // With REGTRIX_HOLD_MS set (and a display) the scene stays up that long.
    void twoWindowsLogAndChart()
    {
        main->ViewLogExecute();
        OpenConnection();
        auto *adam = NewWindow<TfrmAdam4017>(main->actNewAdam4017, 1);
        auto *acro = NewWindow<TfrmAcromag>(main->actNewAcromag, 2);
        QVERIFY(adam && acro);
        adam->CheckBox1->click();
        QVERIFY(adam->frmChart());
        QCOMPARE(adam->frmChart()->windowTitle(), QString("Chart Recorder - ADAM 4017+"));
        const auto subs = main->MdiArea()->subWindowList();
        QCOMPARE(subs.size(), 3);
        subs[0]->setGeometry(0, 0, 600, 420);
        subs[1]->setGeometry(0, 424, 380, 230);
        subs[2]->setGeometry(384, 424, 340, 230);
        adam->RxSpinEdit1->setValue(250);
        acro->RxSpinEdit1->setValue(250);
        QVERIFY(WaitFor([&] { return Number(adam->edtNumResponse) >= 3 && Number(acro->edtNumResponse) >= 3; }, 10000));
        QVERIFY(main->frmLog()->LineCount() > 6);
        const int hold = qEnvironmentVariableIntValue("REGTRIX_HOLD_MS");
        if (hold > 0)
            QTest::qWait(hold);
    }
};

QTEST_MAIN(TestRegtrixE2E)
#include "tst_regtrix_e2e.moc"
