// The generic function tester's window in Regtrix against modbus-sim's register bank on a
// pseudo-terminal: opened from "&Advanced Testing" with the remote server's address, the read
// cycle decoding an IEEE pair and scaling values, a broadcast write, the write cycle, an
// incomplete table, and the sequence files saved and loaded through the window's buttons.

#include "ModalDriver.h"
#include "ModbusSimProcess.h"
#include "TestSupport.h"
#include "modbus/editor/ModbusConnectionEditor.h"
#include "platform/core/StringGridModel.h"
#include "platform/ui/StringGridView.h"
#include "testbench/ui/LogDlg.h"
#include "testbench/ui/ModAdvancedDlg.h"
#include "testbench/ui/RegtrixUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestRegtrixAdvancedE2E : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TModbusSimProcess> sim;
    std::unique_ptr<TPromptsGuard> prompts;
    std::unique_ptr<TfrmRegtrix> main;

    // Tools > "Modbus Connection Options..." with the simulator's link at 8N1 and OK.
    void OpenConnection()
    {
        const QString link = sim->Link();
        OnNextModal<TfrmModbusConnectionEdit>([link](TfrmModbusConnectionEdit *d) {
            d->cbxPort->setCurrentText(link);
            d->cbxParity->setCurrentIndex(int(psNone));
            d->PageControl->setCurrentWidget(d->tsTransaction);
            d->edtReceiveTimeout->setText(QStringLiteral("500"));
            d->btnOK->click();
        });
        main->actConnectionOptions->trigger();
    }

    // "&Advanced Testing", answering the server address question.
    TfrmRodEvadAdvanced *OpenTester(const QString &address)
    {
        (*prompts)->ExpectInput("Enter the address of a remote server (acceptable values are 1 through 247):", address);
        main->actAdvancedTesting->trigger();
        return main->frmRodEvadAdvanced();
    }

    QStringList Log() const { return main->frmLog()->Lines(); }
    static QStringList Row(TfrmRodEvadAdvanced *w, int row) { return w->Model().ContentsGrid().Row(row); }

