// The instrument's windows on the main window (offscreen): "Instrument" opens the instrument
// control panel only with the instrument active, the panel shows the live signal and locks
// itself after a change, a DUD Vantrel gets its own layout; the schematic's "Manual Control..."
// opens the manual-control window.  The instrument is the simulator's model on a scripted line,
// time a manual clock.
//
// Pictures for a person: OV_SCREENSHOT_DIR=<dir> saves each window; OV_SCREENSHOT_HOLD_MS=<ms>
// keeps it up that long first (for /work/shared/tools/screenshot; run one test function).

#include "InstrumentModel.h"
#include "ScreenShots.h"
#include "TestSupport.h"

#include "platform/core/Clock.h"
#include "platform/core/ClockTimer.h"
#include "platform/core/Formatting.h"
#include "platform/core/ScriptedComPort.h"
#include "platform/ui/LedNumber.h"
#include "workstation/core/LiveSignal.h"
#include "workstation/instrument/DMunit.h"
#include "workstation/ui/ControlPanelDlg.h"
#include "workstation/ui/MainForm.h"
#include "workstation/ui/OVIIPanel.h"
#include "workstation/ui/OvControlDlg.h"
#include "workstation/ui/PanelControls.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Each test builds a Bench, whose constructor prepares the data files, wires the port's writes to
// the model's replies, starts the main window and then forgets the start-up traffic. The tests
// drive the window through its actions and compare the command strings the model received. The
// windows under test are modal, so the checks are queued with WhenShown first and run inside the
// trigger() call that follows. Queued after the trigger, they would never run, because the window
// would block. init and cleanup swap the global clock and the current directory around every test
// and data row.
Q_DECLARE_METATYPE(TOrvaneType)

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The main window in a fresh data folder with the simulated instrument on its line.
struct Bench
{
    // Raw because the bench goes on using the port (Feed, IsOpen, HangUp) after handing it to the
    // main window; Bench itself never deletes it.
    TScriptedComPort *line = new TScriptedComPort;
    TDetectorModel detector{5};
    TSimInstrument instrument{detector, {}};
    // Declared before w, so it outlives the window, which is given its address. For the same
    // reason detector stands before instrument, which is constructed from it.
    TDM dm;
    std::unique_ptr<TfrmOVMain> w;
    QStringList received;
    // The instrument's packet stream, ten a second of the clock.
    TClockTimer stream{100};

    // The window is told neither folder nor type: the type reaches it only through the model's
    // settings and the default method file. So all of that must be in place before StartUp.
    Bench(const QString &folder, TOrvaneType type)
    {
        const bool vantrel = type == gtDUDVantrel;
        if (vantrel)
            instrument.Settings().TypeByte = 120;
        QFile ini(QDir(folder).filePath("Orvane.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Communication]\nPort=1\n");
        // ini stays in scope until the constructor ends, so without this close the buffered text
        // might not be on disk when the window starts.
        ini.close();
        QDir().mkpath(QDir(folder).filePath("Methods"));
        // Extension and DefaultMethod's flag change together: .ssf for a Vantrel, .msf otherwise.
        SaveMethodFile(QDir(folder).filePath(vantrel ? "Methods/Default.ssf" : "Methods/Default.msf"),
                       DefaultMethod(vantrel, Now()));
        // One write may carry several commands, or end in a CR: "!G3H\r" splits into "!G3H" and an
        // empty part, which is skipped. The reply is fed back within the write itself. Set before
        // the window exists, so that start-up commands are answered too.
        line->OnWritten = [this](const QByteArray &bytes) {
            for (const QByteArray &l : bytes.split('\r')) {
                if (l.isEmpty())
                    continue;
                received << QString::fromLatin1(l);
                line->Feed(instrument.Command(QString::fromLatin1(l), 0));
            }
        };
        // The timer keeps running whatever the port does, so the check on IsOpen keeps packets off
        // a line not yet opened or already hung up.
        stream.OnTimer = [this](TClockTimer *) {
            if (line->IsOpen())
                line->Feed(instrument.StatusPacket(0));
        };
        stream.Start();
        w = std::make_unique<TfrmOVMain>(&dm, line);
        w->Workstation->StartUp();
        Settle();
        // Drops the start-up commands, so that Sent() lists just what the test itself caused.
        received.clear();
    }
    TWorkstationState &S() { return w->Workstation->State; }
    // Leaves out the "?A" queries, which would otherwise turn up among the commands a test
    // compares in exact order.
    QStringList Sent() const
    {
        QStringList out;
        for (const QString &c : received)
            if (c != QLatin1String("?A"))
                out << c;
        return out;
    }
    // A packet of the instrument's stream.
    QByteArray Stream()
    {
        // Taken once, so that the bytes returned are the very ones the window got. They are
        // trimmed because the panel's packet text is compared without the line end.
        const QByteArray p = instrument.StatusPacket(0);
        line->Feed(p);
        Settle();
        return p.trimmed();
    }
    // Several rounds, since handling one event can post another. The manual clock is not advanced
    // here.
    static void Settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // Runs act once the modal window T (a child of the main window) is up; the caller then
    // triggers what opens it.  act must close it.
    template <typename T> void WhenShown(std::function<void(T *)> act, bool &ran)
    {
        // ran is captured by reference and must outlive the window. It stays false if the window
        // never appears, which is why callers check it after the trigger.
        ran = false;
        QTimer::singleShot(0, w.get(), [this, act, &ran] {
            T *d = w->findChild<T *>();
            // A failed QVERIFY returns from this lambda only, not from the test function.
            QVERIFY(d && d->isVisible());
            ran = true;
            act(d);
            if (d->isVisible())
                d->reject(); // a failed check inside act leaves it up
        });
    }
};

} // namespace

