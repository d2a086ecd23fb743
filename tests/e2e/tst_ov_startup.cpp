// OV's start-up and exit against the simulated instrument: the main window in this process,
// orvane-sim as a child on a pseudo-terminal in the test's data folder, the operator scripted.
// Both run on an accelerated clock (E2ETimeScale()).

#include "OrvaneSimProcess.h"
#include "TestSupport.h"

#include "platform/core/Clock.h"
#include "platform/core/IniFile.h"
#include "workstation/ui/MainForm.h"
#include "workstation/instrument/DMunit.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Shared by the expected texts in this file, both the long notice and the short port error.
const QString CrLf = QStringLiteral("\r\n");

// The heading ends in CR LF and is followed by a lone LF, so a blank line stands before step 1.
// The port goes in as given, here the simulator's link path and not a number.
QString NotPresent(const QString &port)
{
    return "Instrument Not Present on COM " + port + CrLf + "Please Do the following:" + CrLf + "\n"
           + "1 - Check the Serial, Link." + CrLf + "2 - Make sure the Instrument is powered on." + CrLf
           + "3 - Press Reset when ready.";
}

// A fresh data folder, with the demo's default method when the repository has one.
struct DataFolder
{
    QTemporaryDir dir;
    // Read before the constructor body changes the working directory, so the destructor has the
    // old one to go back to.
    QString previous = QDir::currentPath();
    bool haveMethod = false;

    DataFolder()
    {
        const QString demo = QStringLiteral(OV_SOURCE_DIR "/demo-data/Methods/Default.msf");
        if (QFile::exists(demo)) {
            QDir().mkpath(dir.filePath("Methods"));
            // QFile::copy makes no folders, hence the mkpath first. The flag holds the result of
            // the copy, so a failed copy counts as having no method and the tests then expect the
            // access warning.
            haveMethod = QFile::copy(demo, dir.filePath("Methods/Default.msf"));
        }
        QDir::setCurrent(dir.path());
    }
    // The body runs before the members are destroyed, so the process has left the folder by the
    // time QTemporaryDir removes it.
    ~DataFolder() { QDir::setCurrent(previous); }
    QString Path(const QString &rel) const { return dir.filePath(rel); }
};

// One run of the workstation: created, shown, started up.
struct Session
{
    // Declared before the window, which takes its address; members are destroyed in reverse, so
    // the window goes first.
    TDM dm;
    TfrmOVMain w{&dm};

    // Start-up raises prompts, so a test must queue its answers before calling this. False means
    // that start-up did not finish within the limit.
    bool Start()
    {
        w.show();
        return WaitFor([this] { return w.StartUpDone(); }, 30000);
    }
};

} // namespace

// Each test builds its own data folder, simulator, prompt script and session, in that order, so
// the window is destroyed while the other three still exist. What the tests share is the scaled
// clock, installed for the whole run.
class TestOVStartup : public QObject
{
    Q_OBJECT
    TScaledClock clock{E2ETimeScale()};
    // The simulator gets the same factor as the clock in this process, so that timeouts on one
    // side fit the replies of the other.
    const QStringList scaled{QStringLiteral("--time-scale"), QString::number(E2ETimeScale())};

private slots:
    void initTestCase() { SetClock(&clock); }
    // Takes the clock out of use before the member it points to is destroyed.
    void cleanupTestCase() { SetClock(nullptr); }

