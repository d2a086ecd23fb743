// The PLC link's window and the main window's part in it (offscreen): the three pages, the item
// map's commands and their [Allow] keys, the item editor's and the serial page's checks, the
// server address, and the start-up and Enable item with a PLC line that cannot be opened.
// OV_SCREENSHOT_DIR=<dir> keeps a picture of each page.

#include "InstrumentModel.h"
#include "TestSupport.h"

#include "platform/core/Clock.h"
#include "platform/core/IniFile.h"
#include "platform/core/ScriptedComPort.h"
#include "workstation/core/PlcLink.h"
#include "workstation/data/MyRecords.h"
#include "workstation/instrument/DMunit.h"
#include "workstation/ui/MainForm.h"
#include "workstation/ui/PlcLinkWindow.h"
#include "workstation/ui/ServerItemEditor.h"

#include "modbus/ModbusConnection.h"
#include "modbus/ModbusServer.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Acts on the next item editor once it is up.
void OnEditor(std::function<void(TServerItemEditorForm *)> act)
{
    // The item editor runs modally, so the call that opens it does not return until it closes. The
    // action therefore has to be armed beforehand, and the timer fires inside the editor's own
    // event loop. Call this before the step that opens the editor.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // Ticks every 10 ms until the active modal widget is an item editor. Any other modal
        // widget gives a null cast and the polling goes on, so an armed action that meets no
        // editor waits for the next one.
        if (auto *e = qobject_cast<TServerItemEditorForm *>(QApplication::activeModalWidget())) {
            // Stopped before the action runs, so an event loop started within the action cannot
            // fire it a second time.
            timer->stop();
            // Deleted later, not at once: the timer owns the connection whose lambda is still
            // running, and the action is called from that lambda's captures.
            timer->deleteLater();
            act(e);
        }
    });
    timer->start();
}

void Fill(QLineEdit *e, const QString &text)
{
    // Replaces the whole text, so a default already in the field does not get mixed with the new
    // value.
    e->setText(text);
}

// The QVERIFY here leaves only this helper. A picture that cannot be saved marks the test as
// failed, but the calling test function runs on.
void KeepPicture(QWidget *w, const QString &name)
{
    const QString folder = qEnvironmentVariable("OV_SCREENSHOT_DIR");
    // The folder has to exist already, since saving a pixmap creates no directories. The image
    // format follows from the suffix of the name.
    if (!folder.isEmpty())
        QVERIFY(w->grab().save(QDir(folder).filePath(name)));
}

} // namespace

class TestPlcWindow : public QObject
{
    Q_OBJECT
    TManualClock clock;

    // Prepares the settings file that the link reads from its folder, so it must run before
    // LoadSettings(). It sets all four [Allow] keys to the same value.
    void AllowAll(const QString &folder, bool allow)
    {
        TIniFile ini(QDir(folder).filePath("ovRodEvad.ini"));
        for (const char *k : {"Add", "Edit", "Remove", "RemoveAll"})
            ini.WriteBool("Allow", k, allow);
        // A port path that does not exist, so opening the line fails in the same way on each
        // machine and no real device is touched.
        ini.WriteString("ModbusConnection1", "Port", "/nonexistent");
    }

private slots:
    // Qt Test calls init() and cleanup() around each test function and around each data row. The
    // clock is a member, so it outlives the code that uses it between the two calls.
    void init() { SetClock(&clock); }
    void cleanup() { SetClock(nullptr); }

