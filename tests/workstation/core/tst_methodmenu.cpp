// The method menu of the main window and the method setup window (offscreen): "&Create...",
// "&Select..." and "Settin&gs" open the dialog; OK makes its method current, retimes the step
// tables and sends mode and gain to the simulated instrument; Cancel leaves the method as it
// was; during a run the dialog only shows the method.

#include "InstrumentModel.h"
#include "ScreenShots.h"
#include "TestSupport.h"

#include "platform/core/Clock.h"
#include "platform/core/ScriptedComPort.h"
#include "workstation/ui/MainForm.h"
#include "workstation/core/RunSequencer.h"
#include "workstation/ui/MethodSetupDlg.h"
#include "workstation/instrument/DMunit.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

using R = TMethodSetupRules;

// The main window in a fresh data folder with the simulated instrument on its line.
struct Bench
{
    // Kept as a plain pointer beside the window that receives it, so tests can reach the line
    // directly.
    TScriptedComPort *line = new TScriptedComPort;
    TDetectorModel detector{5};
    // Takes the detector declared just above; members are built in declaration order, so the
    // detector must stay first.
    TSimInstrument instrument{detector, {}};
    TDM dm;
    // Created near the end of the constructor, when the files and the reply handler are in place.
    // Declared after dm, so it is destroyed before the TDM it points to.
    std::unique_ptr<TfrmOVMain> w;
    // The non-empty commands written to the line, in order and without their carriage return.
    // Tests clear it after construction to look at their own traffic alone.
    QStringList received;

    // The order matters: instrument type, ini, method file and reply handler first, then the
    // window and StartUp(), which uses all of them. When it returns, the instrument is active and
    // a method is loaded.
    explicit Bench(const QString &folder, bool vantrel = false)
    {
        if (vantrel) {
            // Set before StartUp() talks to the instrument; with these two bytes the workstation
            // state reports VantrelFlag.
            instrument.Settings().TypeByte = 120;
            instrument.Settings().VersionByte = 9;
        }
        QFile ini(QDir(folder).filePath("Orvane.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Communication]\nPort=1\n");
        ini.close();
        QDir().mkpath(QDir(folder).filePath("Methods"));
        // The extension follows the instrument: ".ssf" for a Vantrel, ".msf" otherwise. The file
        // is rewritten for each Bench, so edits from an earlier test do not carry over.
        SaveMethodFile(QDir(folder).filePath(vantrel ? "Methods/Default.ssf" : "Methods/Default.msf"),
                       DefaultMethod(vantrel, Now()));
        // Answers from inside the write, so a reply is fed back before the writing call returns.
        // The handler holds the address of this Bench, which therefore has to stay where it was
        // built.
        line->OnWritten = [this](const QByteArray &bytes) {
            for (const QByteArray &l : bytes.split('\r')) {
                if (l.isEmpty())
                    continue;
                received << QString::fromLatin1(l);
                QByteArray reply = instrument.Command(QString::fromLatin1(l), 0);
                // Every command except "!Z00" is followed by a status packet after its own reply.
                if (l != "!Z00")
                    reply += instrument.StatusPacket(0);
                line->Feed(reply);
            }
        };
        w = std::make_unique<TfrmOVMain>(&dm, line);
        // Called directly instead of showing the window, so the start-up is complete when the
        // constructor returns.
        w->Workstation->StartUp();
    }
    TWorkstationState &S() { return w->Workstation->State; }
    // Looks the dialog up among the window's children and gives null when there is none, which is
    // how tests check that it is really gone after closing.
    TfrmMethodSetup *Dialog() const { return w->findChild<TfrmMethodSetup *>(); }
    // Runs `act` once the modal dialog is up (the action's exec() returns when it closes).
    void WhenShown(std::function<void(TfrmMethodSetup *)> act)
    {
        // Must be queued before the action is triggered, since the action blocks until the dialog
        // closes. act is copied into the timer, but the locals it captures by reference belong to
        // the test, which is still waiting in trigger().
        QTimer::singleShot(0, w.get(), [this, act] {
            TfrmMethodSetup *d = Dialog();
            QVERIFY(d && d->isVisible());
            act(d);
            // A failed check inside act leaves the dialog up: close it so the test ends.
            if (d->isVisible())
                d->btnCancel->click();
        });
    }
};


} // namespace

// Each test builds a Bench in the shared folder, queues what to do in the dialog, triggers a menu
// action, and then checks the state, the step tables and the commands received. The manual clock
// makes time stamps repeatable.
class TestMethodMenu : public QObject
{
    Q_OBJECT
    TManualClock clock{EncodeDateTime(2026, 12, 14, 10, 0, 0)};
    // Restored in cleanup(), so the global clock does not keep pointing at a member of this
    // object.
    TClock *previous = nullptr;
    QTemporaryDir dir;
    QString oldCurrent;

private slots:
    void init()
    {
        // Numbers are compared as text below, so they must not depend on the locale of the
        // machine.
        QLocale::setDefault(QLocale::c());
        previous = SetClock(&clock);
        oldCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QFile::remove(dir.filePath("Methods/Default.ssf"));
    }
    void cleanup()
    {
        QDir::setCurrent(oldCurrent);
        SetClock(previous);
    }

