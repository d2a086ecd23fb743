// The generic function tester's window offscreen: opening it from the main window (the log, the
// address question, a port that cannot be opened), its pages and choices, the write lists and
// their editing, a field check giving the focus back, the table editors, the menu, the cycle
// buttons, and closing.

#include "PtyPeer.h"
#include "TestSupport.h"
#include "platform/core/StringGridModel.h"
#include "platform/ui/StringGridView.h"
#include "testbench/ui/LogDlg.h"
#include "testbench/ui/ModAdvancedDlg.h"
#include "testbench/ui/RegtrixUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

// Scripted prompts whose message box, as a real one does, takes the focus from the field being
// checked: OnMessage runs before the answer.
struct TFocusTakingPrompts : TScriptedPrompts
{
    std::function<void()> OnMessage;
    TModalResult MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons, const QString &caption) override
    {
        if (OnMessage)
            OnMessage();
        return TScriptedPrompts::MessageDlg(text, type, buttons, caption);
    }
};

static const char *const KAddressPrompt = "Enter the address of a remote server (acceptable values are 1 through 247):";

class TestRegtrixAdvancedWindow : public QObject
{
    Q_OBJECT

    // A main window whose connection is open on a silent pseudo-terminal.
    struct TScene
    {
        TPtyPeer Peer;
        TfrmRegtrix Main;
        TScene()
        {
            Main.ModbusConnection1().SetPort(Peer.Path());
            Main.ModbusConnection1().SetParity(psNone);
            Main.ModbusConnection1().Open();
            Main.show();
        }
    };

    static QStringList GroupTitles(QWidget *page)
    {
        QStringList titles;
        for (QGroupBox *g : page->findChildren<QGroupBox *>())
            titles << g->title();
        titles.sort();
        return titles;
    }

private slots:
    void init() { QLocale::setDefault(QLocale::c()); }