class TestInstrumentWindows : public QObject
{
    Q_OBJECT
    TManualClock clock{EncodeDateTime(2026, 12, 14, 10, 0, 0)};
    TClock *previous = nullptr;
    // One folder for the whole test object: every Bench rewrites the ini and its default method,
    // but other files left by an earlier test remain.
    QTemporaryDir dir;
    QString oldCurrent;

private slots:
    void init()
    {
        QLocale::setDefault(QLocale::c());
        // Must come before any Bench, whose timers and Now() are meant to run on the manual clock.
        previous = SetClock(&clock);
        oldCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
    }
    void cleanup()
    {
        // Leaves the temporary folder before it is deleted with the test object; some platforms
        // cannot remove a current directory. The test's Bench is already gone by now, so nothing
        // of it still uses the manual clock.
        QDir::setCurrent(oldCurrent);
        SetClock(previous);
    }

    void instrumentWhileInactiveOpensNothing()
    {
        TPromptsGuard prompts;
        Bench b(dir.path(), gtOV2);
        QVERIFY(b.w->actInstrument->isEnabled());
        // The lone "\n" after the CrLf belongs to the expected text. "COM 1" matches Port=1 in the
        // bench's ini.
        const QString notPresent = "Instrument Not Present on COM 1" + CrLf + "Please Do the following:" + CrLf + "\n"
                                   + "1 - Check the Serial, Link." + CrLf
                                   + "2 - Make sure the Instrument is powered on." + CrLf
                                   + "3 - Press Reset when ready.";
        // Registered before the hang-up, because the prompt can come up during it. A second
        // expectation follows for the warning the action itself gives.
        prompts->ExpectMessage(notPresent, mtWarning, mrOk); // the line hangs up
        b.line->HangUp();
        Bench::Settle();
        QVERIFY(!b.S().InstrumentActive);
        prompts->ExpectMessage(notPresent, mtWarning, mrOk);
        bool opened = false;
        // A guard: should the panel open after all, its modal loop would block the trigger for
        // good. This timer would fire inside that loop, note the fact and close it.
        QTimer::singleShot(0, b.w.get(), [&] {
            if (auto *d = b.w->findChild<TfrmControlPanel *>()) {
                opened = true;
                d->reject();
            }
        });
        b.w->actInstrument->trigger();
        QCOMPARE(prompts->PendingExpectations(), 0);
        // With no panel open the guard timer has not fired yet; it does so here, before opened is
        // read.
        Bench::Settle();
        QVERIFY(!opened);
        QVERIFY(!b.w->findChild<TfrmControlPanel *>());
        QVERIFY(b.Sent().isEmpty());
    }