    void firstStartSecondStartAndExit()
    {
        DataFolder data;
        TOrvaneSimProcess sim(data.dir.path());
        QVERIFY(sim.Start(scaled));
        TPromptsGuard prompts;
        {
            // The inner block destroys the first window before the settings are read and before a
            // second session opens the same port.
            Session s;
            prompts->ExpectPort(sim.Link());
            if (!data.haveMethod)
                prompts->ExpectMessage("Method File Access Error", mtWarning, mrOk);
            QVERIFY(s.Start());
            // Zero means that each scripted prompt really appeared.
            QCOMPARE(prompts->PendingExpectations(), 0);
            const TWorkstationState &st = s.w.Workstation->State;
            QVERIFY(st.versionChecked);
            QVERIFY(st.InstrumentActive);
            QCOMPARE(s.w.OVIIinstrument->GType(), gtOV2);
            QVERIFY(!st.VantrelFlag);
            // The path is set even when no such file exists; MethodLoaded tells the two cases
            // apart.
            QCOMPARE(st.CurrentMethodFile, data.Path("Methods/Default.msf"));
            QCOMPARE(st.MethodLoaded, data.haveMethod);
            QVERIFY(sim.WaitReceived("?O"));
            QVERIFY(sim.WaitReceived("?A"));
            if (data.haveMethod)
                QVERIFY(sim.WaitReceived("!BC0")); // the default method's mode and gain
            QVERIFY(!s.w.InstrumentSearch());
            QVERIFY(WaitFor([&] { return !s.w.OVIIinstrument->SignalText().isEmpty(); }));

            prompts->ExpectMessage("Exit OVv3", mtConfirmation, mrYes);
            // The answer is queued first because the question comes up inside close(), which
            // returns true only if the window accepted the close.
            QVERIFY(s.w.close());
            QVERIFY(sim.WaitReceived("!G00"));
            QCOMPARE(s.w.ShutDownsShown(), 1);
            QVERIFY(!s.w.OVIIinstrument->PortOpen());
        }

        // The settings the workstation writes, and only those (no accessory in use).
        const TIniFile ini(data.Path("Orvane.ini"));
        // Comparing lists also checks order, so an added, missing or moved key fails.
        QCOMPARE(ini.ReadSection("Communication"), (QStringList{"Port", "PortDevice"}));
        // The default of -1 tells a missing key from the stored 0; the device path is kept apart,
        // in PortDevice.
        QCOMPARE(ini.ReadInteger("Communication", "Port", -1), 0);
        QCOMPARE(ini.ReadString("Communication", "PortDevice", ""), sim.Link());
        QCOMPARE(ini.ReadSection("LastFiles"), (QStringList{"Method", "Result", "Calibration", "Date"}));
        QCOMPARE(ini.ReadString("LastFiles", "Method", ""), data.Path("Methods/Default.msf"));
        QCOMPARE(ini.ReadSection("Series"),
                 (QStringList{"AvgTempUnit", "RefTempUnit", "AAP_Unit", "RAP_Unit", "AvgTemp", "RefTemp",
                              "ActPressure", "RefPressure", "StopSeriesRuns"}));
        QCOMPARE(ini.ReadSection("Options"), (QStringList{"UsePlcLink", "MBusDorlin", "MBusMFC"}));
        for (const char *s : {"ResGrigColumnSize", "CalGrigColumnSize", "TestGridColumnSize", "SpikeGridColumnSize",
                              "SeriesGridColumnSize"})
            QVERIFY2(ini.SectionExists(s), s);
        QVERIFY(!ini.SectionExists("Dorlin"));

        // The second start reopens the same port without asking.
        const int resets = sim.Received().count("!Z00");
        {
            Session s;
            if (!data.haveMethod)
                prompts->ExpectMessage("Method File Access Error", mtWarning, mrOk);
            QVERIFY(s.Start());
            QCOMPARE(s.w.OVIIinstrument->PortName(), sim.Link());
            QVERIFY(s.w.Workstation->State.InstrumentActive);
            // The simulator runs on through both sessions and its log adds up, so the second start
            // must add exactly one reset.
            QCOMPARE(sim.Received().count("!Z00"), resets + 1);
            prompts->ExpectMessage("Exit OVv3", mtConfirmation, mrYes);
            QVERIFY(s.w.close());
        }
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    void aMissingPortAsksForAnother()
    {
        DataFolder data;
        TOrvaneSimProcess sim(data.dir.path());
        QVERIFY(sim.Start(scaled));
        TPromptsGuard prompts;
        Session s;
        // Queued in the order they must appear: a bad path, the error it causes, then the port
        // question again with a working link.
        prompts->ExpectPort(data.Path("no-such-port"))
            .ExpectMessage("Instrument COM Port Error" + CrLf + "The Specified comport does not exist", mtInformation, mrOk)
            .ExpectPort(sim.Link());
        if (!data.haveMethod)
            prompts->ExpectMessage("Method File Access Error", mtWarning, mrOk);
        QVERIFY(s.Start());
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(s.w.OVIIinstrument->FActive);
        QVERIFY(sim.WaitReceived("?A"));
        prompts->ExpectMessage("Exit OVv3", mtConfirmation, mrYes);
        QVERIFY(s.w.close());
    }

    void losingTheInstrumentAndReconnecting()
    {
        DataFolder data;
        TOrvaneSimProcess sim(data.dir.path());
        QVERIFY(sim.Start(scaled));
        TPromptsGuard prompts;
        Session s;
        prompts->ExpectPort(sim.Link());
        if (!data.haveMethod)
            prompts->ExpectMessage("Method File Access Error", mtWarning, mrOk);
        QVERIFY(s.Start());
        QVERIFY(s.w.Workstation->State.InstrumentActive);

        // The simulator dies: the operator is told, the workstation goes on.
        prompts->ExpectMessage(NotPresent(sim.Link()), mtWarning, mrOk);
        sim.Kill();
        // The warning is queued before the kill, so an empty queue shows that the loss was noticed
        // and reported.
        QVERIFY(WaitFor([&] { return prompts->PendingExpectations() == 0; }, 10000));
        QVERIFY(!s.w.Workstation->State.InstrumentActive);
        QVERIFY(!s.w.OVIIinstrument->PortOpen());
        QVERIFY(s.w.OVIIinstrument->SignalText().isEmpty());
        QVERIFY(s.w.actOrvaneComPort->isEnabled());

        // It is back: "Orvane Com port" connects again.
        QVERIFY(sim.Start(scaled));
        prompts->ExpectPort(sim.Link());
        s.w.actOrvaneComPort->trigger();
        // Checked without waiting: the port question is answered inside trigger(), while the
        // connection itself is awaited on the next line.
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(WaitFor([&] { return s.w.Workstation->State.InstrumentActive; }, 10000));
        QVERIFY(sim.WaitReceived("?A"));
        // Reconnecting goes through the opening sequence, the reset first and then the version
        // query.
        QCOMPARE(sim.Received().mid(0, 2), (QStringList{"!Z00", "?V"}));

        prompts->ExpectMessage("Exit OVv3", mtConfirmation, mrYes);
        QVERIFY(s.w.close());
        QVERIFY(sim.WaitReceived("!G00"));
    }
};

// Runs the private slots in the order they are declared. Q_OBJECT is used in a .cpp file here, so
// the moc output has to be included after the class.
QTEST_MAIN(TestOVStartup)
#include "tst_ov_startup.moc"