    // Stands first for a reason: its last check lists the Methods folder and expects Default.msf
    // alone, while later tests save more files there.
    void createShowsTheDefaultsAndOKSendsModeAndGain()
    {
        TPromptsGuard prompts;
        Bench b(dir.path());
        QVERIFY(b.S().InstrumentActive);
        QVERIFY(b.w->actMethodCreate->isEnabled());
        QVERIFY(b.w->actMethodSelect->isEnabled());
        QVERIFY(b.w->actMethodSettings->isEnabled());
        QVERIFY(b.w->actMethodPrint->isEnabled());
        // The current method is something else: gain 10 in "Emission".
        b.S().CurrentMethod.Gain = 1;
        b.S().CurrentMethod.Mode = 0;
        b.S().CurrentMethod.C_mode.Delay = 50;
        // Given a path so that the empty file name after OK shows a change.
        b.S().CurrentMethodFile = dir.filePath("Methods/Default.msf");
        // Drops the start-up traffic, so a "!BC0" found later can only have been sent after this
        // point.
        b.received.clear();
        // Set at the end of the checks in the dialog. A check that fails there returns from the
        // lambda alone, and this flag carries the failure out to the test.
        bool checked = false;
        b.WhenShown([&](TfrmMethodSetup *d) {
            QCOMPARE(d->windowTitle(), QString("Method properties"));
            QCOMPARE(d->ebMethodName->text(), QString());
            QVERIFY(!d->ebMethodName->isEnabled());
            QCOMPARE(d->cbGain->currentText(), QString("1000"));
            QCOMPARE(d->cbMode->currentText(), QString("Ratio"));
            QCOMPARE(d->cbAllowAutorange->currentText(), QString("NO"));
            QCOMPARE(d->cbBaselineCheckType->currentText(), QString("None"));
            QCOMPARE(d->ebBaselineCheckValue->text(), QString("1"));
            QCOMPARE(d->ebFilterFactor->text(), QString("1"));
            QCOMPARE(d->edtDelayC->text(), QString("30"));
            QCOMPARE(d->edtHeatC->text(), QString("15"));
            QCOMPARE(d->edtCoolC->text(), QString("120"));
            QCOMPARE(d->edtDelayR->text(), QString("30"));
            QCOMPARE(d->edtHeatR->text(), QString("60"));
            QCOMPARE(d->edtCoolR->text(), QString("200"));
            QCOMPARE(d->edtTransferDelayR->text(), QString("60"));
            QCOMPARE(d->memoMethodNotes->toPlainText(),
                     QString("This is the Default Orvane Method.\n \nUse this section for your notes."));
            QCOMPARE(d->edtHeatC->toolTip(), QString("Please Enter a Value between 1-20"));
            QVERIFY(d->btnPrint->isEnabled()); // the defaults have no name: "&Print" says so (tst_reports)
            Shot(d, "method-setup-create");
            checked = true;
            d->btnOK->click();
        });
        b.w->actMethodCreate->trigger();
        QVERIFY(checked);
        QVERIFY(!b.Dialog());
        // OK: the defaults are current, the tables timed from them, and "!BC0" went out.
        QCOMPARE(b.S().CurrentMethod.Gain, 3);
        QCOMPARE(b.S().CurrentMethod.Mode, 1);
        QCOMPARE(b.S().CurrentMethod.C_mode.Delay, 30);
        // Exact equality works because both times come from the installed manual clock.
        QCOMPARE(b.S().CurrentMethod.Last_Mod, Now());
        // Gain is an index and the text is ten to that power: 3 gives "1000", 1 gives "10", 0
        // gives "1".
        QCOMPARE(b.S().MethodGainText, QString("1000"));
        QCOMPARE(b.S().CurrentMethodFile, QString()); // a method never saved has no file
        QVERIFY(b.received.contains("!BC0"));
        // Read from the simulated instrument, so the command was understood and not merely
        // written; the value matches the digits of "!BC0".
        QCOMPARE(b.instrument.GainMode(), 0xC0);
        // 3 plus the default delay of 30. The delay of 50 set before the dialog would have given
        // 53.
        QCOMPARE(b.w->Workstation->Sequencer->DirectSteps[2].Time, 33); // "Baseline Measure Stop"
        // OK writes no file.
        QCOMPARE(QDir(dir.filePath("Methods")).entryList(QDir::Files), QStringList{"Default.msf"});
    }