private slots:
    void init()
    {
        QLocale::setDefault(QLocale::c());
        dir = std::make_unique<QTemporaryDir>();
        QDir::setCurrent(dir->path());
        sim = std::make_unique<TModbusSimProcess>(dir->path());
        QVERIFY2(sim->Start({"--profile", "bank"}), qPrintable(sim->Error()));
        prompts = std::make_unique<TPromptsGuard>();
        main = std::make_unique<TfrmRegtrix>();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    }

    void cleanup()
    {
        main.reset();
        if (prompts)
            QCOMPARE((*prompts)->PendingExpectations(), 0);
        prompts.reset();
        sim.reset();
        dir.reset();
    }

    // Opening: the log is shown, the address asked for, the status bar and the pending line
    // filled, the "Auto Mode" page up; the main window knows the tester until it closes.
    void openingTheTester()
    {
        OpenConnection();
        TfrmRodEvadAdvanced *w = OpenTester("2");
        QVERIFY(w);
        QVERIFY(main->LogEnabled());
        QVERIFY(main->frmLog()->isVisible());
        QCOMPARE(w->windowTitle(), QString("Advanced Options"));
        QCOMPARE(w->ModbusClient1()->ServerAddress(), Byte(2));
        QCOMPARE(w->ModbusClient1()->Connection(), &main->ModbusConnection1());
        QCOMPARE(w->sbConnection->text(), "Modbus connection: Opened [" + sim->Link() + "]");
        QCOMPARE(w->sbServerAddress->text(), QString("Remote server address: 2"));
        QVERIFY(WaitFor([&] { return w->pnlPending->text() == "There is no Modbus transaction currently pending."; }));
        QCOMPARE(w->PageControl1->currentWidget(), w->tsAutoMode);
        QCOMPARE(w->lstCoils->count(), 1);
        QCOMPARE(w->lstCoils->item(0)->text(), QString("Coil 0"));
        QCOMPARE(w->lstRegisters->item(0, 0)->text(), QString("Register 0"));

        // A manual read of station 2.
        w->edtRegReadStart->setText("7");
        w->edtRegReadCount->setText("2");
        w->btnReadHoldingRegisters->click();
        QVERIFY(WaitFor([&] { return Log().contains("Value of holding register 8 is 1008"); }));
        QVERIFY(Log().contains("Value of holding register 7 is 1007"));
        QVERIFY(sim->WaitRequest("REQ 2 read-holding hr:7x2"));

        // A bad field: its message, the focus, nothing sent.
        const int served = int(sim->Requests().size());
        (*prompts)->ExpectMessage("Value must be between 1 and 125", mtError, mrOk);
        w->edtRegReadCount->setText("200");
        w->btnReadHoldingRegisters->click();
        QTest::qWait(300);
        QCOMPARE(int(sim->Requests().size()), served);

        // A second tester becomes the main window's tester; closing it clears the reference.
        TfrmRodEvadAdvanced *second = OpenTester("1");
        QVERIFY(second && second != w);
        second->miExit->trigger();
        QTRY_VERIFY(main->frmRodEvadAdvanced() == nullptr); // deleted once the close has completed
        QCOMPARE(main->MdiArea()->subWindowList().size(), 1);
    }

    // The read cycle against the bank: an IEEE pair 3F80 0000 shows 3F800000 and 1, "*x/y" with
    // 10 and 4 turns 8 into 20, "/x" with 0 shows Err.  With REGTRIX_HOLD_MS set the running
    // cycle stays up that long (the program's picture).
    void readCycleFormatsRows()
    {
        main->ViewLogExecute();
        OpenConnection();
        QCOMPARE(sim->Control("set 1 hr:1 16256"), QString("ok"));
        QCOMPARE(sim->Control("set 1 hr:2 0"), QString("ok"));
        QCOMPARE(sim->Control("set 1 hr:10 8"), QString("ok"));
        TfrmRodEvadAdvanced *w = OpenTester("1");
        QVERIFY(w);
        TStringGridModel &t = w->Model().ReadTable();
        t.SetRow(1, {"Holding Register", "1", "2", "Yes", "IEEE"});
        t.SetRow(2, {"Holding Register", "10", "1", "Yes", "*x/y", "10", "4"});
        t.SetRow(3, {"Holding Register", "10", "1", "Yes", "/x", "0"});
        t.SetRow(4, {"Discrete Coil", "3", "2", "Yes"});
        t.SetRow(5, {"Input Register", "100", "1", "Yes"}); // missing in the bank: exception 2
        w->cbxReadCycleTime->setCurrentIndex(1);
        QCOMPARE(w->Model().ReadTimer().Interval(), 200);
        w->btnRead->click();
        QCOMPARE(w->btnRead->text(), QString("Stop"));
        QCOMPARE(w->Model().ContentsGrid().Row(0), QStringList({"Address", "Returned Value", "formatted Value"}));
        QVERIFY2(WaitFor([&] { return !Row(w, 6).at(0).isEmpty(); }, 15000), qPrintable(Log().join('|')));
        QCOMPARE(Row(w, 1), QStringList({"1", "3F800000", "1"}));
        QCOMPARE(Row(w, 2), QStringList({"10", "8", "20"}));
        QCOMPARE(Row(w, 3), QStringList({"10", "8", "Err"}));
        QCOMPARE(Row(w, 4), QStringList({"3", "ON", "0"}));
        QCOMPARE(Row(w, 5), QStringList({"4", "OFF", "0"}));
        QCOMPARE(Row(w, 6), QStringList({"100", "Error", ""}));
        QVERIFY(Log().contains("Value of holding register 1 is 3F800000"));
        QVERIFY(Log().contains("Server exception: Illegal data address"));
        // The cycle goes round: the grid grows below.
        QVERIFY(WaitFor([&] { return Row(w, 7) == QStringList({"1", "3F800000", "1"}); }, 10000));
        const int hold = qEnvironmentVariableIntValue("REGTRIX_HOLD_MS");
        if (hold > 0) {
            main->move(0, 0);
            main->frmLog()->move(980, 0);
            w->parentWidget()->setGeometry(0, 0, 975, 600);
            QTest::qWait(hold);
        }
        w->btnRead->click();
        QCOMPARE(w->btnRead->text(), QString("Read"));
        QVERIFY(!w->Model().ReadCycleRunning());

        // Save the contents as CSV through the button.
        (*prompts)->ExpectSaveFile(dir->filePath("contents.csv"));
        w->btnSaveContents->click();
        QFile csv(dir->filePath("contents.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QVERIFY(csv.readAll().startsWith("Address,Returned Value,formatted Value\r\n1,3F800000,1\r\n10,8,20\r\n10,8,Err\r\n"));
    }

    // A broadcast write logs INIT and the broadcasting line, never a DONE, and reaches both
    // stations of the bank.
    void broadcastWrite()
    {
        OpenConnection();
        TfrmRodEvadAdvanced *w = OpenTester("1");
        QVERIFY(w);
        w->PageControl1->setCurrentWidget(w->tsRegisterAccess);
        w->edtRegWriteStart->setText("5");
        w->edtRegWriteCount->setText("1");
        emit w->edtRegWriteStart->editingFinished();
        QCOMPARE(w->lstRegisters->item(0, 0)->text(), QString("Register 5"));
        w->lstRegisters->item(0, 1)->setText("42"); // as an edit in place ends
        QVERIFY(WaitFor([&] { return w->Model().RegisterValueText(0) == "42"; }));
        w->chkBroadcastRegisters->setChecked(true);
        main->ClearLogExecute();
        w->btnWriteSingleRegister->click();
        QVERIFY(sim->WaitRequest("write-register hr:5=42"));
        QTest::qWait(800);
        const QStringList log = Log().filter(QRegularExpression("^(INIT|DONE|Broadcasting)"));
        QCOMPARE(log.size(), 2);
        QVERIFY(log[0].startsWith("INIT: Write Single Register (code $06) [ID: "));
        QCOMPARE(log[1], QString("Broadcasting mode: No reply is expected to be returned from a remote server(s)."));
        QCOMPARE(sim->Control("get 1 hr:5"), QString("ok 42"));
        QCOMPARE(sim->Control("get 2 hr:5"), QString("ok 42"));
    }

    // The write cycle: "Single Coil" 0 writes OFF, 5 writes ON; "Multiple Register" one value.
    void writeCycle()
    {
        OpenConnection();
        TfrmRodEvadAdvanced *w = OpenTester("1");
        QVERIFY(w);
        TStringGridModel &t = w->Model().WriteTable();
        t.SetRow(1, {"Single Coil", "3", "0", "Yes"}); // on in the bank
        t.SetRow(2, {"Single Coil", "4", "5", "Yes"}); // off in the bank
        t.SetRow(3, {"Multiple Register", "20", "321", "Yes", "a note"});
        w->pcAutoMode->setCurrentIndex(1);
        w->btnWrite->click();
        QCOMPARE(w->btnWrite->text(), QString("Stop"));
        QVERIFY(sim->WaitRequest("write-registers hr:20x1=321"));
        w->btnWrite->click();
        QCOMPARE(w->btnWrite->text(), QString("Write"));
        QCOMPARE(sim->Control("get 1 co:3"), QString("ok 0"));
        QCOMPARE(sim->Control("get 1 co:4"), QString("ok 1"));
        QCOMPARE(sim->Control("get 1 hr:20"), QString("ok 321"));
    }

    // A row with a type but no count stops the cycle with the alert.
    void incompleteRowAlerts()
    {
        OpenConnection();
        TfrmRodEvadAdvanced *w = OpenTester("1");
        QVERIFY(w);
        w->Model().ReadTable().SetRow(3, {"Holding Register", "1"});
        (*prompts)->ExpectMessage("Ensure that all the entries are complete before clicking on the Read Button", mtWarning, mrOk);
        w->btnRead->click();
        QVERIFY(WaitFor([&] { return (*prompts)->PendingExpectations() == 0; }));
        QCOMPARE(w->btnRead->text(), QString("Read"));
        QVERIFY(!w->btnRead->isChecked());
        QCOMPARE((*prompts)->Records().last().Caption, QString("Alert"));
    }

    // "Save" writes the .rmr and its .rmv; "Load" in a new tester restores both tables.
    void sequenceThroughTheButtons()
    {
        OpenConnection();
        TfrmRodEvadAdvanced *w = OpenTester("1");
        QVERIFY(w);
        w->Model().ReadTable().SetRow(2, {"Input Register", "4", "3", "Yes", "*x", "2.5", ""});
        w->Model().WriteTable().SetRow(5, {"Single Register", "6", "7", "No", "keep"});
        (*prompts)->ExpectSaveFile(dir->filePath("bank.rmr"));
        w->btnSaveSequence->click();
        QVERIFY(QFile::exists(dir->filePath("bank.rmr")));
        QVERIFY(QFile::exists(dir->filePath("bank.rmv")));
        TfrmRodEvadAdvanced *v = OpenTester("2");
        QVERIFY(v && v != w);
        (*prompts)->ExpectOpenFile(dir->filePath("bank.rmr"));
        v->btnLoadSequence->click();
        QCOMPARE(v->Model().ReadTable().Row(2), QStringList({"Input Register", "4", "3", "Yes", "*x", "2.5", ""}));
        QCOMPARE(v->Model().WriteTable().Row(5), QStringList({"Single Register", "6", "7", "No", "keep"}));
        QCOMPARE(v->AdvStringGrid2->model()->index(2, 0).data().toString(), QString("Input Register"));
    }
};

QTEST_MAIN(TestRegtrixAdvancedE2E)
#include "tst_regtrix_advanced_e2e.moc"
