// Regtrix's windows offscreen: the connection settings dialog (validation, defaults, labels,
// the restart rule), the log window's cap and visibility, the main window's commands, the
// Device Details dialog, the chart recorder windows and their export.

#include "ModalDriver.h"
#include "PtyPeer.h"
#include "TestSupport.h"
#include "modbus/ModbusConnection.h"
#include "modbus/editor/ModbusConnectionEditor.h"
#include "platform/core/ChartModel.h"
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
#include "platform/ui/StringGridView.h"

#include <QHeaderView>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// An open connection on a pty whose opening and closing are counted.
struct TOpenLine
{
    // Peer is declared before Conn, and members are destroyed in reverse order, so the connection
    // goes away while the pty it was opened on still exists.
    TPtyPeer Peer;
    TModbusConnection Conn;
    int Opened = 0, Closed = 0;
    TOpenLine()
    {
        Conn.SetPort(Peer.Path());
        Conn.SetParity(psNone);
        // Both handlers capture this, so a TOpenLine must stay where it was built; a copy would
        // keep counting into the first object.
        Conn.OnAfterOpen = [this](TModbusConnection *) { ++Opened; };
        Conn.OnBeforeClose = [this](TModbusConnection *) { ++Closed; };
        Conn.Open();
        // The first open has already been counted by now. Resetting the counter makes Opened count
        // reopenings only, so a single restart reads as Closed 1 and Opened 1.
        Opened = 0;
    }
};