    void okRetimesTheStepTables()
    {
        TPromptsGuard prompts;
        Bench b(dir.path());
        b.received.clear();
        b.WhenShown([&](TfrmMethodSetup *d) {
            QCOMPARE(d->ebMethodName->text(), QString("Default.msf"));
            d->edtDelayC->setText("40");
            d->cbGain->setCurrentIndex(1); // "10"
            d->cbMode->setCurrentIndex(0); // "Emission"
            d->btnOK->click();
        });
        b.w->actMethodSettings->trigger();
        const TStepTable &direct = b.w->Workstation->Sequencer->DirectSteps;
        QCOMPARE(direct[2].Time, 43); // 3 + delay
        QCOMPARE(direct[3].Time, 44);
        QCOMPARE(b.S().CurrentMethod.C_mode.Delay, 40);
        // Editing and pressing OK keeps the link to the file, although the method in memory now
        // differs from what is on disk.
        QCOMPARE(b.S().CurrentMethodFile, dir.filePath("Methods/Default.msf"));
        QCOMPARE(b.S().MethodGainText, QString("10"));
        QVERIFY(b.received.contains("!B60"));
        // Not saved: the file keeps 30.
        QCOMPARE(LoadMethod(dir.filePath("Methods/Default.msf"), false).C_mode.Delay, 30);
    }

    void cancelRestoresTheMethod()
    {
        TPromptsGuard prompts;
        Bench b(dir.path());
        // This and the table below are copies, not references, so they keep the old values if the
        // dialog changes the live ones.
        const TMethodRec before = b.S().CurrentMethod;
        const QString beforeFile = b.S().CurrentMethodFile;
        const TStepTable tables = b.w->Workstation->Sequencer->RemoteSteps;
        b.received.clear();
        // Another file opened in the dialog, edited, then Cancel.
        const QString other = dir.filePath("Methods/Other.msf");
        TMethodRec m = DefaultMethod(false, Now());
        // Gain 0 and delay 90 differ from the defaults of 3 and 30, so seeing them in the dialog
        // proves Other.msf was read.
        m.Gain = 0;
        m.R_mode.Delay = 90;
        SaveMethodFile(other, m);
        b.WhenShown([&](TfrmMethodSetup *d) {
            // Queued before the click, because the file prompt is answered while click() is still
            // running.
            prompts->ExpectOpenFile(other);
            d->btnOpen->click();
            QCOMPARE(d->ebMethodName->text(), QString("Other.msf"));
            QCOMPARE(d->cbGain->currentText(), QString("1"));
            QCOMPARE(d->edtDelayR->text(), QString("90"));
            d->edtCoolC->setText("77");
            d->btnCancel->click();
        });
        b.w->actMethodSettings->trigger();
        QCOMPARE(b.S().CurrentMethod, before);
        QCOMPARE(b.S().CurrentMethodFile, beforeFile);
        QCOMPARE(b.S().MethodGainText, QString("1000"));
        QCOMPARE(b.w->Workstation->Sequencer->RemoteSteps, tables);
        QVERIFY(b.received.isEmpty()); // nothing sent
    }

