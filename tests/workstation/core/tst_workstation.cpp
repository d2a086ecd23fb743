// The workstation's start-up, settings, connection and exit, without a display: the instrument is
// the simulator's model behind a scripted line, time is a manual clock, the operator a script.

#include "InstrumentModel.h"
#include "TestSupport.h"

#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "platform/core/IniFile.h"
#include "platform/core/ScriptedComPort.h"
#include "platform/core/ShellOpen.h"
#include "platform/core/StringGridModel.h"
#include "workstation/core/PlcLink.h"
#include "workstation/core/SampleAnalysis.h"
#include "workstation/core/Settings.h"
#include "workstation/core/Workstation.h"
#include "workstation/data/MyRecords.h"
#include "workstation/instrument/DMunit.h"
#include "platform/core/ClockTimer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QProcess>
#include <QtTest>

namespace {

// Line break inside the expected message boxes. The expected texts are built with it, so a bare
// newline in its place would make a different text.
const QString CrLf = QStringLiteral("\r\n");

// Builds the warning expected when the instrument does not answer. The port goes in just as the
// settings name it: "2" for Port=2, but the whole path "/tmp/sim/ov-link" when the port was given
// as PortDevice.
QString NotPresent(const QString &port)
{
    // The break after "following:" is CrLf plus one more bare "\n", which leaves an empty line
    // before step 1. It is part of the expected text.
    return "Instrument Not Present on COM " + port + CrLf + "Please Do the following:" + CrLf + "\n"
           + "1 - Check the Serial, Link." + CrLf + "2 - Make sure the Instrument is powered on." + CrLf
           + "3 - Press Reset when ready.";
}
const QString PortError = QStringLiteral("Instrument COM Port Error\r\nThe Specified comport does not exist");

// A line on which some devices do not exist.
class TLine : public TScriptedComPort
{
public:
    // Device names whose opening fails. A test fills it before the connection is tried; the names
    // not listed open as the base class does.
    QStringList Missing;
    bool Open() override
    {
        // Set afresh at each attempt, so the error of a refused port does not stick. After
        // "/dev/missing" is refused, a following "/dev/ttyS0" opens normally on the same object.
        SetOpenError(Missing.contains(DeviceName()) ? QStringLiteral("No such file or directory") : QString());
        return TScriptedComPort::Open();
    }
};

// Stands in for the main window. Calls are noted in the order they come, so tests can check
// sequence as well as presence, while caption and status keep just the latest text. The hourglass
// is ignored.
struct TRecordingView : TWorkstationView
{
    QStringList calls;
    QString caption, status;
    // Counts search windows shown since the last close; used only to tell a real close from a
    // needless one.
    int searchOpen = 0;
    void ShowInstrumentSearch() override { calls << "search"; ++searchOpen; }
    void CloseInstrumentSearch() override
    {
        // A close with no search window open leaves no entry, so "search closed" in the list means
        // that a window was there. The count goes to zero rather than down by one, so one close
        // covers repeated shows.
        if (searchOpen) {
            calls << "search closed";
            searchOpen = 0;
        }
    }
    void ShowShutDown() override { calls << "shut down"; }
    void SetCaption(const QString &c) override { caption = c; }
    void SetStatus(const QString &s) override { status = s; }
    void SetHourglass(bool) override {}
    void SettingsApplied() override { calls << "settings"; }
};

// The workstation in a fresh data folder with the simulated instrument on its line.
struct Bench
{
    // Members are built in the order written here. The folder, line and data module must stand
    // before the workstation, which takes the last two in its constructor, and the detector before
    // the instrument that uses it.
    QTemporaryDir dir;
    TLine *line = new TLine;
    TDM dm;
    TDetectorModel detector{5};
    TSimInstrument instrument{detector, {}};
    TWorkstation ws{&dm, line};
    TRecordingView view;
    QStringList received;
    // False makes the instrument silent: commands are still recorded in "received", but no reply
    // or status packet comes back. Tests use it to leave a command unconfirmed.
    bool powered = true;