    void controlPanelShowsTheSignalAndLocks()
    {
        TPromptsGuard prompts;
        Bench b(dir.path(), gtOV2);
        bool ran = false;
        b.WhenShown<TfrmControlPanel>(
            [&](TfrmControlPanel *d) {
                QCOMPARE(d->windowTitle(), QString("Instrument Control Panel"));
                QVERIFY(d->VpLEDNumber1->Text().isEmpty());
                QCOMPARE(d->VpLEDNumber1->Columns(), 5);
                QVERIFY(!d->pnlVantrelValves->isVisibleTo(d));
                for (TToggleSwitch *s : {d->RxSwitchT1Flush, d->RxSwitchT2Flush, d->RxSwitchBvalve})
                    QVERIFY(s->isVisibleTo(d));
                QVERIFY(d->lblValve6->isVisibleTo(d));
                QCOMPARE(d->VrRotarySwitchMode->Positions(), (QStringList{"Emission", "Ratio", "Reference"}));
                QCOMPARE(d->VrRotarySwitchGain->Positions(), (QStringList{"1", "10", "100", "1000"}));
                // The live signal: the raw value with one decimal, the packet's text.
                const QByteArray packet = b.Stream();
                QCOMPARE(d->VpLEDNumber1->Text(), Format("%.1f", {b.S().RawSignal}));
                QCOMPARE(d->edtPacket->text(), QString::fromLatin1(packet));
                // A switch locks the panel for 3 s; a click meanwhile does nothing.
                bool enabledDuring = true, hourglass = false;
                // Half of the 3 s lock, so it fires while Click() is still waiting. The two flags
                // start at the opposite of what is expected, so a timer that never fires fails the
                // test.
                TClockTimer during(1500);
                during.OnTimer = [&](TClockTimer *t) {
                    t->Stop();
                    enabledDuring = d->pnlMain->isEnabled();
                    hourglass = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
                    d->RxSwitchArgon->Click();
                };
                during.Start();
                const qint64 t0 = MonotonicMs();
                d->RxSwitchT1Flush->Click();
                // Exact equality is possible because the time is the manual clock's, not the
                // machine's.
                QCOMPARE(MonotonicMs() - t0, 3000);
                QVERIFY(!enabledDuring);
                QVERIFY(hourglass);
                QVERIFY(d->pnlMain->isEnabled());
                QVERIFY(!QApplication::overrideCursor());
                QVERIFY(d->RxSwitchT1Flush->On());
                QVERIFY(d->VrBlinkLed1->Blinking());
                // The click made during the lock was dropped, not queued; "!G1H", which this
                // switch sends in the Vantrel test, is missing from the list below too.
                QVERIFY(!d->RxSwitchArgon->On());
                d->RxSwitchT1Heat->Click();
                QVERIFY(d->VrBlinkLed2->Blinking());
                d->VrRotarySwitchMode->TurnTo(1);
                d->VrRotarySwitchGain->TurnTo(2);
                // In click order: T1 flush "!G3H", T1 heat "!G0H", mode position 1 "!B00", gain
                // position 2 "!B80".
                QCOMPARE(b.Sent(), (QStringList{"!G3H", "!G0H", "!B00", "!B80"}));
                Shot(d, "control-panel-ov2");
                // Closing with the heat on switches it off.
                d->OkBitBtn->click();
            },
            ran);
        b.w->actInstrument->trigger();
        QVERIFY(ran);
        // The live signal must let go of the panel once it closes, or the next packet would call
        // into a window that is gone.
        QVERIFY(!b.w->Workstation->LiveSignal->OnControlPanelSignal);
        Bench::Settle();
        // "!G0L" undoes the "!G0H" sent by the heat switch.
        QCOMPARE(b.Sent().last(), QString("!G0L"));
        QVERIFY(b.dm.Trap1Cooling);
        QVERIFY(b.w->OVIIinstrument->SafetyCommands().isEmpty());
    }

    void vantrelControlPanel()
    {
        TPromptsGuard prompts;
        Bench b(dir.path(), gtDUDVantrel);
        QCOMPARE(b.w->OVIIinstrument->GType(), gtDUDVantrel);
        bool ran = false;
        b.WhenShown<TfrmControlPanel>(
            [&](TfrmControlPanel *d) {
                QVERIFY(d->pnlVantrelValves->isVisibleTo(d));
                // The casts give the list one element type; the pointers are of different classes,
                // from which the loop could not deduce one.
                for (QWidget *h : {static_cast<QWidget *>(d->RxSwitchT1Flush), static_cast<QWidget *>(d->RxSwitchT2Flush),
                                   static_cast<QWidget *>(d->RxSwitchBvalve), static_cast<QWidget *>(d->lblValve6)})
                    QVERIFY2(!h->isVisibleTo(d), qPrintable(h->objectName()));
                QVERIFY(d->RxSwitchValve1->isVisibleTo(d));
                d->RxSwitchValve1->Click();
                d->RxSwitchT2Heat->Click();
                d->RxSwitchArgon->Click();
                b.Stream();
                // Valve 1, T2 heat and argon in that order. The heat has a command form of its own
                // here: "!H01" for on, and "!H00" for off when the panel closes.
                QCOMPARE(b.Sent(), (QStringList{"!G4H", "!H01", "!G1H"}));
                Shot(d, "control-panel-vantrel");
                d->OkBitBtn->click();
            },
            ran);
        b.w->actInstrument->trigger();
        QVERIFY(ran);
        Bench::Settle();
        QCOMPARE(b.Sent().last(), QString("!H00"));
    }