    void selectOpensTheChosenFile()
    {
        TPromptsGuard prompts;
        Bench b(dir.path());
        const QString file = dir.filePath("Methods/Chosen.msf");
        // A date other than the manual clock's, so a save that stamped the current time would
        // change the bytes compared at the end.
        TMethodRec m = DefaultMethod(false, EncodeDateTime(2026, 3, 4, 5, 6, 7));
        m.Mode = 2;
        m.Gain = 2;
        SaveMethodFile(file, m);
        // Read before the action runs; the lambda allows a const result and yields an empty array
        // if the file cannot be opened.
        const QByteArray bytes = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // Raised by hand so the test can see that taking over another method clears it.
        b.S().CalibrationModified = true;
        b.received.clear();
        prompts->ExpectOpenFile(file);
        b.WhenShown([&](TfrmMethodSetup *d) {
            QCOMPARE(d->ebMethodName->text(), QString("Chosen.msf"));
            QCOMPARE(d->cbMode->currentText(), QString("Reference"));
            d->btnOK->click();
        });
        b.w->actMethodSelect->trigger();
        // The first record since the guard was created, so this also shows that the start-up in
        // Bench raised no prompt of its own.
        QCOMPARE(prompts->Records().first().Caption, QString("Load Method Setup From disk"));
        QVERIFY(!b.S().CalibrationModified);
        QCOMPARE(b.S().CurrentMethodFile, file);
        QCOMPARE(b.S().CurrentMethod.Method_Name, QString("Chosen.msf"));
        QVERIFY(b.received.contains("!BB0")); // "Reference", gain 100
        // OK after opening makes it current without saving it.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }

    void settingsWithoutAMethod()
    {
        TPromptsGuard prompts;
        Bench b(dir.path());
        // Clearing the name alone is enough for the refusal; the rest of the method and its file
        // stay loaded.
        b.S().CurrentMethod.Method_Name.clear();
        prompts->ExpectMessage("Please select a Method and try again", mrOk);
        b.w->actMethodSettings->trigger();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(!b.Dialog());
    }

    void aVantrelShowsShorterHeating()
    {
        TPromptsGuard prompts;
        Bench b(dir.path(), true);
        // Worked out from the simulated instrument's answers; the test itself never sets the flag.
        QVERIFY(b.S().VantrelFlag);
        b.WhenShown([&](TfrmMethodSetup *d) {
            QCOMPARE(d->edtHeatC->text(), QString("4"));
            QCOMPARE(d->edtHeatR->text(), QString("40"));
            // The bounds follow the instrument, the hints stay.
            QCOMPARE(d->edtHeatC->toolTip(), QString("Please Enter a Value between 1-20"));
            // One above the Vantrel limit of 4 but well within the 1-20 of the hint, so the
            // refusal must come from the instrument's own bound.
            d->edtHeatC->setText("5");
            prompts->ExpectMessage("Please Enter a Value between 1-4", mtError, mrOk);
            d->btnOK->click(); // refused: the edit shows its value again
            QVERIFY(d->isVisible());
            QCOMPARE(d->edtHeatC->text(), QString("4"));
            d->edtHeatR->setText("40");
            // Accepted this time, since the refused 5 has already been replaced by 4.
            d->btnOK->click();
        });
        b.w->actMethodCreate->trigger();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(b.S().CurrentMethod.C_mode.Heat, 4);
        QCOMPARE(b.S().CurrentMethod.R_mode.Heat, 40);
        // "Save As" on a DUD Vantrel offers ".ssf".
        b.WhenShown([&](TfrmMethodSetup *d) {
            // The chosen name has no extension, so the ".ssf" seen afterwards was added by the
            // dialog. The two expectations are chained because one click raises both prompts.
            prompts->ExpectSaveFile(dir.filePath("Methods/Short")).ExpectMessage(R::ContinueText, mtWarning, mrYes);
            d->btnSaveAs->click();
            QCOMPARE(d->ebMethodName->text(), QString("Short.ssf"));
            d->btnExit->click();
        });
        b.w->actMethodCreate->trigger();
        // The file remains although the dialog was left through "Exit" rather than OK.
        QVERIFY(QFile::exists(dir.filePath("Methods/Short.ssf")));
    }

    void readOnlyDuringARun()
    {
        TPromptsGuard prompts;
        Bench b(dir.path());
        const TMethodRec before = b.S().CurrentMethod;
        // The run must be active before the action is triggered, as that is what makes the dialog
        // read-only.
        QVERIFY(b.w->Workstation->Sequencer->StartMethodRun("Remote"));
        QVERIFY(!b.w->actMethodCreate->isEnabled()); // disabled with the other run commands
        QVERIFY(!b.w->actMethodSelect->isEnabled());
        QVERIFY(b.w->actMethodSettings->isEnabled());
        prompts->ExpectMessage(R::ReadOnlyText, mtWarning, mrOk);
        b.WhenShown([&](TfrmMethodSetup *d) {
            // The casts give the braced list a single element type, which the range-for needs to
            // deduce it.
            for (QWidget *c : {static_cast<QWidget *>(d->btnOK), static_cast<QWidget *>(d->btnOpen),
                               static_cast<QWidget *>(d->btnSave), static_cast<QWidget *>(d->btnNew),
                               static_cast<QWidget *>(d->btnSaveAs), static_cast<QWidget *>(d->cbGain),
                               static_cast<QWidget *>(d->cbMode), static_cast<QWidget *>(d->cbAllowAutorange),
                               static_cast<QWidget *>(d->cbBaselineCheckType)})
                QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
            // Line edits are read-only rather than checked for being disabled. Searching the
            // children covers edits added later without touching this test.
            for (QLineEdit *e : d->findChildren<QLineEdit *>())
                QVERIFY2(e->isReadOnly(), qPrintable(e->objectName()));
            QVERIFY(d->memoMethodNotes->isReadOnly());
            QVERIFY(d->btnExit->isEnabled());
            QVERIFY(d->btnCancel->isEnabled());
            QCOMPARE(d->edtDelayC->text(), QString::number(before.C_mode.Delay));
            Shot(d, "method-setup-readonly");
            d->btnCancel->click();
        });
        b.w->actMethodSettings->trigger();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(b.S().CurrentMethod, before);
        // Ends the run before the Bench and its window are destroyed.
        b.w->Workstation->Sequencer->ResetRunState();
    }
};

QTEST_MAIN(TestMethodMenu)
#include "tst_methodmenu.moc"