    // Follows one map through add, replace, edit, remove and remove all. Each step builds on the
    // rows left by the one before, so the order of the blocks matters. After a step both the
    // link's map and the list in the window are checked, as the window has to mirror the map.
    void pagesAndItemMap()
    {
        QTemporaryDir dir;
        AllowAll(dir.path(), true);
        TWorkstationState state;
        TPlcLink link(state, dir.path());
        link.LoadSettings();
        link.LoadServerItems();
        TfrmModbusConnection w(link);
        QCOMPARE(w.PageControl->count(), 3);
        QCOMPARE(w.PageControl->tabText(0), QString("Serial Communication"));
        QCOMPARE(w.PageControl->tabText(1), QString("Local Server's Item Map"));
        QCOMPARE(w.PageControl->tabText(2), QString("Transactions Log"));
        QStringList headers;
        for (int c = 0; c < w.ServerItemsListView->columnCount(); ++c)
            headers << w.ServerItemsListView->headerItem()->text(c);
        QCOMPARE(headers, QStringList({"TagName", "Addr", "Kind", "Value", "Min", "Max", "Status"}));
        for (QPushButton *b : {w.btnAdd, w.btnEdit, w.btnRemove, w.btnRemoveAll})
            QVERIFY(b->isEnabled());
        QStringList kinds;
        for (QAction *a : w.AddMenu->actions())
            kinds << a->text();
        QCOMPARE(kinds, QStringList({"Coil", "Discrete Input", "Holding Register", "Input Register"}));

        TPromptsGuard prompts;
        // Add a holding register.
        OnEditor([](TServerItemEditorForm *e) {
            QCOMPARE(e->windowTitle(), QString("New Holding Register"));
            QVERIFY(!e->edtAddress->isReadOnly());
            QVERIFY(!e->chkOn->isVisibleTo(e));
            QVERIFY(e->chkWriteable->isVisibleTo(e));
            Fill(e->edtName, "Setpoint");
            Fill(e->edtAddress, "5");
            Fill(e->edtMax, "50");
            Fill(e->edtValue, "20");
            e->btnOK->click();
        });
        // Returns only after the armed action has clicked OK, which is why the map can be checked
        // on the next line.
        w.AddItem(ikHoldingRegister);
        QCOMPARE(link.Map.Count(), 1);
        QCOMPARE(w.ServerItemsListView->topLevelItem(0)->text(0), QString("Setpoint"));
        // The action never touched the "Writeable" box, so this also fixes the default of a new
        // holding register.
        QCOMPARE(w.ServerItemsListView->topLevelItem(0)->text(6), QString("Read/Write"));
        // A discrete input: its box, no "Writeable".
        OnEditor([](TServerItemEditorForm *e) {
            // isVisibleTo() asks whether the box would show if the editor did, so the answer does
            // not depend on whether the editor itself is on screen yet.
            QVERIFY(e->chkOn->isVisibleTo(e));
            QVERIFY(!e->chkWriteable->isVisibleTo(e));
            QVERIFY(!e->edtValue->isVisibleTo(e));
            Fill(e->edtAddress, "2");
            e->chkOn->setChecked(true);
            e->btnOK->click();
        });
        w.AddItem(ikDiscreteInput);
        QCOMPARE(link.Map.Count(), 2);
        // The discrete input was added second but takes row 0, which pushes the holding register
        // to row 1. The later steps rely on that position.
        QCOMPARE(w.ServerItemsListView->topLevelItem(0)->text(2), QString("Discrete Input")); // sorted by kind
        QCOMPARE(w.ServerItemsListView->topLevelItem(0)->text(3), QString("On"));
        // The same kind and address again replaces the item.
        OnEditor([](TServerItemEditorForm *e) {
            Fill(e->edtName, "Setpoint 2");
            Fill(e->edtAddress, "5");
            e->btnOK->click();
        });
        // Kind and address together identify an item. Holding register 5 exists already, so the
        // count stays at 2 and only the contents change, here the name from "Setpoint" to
        // "Setpoint 2".
        w.AddItem(ikHoldingRegister);
        QCOMPARE(link.Map.Count(), 2);
        QCOMPARE(link.Map.At(1).TagName, QString("Setpoint 2"));
        // Reads the item file back to show that the add commands have written it without a
        // separate save. If the file cannot be opened, an empty byte array is parsed instead.
        TServerItemsRead file = ParseServerItems(QFile(link.ItemsFile()).open(QIODevice::ReadOnly) ? [&] {
            QFile f(link.ItemsFile());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }() : QByteArray(), "x");
        QCOMPARE(file.Items.size(), 2);

        // Edit: the address cannot change.
        w.ServerItemsListView->setCurrentItem(w.ServerItemsListView->topLevelItem(1));
        OnEditor([](TServerItemEditorForm *e) {
            QCOMPARE(e->windowTitle(), QString("Edit Holding Register"));
            QVERIFY(e->edtAddress->isReadOnly());
            Fill(e->edtValue, "33");
            e->btnOK->click();
        });
        // The key press opens the editor modally and comes back after the armed action has closed
        // it, with the new value in the map.
        QTest::keyClick(w.ServerItemsListView, Qt::Key_Return); // Enter edits, too
        QCOMPARE(link.Map.At(1).Value, quint16(33));
        QCOMPARE(w.ServerItemsListView->topLevelItem(1)->text(3), QString("33"));

        // Remove asks; Remove All asks; an empty list has nothing to remove.
        prompts->ExpectMessage("Remove selected entry from the item map?", mtConfirmation, mrNo);
        // Answering No must leave the map as it was. The row stays selected, so the second click
        // asks about the same item.
        w.btnRemove->click();
        QCOMPARE(link.Map.Count(), 2);
        prompts->ExpectMessage("Remove selected entry from the item map?", mtConfirmation, mrYes);
        w.btnRemove->click();
        QCOMPARE(link.Map.Count(), 1);
        prompts->ExpectMessage("Remove all entries from the item map?", mtConfirmation, mrYes);
        w.btnRemoveAll->click();
        QCOMPARE(link.Map.Count(), 0);
        // Clearing the map also clears what is stored. QFileInfo gives size 0 for an empty file
        // and for a missing one, so either satisfies this.
        QCOMPARE(QFileInfo(link.ItemsFile()).size(), 0);
        w.btnRemoveAll->click(); // a beep, no question
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    // The counterpart to the enabled buttons in pagesAndItemMap(): the same window with the four
    // keys off. The keys must be loaded before the window is built, as nothing refreshes the
    // buttons here afterwards.
    void allowKeysGateTheButtons()
    {
        QTemporaryDir dir;
        AllowAll(dir.path(), false);
        TWorkstationState state;
        TPlcLink link(state, dir.path());
        link.LoadSettings();
        TfrmModbusConnection w(link);
        for (QPushButton *b : {w.btnAdd, w.btnEdit, w.btnRemove, w.btnRemoveAll})
            QVERIFY(!b->isEnabled());
    }

    // Each row spoils one field of an otherwise valid item with min 10, max 50 and value 20. The
    // limits in the messages depend on the other fields: a max of 5 is held against the min,
    // giving 10 to 65535, while a value of 60 is held against both, giving 10 to 50.
    void itemEditorChecks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("address not a number") << "edtAddress" << "x1" << "'x1' is not a valid integer value";
        QTest::newRow("address too high") << "edtAddress" << "70000" << "Value must be between 0 and 65535";
        QTest::newRow("max below min") << "edtMax" << "5" << "Value must be between 10 and 65535";
        QTest::newRow("value above max") << "edtValue" << "60" << "Value must be between 10 and 50";
    }
    void itemEditorChecks()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        TPromptsGuard prompts;
        TServerItem item = TServerItem::New(ikHoldingRegister);
        TServerItemEditorForm e(item, false);
        // The valid starting values. They go in before the row's own text, which then overwrites
        // one of them.
        e.edtMin->setText("10");
        e.edtMax->setText("50");
        e.edtValue->setText("20");
        // Looked up by object name, so the names in the data rows must match those the editor
        // gives its fields.
        auto *edit = e.findChild<QLineEdit *>(field);
        edit->setText(text);
        e.show();
        prompts->ExpectMessage(message, mtError, mrOk);
        QVERIFY(!e.Validate());
        QCOMPARE(prompts->PendingExpectations(), 0);
        // The window's own focusWidget() is used because it gives the child that has the focus
        // within the form even when the window is not the active one.
        QCOMPARE(e.focusWidget(), edit);
        // Expected a second time, because OK runs into the same refusal as the direct call to
        // Validate().
        prompts->ExpectMessage(message, mtError, mrOk);
        e.btnOK->click();
        QVERIFY(e.isVisible()); // stays open
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    void serialPage()
    {
        QTemporaryDir dir;
        AllowAll(dir.path(), true);
        TWorkstationState state;
        TPlcLink link(state, dir.path());
        link.LoadSettings();
        TfrmModbusConnection w(link);
        w.show();
        QCOMPARE(w.cbxPort->currentText(), QString("/nonexistent"));
        // The settings file written above has no baud rate, so this is the default.
        QCOMPARE(w.cbxBaudRate->currentText(), QString("19200"));
        QVERIFY(!w.edtCustomBaudRate->isVisible());
        w.cbxBaudRate->setCurrentIndex(w.cbxBaudRate->count() - 1);
        QCOMPARE(w.cbxBaudRate->currentText(), QString("Custom"));
        QVERIFY(w.edtCustomBaudRate->isVisible());
        // The buttons' ids are the flow control enum values. With a handshake chosen, the line it
        // drives can no longer be set by hand: RTS for RTS/CTS, DTR for DTR/DSR. The other one
        // stays free.
        w.rgFlowControl->button(fcRtsCts)->click();
        QVERIFY(!w.chkRTS->isEnabled());
        QVERIFY(w.chkDTR->isEnabled());
        w.rgFlowControl->button(fcDtrDsr)->click();
        QVERIFY(!w.chkDTR->isEnabled());
        QVERIFY(w.chkRTS->isEnabled());
        w.rgFlowControl->button(fcNone)->click();
        // Parity and silent interval are first moved away from the defaults. Otherwise the button
        // would have nothing to change and the checks below would prove nothing.
        w.rgParity->button(psNone)->click();
        w.edtSilentInterval->setText("9");
        w.btnRTUDefaults->click();
        QCOMPARE(w.rgParity->checkedId(), int(psEven));
        QCOMPARE(w.edtSilentInterval->text(), QString("4"));

        TPromptsGuard prompts;
        // A bad field keeps the serial page and the window.
        w.edtSendTimeout->setText("abc");
        prompts->ExpectMessage("'abc' is not a valid integer value", mtError, mrOk);
        // Leaving the serial page checks its fields. The refusal puts the index back to 0 and the
        // focus on the bad field.
        w.PageControl->setCurrentIndex(1);
        QCOMPARE(w.PageControl->currentIndex(), 0);
        QCOMPARE(w.focusWidget(), w.edtSendTimeout);
        // One more than the largest unsigned 32-bit value, 4294967295. It reads as a number, so
        // the range message comes instead of the "not a valid integer" one.
        w.edtSendTimeout->setText("4294967296");
        prompts->ExpectMessage("Value must be between 0 and 4294967295", mtError, mrOk);
        w.btnOK->click();
        QVERIFY(w.isVisible());
        QCOMPARE(prompts->PendingExpectations(), 0);
        w.edtSendTimeout->setText("1000");
        w.PageControl->setCurrentIndex(1);
        // The page change succeeds now that the field is valid, and the button, which acts on the
        // serial page only, is disabled away from it.
        QVERIFY(!w.btnRTUDefaults->isEnabled());

        // "Modbus Server Options...".
        prompts->ExpectInput("Enter the address of a local server (acceptable values are 1 through 247):", "abc");
        prompts->ExpectMessage("'abc' is not a valid server address.", mtError, mrOk);
        // Each trigger uses up one queued input. "abc" fails as a number, 248 is one above the
        // range, and 9 is accepted without a message. The address changes only in the last case.
        w.miServerOptions->trigger();
        prompts->ExpectInput("Enter the address of a local server (acceptable values are 1 through 247):", "248");
        prompts->ExpectMessage("Value must be between 1 and 247", mtError, mrOk);
        w.miServerOptions->trigger();
        prompts->ExpectInput("Enter the address of a local server (acceptable values are 1 through 247):", "9");
        w.miServerOptions->trigger();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(link.ModbusServer1->Address(), Byte(9));
        QVERIFY(w.Memo->toPlainText().contains("Local server address: 9"));
        w.miClearLog->trigger();
        QVERIFY(w.Memo->toPlainText().isEmpty());
    }