    void manualControlFromTheSchematic_data()
    {
        QTest::addColumn<TOrvaneType>("type");
        QTest::newRow("OV2") << gtOV2;
        QTest::newRow("DUD Vantrel") << gtDUDVantrel;
    }
    void manualControlFromTheSchematic()
    {
        QFETCH(TOrvaneType, type);
        TPromptsGuard prompts;
        Bench b(dir.path(), type);
        TOVIIPanel *schematic = b.w->OVIIinstrumentPanel;
        QCOMPARE(schematic->actManualControl->text(), QString("Manual Control..."));
        // Sends the event straight to the schematic and reads the action only afterwards, when the
        // handler has had its chance to update it. The menu is then hidden so that it does not
        // stay up over the next step.
        auto contextMenu = [&] {
            QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(90, 120), schematic->mapToGlobal(QPoint(90, 120)));
            QApplication::sendEvent(schematic, &e);
            const bool enabled = schematic->actManualControl->isEnabled();
            schematic->ContextMenu->hide();
            return enabled;
        };
        // Not during a run.
        b.w->SetControlsIdle(false);
        QVERIFY(!contextMenu());
        b.w->SetControlsIdle(true);
        QVERIFY(contextMenu());
        bool ran = false;
        b.WhenShown<TfrmOvControl>(
            [&](TfrmOvControl *d) {
                QCOMPARE(d->windowTitle(), QString("Orvane II"));
                // On show it asks for the gas status every 2 s, before any click.
                QVERIFY(d->Model->Timer1->Enabled());
                QCOMPARE(d->Model->Timer1->Interval(), 2000);
                // It cannot open twice.
                QVERIFY(!b.w->OVIIinstrument->ShowOvControl());
                QVERIFY(!schematic->ManualControlEnabled());
                const bool ov2 = type == gtOV2;
                QCOMPARE(d->rgFlush1->isVisibleTo(d), ov2);
                QCOMPARE(d->rgBlockValve->isVisibleTo(d), ov2);
                QCOMPARE(d->rgValve1->isVisibleTo(d), !ov2);
                QVERIFY(d->Item(ocBlockValve, 0)->isChecked());
                // No mode is chosen at first, while the block valve already shows its first
                // position.
                QVERIFY(!d->Item(ocMode, 0)->isChecked() && !d->Item(ocMode, 1)->isChecked());
                d->Item(ocGain, 3)->click();
                d->Item(ocMode, 0)->click();
                if (ov2)
                    d->Item(ocBlockValve, 1)->click();
                else
                    d->Item(ocValve2, 1)->click();
                d->Item(ocHeatTrap1, 1)->click();
                QVERIFY(d->Item(ocHeatTrap1, 1)->isChecked());
                // Gain 3 sends "!BC0", and choosing mode 0 sends the same text again, so the mode
                // click keeps the gain just set. The last two differ by type: block valve "!G6H"
                // or valve 2 "!G5H", then trap 1 heat "!G0H" or "!G7H".
                QCOMPARE(b.Sent(), (QStringList{"!BC0", "!BC0", ov2 ? "!G6H" : "!G5H", ov2 ? "!G0H" : "!G7H"}));
                Shot(d, ov2 ? "manual-control-ov2" : "manual-control-vantrel");
                d->accept();
            },
            ran);
        schematic->actManualControl->trigger();
        QVERIFY(ran);
        Bench::Settle();
        // Closed with a heat on: it goes off.
        QCOMPARE(b.Sent().last(), type == gtOV2 ? QString("!G0L") : QString("!G7L"));
        // Both must be reset on closing, or the window could not be opened a second time.
        QVERIFY(!b.w->OVIIinstrument->OvControlOpen());
        QVERIFY(schematic->ManualControlEnabled());
    }
};

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(TestInstrumentWindows)
#include "tst_instrumentwindows.moc"