// Qt Test runs the private slots one by one and calls a slot once for each row of its _data
// partner. All of them share dir, so each test that writes there uses its own file name; a new
// test must pick an unused one.
class TestRegtrixWindows : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Qt Test calls init before every test function and every data row. The C locale keeps number
    // texts such as "1000" free of group separators, whatever the machine's settings are.
    void init() { QLocale::setDefault(QLocale::c()); }

    // Loading shows the connection's values; the silent-interval label follows the mode; the
    // default buttons set their table's values and work only on the serial page.
    void connectionDialogLoadsLabelsAndDefaults()
    {
        TModbusConnection c;
        c.SetBaudRate(br9600);
        c.SetReceiveTimeout(750);
        TfrmModbusConnectionEdit d;
        d.LoadFrom(&c);
        QCOMPARE(d.cbxBaudRate->currentText(), QString("9600"));
        QCOMPARE(d.edtReceiveTimeout->text(), QString("750"));
        // Retries, port and priority were not set above, so these lines pin the defaults of a
        // fresh connection as the dialog shows them.
        QCOMPARE(d.edtMaxRetries->text(), QString("1"));
        QCOMPARE(d.cbxPort->currentText(), QString("COM1"));
        QCOMPARE(d.cbxThreadPriority->currentText(), QString("Normal"));
        QCOMPARE(d.lblSilentInterval->text(), QString("Silent &Interval [character times]:"));
        // The dialog is never shown here, so isVisible would be false for every child. isHidden
        // reads the widget's own flag and therefore works without a window on screen.
        QVERIFY(d.edtCustomBaudRate->isHidden());
        // click() does nothing on a disabled button, so this relies on the serial page being the
        // current one after loading.
        d.btnASCIIDefaults->click();
        QCOMPARE(d.cbxDataBits->currentText(), QString("7 bits"));
        QCOMPARE(d.cbxParity->currentText(), QString("Even"));
        QCOMPARE(d.cbxStopBits->currentText(), QString("1 bit"));
        QCOMPARE(d.cbxTransmissionMode->currentText(), QString("ASCII"));
        QCOMPARE(d.edtSilentInterval->text(), QString("1000"));
        QCOMPARE(d.lblSilentInterval->text(), QString("Silent &Interval [milliseconds]:"));
        d.btnRTUDefaults->click();
        QCOMPARE(d.cbxDataBits->currentText(), QString("8 bits"));
        QCOMPARE(d.cbxTransmissionMode->currentText(), QString("RTU"));
        QCOMPARE(d.edtSilentInterval->text(), QString("4"));
        QCOMPARE(d.lblSilentInterval->text(), QString("Silent &Interval [character times]:"));
        // Changing the mode by hand has to update the unit label too, not just the default
        // buttons; index 1 is the ASCII entry, as the milliseconds label confirms.
        d.cbxTransmissionMode->setCurrentIndex(1);
        QCOMPARE(d.lblSilentInterval->text(), QString("Silent &Interval [milliseconds]:"));
        QVERIFY(d.btnRTUDefaults->isEnabled());
        d.PageControl->setCurrentWidget(d.tsTransaction);
        QVERIFY(!d.btnRTUDefaults->isEnabled());
        QVERIFY(!d.btnASCIIDefaults->isEnabled());
        // The baud rate box is changed while its page is in the background. The custom rate field
        // must still lose its hidden flag, so the link does not depend on the current page.
        d.cbxBaudRate->setCurrentText("Custom");
        QVERIFY(!d.edtCustomBaudRate->isHidden());
    }

    void connectionDialogLineEnabling_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<bool>("dtr");
        QTest::addColumn<bool>("rts");
        // Without flow control both check boxes are free. In the other rows the line that the flow
        // control drives itself is taken away from the user: RTS for the two RTS kinds, DTR for
        // DTR/DSR.
        QTest::newRow("None") << "None" << true << true;
        QTest::newRow("RTS Toggle") << "RTS Toggle" << true << false;
        QTest::newRow("RTS/CTS") << "RTS/CTS" << true << false;
        QTest::newRow("DTR/DSR") << "DTR/DSR" << false << true;
    }
    void connectionDialogLineEnabling()
    {
        QFETCH(QString, flow);
        QFETCH(bool, dtr);
        QFETCH(bool, rts);
        TModbusConnection c;
        TfrmModbusConnectionEdit d;
        d.LoadFrom(&c);
        d.cbxFlowControl->setCurrentText(flow);
        QCOMPARE(d.chkDTR->isEnabled(), dtr);
        QCOMPARE(d.chkRTS->isEnabled(), rts);
    }

    // Each page is checked when it is left and both on OK: the field keeps the focus, the
    // message names the text or the bounds, and the dialog stays open.
    void connectionDialogValidation_data()
    {
        // The field column is only a key; the test function maps it to one of the dialog's line
        // edits.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("retries 0") << "retries" << "0" << "Value must be between 1 and 4294967295";
        // 4294967296 is one more than the largest unsigned 32-bit value, so it must be refused by
        // the range check and not wrap round to 0.
        QTest::newRow("retries too big") << "retries" << "4294967296" << "Value must be between 1 and 4294967295";
        // Text that does not parse as an integer gets the message that quotes it; the bounds are
        // named only for a number that parses but lies outside them.
        QTest::newRow("receive not a number") << "receive" << "1.5" << "'1.5' is not a valid integer value";
        // The turnaround delay may be 0, unlike the retries and the custom rate, so the nearest
        // bad value is -1.
        QTest::newRow("turnaround negative") << "turnaround" << "-1" << "Value must be between 0 and 4294967295";
        QTest::newRow("silent interval empty") << "silent" << "" << "'' is not a valid integer value";
        QTest::newRow("custom rate 0") << "custom" << "0" << "Value must be between 1 and 4294967295";
    }
    void connectionDialogValidation()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        TPromptsGuard prompts;
        TModbusConnection c;
        TfrmModbusConnectionEdit d;
        d.LoadFrom(&c);
        d.show();
        // The last branch catches every other key, so a new row with a field name not listed here
        // would silently test the custom rate edit.
        QLineEdit *edit = field == "retries"    ? d.edtMaxRetries
                          : field == "receive"    ? d.edtReceiveTimeout
                          : field == "turnaround" ? d.edtTurnaroundDelay
                          : field == "silent"     ? d.edtSilentInterval
                                                  : d.edtCustomBaudRate;
        // The silent interval and the custom rate are on the serial page, the other three fields
        // on the transaction page. This decides which way the pages are switched below.
        const bool serial = field == "silent" || field == "custom";
        // The custom rate field is hidden until "Custom" is chosen, so the choice has to come
        // before the text is entered and the focus is checked.
        if (field == "custom")
            d.cbxBaudRate->setCurrentText("Custom");
        edit->setText(text);
        // Leaving the page.
        prompts->ExpectMessage(message, mtError, mrOk);
        // The expected message is queued first because the check runs inside setCurrentWidget. A
        // serial field is left by one switch; a transaction field needs its page opened first,
        // which passes without a message as the serial page is still valid.
        if (serial)
            d.PageControl->setCurrentWidget(d.tsTransaction);
        else {
            d.PageControl->setCurrentWidget(d.tsTransaction);
            d.PageControl->setCurrentWidget(d.tsSerial);
        }
        QCOMPARE(d.PageControl->currentWidget(), serial ? d.tsSerial : d.tsTransaction);
        // The dialog's own focusWidget is asked instead of the application's, so the result does
        // not depend on the window manager having activated the dialog.
        QCOMPARE(d.focusWidget(), edit);
        // OK from the other page finds it too.
        edit->setText(serial ? "4" : "1");
        // The line above put in a valid value, since the page could not be left otherwise. With
        // the other page in front, the bad text is set again on the hidden page, so only the check
        // made by OK can find it.
        d.PageControl->setCurrentWidget(serial ? d.tsTransaction : d.tsSerial);
        edit->setText(text);
        prompts->ExpectMessage(message, mtError, mrOk);
        d.btnOK->click();
        // A QDialog's result starts as Rejected, so this shows that OK did not accept the dialog;
        // the next line shows that it brought the faulty page back to the front.
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(d.PageControl->currentWidget(), serial ? d.tsSerial : d.tsTransaction);
        // None left means that both messages really came up, one on leaving the page and one on
        // OK.
        QCOMPARE(prompts->PendingExpectations(), 0);
        // Each value is within its field's range, so the same dialog that refused twice must now
        // close as accepted.
        edit->setText(field == "custom" ? "1200" : serial ? "4" : "5");
        d.btnOK->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    // Only a change of port, flow control, DTR, RTS or mode closes and reopens an open line;
    // everything else reaches the open port at once.
    void connectionDialogRestartRule()
    {
        // The line is already open with both counters at 0, so any later count comes from ApplyTo.
        TOpenLine line;
        {
            TfrmModbusConnectionEdit d;
            d.LoadFrom(&line.Conn);
            d.edtReceiveTimeout->setText("2500");
            d.cbxBaudRate->setCurrentText("19200");
            d.edtMaxRetries->setText("3");
            // RestartNeeded is asked before ApplyTo, while the connection still holds the old
            // values to compare the entries with.
            QVERIFY(!d.RestartNeeded(&line.Conn));
            d.ApplyTo(&line.Conn);
        }
        QVERIFY(line.Conn.Active());
        // The three new values arrived with no close in between; a Closed of 1 would mean the line
        // had been interrupted for a change that does not need it.
        QCOMPARE(line.Closed, 0);
        QCOMPARE(line.Conn.ReceiveTimeout(), 2500u);
        QCOMPARE(line.Conn.MaxRetries(), 3u);
        QCOMPARE(line.Conn.BaudRate(), br19200);
        {
            // A new dialog is loaded from the connection as it is now, so the mode is the only
            // difference and must be the reason for the restart.
            TfrmModbusConnectionEdit d;
            d.LoadFrom(&line.Conn);
            d.cbxTransmissionMode->setCurrentText("ASCII");
            QVERIFY(d.RestartNeeded(&line.Conn));
            d.ApplyTo(&line.Conn);
        }
        QVERIFY(line.Conn.Active());
        // ApplyTo does the closing and reopening itself; the caller only sees a line that is
        // active again in the new mode.
        QCOMPARE(line.Closed, 1);
        QCOMPARE(line.Opened, 1);
        QCOMPARE(line.Conn.TransmissionMode(), tmASCII);
        {
            TfrmModbusConnectionEdit d;
            d.LoadFrom(&line.Conn);
            // The opposite of the current state is taken, so the entry differs whatever the
            // default for DTR is. This dialog is only asked and never applied.
            d.chkDTR->setChecked(!line.Conn.DTREnabled());
            QVERIFY(d.RestartNeeded(&line.Conn));
        }
    }

    // EditConnectionOptions: the caption, OK applies and reports true, Cancel changes nothing.
    void editConnectionOptions()
    {
        TModbusConnection c;
        QString caption;
        // EditConnectionOptions does not return until its dialog closes, so the code that drives
        // the dialog has to be registered before the call. The locals captured by reference
        // outlive it for the same reason.
        OnNextModal<TfrmModbusConnectionEdit>([&](TfrmModbusConnectionEdit *d) {
            caption = d->windowTitle();
            d->edtReceiveTimeout->setText("123");
            d->cbxPort->setCurrentText("/tmp/somewhere");
            d->btnCancel->click();
        });
        QVERIFY(!EditConnectionOptions(&c, "Modbus Connection Options"));
        QCOMPARE(caption, QString("Modbus Connection Options"));
        // These are the connection's defaults, so the entries typed before Cancel have left no
        // trace.
        QCOMPARE(c.ReceiveTimeout(), 1000u);
        QCOMPARE(c.Port(), QString("COM1"));
        bool byLengthShown = false;
        OnNextModal<TfrmModbusConnectionEdit>([&](TfrmModbusConnectionEdit *d) {
            d->edtReceiveTimeout->setText("123");
            d->cbxPort->setCurrentText("/tmp/somewhere");
            // The state is read before the box is unticked and checked only after the call,
            // because a failing QVERIFY inside the lambda would return from the lambda alone and
            // not from the test.
            byLengthShown = d->chkFrameEndByLength->isChecked();
            d->chkFrameEndByLength->setChecked(false);
            d->btnOK->click();
        });
        QVERIFY(EditConnectionOptions(&c, "Modbus Connection Options"));
        QCOMPARE(c.ReceiveTimeout(), 123u);
        QCOMPARE(c.Port(), QString("/tmp/somewhere"));
        QVERIFY(byLengthShown); // the library's default
        QVERIFY(!c.FrameEndByLength());
        // Applying options to a closed connection stores them but does not open it.
        QVERIFY(!c.Active());
    }

    // The log keeps the newest 999 lines; a text with a trailing line break adds an empty line.
    void logWindowCap()
    {
        TfrmLog log;
        log.Add("Modbus connection has been successfully opened.\r\n");
        QCOMPARE(log.Lines(), (QStringList{"Modbus connection has been successfully opened.", ""}));
        for (int i = 1; i <= 1200; ++i)
            log.Add(QStringLiteral("TX: line %1").arg(i));
        QCOMPARE(log.LineCount(), 999);
        QCOMPARE(log.Lines().first(), QString("TX: line 202"));
        QCOMPARE(log.Lines().last(), QString("TX: line 1200"));
        log.Clear();
        QCOMPARE(log.LineCount(), 0);
        log.Add("");
        log.Add("x");
        QCOMPARE(log.Lines(), (QStringList{"", "x"}));
    }

    // Logging is on exactly while the log window shows; closing it hides it; the content stays.
    void logFollowsTheWindow()
    {
        TfrmRegtrix main;
        QVERIFY(!main.LogEnabled());
        QVERIFY(main.frmLog()->isHidden());
        // A text logged while the window is hidden is dropped, not kept for later; the list
        // checked further down holds "shown" alone.
        main.Bench().Log("hidden");
        QCOMPARE(main.frmLog()->LineCount(), 0);
        main.ViewLogExecute();
        QVERIFY(main.frmLog()->isVisible());
        QVERIFY(main.LogEnabled());
        QVERIFY(main.actViewLog->isChecked());
        main.Bench().Log("shown");
        // The window is closed directly and not through the command, so the logging state has to
        // follow the window itself.
        main.frmLog()->close();
        QVERIFY(main.frmLog()->isHidden());
        QVERIFY(!main.LogEnabled());
        main.Bench().Log("hidden again");
        main.ViewLogExecute();
        QCOMPARE(main.frmLog()->Lines(), QStringList{"shown"});
        // ViewLogExecute toggles: this call hides the log, and the next but one shows it again so
        // that the discard message can be recorded.
        main.ViewLogExecute();
        QVERIFY(!main.LogEnabled());
        main.ViewLogExecute();
        main.actDiscardPending->trigger();
        // mid(1) skips "shown", which is still there from before. The message has a line break on
        // either side, which gives an empty line before and after it.
        QCOMPARE(main.frmLog()->Lines().mid(1), (QStringList{"", "Pending Modbus transactions are being discarded...", ""}));
        main.actClearLog->trigger();
        QCOMPARE(main.frmLog()->LineCount(), 0);
    }

    // Commands of windows still to come are there but disabled; the chart and window commands
    // follow the open windows; a free chart recorder is numbered by the windows open.
    void mainWindowCommands()
    {
        TPromptsGuard prompts;
        TfrmRegtrix main;
        main.show();
        QCOMPARE(main.windowTitle(), QString("Regtrix"));
        QVERIFY(!main.ModbusConnection1().Active());
        QCOMPARE(main.ModbusConnection1().BaudRate(), br9600);
        for (QAction *a : {main.actNewAcromag, main.actNewAcromag913, main.actNewAdam4017, main.actNewMFC,
                           main.actNewOstrel, main.actNewR482K907, main.actNewPressureTransmitter, main.actNewStepperBoard, main.actNewCal,
                           main.actNewQ71R284, main.actNew70318, main.actNew70318MK2, main.actPreconcentratorSetup, main.actAdvancedTesting,
                           main.actConnectionOptions,
                           main.actViewLog, main.actDiscardPending, main.actNewChartRecorder, main.actAbout})
            QVERIFY2(a->isEnabled(), qPrintable(a->text()));
        QVERIFY(!main.actWindowRestoreAll->isEnabled());
        QVERIFY(!main.actChartLegend->isEnabled());
        // The order matters in this comparison: the first shortcut of an action is its primary
        // one, the one menus display.
        QCOMPARE(main.actViewLog->shortcuts(), (QList<QKeySequence>{QKeySequence("Alt+V"), QKeySequence("Ctrl+V")}));

        TfrmChart *first = main.NewChartRecorderExecute();
        QCOMPARE(first->windowTitle(), QString("Chart Recorder 1"));
        QVERIFY(main.actChartLegend->isEnabled());
        QVERIFY(main.actWindowRestoreAll->isEnabled());
        // The chart commands act on the active chart, so this has to hold before they are
        // triggered below.
        QCOMPARE(main.ActiveChart(), first);
        QVERIFY(first->Recorder()->Chart()->LegendVisible());
        main.actChartLegend->trigger();
        QVERIFY(!first->Recorder()->Chart()->LegendVisible());
        main.actChartGrids->trigger();
        QVERIFY(!first->Recorder()->Chart()->BottomAxis().Grid);
        main.actChart3D->trigger();
        QVERIFY(first->Recorder()->Chart()->View3D());
        main.MdiArea()->closeAllSubWindows();
        // A window deleted on close is only marked for deletion; the event loop has to run before
        // the area's list is empty and the commands are disabled again.
        QTest::qWait(20);
        QVERIFY(main.MdiArea()->subWindowList().isEmpty());
        QVERIFY(!main.actChartLegend->isEnabled());

        for (int i = 0; i < 3; ++i) {
            // The handler serves one dialog only, so it is registered anew for each device window.
            OnNextModal<TfrmDeviceSetup>([](TfrmDeviceSetup *d) { d->btnOK->click(); });
            QVERIFY(main.NewDeviceWindow([] { return new TfrmAcromag; }));
        }
        // The number is the count of open windows plus one, not a count of recorders: three device
        // windows are open and the first chart is gone, hence 4.
        QCOMPARE(main.NewChartRecorderExecute()->windowTitle(), QString("Chart Recorder 4"));
        main.actWindowMinimizeAll->trigger();
        for (QMdiSubWindow *s : main.MdiArea()->subWindowList())
            QVERIFY(s->isMinimized());
        main.actWindowRestoreAll->trigger();
        for (QMdiSubWindow *s : main.MdiArea()->subWindowList())
            QVERIFY(!s->isMinimized() && !s->isMaximized());
        main.actWindowTileVertically->trigger();
        const auto subs = main.MdiArea()->subWindowList();
        // Tiling vertically puts the windows side by side, with equal tops and growing left edges;
        // tiling horizontally stacks them, as checked below.
        QCOMPARE(subs[0]->y(), subs[1]->y());
        QVERIFY(subs[1]->x() > subs[0]->x());
        main.actWindowTileHorizontally->trigger();
        QCOMPARE(subs[0]->x(), subs[1]->x());
        QVERIFY(subs[1]->y() > subs[0]->y());
        QVERIFY(main.AboutTitleText().startsWith(QCoreApplication::applicationName() + " "));
    }

    // A child's title bar shows a unit's soft hyphen as the minus it stands for; the child keeps
    // its caption as given.
    void childTitleShowsTheUnitsMinus()
    {
        TfrmRegtrix main;
        main.show();
        TfrmChart *chart = main.NewChartRecorderExecute();
        // A soft hyphen is normally not drawn within a line, so the unit would read as "min" with
        // a plain superscript one. The title bar gets U+207B, the superscript minus, in its place.
        const QString caption = QString::fromUtf8("MFC: 2 (ln min\u00AD\u00B9)");
        chart->setWindowTitle(caption);
        QMdiSubWindow *sub = main.MdiArea()->subWindowList().last();
        QCOMPARE(sub->windowTitle(), QString::fromUtf8("MFC: 2 (ln min\u207B\u00B9)"));
        // The replacement is made only on the frame's copy of the title; code that reads the
        // chart's own caption still gets the original characters.
        QCOMPARE(chart->windowTitle(), caption);
    }

    // Tiled either way, no window is made smaller than its content needs; windows that do not
    // fit the area run past its edge instead of over one another.
    void tilingKeepsWindowsReadable()
    {
        TPromptsGuard prompts;
        TfrmRegtrix main;
        // Three equal tiles would get at most about 233 pixels of width or 140 of height here, so
        // the windows' minimum sizes come into play.
        main.resize(700, 420);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Each lambda has a type of its own, so they are wrapped in TDeviceFactory to give the
        // list a single element type.
        for (auto factory : {TfrmRegtrix::TDeviceFactory([] { return new TfrmAdam4017; }),
                             TfrmRegtrix::TDeviceFactory([] { return new TfrmAcromag; }),
                             TfrmRegtrix::TDeviceFactory([] { return new TfrmAcromag913; })}) {
            OnNextModal<TfrmDeviceSetup>([](TfrmDeviceSetup *d) { d->btnOK->click(); });
            QVERIFY(main.NewDeviceWindow(factory));
        }
        const auto subs = main.MdiArea()->subWindowList();
        for (QAction *tile : {main.actWindowTileHorizontally, main.actWindowTileVertically}) {
            tile->trigger();
            // Layout work that was posted as events must be done before sizes are measured.
            QApplication::processEvents();
            for (int i = 0; i < subs.size(); ++i) {
                const QSize least = subs[i]->minimumSizeHint();
                QVERIFY2(subs[i]->width() >= least.width() && subs[i]->height() >= least.height(),
                         qPrintable(QString("%1: %2x%3, needs %4x%5").arg(subs[i]->windowTitle()).arg(subs[i]->width())
                                        .arg(subs[i]->height()).arg(least.width()).arg(least.height())));
                if (i > 0) {
                    // Comparing each window with the one before it is enough to find overlaps in a
                    // single row or column. Rectangles that only touch do not intersect.
                    const QRect a = subs[i - 1]->geometry(), b = subs[i]->geometry();
                    QVERIFY2(!a.intersects(b), qPrintable(subs[i]->windowTitle()));
                }
            }
        }
        // The ADAM 4017+'s displays keep their height and its log three rows and its titles.
        auto *adam = qobject_cast<TfrmAdam4017 *>(subs[0]->widget());
        // The ADAM 4017+ window came from the first factory, so it is first in creation order. It
        // is measured as the last pass, tiling vertically, left it.
        QVERIFY(adam);
        for (TLEDNumber *led : adam->ledCh)
            QVERIFY(led->height() >= led->minimumSizeHint().height());
        QVERIFY(adam->AdvStringGrid1->height() >= 3 * adam->AdvStringGrid1->verticalHeader()->defaultSectionSize());
    }

    // The status bar names the open line's settings or says there is none; the settings file
    // keeps what was opened; a damaged file gives the defaults and one line in the log.
    void statusBarAndSettingsFile()
    {
        TPromptsGuard prompts;
        // The settings folder does not exist yet in the temporary directory, so saving has to
        // create it along with the file.
        const QString file = dir.filePath("settings/Regtrix.ini");
        TPtyPeer peer;
        {
            TfrmRegtrix main;
            main.UseSettingsFile(file);
            QCOMPARE(main.lblConnection->text(), QString("No connection"));
            // Starting from the connection's own settings leaves everything not set below at its
            // default; the 8 data bits and 1 stop bit in "8N1" come from there.
            TRegtrixSettings line = TRegtrixSettings::FromConnection(main.ModbusConnection1());
            line.Port = peer.Path();
            line.BaudRate = br19200;
            line.Parity = psNone;
            line.ReceiveTimeout = 300;
            main.OpenAtStart(line);
            QVERIFY(main.ModbusConnection1().Active());
            QCOMPARE(main.lblConnection->text(), peer.Path() + " 19200 8N1");
            main.ModbusConnection1().Close();
            QCOMPARE(main.lblConnection->text(), QString("No connection"));
        }
        {
            // The next start offers them in the dialog, the line still closed.
            TfrmRegtrix main;
            // The first window is destroyed by now, so whatever this one knows about the port and
            // rate can only come from the file.
            main.UseSettingsFile(file);
            QVERIFY(!main.ModbusConnection1().Active());
            QCOMPARE(main.lblConnection->text(), QString("No connection"));
            TfrmModbusConnectionEdit d;
            d.LoadFrom(&main.ModbusConnection1());
            QCOMPARE(d.cbxPort->currentText(), peer.Path());
            QCOMPARE(d.cbxBaudRate->currentText(), QString("19200"));
            QCOMPARE(d.cbxParity->currentText(), QString("None"));
            QCOMPARE(d.edtReceiveTimeout->text(), QString("300"));
            QVERIFY(main.frmLog()->Lines().isEmpty());
        }
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The port entry is readable and only the parity is bad, yet the port stays COM1
            // below: one bad value discards the whole section instead of mixing file values with
            // defaults.
            f.write("[Connection]\nPort=/dev/ttyUSB3\nParity=sideways\n");
            f.close();
            TfrmRegtrix main;
            main.UseSettingsFile(file);
            QCOMPARE(main.ModbusConnection1().Port(), QString("COM1"));
            QCOMPARE(main.ModbusConnection1().BaudRate(), br9600);
            QCOMPARE(main.ModbusConnection1().Parity(), psEven);
            // The log window was never shown here, so this line does not follow the rule that
            // drops texts while the log is hidden; the user finds it on opening the log.
            const QStringList log = main.frmLog()->Lines();
            QCOMPARE(log.size(), 1);
            QVERIFY2(log[0].contains(file) && log[0].contains("Parity=sideways"), qPrintable(log[0]));
        }
        {
            // A line that cannot be opened: the error box, and the bar says so.
            TfrmRegtrix main;
            TRegtrixSettings line = TRegtrixSettings::FromConnection(main.ModbusConnection1());
            line.Port = dir.filePath("no-such-port");
            prompts->ExpectError("");
            // A failed opening is reported in a box and does not throw out of OpenAtStart. The
            // window stays usable with the line closed.
            main.OpenAtStart(line);
            QCOMPARE(prompts->PendingExpectations(), 0);
            QCOMPARE(main.lblConnection->text(), QString("No connection"));
        }
    }

    // Device Details: name and ID in, entries out on OK; Cancel changes nothing; IDs stay in
    // 1..247.  A cancelled window is never shown.
    void deviceDetails()
    {
        QString name = "ADAM 4017+";
        int id = 1;
        OnNextModal<TfrmDeviceSetup>([](TfrmDeviceSetup *d) {
            QCOMPARE(d->windowTitle(), QString("Device Details"));
            QCOMPARE(d->LabeledEdit1->text(), QString("ADAM 4017+"));
            // The spin box clamps what it is given: 300 becomes 247 and 0 becomes 1, the range of
            // Modbus server addresses, where 0 is kept for broadcasts.
            d->SpinEdit1->setValue(300);
            QCOMPARE(d->SpinEdit1->value(), 247);
            d->SpinEdit1->setValue(0);
            QCOMPARE(d->SpinEdit1->value(), 1);
            d->LabeledEdit1->setText("Stack A");
            d->SpinEdit1->setValue(17);
            d->btnOK->click();
        });
        QVERIFY(ExecuteDeviceSetup(name, id));
        QCOMPARE(name, QString("Stack A"));
        QCOMPARE(id, 17);
        OnNextModal<TfrmDeviceSetup>([](TfrmDeviceSetup *d) {
            d->LabeledEdit1->setText("other");
            d->SpinEdit1->setValue(3);
            d->btnCancel->click();
        });
        // Name and ID are both input and output, so a cancelled dialog must leave them exactly as
        // the accepted one before it did.
        QVERIFY(!ExecuteDeviceSetup(name, id));
        QCOMPARE(name, QString("Stack A"));
        QCOMPARE(id, 17);

        TfrmRegtrix main;
        OnNextModal<TfrmDeviceSetup>([](TfrmDeviceSetup *d) { d->btnCancel->click(); });
        main.actNewAdam4017->trigger();
        QVERIFY(main.MdiArea()->subWindowList().isEmpty());
        OnNextModal<TfrmDeviceSetup>([](TfrmDeviceSetup *d) {
            d->LabeledEdit1->setText("Stack B");
            d->SpinEdit1->setValue(9);
            d->btnOK->click();
        });
        main.actNewAdam4017->trigger();
        QCOMPARE(main.MdiArea()->subWindowList().size(), 1);
        auto *w = qobject_cast<TfrmAdam4017 *>(main.MdiArea()->subWindowList().first()->widget());
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("Stack B"));
        QCOMPARE(w->edtID->text(), QString("9"));
        // The ID has to reach the client that sends the requests and not just the field on the
        // window; the line after it shows that the device uses the main window's connection and
        // not one of its own.
        QCOMPARE(w->Analog()->Client()->ServerAddress(), Byte(9));
        QCOMPARE(w->Analog()->Client()->Connection(), &main.ModbusConnection1());
        QVERIFY(w->Model()->PollTimer().Enabled()); // ticking idly until the line opens
        QCOMPARE(w->RxSpinEdit1->value(), 500);
        QCOMPARE(w->RxSpinEdit1->maximum(), 60000);
        // Five characters are just enough for the largest interval, 60000.
        QCOMPARE(w->RxSpinEdit1->MaxLength(), 5);
        QCOMPARE(w->ledCh.size(), 8);
        QCOMPARE(w->ledCh[7]->Caption(), QString("Channel 7"));
        w->btnResetCtrs->click();
        // A reset empties the counter's field; it does not show 0.
        QCOMPARE(w->edtNumPolls->text(), QString());
    }

    // "Use Chart Recorder" opens the window's own chart recorder; closing it unticks the box;
    // closing the device window takes its chart recorder with it.  The export writes the data.
    void chartRecorderLink()
    {
        TPromptsGuard prompts;
        TfrmRegtrix main;
        main.show();
        OnNextModal<TfrmDeviceSetup>([](TfrmDeviceSetup *d) { d->btnOK->click(); });
        auto *w = qobject_cast<TfrmAcromag913 *>(main.NewDeviceWindow([] { return new TfrmAcromag913; }));
        QVERIFY(w);
        // click() acts as the user would and emits clicked as well as toggled, which setChecked
        // alone would not do.
        w->CheckBox1->click();
        QVERIFY(w->frmChart());
        QCOMPARE(w->frmChart()->windowTitle(), QString("Chart Recorder - Acromag 913"));
        QCOMPARE(main.MdiArea()->subWindowList().size(), 2);
        QCOMPARE(w->Model()->ChartRecorder(), w->frmChart()->Recorder());

        // This is a static switch, so it stays off for the rest of the test run, and it has to be
        // set before the export.
        TfrmChart::OpenExportedFiles = false;
        w->frmChart()->Recorder()->AddPoint(10, 20);
        const QString file = dir.filePath("chart-data");
        prompts->ExpectSaveFile(file);
        w->frmChart()->btnExcelExportClick();
        // The name was given without an extension, so the export must add .xlsx itself. Such a
        // file is a ZIP archive, which is why its first two bytes are "PK".
        QFile f(file + ".xlsx");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(2), QByteArray("PK"));

        // The user closes the chart recorder window.
        main.MdiArea()->subWindowList().last()->close();
        // These three checks come before the event loop runs: the box, the window's pointer and
        // the model's pointer must be cleared during the close, so that nothing uses a chart
        // recorder about to be deleted.
        QVERIFY(!w->CheckBox1->isChecked());
        QVERIFY(!w->frmChart());
        QVERIFY(!w->Model()->ChartRecorder());
        QTest::qWait(20);
        QCOMPARE(main.MdiArea()->subWindowList().size(), 1);

        w->CheckBox1->click();
        QVERIFY(w->frmChart());
        w->CheckBox1->click(); // unticked: the chart recorder closes
        QVERIFY(!w->frmChart());
        QTest::qWait(20);
        QCOMPARE(main.MdiArea()->subWindowList().size(), 1);

        w->CheckBox1->click();
        QCOMPARE(main.MdiArea()->subWindowList().size(), 2);
        // The list is in creation order, so the device window is first and its chart recorder
        // last. Closing the first must empty the area.
        main.MdiArea()->subWindowList().first()->close(); // the device window
        QTest::qWait(50);
        QVERIFY(main.MdiArea()->subWindowList().isEmpty());
    }

    // "Save" of the grid windows asks for a CSV file with "Save AS" and writes the whole grid.
    void gridSave()
    {
        TPromptsGuard prompts;
        // The window works on its own here, with no main window and no open line, since saving
        // needs only the grid.
        TfrmAdam4017 w;
        const QString file = dir.filePath("readings");
        prompts->ExpectSaveFile(file);
        w.Button2->click();
        QFile f(file + ".csv");
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file is read in binary mode, so the CR LF line ending is compared as written. The
        // header has the date and the eight channels, CH0 to CH7.
        QVERIFY(f.readAll().startsWith("Date,CH0,CH1,CH2,CH3,CH4,CH5,CH6,CH7\r\n"));
        QCOMPARE(prompts->Records().first().Text, QString("Save AS"));
        prompts->ExpectSaveFile("", false); // cancelled: nothing
        w.Button2->click();
    }
};

// The macro supplies main with a QApplication, which widgets need. The moc file is included after
// the class because a Q_OBJECT class defined in a .cpp file has its generated code compiled there.
QTEST_MAIN(TestRegtrixWindows)
#include "tst_regtrix_windows.moc"