    // The three pages as the operator sees them, with a small map and a log.
    void pictures()
    {
        QTemporaryDir dir;
        AllowAll(dir.path(), true);
        TWorkstationState state;
        TPlcLink link(state, dir.path());
        link.LoadSettings();
        // Five different pairs of kind and address, so no item replaces another and the list must
        // show five rows.
        for (const auto &[kind, addr, name, value] :
             {std::tuple{ikHoldingRegister, 1, "S1 High", 16256}, std::tuple{ikHoldingRegister, 2, "S1 Low", 0},
              std::tuple{ikHoldingRegister, 31, "Alarms", 2}, std::tuple{ikCoil, 7, "Relay", 1},
              std::tuple{ikInputRegister, 10, "Count", 1234}}) {
            TServerItem i = TServerItem::New(kind);
            i.Addr = quint16(addr);
            i.TagName = name;
            i.Value = quint16(value);
            i.Writeable = kind == ikCoil;
            link.Map.AddOrReplace(i);
        }
        // Built after the map is filled, so the rows come from the items already in the link. The
        // log lines below are added afterwards and must reach the open window.
        TfrmModbusConnection w(link);
        w.resize(700, 560);
        w.show();
        link.Log("RX: 01 03 00 01 00 02 95 CB ");
        // The data bytes 3F 80 00 00 are the values of registers 1 and 2 above: 16256 is 0x3F80,
        // followed by 0.
        link.Log("TX: 01 03 04 3F 80 00 00 F7 CF ");
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (int p = 0; p < 3; ++p) {
            w.PageControl->setCurrentIndex(p);
            // Leaving page 0 runs the serial page's checks, so an index that holds also shows that
            // the loaded settings pass them.
            QCOMPARE(w.PageControl->currentIndex(), p);
            KeepPicture(&w, QStringLiteral("plc-page-%1.png").arg(p));
        }
        QCOMPARE(w.ServerItemsListView->topLevelItemCount(), 5);
        QVERIFY(w.Memo->toPlainText().contains("TX: 01 03 04 3F 80 00 00 F7 CF"));
    }