    // "&Advanced Testing" shows the log, opens the tester in the MDI area and asks for the
    // address; a closed connection that cannot be opened is logged and shown in the error box.
    void openingOnAClosedPort()
    {
        TPromptsGuard prompts;
        TfrmRegtrix main;
        main.ModbusConnection1().SetPort(QStringLiteral("/nonexistent/port"));
        main.show();
        QVERIFY(!main.LogEnabled());
        QVERIFY(main.actAdvancedTesting->isEnabled());
        prompts->ExpectError("Could not open serial port");
        prompts->ExpectInput(KAddressPrompt, "12");
        main.actAdvancedTesting->trigger();
        TfrmRodEvadAdvanced *w = main.frmRodEvadAdvanced();
        QVERIFY(w);
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(main.LogEnabled());
        QVERIFY(main.frmLog()->Lines().contains("Failed to open Modbus connection. Could not open serial port"));
        QCOMPARE(main.MdiArea()->subWindowList().size(), 1);
        QCOMPARE(main.MdiArea()->subWindowList().first()->widget(), w);
        QCOMPARE(w->sbConnection->text(), QString("Modbus connection: Closed"));
        QCOMPARE(w->sbServerAddress->text(), QString("Remote server address: 12"));
        // Requests need the open line: the client's error goes to the error box.
        prompts->ExpectError("There is no active connection");
        w->btnReadCoils->click();
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    // Pages, groups, buttons and choices as the engineer sees them.
    void pagesAndChoices()
    {
        TPromptsGuard prompts;
        TScene s;
        prompts->ExpectInput(KAddressPrompt, "1");
        TfrmRodEvadAdvanced *w = s.Main.AdvancedTestingExecute();
        QCOMPARE(w->PageControl1->count(), 4);
        QStringList tabs;
        for (int i = 0; i < w->PageControl1->count(); ++i)
            tabs << w->PageControl1->tabText(i);
        QCOMPARE(tabs, QStringList({"Discrete Access", "Register Access", "Server Diagnostics", "Auto Mode"}));
        QCOMPARE(w->PageControl1->currentWidget(), w->tsAutoMode);
        QCOMPARE(GroupTitles(w->tsDiscreteAccess), QStringList({"Modbus Discrete Read", "Modbus Discrete Write"}));
        QCOMPARE(GroupTitles(w->tsRegisterAccess),
                 QStringList({"Modbus Register Mask Write", "Modbus Register Read", "Modbus Register Write"}));
        QCOMPARE(GroupTitles(w->tsAutoMode), QStringList({"Address Requests", "Modbus Register Contents", "Write  Section"}));
        QCOMPARE(w->cbxDiagnosticAction->count(), 15);
        QCOMPARE(w->cbxDiagnosticAction->itemText(0), QString("Return Query Data"));
        QCOMPARE(w->cbxDiagnosticAction->itemText(14), QString("Clear Overrun Counter And Flag"));
        QCOMPARE(w->cbxReadCycleTime->count(), 20);
        QCOMPARE(w->cbxReadCycleTime->currentText(), QString("100"));
        QCOMPARE(w->cbxWriteCycleTime->itemText(19), QString("2000"));
        w->cbxWriteCycleTime->setCurrentIndex(2);
        QCOMPARE(w->Model().WriteTimer().Interval(), 300);
        QCOMPARE(w->btnRead->text(), QString("Read"));
        QCOMPARE(w->btnWrite->text(), QString("Write"));
        QCOMPARE(w->btnDiagnostics->text(), QString("Diagnostics (select desired action from the list above)"));
        QCOMPARE(w->chkBroadcastCoils->text(), QString("Force broadcasting transaction mode"));
        QVERIFY(WaitFor([&] { return w->pnlPending->text() == "There is no Modbus transaction currently pending."; }));
        QCOMPARE(w->btnRead->toolTipDuration(), 20000);

        // The table editors: drop-down lists with the cells' choices.
        auto *editor = w->AdvStringGrid2->itemDelegate()->createEditor(
            w->AdvStringGrid2->viewport(), QStyleOptionViewItem(), w->Model().ReadTable().index(1, TRodEvadAdvanced::rcFn));
        auto *combo = qobject_cast<QComboBox *>(editor);
        QVERIFY(combo);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, TRodEvadAdvanced::fnList());
        combo->setCurrentIndex(4);
        w->AdvStringGrid2->itemDelegate()->setModelData(combo, w->AdvStringGrid2->model(),
                                                       w->Model().ReadTable().index(1, TRodEvadAdvanced::rcFn));
        QCOMPARE(w->Model().ReadTable().Cells(TRodEvadAdvanced::rcFn, 1), QString("IEEE"));
        delete editor;
        editor = w->AdvStringGrid3->itemDelegate()->createEditor(
            w->AdvStringGrid3->viewport(), QStyleOptionViewItem(), w->Model().WriteTable().index(1, TRodEvadAdvanced::wcType));
        QCOMPARE(qobject_cast<QComboBox *>(editor)->itemText(3), QString("Single Coil"));
        delete editor;
        // Addresses take digits only.
        editor = w->AdvStringGrid2->itemDelegate()->createEditor(
            w->AdvStringGrid2->viewport(), QStyleOptionViewItem(), w->Model().ReadTable().index(1, TRodEvadAdvanced::rcAddress));
        auto *edit = qobject_cast<QLineEdit *>(editor);
        QVERIFY(edit && edit->validator());
        QString text = "12a";
        int pos = 3;
        QCOMPARE(edit->validator()->validate(text, pos), QValidator::Invalid);
        delete editor;
        // The header row is not editable.
        QVERIFY(!(w->Model().ReadTable().flags(w->Model().ReadTable().index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(w->Model().ReadTable().flags(w->Model().ReadTable().index(19, 6)) & Qt::ItemIsEditable);
    }

    // The write lists follow their fields; "Write Single Coil" needs exactly one coil; register
    // values are edited in place.
    void writeLists()
    {
        TPromptsGuard prompts;
        TScene s;
        prompts->ExpectInput(KAddressPrompt, "1");
        TfrmRodEvadAdvanced *w = s.Main.AdvancedTestingExecute();
        QVERIFY(w->btnWriteSingleCoil->isEnabled());
        w->edtCoilWriteStart->setText("10");
        w->edtCoilWriteCount->setText("3");
        emit w->edtCoilWriteCount->editingFinished();
        QCOMPARE(w->lstCoils->count(), 3);
        QCOMPARE(w->lstCoils->item(0)->text(), QString("Coil 10"));
        QCOMPARE(w->lstCoils->item(2)->text(), QString("Coil 12"));
        QVERIFY(!w->btnWriteSingleCoil->isEnabled());
        w->lstCoils->item(1)->setCheckState(Qt::Checked);
        QVERIFY(w->Model().CoilValue(1));
        w->edtCoilWriteCount->setText("5");
        emit w->edtCoilWriteCount->editingFinished();
        QCOMPARE(w->lstCoils->count(), 5);
        QCOMPARE(w->lstCoils->item(1)->checkState(), Qt::Checked);
        QCOMPARE(w->lstCoils->item(4)->checkState(), Qt::Unchecked);

        w->edtRegWriteStart->setText("300");
        w->edtRegWriteCount->setText("2");
        emit w->edtRegWriteCount->editingFinished();
        QCOMPARE(w->lstRegisters->rowCount(), 2);
        QCOMPARE(w->lstRegisters->item(1, 0)->text(), QString("Register 301"));
        QCOMPARE(w->lstRegisters->item(1, 1)->text(), QString("0"));
        QVERIFY(!(w->lstRegisters->item(1, 0)->flags() & Qt::ItemIsEditable));
        QVERIFY(w->lstRegisters->item(1, 1)->flags() & Qt::ItemIsEditable);
        QVERIFY(!w->btnWriteSingleRegister->isEnabled());
        w->lstRegisters->item(0, 1)->setText("-1");
        QTRY_COMPARE(w->lstRegisters->item(0, 1)->text(), QString("65535"));
        prompts->ExpectMessage("You've entered an invalid value for 'Register 301'", mtError, mrOk);
        w->lstRegisters->item(1, 1)->setText("abc");
        QTRY_COMPARE(w->lstRegisters->item(1, 1)->text(), QString("0"));
        QCOMPARE(prompts->PendingExpectations(), 0);

        // A bad count: the message, the focus back in the field, the list as it was.
        w->PageControl1->setCurrentWidget(w->tsDiscreteAccess);
        prompts->ExpectMessage("Value must be between 1 and 1976", mtError, mrOk);
        w->edtCoilWriteCount->setText("2000");
        emit w->edtCoilWriteCount->editingFinished();
        QCOMPARE(w->lstCoils->count(), 5);
        QCOMPARE(w->window()->focusWidget(), w->edtCoilWriteCount);

        // Enter edits the current value in place.
        w->PageControl1->setCurrentWidget(w->tsRegisterAccess);
        w->lstRegisters->setCurrentCell(1, 0);
        QVERIFY(w->lstRegisters->viewport()->findChildren<QLineEdit *>().isEmpty());
        QTest::keyClick(w->lstRegisters, Qt::Key_Return);
        const auto editors = w->lstRegisters->viewport()->findChildren<QLineEdit *>();
        QCOMPARE(editors.size(), 1);
        QCOMPARE(editors.first()->text(), QString("0")); // the value of Register 301
    }

    // The message box of a bad field takes the focus, which ends the editing again: one message,
    // not a cascade of them.
    void oneMessagePerCheck()
    {
        TScene s;
        TPromptsGuard guard;
        guard->ExpectInput(KAddressPrompt, "1");
        TfrmRodEvadAdvanced *w = s.Main.AdvancedTestingExecute();
        TFocusTakingPrompts prompts;
        TPrompts *previous = SetPrompts(&prompts);
        int messages = 0;
        prompts.OnMessage = [&] {
            if (++messages < 5)
                emit w->edtRegWriteCount->editingFinished();
        };
        prompts.ExpectMessage("Value must be between 1 and 123", mtError, mrOk);
        w->edtRegWriteCount->setText("124");
        emit w->edtRegWriteCount->editingFinished();
        SetPrompts(previous);
        QCOMPARE(messages, 1);
        QCOMPARE(prompts.PendingExpectations(), 0);
        QVERIFY(prompts.UnexpectedPrompts().isEmpty());
    }

    // A manual read with a bad field: its message, the focus in that field, nothing sent.
    void fieldCheckFocuses()
    {
        TPromptsGuard prompts;
        TScene s;
        prompts->ExpectInput(KAddressPrompt, "1");
        TfrmRodEvadAdvanced *w = s.Main.AdvancedTestingExecute();
        w->PageControl1->setCurrentWidget(w->tsRegisterAccess);
        w->edtRegReadStart->setText("1");
        w->edtRegReadCount->setText("x");
        w->btnReadHoldingRegisters->setFocus();
        prompts->ExpectMessage("'x' is not a valid integer value", mtError, mrOk);
        w->btnReadHoldingRegisters->click();
        QCOMPARE(w->window()->focusWidget(), w->edtRegReadCount);
        prompts->ExpectMessage("Value must be between 0 and 65535", mtError, mrOk);
        w->edtAndMask->setText("65536");
        w->btnMaskWrite->click();
        QCOMPARE(w->window()->focusWidget(), w->edtAndMask);
        QTest::qWait(100);
        QCOMPARE(s.Peer.FrameCount(), 0);
    }

    // Tools: "View Log" mirrors and toggles the log window; "Discard Pending Modbus
    // Transactions" logs its lines; "Modbus Client Options..." refreshes the status bar.
    void toolsMenu()
    {
        TPromptsGuard prompts;
        TScene s;
        prompts->ExpectInput(KAddressPrompt, "3");
        TfrmRodEvadAdvanced *w = s.Main.AdvancedTestingExecute();
        QVERIFY(s.Main.frmLog()->isVisible());
        emit w->mnuTools->aboutToShow();
        QVERIFY(w->miViewLog->isChecked());
        w->miViewLog->trigger();
        QVERIFY(!s.Main.frmLog()->isVisible());
        QVERIFY(!s.Main.LogEnabled());
        QVERIFY(!w->miViewLog->isChecked());
        w->miViewLog->trigger();
        QVERIFY(s.Main.LogEnabled());
        s.Main.ClearLogExecute();
        w->miDiscardPending->trigger();
        QCOMPARE(s.Main.frmLog()->Lines(), QStringList({"", "Pending Modbus transactions are being discarded...", ""}));
        prompts->ExpectInput(KAddressPrompt, "300");
        prompts->ExpectMessage("'300' is not a valid server address. Value must be between 1 and 247", mtError, mrOk);
        w->miClientOptions->trigger();
        QCOMPARE(w->sbServerAddress->text(), QString("Remote server address: 3"));
        prompts->ExpectInput(KAddressPrompt, "44");
        w->miClientOptions->trigger();
        QCOMPARE(w->sbServerAddress->text(), QString("Remote server address: 44"));
        QCOMPARE(w->ModbusClient1()->ServerAddress(), Byte(44));
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    // The cycle buttons toggle and show "Stop"; closing the window stops both cycles and the
    // main window forgets it.
    void cyclesAndClosing()
    {
        TPromptsGuard prompts;
        TScene s;
        prompts->ExpectInput(KAddressPrompt, "1");
        TfrmRodEvadAdvanced *w = s.Main.AdvancedTestingExecute();
        w->btnRead->click();
        w->btnWrite->click();
        QCOMPARE(w->btnRead->text(), QString("Stop"));
        QCOMPARE(w->btnWrite->text(), QString("Stop"));
        QVERIFY(w->Model().ReadCycleRunning() && w->Model().WriteCycleRunning());
        QCOMPARE(w->Model().ContentsGrid().Row(0), QStringList({"Address", "Returned Value", "formatted Value"}));
        TRodEvadAdvanced *model = &w->Model();
        QSignalSpy gone(w, &QObject::destroyed);
        w->miExit->trigger();
        QVERIFY(!model->ReadCycleRunning() && !model->WriteCycleRunning()); // the window goes later
        QTRY_COMPARE(gone.size(), 1);
        QVERIFY(s.Main.frmRodEvadAdvanced() == nullptr);
        QVERIFY(s.Main.MdiArea()->subWindowList().isEmpty());
        QTest::qWait(300); // no tick of a destroyed tester runs
        QCOMPARE(s.Peer.FrameCount(), 0);
    }
};

QTEST_MAIN(TestRegtrixAdvancedWindow)
#include "tst_regtrix_advanced_window.moc"