    // Only wires view, line and instrument together. Nothing is read or sent until the test calls
    // FormCreate and StartUp, which leaves room to write the settings file and method files or to
    // change the instrument first.
    Bench()
    {
        ws.SetView(&view);
        // Plays the instrument's side of the line. One write may hold several commands, so it is
        // cut at each carriage return, and every piece is recorded and answered on its own.
        line->OnWritten = [this](const QByteArray &bytes) {
            for (const QByteArray &l : bytes.split('\r')) {
                // A command ending in a carriage return leaves an empty last piece: "?V\r" splits
                // into "?V" and "". Without this check the empty piece would be recorded and sent
                // to the instrument as a command.
                if (l.isEmpty())
                    continue;
                // Recorded before the power check, so the list shows what the workstation sent,
                // answered or not. The exit test relies on this to see "!G3H".
                received << QString::fromLatin1(l);
                if (!powered)
                    continue;
                // The command's own reply goes first and a status packet follows it in the same
                // feed, except after "!Z00", which gets its reply alone.
                QByteArray reply = instrument.Command(QString::fromLatin1(l), 0);
                if (l != "!Z00")
                    reply += instrument.StatusPacket(0); // the stream goes on
                line->Feed(reply);
            }
        };
    }
    QString Path(const QString &rel) const { return dir.filePath(rel); }
    // Replaces the whole settings file, since opening for write only truncates it. Call it before
    // FormCreate, which reads the settings. A failed QVERIFY in here marks the test as failed but
    // leaves only this helper, not the calling test.
    void WriteIni(const QByteArray &text)
    {
        QFile f(Path("Orvane.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Gives the raw text, for checks a parsed file cannot show, such as a kept comment line. A
    // file that cannot be opened gives a null string.
    QString Ini() const
    {
        QFile f(Path("Orvane.ini"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Writes the same default method whatever the name, so "Methods/Mine.ssf" differs from
    // "Default.msf" only in its path and extension. The folder is made here because this usually
    // runs before FormCreate, which would otherwise create it.
    void SaveDefaultMethod(const QString &name = "Methods/Default.msf")
    {
        QDir().mkpath(Path("Methods"));
        SaveMethodFile(Path(name), DefaultMethod(false, Now()));
    }
    // Handling one event can post another, so the queue is run three times instead of once. It
    // does not wait for timers that are not yet due; tests that depend on elapsed time use
    // WaitFor.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Started with the default method and this "Orvane.ini", the first packets decoded.
    void Start(const QByteArray &ini)
    {
        // Both files must be on disk before FormCreate reads the settings and picks the method.
        // With the method there and a port in the settings, the start-up needs no answer from the
        // operator.
        SaveDefaultMethod();
        WriteIni(ini);
        ws.FormCreate(dir.path());
        ws.StartUp();
        Settle();
    }
};

} // namespace

// Each test builds its own Bench and so its own data folder and instrument. What tests do share is
// process-wide, such as the clock, the default locale, PATH and the shell hook, and has to be put
// back by whoever changes it.
class TestWorkstation : public QObject
{
    Q_OBJECT
    TManualClock clock{EncodeDateTime(2026, 12, 14, 10, 0, 0)};
    TClock *previous = nullptr;

private slots:
    // Qt runs this before every test function and every data row, and cleanup after each. The
    // manual clock makes "today" the same day for the test and the workstation, even when the
    // tests run across midnight.
    void init() { previous = SetClock(&clock); }
    void cleanup() { SetClock(previous); }

    // With no settings file and no method file, both have to be settled during StartUp: the port
    // by asking, the method by a warning. The instrument is still connected and queried.
    void firstStartAsksForThePortAndConnects()
    {
        TPromptsGuard prompts;
        Bench b;
        b.ws.FormCreate(b.dir.path());
        for (const char *sub : {"Methods", "Results", "Calibration", "Plots", "Reports", "Help"})
            QVERIFY2(QDir(b.Path(sub)).exists(), sub);
        QCOMPARE(b.ws.State.CurrentMethodFile, b.Path("Methods/Default.msf"));
        QVERIFY(!b.ws.OVIIinstrument->PortAssigned());

        // The script is laid down before StartUp because the answers are needed while that call is
        // still running. The port question comes first and the method warning second.
        prompts->ExpectPort("/dev/ttyS2").ExpectMessage("Method File Access Error", mtWarning, mrOk);
        b.ws.StartUp();
        QCOMPARE(prompts->PendingExpectations(), 0);
        // The full start-up exchange, in order. No "!BC0" follows here because no method was
        // loaded, so there is no mode or gain to send; the next test shows the other case.
        QCOMPARE(b.received, (QStringList{"!Z00", "?V", "?O", "?O", "?A"}));
        QVERIFY(b.ws.State.versionChecked);
        QVERIFY(b.ws.State.InstrumentActive);
        QVERIFY(!b.ws.State.GasAbsent1stTime);
        QVERIFY(!b.ws.State.VantrelFlag);
        QVERIFY(!b.ws.State.MethodLoaded);
        // Port numbers start at 1 while the device names start at 0, so "/dev/ttyS2" is port 3.
        QCOMPARE(b.ws.OVIIinstrument->PortNumber(), 3);
        // Only the second and third view calls are compared: the search window must be shown and
        // then closed again, with nothing in between. What came before or after is left open.
        QCOMPARE(b.view.calls.mid(1, 2), (QStringList{"search", "search closed"}));
        QVERIFY(b.ws.State.resultFile.isEmpty());
        // These are the intervals for the default simulated instrument. A Vantrel gets 4000 and
        // 40000 instead, checked in its own test.
        QCOMPARE(b.dm.Trap1SafetyTimer->Interval(), 30000);
        QCOMPARE(b.dm.Trap2SafetyTimer->Interval(), 30000);
    }

    void methodLoadedAtStartSendsItsModeAndGain()
    {
        TPromptsGuard prompts;
        Bench b;
        b.SaveDefaultMethod();
        b.WriteIni("[Communication]\nPort=1\n");
        b.ws.FormCreate(b.dir.path());
        b.ws.StartUp(); // no prompt at all: port known, method there
        QVERIFY(b.ws.State.MethodLoaded);
        QCOMPARE(b.ws.State.MethodGainText, QString("1000"));
        // The default method: gain 1000, "Ratio" -> !BC0, sent once the gas query is answered.
        QCOMPARE(b.received, (QStringList{"!Z00", "?V", "?O", "?O", "?A", "!BC0"}));
    }

    // The saved method has the ".ssf" extension that goes with a Vantrel, but the instrument that
    // answers is not one. The saved choice must then give way to "Default.msf", which has to exist
    // for MethodLoaded to become true.
    void savedVantrelMethodWithAnOV2GivesTheDefault()
    {
        TPromptsGuard prompts;
        Bench b;
        b.SaveDefaultMethod();
        b.SaveDefaultMethod("Methods/Mine.ssf");
        b.WriteIni(("[Communication]\nPort=1\n[LastFiles]\nMethod=" + b.Path("Methods/Mine.ssf") + "\n").toUtf8());
        b.ws.FormCreate(b.dir.path());
        // Before the connection the instrument's type is unknown, so FormCreate takes the saved
        // path as it is. It is replaced only during StartUp, after the version reply.
        QCOMPARE(b.ws.State.CurrentMethodFile, b.Path("Methods/Mine.ssf"));
        b.ws.StartUp();
        QCOMPARE(b.ws.State.CurrentMethodFile, b.Path("Methods/Default.msf"));
        QVERIFY(b.ws.State.MethodLoaded);
    }

    // Changes the simulated instrument before the connection so that it reports itself as a
    // Vantrel, then checks everything that depends on the type: step tables, default method, trap
    // timers and signal range.
    void aVantrelRebuildsTheStepTablesAndSetsItsTimers()
    {
        TPromptsGuard prompts;
        Bench b;
        b.instrument.Settings().TypeByte = 120;
        b.instrument.Settings().VersionByte = 9;
        int builds = 0;
        b.ws.OnBuildDefaultSteps = [&] { ++builds; };
        b.WriteIni("[Communication]\nPort=1\n");
        b.ws.FormCreate(b.dir.path());
        // The tables are built once here without knowing the type, and again in StartUp when the
        // instrument turns out to be a Vantrel, which makes two.
        QCOMPARE(builds, 1);
        // No method file was saved in this test, so the switch to "Default.ssf" ends in the access
        // warning.
        prompts->ExpectMessage("Method File Access Error", mtWarning, mrOk);
        b.ws.StartUp();
        QCOMPARE(builds, 2);
        QVERIFY(b.ws.State.VantrelFlag);
        QCOMPARE(b.ws.State.CurrentMethodFile, b.Path("Methods/Default.ssf"));
        QCOMPARE(b.dm.Trap1SafetyTimer->Interval(), 4000);
        QCOMPARE(b.dm.Trap2SafetyTimer->Interval(), 40000);
        QCOMPARE(b.ws.State.AxisLeftMax, 2100);
        QCOMPARE(b.ws.State.MaxSignal, 1996);
    }

    // The question depends on the saved date being today. In the "yesterday" row no question is
    // expected, so mrNone is never given as an answer; it only leads the checks into the branch
    // where nothing was loaded.
    void lastFiles_data()
    {
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("answer");
        QTest::newRow("today, yes") << 0 << true << int(mrYes);
        QTest::newRow("today, no") << 0 << true << int(mrNo);
        QTest::newRow("yesterday") << 1 << false << int(mrNone);
    }
    void lastFiles()
    {
        QFETCH(int, daysAgo);
        QFETCH(bool, asked);
        QFETCH(int, answer);
        TPromptsGuard prompts;
        Bench b;
        b.SaveDefaultMethod();
        const QString res = b.Path("Results/Last.res");
        // Needed because FormCreate, which makes the data folders, has not run yet when the result
        // file is written.
        QDir().mkpath(b.Path("Results"));
        TResultRec rec;
        rec.R_Type = "Sample";
        rec.R_Name = "River";
        AppendResultRecord(res, rec, {});
        // A TDateTime counts in days, so subtracting 1 gives the same time yesterday. The text
        // uses the workstation's own date pattern; another format would not be recognised as
        // today.
        const QString date = FormatDateTime(OvIni::DatePattern, Now() - daysAgo);
        b.WriteIni(("[Communication]\nPort=1\n[LastFiles]\nResult=" + res + "\nCalibration=\nDate=" + date + "\n").toUtf8());
        b.ws.FormCreate(b.dir.path());
        // Scripted only when the question should come, so in the "yesterday" row a question would
        // find no answer waiting.
        if (asked)
            prompts->ExpectMessage("Do you want to load the last Result and/or Calibration file?", mtConfirmation,
                                   TModalResult(answer));
        b.ws.StartUp();
        QCOMPARE(prompts->PendingExpectations(), 0);
        if (answer == mrYes) {
            QCOMPARE(b.ws.State.resultFile, res);
            // Row 0 holds the headings, so the single saved record lands in row 1 and
            // CurrentResultRow moves on to 2, the row after it.
            QCOMPARE(b.ws.sgResults->Cells(1, 1), QString("Sample"));
            QCOMPARE(b.ws.sgResults->Cells(2, 1), QString("River"));
            QCOMPARE(b.ws.State.CurrentResultRow, 2);
            QCOMPARE(b.view.caption, "OVv3 - " + res);
        } else {
            QVERIFY(b.ws.State.resultFile.isEmpty());
            QVERIFY(b.ws.sgResults->Cells(1, 1).isEmpty());
        }
    }

    void settingsDefaultsForMissingAndGarbledKeys_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::newRow("no file") << QByteArray();
        QTest::newRow("empty sections") << QByteArray("[Communication]\n[Series]\n[Options]\n");
        // Each value is wrong in its own way: words for numbers, an empty value, "yes" for a
        // switch, addresses outside the Modbus range of 1 to 247 (248, 0 and -3). "nan" is special
        // because a number parser may accept it, yet the default 9.79 is expected.
        QTest::newRow("garbled") << QByteArray("[Communication]\nPort=abc\nMbusParity=mark\n[Series]\nRefTemp=warm\nActPressure=\n"
                                                "StopSeriesRuns=maybe\n[Options]\nUsePlcLink=yes\n[LastFiles]\n"
                                                "Date=sometime\n[Dorlin]\nRFServerAddress=x\nDFServerAddress=248\n"
                                                "TCServerAddress=0\nDilutedOput=nan\n[MFC]\nSFServerAddress=-3\n");
        // Broken structure instead of broken values: a section name without its closing bracket,
        // lines without "=", and control bytes. Reading must get through to the end and leave
        // every default in place.
        QTest::newRow("no equals signs") << QByteArray("[Series\nRefTemp 30\ngarbage\n\x01\x02\n");
    }
    void settingsDefaultsForMissingAndGarbledKeys()
    {
        QFETCH(QByteArray, ini);
        TPromptsGuard prompts; // nothing may be reported
        Bench b;
        // The "no file" row leaves the settings file absent, which is a different case from a file
        // that is there but has no keys.
        if (!ini.isEmpty())
            b.WriteIni(ini);
        b.ws.FormCreate(b.dir.path());
        const TWorkstationState &s = b.ws.State;
        QVERIFY(s.InstrumentPort.isEmpty());
        QVERIFY(s.MbusPort.isEmpty());
        QCOMPARE(s.MbusParity, QString("Even"));
        QCOMPARE(s.CurrentMethodFile, b.Path("Methods/Default.msf"));
        QVERIFY(s.resultFile.isEmpty());
        // A missing or unreadable date counts as today. Only the day is compared, not the time.
        QCOMPARE(DateOf(s.lastDate), Date());
        QVERIFY(!s.UsePlcLink);
        QVERIFY(!s.DorlinUsed);
        QVERIFY(!s.MBusMfcUsed);
        QCOMPARE(s.Series.AvgTempUnit, QString("°C"));
        QCOMPARE(s.Series.AAP_Unit, QString("mbar (hPa)"));
        QCOMPARE(s.Series.RAP_Unit, QString("bar"));
        QCOMPARE(s.Series.AvgTemp, 0.0);
        QCOMPARE(s.Series.RefTemp, 20.0);
        // Both pressures default to one standard atmosphere, each in its own unit: 1013.25 mbar
        // here is 1.01325 bar below. The empty "ActPressure=" must give this default too, not
        // zero.
        QCOMPARE(s.Series.ActPressure, 1013.25);
        QCOMPARE(s.Series.RefPressure, 1.01325);
        QVERIFY(!s.Series.StopSeriesRuns);
        QCOMPARE(s.Accessories.RFServerAddress, 10);
        QCOMPARE(s.Accessories.DFServerAddress, 11);
        QCOMPARE(s.Accessories.TCServerAddress, 20);
        QCOMPARE(s.Accessories.DilutedOput, 9.79);
        QCOMPARE(s.Accessories.SFServerAddress, 12);
        QCOMPARE(s.AxisLeftMax, 1100);
        QCOMPARE(s.CalibrationType, -1);
        QCOMPARE(s.SampleNotes, QStringList{"None"});
    }

    // Goes through a full round: read a settings file, change some values in memory, exit, then
    // read the file again. It shows which keys are written at exit and which are left as the file
    // had them.
    void settingsAreReadAsWritten()
    {
        TPromptsGuard prompts;
        Bench b;
        // The C locale has a point as its decimal sign, as in the "25.5" of this file and the
        // "21.25" expected later. The system locale is put back at the end.
        QLocale::setDefault(QLocale::c());
        // The comment line and the [Custom] section mean nothing to the workstation. They are
        // there to show that writing the settings keeps what it does not know.
        b.WriteIni("; kept\n[Communication]\nPort=4\nMbusPort=/dev/ttyUSB1\n[Options]\nUsePlcLink=1\nMBusMFC=1\n"
                   "[Series]\nAvgTempUnit=°F\nRefTemp=25.5\nActPressure=990.5\nStopSeriesRuns=1\n"
                   "[Dorlin]\nRFServerAddress=30\nLowLevel=1\nDilutedOput=12.5\n[MFC]\nSFServerAddress=7\n"
                   "[Custom]\nMine=1\n");
        b.ws.FormCreate(b.dir.path());
        const TWorkstationState &s = b.ws.State;
        QCOMPARE(s.InstrumentPort, QString("/dev/ttyS3"));
        QCOMPARE(b.ws.OVIIinstrument->PortNumber(), 4);
        QCOMPARE(s.MbusPort, QString("/dev/ttyUSB1"));
        QVERIFY(s.UsePlcLink);
        QVERIFY(s.MBusMfcUsed);
        QCOMPARE(s.Series.AvgTempUnit, QString("°F"));
        QCOMPARE(s.Series.RefTemp, 25.5);
        QCOMPARE(s.Series.ActPressure, 990.5);
        QVERIFY(s.Series.StopSeriesRuns);
        QCOMPARE(s.Accessories.RFServerAddress, 30);
        QVERIFY(s.Accessories.LowLevel);
        QCOMPARE(s.Accessories.DilutedOput, 12.5);
        QCOMPARE(s.Accessories.SFServerAddress, 7);

        // At exit: the keys the workstation writes, the rest kept as it was.
        b.ws.State.Series.RefTemp = 21.25;
        b.ws.State.Accessories.RFServerAddress = 99; // only read, never written
        prompts->ExpectMessage("Exit OVv3", mtConfirmation, mrYes);
        QVERIFY(b.ws.FormCloseQuery());
        const TIniFile ini(b.Path("Orvane.ini"));
        // The port is saved both as a number and as a device name: 4 and "/dev/ttyS3" are the same
        // port.
        QCOMPARE(ini.ReadInteger("Communication", "Port", -1), 4);
        QCOMPARE(ini.ReadString("Communication", "PortDevice", ""), QString("/dev/ttyS3"));
        QCOMPARE(ini.ReadString("Communication", "MbusPort", ""), QString("/dev/ttyUSB1"));
        QCOMPARE(ini.ReadString("Series", "RefTemp", ""), QString("21.25"));
        QCOMPARE(ini.ReadString("Series", "AvgTempUnit", ""), QString("°F"));
        QCOMPARE(ini.ReadString("Series", "StopSeriesRuns", ""), QString("1"));
        QCOMPARE(ini.ReadString("Options", "MBusDorlin", ""), QString("0"));
        // Still 30 from the file, although 99 was set in memory, while RefTemp changed in the same
        // way was written as "21.25".
        QCOMPARE(ini.ReadInteger("Dorlin", "RFServerAddress", 0), 30);
        QCOMPARE(ini.ReadString("Custom", "Mine", ""), QString("1"));
        QVERIFY(b.Ini().startsWith("; kept\n"));
        // These names are part of the saved file's format, so they are checked exactly as spelled
        // here.
        for (const char *section : {"ResGrigColumnSize", "CalGrigColumnSize", "TestGridColumnSize",
                                    "SpikeGridColumnSize", "SeriesGridColumnSize"})
            QVERIFY2(ini.SectionExists(section), section);
        TDateTime date = 0;
        // The date is parsed with the shared pattern rather than compared as text. This proves
        // that the next start can read it back, which the question about the last files depends
        // on.
        QVERIFY(TryParseDateTime(OvIni::DatePattern, ini.ReadString("LastFiles", "Date", ""), date));
        QCOMPARE(DateOf(date), Date());
        QLocale::setDefault(QLocale::system());
    }

    // A port is set in memory while both accessory switches are off, so neither the port nor the
    // accessory sections may appear in the file. The preceding test has MBusMFC on, and there the
    // port is written.
    void mbusPortIsWrittenOnlyWhenAnAccessoryIsUsed()
    {
        TPromptsGuard prompts;
        Bench b;
        b.ws.FormCreate(b.dir.path());
        b.ws.State.MbusPort = "/dev/ttyUSB0";
        prompts->ExpectMessage("Exit OVv3", mtConfirmation, mrYes);
        QVERIFY(b.ws.FormCloseQuery());
        const TIniFile ini(b.Path("Orvane.ini"));
        QVERIFY(!ini.ValueExists("Communication", "MbusPort"));
        QVERIFY(!ini.SectionExists("Dorlin"));
        QVERIFY(!ini.SectionExists("MFC"));
        // Without a chosen instrument port the key is still written, as 0.
        QCOMPARE(ini.ReadString("Communication", "Port", ""), QString("0"));
    }

    void columnWidthsComeBack()
    {
        TPromptsGuard prompts;
        {
            Bench b;
            b.ws.FormCreate(b.dir.path());
            b.ws.sgResults->SetColWidth(3, 123);
            b.ws.sgSpikingTest->SetColWidth(8, 45);
            b.ws.SaveColumnWidths();
            // A second workstation in its own folder gets only the copied settings file, so the
            // widths can have come from nowhere else. The copy has to be made before anything
            // writes there, as QFile::copy does not overwrite.
            Bench again;
            QFile::copy(b.Path("Orvane.ini"), again.Path("Orvane.ini"));
            again.ws.FormCreate(again.dir.path());
            again.ws.LoadColumnWidths();
            QCOMPARE(again.ws.sgResults->ColWidth(3), 123);
            QCOMPARE(again.ws.sgSpikingTest->ColWidth(8), 45);
        }
    }

    void logsAreLoadedIntoTheirGrids()
    {
        TPromptsGuard prompts;
        Bench b;
        QFile f(b.Path("SeriesTest.csv"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The quoted field holds a comma and must stay one cell, "1,5", instead of pushing the
        // rest of the row one column to the right.
        f.write("Tube A,\"1,5\",x\r\nTube B,2,y\r\n");
        // Closing writes the buffered text to disk. FormCreate reads the logs, so this must happen
        // before it.
        f.close();
        QFile bad(b.Path("DetectorTest.csv"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("\"unterminated");
        bad.close();
        b.ws.FormCreate(b.dir.path());
        QCOMPARE(b.ws.sgSeriesReports->Cells(1, 1), QString("Tube A"));
        QCOMPARE(b.ws.sgSeriesReports->Cells(2, 1), QString("1,5"));
        QCOMPARE(b.ws.sgSeriesReports->Cells(1, 2), QString("Tube B"));
        // Column 0 holds the row number and the file's fields start in column 1, below the heading
        // row.
        QCOMPARE(b.ws.sgSeriesReports->Cells(0, 2), QString("2"));
        // The log with an unterminated quote must not stop the start or raise a message. Its grid
        // still has a numbered first row.
        QCOMPARE(b.ws.sgDetectorTest->Cells(0, 1), QString("1"));
    }

    // A refused port leads to an error message and then to the port question again, as often as
    // needed. Two refusals in a row show that it is a loop and not a single retry.
    void aPortThatDoesNotExistAsksForAnother()
    {
        TPromptsGuard prompts;
        Bench b;
        b.line->Missing = QStringList{"/dev/missing", "/dev/gone"};
        b.SaveDefaultMethod();
        b.ws.FormCreate(b.dir.path());
        prompts->ExpectPort("/dev/missing")
            .ExpectMessage(PortError, mtInformation, mrOk)
            .ExpectPort("/dev/gone")
            .ExpectMessage(PortError, mtInformation, mrOk)
            .ExpectPort("/dev/ttyS0");
        b.ws.StartUp();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(b.ws.OVIIinstrument->FActive);
        QCOMPARE(b.ws.OVIIinstrument->PortName(), QString("/dev/ttyS0"));
        // The exchange starts with "!Z00" as on a normal start, so nothing was sent while the two
        // missing ports were tried.
        QCOMPARE(b.received.mid(0, 3), (QStringList{"!Z00", "?V", "?O"}));
        QVERIFY(b.received.contains("?A"));
        QVERIFY(!b.ws.State.GasAbsent1stTime);
    }

    void cancellingThePortAtStartLeavesTheProgramRunning()
    {
        TPromptsGuard prompts;
        Bench b;
        b.SaveDefaultMethod();
        b.ws.FormCreate(b.dir.path());
        // False means that the operator cancels the port question. The start-up then goes on
        // without an instrument, and the method is still loaded from disk.
        prompts->ExpectPort("", false);
        b.ws.StartUp();
        QVERIFY(b.received.isEmpty());
        QVERIFY(b.ws.State.MethodLoaded);
        // This must be false again by now, because closing is refused while a start-up is in
        // progress.
        QVERIFY(!b.ws.StartingUp());
        // Exit without an instrument: no "!G00", no shut-down notice.
        prompts->ExpectMessage("Exit OVv3", mtConfirmation, mrYes);
        QVERIFY(b.ws.FormCloseQuery());
        QVERIFY(b.received.isEmpty());
        QVERIFY(!b.view.calls.contains("shut down"));
    }

    void exitWithTheInstrumentActive()
    {
        TPromptsGuard prompts;
        Bench b;
        b.Start("[Communication]\nPort=1\n");
        QVERIFY(b.ws.State.InstrumentActive);
        b.received.clear();
        // With the file removed, its presence later tells whether an exit wrote it: it must stay
        // away after "No" and be back after "Yes".
        QVERIFY(QFile::remove(b.Path("Orvane.ini")));

        // Answering "No" must change nothing: no settings written, and the timer dispatcher still
        // running, so that the program carries on.
        prompts->ExpectMessage("Exit OVv3", mtConfirmation, mrNo);
        QVERIFY(!b.ws.FormCloseQuery());
        QVERIFY(!QFile::exists(b.Path("Orvane.ini")));
        QVERIFY(b.ws.TimerDispatcher->isActive());

        // A command still waiting for its packet does not keep the outputs on.
        b.powered = false;
        b.ws.OVIIinstrument->SetCommand("!G3H");
        b.powered = true;
        prompts->ExpectMessage("Exit OVv3", mtConfirmation, mrYes);
        QVERIFY(b.ws.FormCloseQuery());
        QCOMPARE(b.received, (QStringList{"!G3H", "!G00"}));
        QVERIFY(b.view.calls.contains("shut down"));
        QVERIFY(!b.ws.OVIIinstrument->PortOpen());
        QVERIFY(!b.ws.TimerDispatcher->isActive());
        QVERIFY(QFile::exists(b.Path("Orvane.ini")));
    }

    void settingsThatCannotBeWrittenDoNotKeepTheOperatorIn()
    {
        TPromptsGuard prompts;
        Bench b;
        b.ws.FormCreate(b.dir.path());
        QVERIFY(QDir().mkpath(b.Path("Orvane.ini"))); // a folder where the file should be
        // Two messages in this order: the exit question, then the write error. The close is still
        // accepted after the error.
        prompts->ExpectMessage("Exit OVv3", mtConfirmation, mrYes);
        prompts->ExpectMessage("Unable to write to " + b.Path("Orvane.ini"), mtError, mrOk);
        QVERIFY(b.ws.FormCloseQuery());
    }

    // The gas value is a set of bits: 1 for gas 1, 2 for gas 2, so 3 means both are absent. The
    // leading spaces belong to the texts.
    void gasQuestion_data()
    {
        QTest::addColumn<int>("gas");
        QTest::addColumn<QString>("text");
        QTest::newRow("gas 1") << 1 << "      Gas1 Absent.";
        QTest::newRow("gas 2") << 2 << "      Gas2 Absent.";
        QTest::newRow("both") << 3 << "Gas1 and Gas2 are absent.";
    }
    void gasQuestion()
    {
        QFETCH(int, gas);
        QFETCH(QString, text);
        TPromptsGuard prompts;
        Bench b;
        b.ws.FormCreate(b.dir.path());
        int aborts = 0;
        b.ws.OnAbortSequence = [&] { ++aborts; };
        // True means that the question has not been asked yet. Answering "Yes" clears it, and
        // after that further checks only update the two alarm flags.
        QVERIFY(b.ws.State.GasAbsent1stTime);
        prompts->ExpectMessage(text + CrLf + "Do you want to continue?", mtInformation, mrYes);
        b.ws.OVIIinstrumentGasCheck(gas);
        QVERIFY(!b.ws.State.GasAbsent1stTime);
        b.ws.OVIIinstrumentGasCheck(gas); // asked once only
        QCOMPARE(b.ws.State.PlcGas1Alarm, bool(gas & 1));
        QCOMPARE(b.ws.State.PlcGas2Alarm, bool(gas & 2));

        b.ws.State.GasAbsent1stTime = true;
        prompts->ExpectMessage(text + CrLf + "Do you want to continue?", mtInformation, mrNo);
        b.ws.OVIIinstrumentGasCheck(gas);
        // "No" aborts the sequence once and leaves the flag set, so the next gas check would ask
        // again.
        QCOMPARE(aborts, 1);
        QVERIFY(b.ws.State.GasAbsent1stTime); // re-armed

        // While the trap clean runs, the question waits for its window.
        b.ws.State.TrapCleanShown = true;
        b.ws.OVIIinstrumentGasCheck(gas);
        QVERIFY(b.ws.State.GasQuestionPending);
        b.ws.OVIIinstrumentGasCheck(0);
        QVERIFY(!b.ws.State.GasQuestionPending);
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    // A first check that finds both gases present also clears the first-time flag, without a
    // message. The flag therefore means "not checked yet" as much as "not asked yet".
    void gasPresentAsksNothing()
    {
        TPromptsGuard prompts;
        Bench b;
        b.ws.FormCreate(b.dir.path());
        b.ws.OVIIinstrumentGasCheck(0);
        QVERIFY(!b.ws.State.GasAbsent1stTime);
        QVERIFY(!b.ws.State.PlcGas1Alarm);
    }

    void noDataClosesTheLinkOrAsksForAPort()
    {
        TPromptsGuard prompts;
        Bench b;
        b.SaveDefaultMethod();
        b.WriteIni("[Communication]\nPort=2\n");
        b.ws.FormCreate(b.dir.path());
        b.ws.StartUp();
        Bench::Settle();
        QVERIFY(b.ws.State.InstrumentActive);
        int idle = 0;
        // Adds 1 only when called with true, so the count shows how often the controls were set to
        // idle.
        b.ws.OnSetControlsIdle = [&](bool on) { idle += on; };

        // The instrument stops echoing commanded bits.
        b.instrument.Settings().DropBits = 0x08;
        // Set by hand to stand for a run in progress; losing the instrument must clear it.
        b.ws.State.RunActive = true;
        prompts->ExpectMessage(NotPresent("2"), mtWarning, mrOk);
        b.ws.OVIIinstrument->SetCommand("!G3H");
        // The repeats depend on real time passing, so the test waits up to two seconds for the
        // warning instead of only running the event queue.
        QVERIFY(WaitFor([&] { return prompts->PendingExpectations() == 0; }, 2000));
        // The unconfirmed command is sent six times in all, the first one included, before the
        // link is given up.
        QCOMPARE(b.received.count("!G3H"), 6);
        QVERIFY(!b.ws.State.InstrumentActive);
        QVERIFY(!b.ws.State.RunActive);
        QVERIFY(!b.ws.OVIIinstrument->PortOpen());
        QCOMPARE(b.view.status, QString("Communication Error"));
        QCOMPARE(idle, 1);

        // After "Orvane Com port" the no-data path offers the port dialog instead.
        b.instrument.Settings().DropBits = 0;
        prompts->ExpectPort("/dev/ttyS1");
        b.ws.OrvaneComPortExecute();
        QVERIFY(b.ws.OVIIinstrument->FActive);
        // With this flag set, missing data leads to the port question in place of the warning. The
        // path must clear the flag again, as the last check shows.
        b.ws.State.InstrumentReset = true;
        b.instrument.Settings().DropBits = 0x10;
        b.ws.OVIIinstrument->FBusy = false;
        prompts->ExpectPort("/dev/ttyS0");
        b.instrument.Settings().DropBits = 0x10;
        b.ws.OVIIinstrument->SetCommand("!G4H");
        QVERIFY(WaitFor([&] { return prompts->PendingExpectations() == 0; }, 2000));
        QCOMPARE(b.ws.OVIIinstrument->PortNumber(), 1);
        QVERIFY(!b.ws.State.InstrumentReset);
    }

    void theLineHangingUpIsTheLossOfTheInstrument()
    {
        TPromptsGuard prompts;
        Bench b;
        // The port is given by device path instead of number, so the warning shows the whole path.
        b.Start("[Communication]\nPortDevice=/tmp/sim/ov-link\n");
        QVERIFY(b.ws.State.InstrumentActive);

        prompts->ExpectMessage(NotPresent("/tmp/sim/ov-link"), mtWarning, mrOk);
        // No command is waiting here, so the loss is noticed from the line itself and not from
        // repeats running out.
        b.line->HangUp();
        Bench::Settle();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(!b.ws.State.InstrumentActive);
        QVERIFY(!b.ws.OVIIinstrument->PortOpen());

        // Still usable: "Orvane Com port" connects again.
        b.received.clear();
        prompts->ExpectPort("/tmp/sim/ov-link");
        b.ws.OrvaneComPortExecute();
        QCOMPARE(b.view.status, QString("Instrument Reset"));
        QCOMPARE(b.received.mid(0, 2), (QStringList{"!Z00", "?V"}));
        QVERIFY(b.ws.OVIIinstrument->FActive);
    }

    // Before the connection the same action gives the warning and does not show the panel. After
    // StartUp it shows the panel without a message.
    void instrumentOpensTheControlPanelOnlyWhenActive()
    {
        TPromptsGuard prompts;
        Bench b;
        int shown = 0;
        b.ws.OnShowControlPanel = [&] { ++shown; };
        b.SaveDefaultMethod();
        b.WriteIni("[Communication]\nPort=3\n");
        b.ws.FormCreate(b.dir.path());
        prompts->ExpectMessage(NotPresent("3"), mtWarning, mrOk);
        b.ws.actInstrumentExecute(); // not connected yet
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(shown, 0);
        b.ws.StartUp();
        Bench::Settle();
        QVERIFY(b.ws.State.InstrumentActive);
        b.ws.actInstrumentExecute();
        QCOMPARE(shown, 1);
    }

    // A heat-off the instrument never confirmed, then the line hangs up: the status says so and
    // the operator is warned, before the loss of the instrument itself is reported.
    void heatOffNotConfirmedIsReported()
    {
        TPromptsGuard prompts;
        Bench b;
        b.Start("[Communication]\nPortDevice=/tmp/sim/ov-link\n");
        b.powered = false;
        b.dm.SendSafe("!G0L");
        // The command did go out; only its confirmation is missing when the line drops.
        QCOMPARE(b.received.last(), QString("!G0L"));
        // The heater warning must come before the general one. The status must also keep the
        // heater text and not be overwritten by the "Communication Error" that a lost link
        // otherwise leaves.
        prompts->ExpectMessage("Heat Off Not Confirmed\r\nThe instrument did not confirm \"!G0L\" before the link "
                               "was lost.\r\nMake sure the trap heater is off.",
                               mtWarning, mrOk)
            .ExpectMessage(NotPresent("/tmp/sim/ov-link"), mtWarning, mrOk);
        b.line->HangUp();
        Bench::Settle();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(b.view.status, QString("Heat Off Not Confirmed"));
    }

    void eventsDuringStartUpDoNotStartItAgain()
    {
        TPromptsGuard prompts;
        Bench b;
        b.SaveDefaultMethod();
        b.WriteIni("[Communication]\nPort=1\n");
        b.ws.FormCreate(b.dir.path());
        int fired = 0, loads = 0;
        // Starts as true, so only a real refusal from FormCloseQuery can make the later check
        // pass.
        bool closed = true;
        b.ws.OnMethodLoaded = [&] { ++loads; };
        // The operator picks "Orvane Com port" and closes the window while the start-up waits.
        QTimer::singleShot(0, [&] {
            ++fired;
            b.ws.OrvaneComPortExecute();
            // A second StartUp inside the first must do nothing: the method is loaded once and
            // "!Z00" is sent once.
            b.ws.StartUp();
            closed = b.ws.FormCloseQuery();
        });
        b.ws.StartUp();
        // Proves that the start-up really handled events while it waited. If the timer had not
        // fired, the counts below would hold without testing anything.
        QCOMPARE(fired, 1);
        QCOMPARE(loads, 1);
        QVERIFY(!closed);
        QCOMPARE(b.received.count("!Z00"), 1);
    }

    void versionNumbers_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("axis");
        QTest::addColumn<int>("max");
        QTest::newRow("COAX") << "COAX" << 1100 << 998;
        QTest::newRow("SPINOFF") << "SPINOFF" << 2100 << 1996;
    }
    // Hands the version text straight to the handler, without a connection or FormCreate, so only
    // the choice of the signal range is tested.
    void versionNumbers()
    {
        QFETCH(QString, version);
        QFETCH(int, axis);
        QFETCH(int, max);
        Bench b;
        b.ws.OVIIinstrumentVersionNumber(version);
        QVERIFY(b.ws.State.versionChecked);
        QCOMPARE(b.ws.State.AxisLeftMax, axis);
        QCOMPARE(b.ws.State.MaxSignal, max);
    }

    void helpWithoutAManual()
    {
        TPromptsGuard prompts;
        Bench b;
        b.ws.FormCreate(b.dir.path());
        // Points at a folder that does not exist, and the data folder's "Help" is empty, so
        // neither place has a manual.
        b.ws.InstalledHelpFolder = b.Path("not-installed");
        prompts->ExpectMessage("The help file was not found.", mrOk);
        b.ws.ShowHelp();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(TWorkstation::HelpErrorText(3), QString("The Manuals path was not found."));
        QVERIFY(TWorkstation::HelpErrorText(31).contains("'.pdf'"));
        // The codes follow the Windows ShellExecute convention, where a value above 32 means
        // success. 42 therefore has no error text, while 3 and 31 do.
        QVERIFY(TWorkstation::HelpErrorText(42).isEmpty());
    }

    // The manual the build renders is where Help looks beside the programs, and it names every
    // page of the main window; one put into the data folder's "Help" is taken first.
    void helpFindsTheInstalledManual()
    {
        TPromptsGuard prompts;
        Bench b;
        b.ws.FormCreate(b.dir.path());
        b.ws.InstalledHelpFolder = QStringLiteral(OV_BINARY_DIR "/share/orvane/Help");
        QStringList opened;
        // Catches the path in place of opening a viewer. The returned 42 counts as success, so
        // ShowHelp reports nothing.
        SetShellOpenHook([&opened](const QString &path) {
            opened << path;
            return 42;
        });
        b.ws.ShowHelp();
        const QString manual = b.ws.InstalledHelpFolder + "/OV-Operator-Manual.pdf";
        QCOMPARE(opened, QStringList{manual});

        QProcess text;
        // Needs the pdftotext program on the machine. The final "-" sends the text to standard
        // output, where the test reads it.
        text.start("pdftotext", {"-layout", manual, "-"});
        QVERIFY2(text.waitForFinished(30000) && text.exitCode() == 0, qPrintable(text.errorString()));
        // Turns line breaks and runs of spaces into single spaces, so a phrase such as "The
        // Results page" is found even when it wraps in the manual.
        const QString words = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        for (const char *page : {"Results", "Calibration", "Service", "Series Analysis"})
            QVERIFY2(words.contains(QStringLiteral("The %1 page").arg(page)), page);
        // The "&" in "&Analyse" marks the keyboard shortcut in the button's caption and is not
        // printed in the manual, so it is removed before the search.
        for (const char *step : {"Select Port", "Add with Syringe", "Add with Trap", "&Analyse", "orvane-sim"})
            QVERIFY2(words.contains(QString(step).remove('&')), step);

        QFile mine(b.Path("Help/Site Manual.pdf"));
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("%PDF-1.4\n");
        mine.close();
        b.ws.ShowHelp();
        QCOMPARE(opened.last(), b.Path("Help/Site Manual.pdf"));
        // The hook is process-wide and refers to the local list "opened", so it must be removed
        // before the test returns.
        SetShellOpenHook(nullptr);
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    void helpWithoutAPdfReader()
    {
        TPromptsGuard prompts;
        Bench b;
        b.ws.FormCreate(b.dir.path());
        QFile m(b.Path("Help/Operator Manual.pdf"));
        QVERIFY(m.open(QIODevice::WriteOnly));
        m.write("%PDF-1.4\n");
        m.close();
        const QByteArray path = qgetenv("PATH");
        // With PATH reduced to the data folder no PDF reader can be found. The old value is put
        // back after the call, since the environment is shared with the later tests.
        qputenv("PATH", b.dir.path().toLocal8Bit());
        prompts->ExpectMessage(TWorkstation::HelpErrorText(31), mrOk);
        b.ws.ShowHelp();
        qputenv("PATH", path);
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    void reportList()
    {
        Bench b;
        b.ws.FormCreate(b.dir.path());
        for (const char *n : {"b.pdf", "A.pdf", "notes.txt", "c.csv"}) {
            QFile f(b.ws.ReportsFolder() + "/" + n);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Only PDF files are listed, and in name order: "b.pdf" was created first but comes
        // second.
        QCOMPARE(b.ws.ReportFiles(), (QStringList{"A.pdf", "b.pdf"}));
        QCOMPARE(b.ws.sgSeriesReports->Cells(5, 0), QString("Corrected Volume (l)"));
        QCOMPARE(b.ws.sgSeriesReports->Cells(8, 0), QString("Report"));
    }

    // The sample MFC's counter at the end of a metered count-down: litres into the run's volume
    // and its Vol/Mass cell, no value -> "N/A", a calibration's count to the calibration; and
    // "Flow Time MFC" offered only with the MFC in use on an open line.
    void mfcCounterValue()
    {
        Bench b;
        TWorkstationState &s = b.ws.State;
        QVERIFY(!b.ws.SampleAnalysis->SampleMfcAvailable());
        s.MBusMfcUsed = true;
        QVERIFY(!b.ws.SampleAnalysis->SampleMfcAvailable()); // the line is closed
        QList<double> calibration;
        b.ws.OnCalibrationCounterValue = [&](double c) { calibration << c; };
        s.CurrentResultRow = 2;
        struct Case { const char *kind; double counter; QString volume, cell; };
        // The counter is in thousandths of a litre and the text is six characters wide with two
        // decimals: 200 gives "  0.20" and 123456 gives "123.46". A counter of -1 stands for no
        // value.
        const Case cases[] = {{"FlowTimeMFC", 200, "  0.20", "  0.20 (l)"},
                              {"FlowTimeMFC", 123456, "123.46", "123.46 (l)"},
                              {"FlowTimeMFC", -1, "N/A", "N/A"},
                              {"FlowTime", 500, "unchanged", "unchanged"},
                              {"Calibration", 700, "unchanged", "unchanged"}};
        for (const Case &c : cases) {
            s.MethodFileName = c.kind;
            // Volume and cell are reset for each case, so "unchanged" proves that the kind of run
            // left them alone and no earlier case shows through.
            s.SampleVolume = "unchanged";
            b.ws.sgResults->SetCells(ResultCol::VolMass, 2, "unchanged");
            b.ws.MfcCounterValueCallBack(c.counter);
            QCOMPARE(s.SampleVolume, c.volume);
            QCOMPARE(b.ws.sgResults->Cells(ResultCol::VolMass, 2), c.cell);
        }
        // Exactly one entry: only the "Calibration" kind passes its count on, and it does so
        // unconverted, as 700.
        QCOMPARE(calibration, QList<double>{700});
    }

    // The alarms the workstation serves: gas checks, the loss of data and the first packet after
    // it reach register 31 while the PLC link is in use; nothing before the link exists.
    void plcAlarmRegister()
    {
        Bench b;
        b.ws.State.UsePlcLink = true;
        // Refreshing the alarms must not create the link as a side effect; it comes into being
        // with the first call of Plc().
        b.ws.RefreshPlcAlarms(); // no link yet: nothing
        QVERIFY(!b.ws.PlcLinkIfCreated());
        b.ws.PlcFolder = b.Path("plc");
        QVERIFY(QDir().mkpath(b.ws.PlcFolder));
        TPlcLink *link = b.ws.Plc();
        TServerItem alarms = TServerItem::New(ikHoldingRegister);
        alarms.Addr = 31;
        link->Map.AddOrReplace(alarms);
        // Looks the register up again on each call, so it gives the current value and not one
        // copied before the change.
        auto reg31 = [&] { return link->Map.At(link->Map.Find(ikHoldingRegister, 31)).Value; };
        b.ws.OVIIinstrumentGasCheck(3);
        QCOMPARE(reg31(), quint16(3));
        b.ws.OVIIinstrumentGasCheck(2);
        QCOMPARE(reg31(), quint16(2));
        b.ws.OVIIinstrumentSignalReady("0032,A08", 5.0f);
        QCOMPARE(reg31(), quint16(2));
        // The data alarm adds 4 to the gas bits, so gas 2 with no data reads 2 + 4 = 6. Gas 1
        // alone would count 1.
        b.ws.State.PlcCommAlarm = true;
        b.ws.RefreshPlcAlarms();
        QCOMPARE(reg31(), quint16(6));
        // The next packet clears the data alarm and the PLC sees it go.
        b.ws.OVIIinstrumentSignalReady("0032,A08", 5.0f);
        QCOMPARE(reg31(), quint16(2));
        // The series' totals reach registers 1..4 only while the link is in use.
        TServerItem s1 = TServerItem::New(ikHoldingRegister);
        s1.Addr = 1;
        link->Map.AddOrReplace(s1);
        b.ws.State.UsePlcLink = false;
        b.ws.PlcSeriesResult(1.0f, "Sample 1");
        // Still 0, because the result was passed on while the link was switched off.
        QCOMPARE(link->Map.At(link->Map.Find(ikHoldingRegister, 1)).Value, quint16(0));
        b.ws.State.UsePlcLink = true;
        b.ws.PlcSeriesResult(1.0f, "Sample 1");
        // 1.0 as a 32-bit float is 0x3F800000. A register holds 16 bits, so the number is split,
        // and the first register gets the upper half, 0x3F80.
        QCOMPARE(link->Map.At(link->Map.Find(ikHoldingRegister, 1)).Value, quint16(0x3F80));
    }
};

// Runs the tests with a QCoreApplication and no GUI, so no display is needed. The include after it
// brings in the code moc makes for this class, which is required because Q_OBJECT stands in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestWorkstation)
#include "tst_workstation.moc"