    // The workstation: the start-up with the PLC link in use but its line missing goes on; the
    // Enable item switches UsePlcLink and the action.
    void startUpAndEnableItem()
    {
        // Declared outside the inner block, so the folder outlives the window and everything else
        // that uses its files.
        QTemporaryDir data;
        const QString old = QDir::currentPath();
        // The settings and the method are found through the current directory, so it has to change
        // before the main window is built.
        QVERIFY(QDir::setCurrent(data.path()));
        {
            QFile ini(data.filePath("Orvane.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Communication]\nPort=1\n[Options]\nUsePlcLink=1\n");
            ini.close();
            QVERIFY(QDir(data.path()).mkpath("Methods"));
            SaveMethodFile(data.filePath("Methods/Default.msf"), DefaultMethod(false, Now()));
            QVERIFY(QDir(data.path()).mkpath("plc"));
            AllowAll(data.filePath("plc"), true);
            TServerItemMap map;
            TServerItem alarms = TServerItem::New(ikHoldingRegister);
            alarms.Addr = 31;
            map.AddOrReplace(alarms);
            QFile items(data.filePath("plc/ServerItems.dat"));
            QVERIFY(items.open(QIODevice::WriteOnly));
            items.write(map.FileBytes());
            // Closed so that the bytes are on disk before the start-up reads them.
            items.close();

            TPromptsGuard prompts;
            auto *line = new TScriptedComPort;
            TDetectorModel detector{5};
            TSimInstrument instrument{detector, {}};
            QStringList sent;
            // Plays the instrument: each command written to the line is answered at once. Commands
            // end in a carriage return, so splitting leaves an empty last piece, which is skipped.
            // A status packet follows each reply except the one to !Z00.
            line->OnWritten = [&](const QByteArray &bytes) {
                for (const QByteArray &l : bytes.split('\r')) {
                    if (l.isEmpty())
                        continue;
                    sent << QString::fromLatin1(l);
                    QByteArray reply = instrument.Command(QString::fromLatin1(l), 0);
                    if (l != "!Z00")
                        reply += instrument.StatusPacket(0);
                    line->Feed(reply);
                }
            };
            TDM dm;
            TfrmOVMain w(&dm, line);
            // Has to be set before StartUp(), which creates the link and loads its settings and
            // items from this folder.
            w.Workstation->PlcFolder = data.filePath("plc");
            QVERIFY(w.actPLCModbusLink->isEnabled());
            QVERIFY(w.miEnablePLCModbusLink->isChecked());
            // The failure is reported in a message box, so the answer must be queued before the
            // start-up runs.
            prompts->ExpectMessage("Failed to open Modbus connection", mtError, mrOk);
            w.Workstation->StartUp();
            QCOMPARE(prompts->PendingExpectations(), 0);
            // The start-up went on: the method, its mode and gain.
            QVERIFY(w.Workstation->State.MethodLoaded);
            // Exactly one such command: a failed PLC line must neither cut the start-up short nor
            // make it send the command twice.
            QVERIFY2(sent.filter(QRegularExpression("^!B")).size() == 1, qPrintable(sent.join(' ')));
            TPlcLink *link = w.Workstation->PlcLinkIfCreated();
            QVERIFY(link);
            // The one item from ServerItems.dat, loaded although the line could not be opened.
            QCOMPARE(link->Map.Count(), 1);
            QVERIFY(link->LogLines().join('\n').contains("Failed to open Modbus connection. "));
            QVERIFY(w.PlcWindowIfCreated());

            // Off: the action goes, the updates stop; on again: initialised again.
            w.miEnablePLCModbusLink->trigger();
            QVERIFY(!w.Workstation->State.UsePlcLink);
            QVERIFY(!w.actPLCModbusLink->isEnabled());
            prompts->ExpectMessage("Failed to open Modbus connection", mtError, mrOk);
            // Switching on tries the line again and fails again, but the option stays on:
            // UsePlcLink holds the operator's choice, not the state of the connection.
            w.miEnablePLCModbusLink->trigger();
            QCOMPARE(prompts->PendingExpectations(), 0);
            QVERIFY(w.Workstation->State.UsePlcLink);
            QVERIFY(w.actPLCModbusLink->isEnabled());
            // Off once more, so that the value found in the settings file at the end differs from
            // the 1 written at the beginning.
            w.miEnablePLCModbusLink->trigger();
            prompts->ExpectMessage("Exit OVv3", mtConfirmation, mrYes);
            QVERIFY(w.close());
            // The default "?" tells a missing key from a stored 0.
            QVERIFY(TIniFile(data.filePath("Orvane.ini")).ReadString("Options", "UsePlcLink", "?") == "0");
        }
        // Changed back only after the inner block has destroyed the window, and before the
        // temporary folder is removed.
        QDir::setCurrent(old);
    }
};

// Supplies a main() that creates the application object and runs the private slots in the order
// they are declared.
QTEST_MAIN(TestPlcWindow)
#include "tst_plcwindow.moc"
