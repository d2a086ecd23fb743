// Sample analysis without a display: the unit table of the concentration and the Hg mass, the
// "Vol / Mass" texts, "&Analyse" and its checks, whole analyses through the real sequencer
// against the simulator's instrument and mercury (manual clock), the result file with each
// row's trace, the average row of "Remote Clean", "&New", "&Open", "&Save As", row colours and
// the column chooser.

#include "InstrumentModel.h"
#include "MercuryDetector.h"
#include "StubCalibration.h"
#include "TestSupport.h"

#include "platform/core/ChartModel.h"
#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "platform/core/ScriptedComPort.h"
#include "platform/core/StringGridModel.h"
#include "workstation/core/Calibration.h"
#include "workstation/core/RunSequencer.h"
#include "workstation/core/SampleAnalysis.h"
#include "workstation/core/Workstation.h"
#include "workstation/data/MyRecords.h"
#include "workstation/instrument/DMunit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {

// The windows sample analysis asks for, answered from the test.
struct TScriptedView : TSampleAnalysisView
{
    // Log of the windows asked for, in order. Tests compare it to prove which dialogs opened and,
    // when it is empty, that a check stopped the analysis before any did.
    QStringList calls;
    QString caption;
    // Balance of SetHourglass calls: each on adds 1 and each off takes 1 away, so 0 after an
    // action means every hourglass that was shown has been taken down again.
    int hourglass = 0;
    // The next answers: a file name (empty: Cancel) and the operator's edits of the details.
    QStringList names;
    // While this is unset, EditSequenceDetails returns false, so a test that installs no edit
    // plays an operator who cancels the details.
    std::function<bool(TSequenceDetails &)> edit;
    // Copies taken before the edit runs, so they hold what the caller offered and not what the
    // operator made of it.
    QList<TSequenceDetails> shown;
    int selected = -1;

    // An empty list and an empty first entry both count as Cancel, but only the entry is used up,
    // so {"", "Run"} would cancel once and then answer "Run".
    bool AskNewFileName(const QString &caption, const QString &folder, const QString &extension, QString &name) override
    {
        // Only the last part of the folder is logged, which keeps the expected text free of the
        // temporary directory: "New Result File|Results|.res".
        calls << caption + "|" + QFileInfo(folder).fileName() + "|" + extension;
        if (names.isEmpty() || names.first().isEmpty()) {
            if (!names.isEmpty())
                names.removeFirst();
            return false;
        }
        name = names.takeFirst();
        return true;
    }
    bool EditSequenceDetails(TSequenceDetails &d) override
    {
        calls << "sequence";
        shown << d;
        return edit ? edit(d) : false;
    }
    void SelectResultRow(int row) override { selected = row; }
    void SetCaption(const QString &c) override { caption = c; }
    void SetHourglass(bool on) override { hourglass += on ? 1 : -1; }
};

// The workstation with the simulated instrument at the far end of its line, a short method and
// the stub calibration; instrument time is a manual clock.
struct Rig
{
    // Member order matters here. The detector must exist before the instrument that refers to it,
    // dm and line before the workstation that gets their pointers, and ws before the references
    // sa, seq and S. Destruction runs the other way round, so the view goes before the workstation
    // and the temporary folder after it.
    TManualClock &clock;
    QTemporaryDir dir;
    TScriptedComPort *line = new TScriptedComPort;
    TDM dm;
    TMercuryDetector detector{3};
    TSimInstrument instrument{detector, {}};
    TWorkstation ws{&dm, line};
    TScriptedView view;
    TStubCalibration cal;
    TSampleAnalysis &sa = *ws.SampleAnalysis;
    TRunSequencer &seq = *ws.Sequencer;
    TWorkstationState &S = ws.State;
    QList<TPeakReport> reports;
    // Clock reading from which Run counts whole seconds. A test sets it right after starting an
    // analysis, so the first dispatcher tick falls a full second after the start. It has to lie a
    // multiple of 100 ms from the clock, or no step of Run ever meets the condition for a tick.
    qint64 tickOrigin = 0;

    explicit Rig(TManualClock &c) : clock(c)
    {
        // The far end of the line: whatever the workstation writes is cut at the carriage returns
        // and each command is answered at once. A trailing carriage return leaves an empty last
        // piece, hence the check. The handler is in place before the port opens, so anything
        // written on opening already gets its answer.
        line->OnWritten = [this](const QByteArray &bytes) {
            for (const QByteArray &l : bytes.split('\r'))
                if (!l.isEmpty())
                    line->Feed(instrument.Command(QString::fromLatin1(l), Seconds()));
        };
        ws.FormCreate(dir.path());
        ws.TimerDispatcher->stop(); // the test ticks
        ws.OVIIinstrument->SetPortName("/dev/scripted");
        ws.OVIIinstrument->SetPortOpen(true);
        Settle();
        // Set by hand; without it btnAnalyseClick stops at its first check, as
        // analyseChecksInOrder shows.
        S.InstrumentActive = true;
        // A short method: the remote part ends at 9 s, baseline 9-10 s, heat at 11 s, the peak
        // window to 17 s, the end at 18 s.
        S.CurrentMethod = DefaultMethod(false, Now());
        S.CurrentMethod.Method_Name = "Short.msf";
        S.CurrentMethod.C_mode = TCmode{2, 1, 4};
        S.CurrentMethod.R_mode = TRmode{2, 1, 6, 1};
        S.MethodLoaded = true;
        S.MethodGainText = "1000";
        // Has to follow the new C_mode and R_mode, since the sequencer works with the times of
        // this method; remoteSampleToTheResultFile then finds a MethodTotalTime of 18.
        seq.RetimeSteps();
        sa.SetView(&view);
        // Collects the report of each evaluated peak. A test that installs its own handler
        // replaces this one and must fill reports itself.
        seq.OnPeakEvaluated = [this](const TPeakReport &r) { reports << r; };
    }
    // The view is declared after the workstation and is therefore destroyed first; taking it back
    // here keeps the workstation from holding a pointer to a dead view during its own destruction.
    ~Rig() { sa.SetView(nullptr); }
    double Seconds() const { return double(clock.MonotonicMs()) / 1000.0; }
    // Handling one event can post another, so a few passes are made where a single one could leave
    // follow-up work waiting.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Plays the given time in steps of 100 ms: advance the clock, feed a status packet, let it be
    // handled, and on each full second since tickOrigin call the dispatcher. The packet comes
    // before the tick, so the tick works with the reading of its own moment. A time that is no
    // multiple of 100 is rounded up: 250 ms runs 300.
    void Run(qint64 ms)
    {
        const qint64 until = clock.MonotonicMs() + ms;
        while (clock.MonotonicMs() < until) {
            clock.Advance(100);
            line->Feed(instrument.StatusPacket(Seconds()));
            Settle();
            if ((clock.MonotonicMs() - tickOrigin) % 1000 == 0)
                ws.TimerDispatcherTimer();
            Settle();
        }
    }
    // Goes on while a run or a count-down is active, one second at a time. The limit is in clock
    // time, not real time, and reaching it raises no failure here, so callers check RunActive
    // afterwards.
    void RunUntilIdle(qint64 limitMs)
    {
        const qint64 until = clock.MonotonicMs() + limitMs;
        while ((S.RunActive || seq.FlowTimeCountDown) && clock.MonotonicMs() < until)
            Run(1000);
    }
    // The operator enters these details and presses "Analyse".
    void Enter(const QString &type, const QString &unit, int repeat = 1, const QString &volume = "N/A",
               const QString &blank = "N/A")
    {
        // This only installs the answer; the caller still has to call btnAnalyseClick. The values
        // are captured by copy because the answer is used after Enter has returned, and it stays
        // in force for later dialogs until it is replaced.
        view.edit = [=](TSequenceDetails &d) {
            d.Name = "Tap";
            d.ID = "T1";
            d.SampleType = type;
            d.Unit = unit;
            d.Repeat = repeat;
            d.Volume = volume;
            d.Blank = blank;
            d.FlowRate = d.Time = "N/A";
            return true;
        };
    }
    // Column first, then row, as in the grid. Row 0 holds the titles and column 0 the row numbers,
    // so results start at column 1, row 1.
    QString Cell(int col, int row) const { return ws.sgResults->Cells(col, row); }
    QString ResultFile() const { return dir.filePath("Results/Run.res"); }
};

// The grid's number text: right-aligned to 11 characters with five decimals, so 48 becomes "
// 48.00000". Comparing such texts checks the padding as well as the value.
QString F5(double v)
{
    return Format("%11.5f", {v});
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the test of the same
// name, which then runs once per row. Nearly every test builds its own Rig, so workstation, grid
// and result folder start fresh. The clock is shared by them all and is not set back, so time that
// Run advances carries over to later tests. remoteSampleToTheResultFile can expect 09:30:00
// because no test before it runs the clock.
class TestSampleAnalysis : public QObject
{
    Q_OBJECT
    TManualClock clock{EncodeDateTime(2026, 5, 4, 9, 30, 0)};
    TClock *previous = nullptr;

private slots:
    // Runs before each test and each data row. The C locale fixes the decimal point, on which the
    // compared number texts depend.
    void init()
    {
        previous = SetClock(&clock);
        QLocale::setDefault(QLocale::c());
    }
    // Called after a failed test too, so the manual clock does not stay installed beyond the test
    // that used it.
    void cleanup() { SetClock(previous); }

    // The rule behind the rows: for a unit per volume or weight, (mass - blank) / (volume x
    // injections), scaled to the unit; the Hg mass is the whole mass with the blank still in it. A
    // blank of "N/A" subtracts nothing. Blank and mass are both in the calibration's unit.
    void concentrationByUnit_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("calUnit");
        QTest::addColumn<double>("mass");
        QTest::addColumn<QString>("blank");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<int>("injections");
        QTest::addColumn<QString>("concentration"); // "-" unchanged, "N/A" no volume
        QTest::addColumn<QString>("hgMass");        // "-" a copy of column 10 or unchanged
        // (500 - 20) / 10 = 48 pg per litre, which is the same number in ng/m³. The Hg mass stays
        // 500 because the blank is taken off the concentration only.
        QTest::newRow("pg calibration, ng/m³") << "ng/m³" << "pg" << 500.0 << "20" << "10" << 1 << "   48.00000" << "  500.00000";
        QTest::newRow("ng calibration, µg/m³") << "µg/m³" << "ng" << 0.5 << "0.02" << "10" << 1 << "    0.04800" << "    0.50000";
        QTest::newRow("ng/m³ without a blank") << "ng/m³" << "pg" << 500.0 << "N/A" << "10" << 1 << "   50.00000" << "  500.00000";
        // 500 / 10 = 50 pg per litre is 50 ng/m³, or 0.05 µg/m³. The Hg mass moves to ng along
        // with it: 0.5.
        QTest::newRow("µg/m³ in pg") << "µg/m³" << "pg" << 500.0 << "N/A" << "10" << 1 << "    0.05000" << "    0.50000";
        // The opposite scaling: (0.5 - 0.02) / 10 = 0.048 ng per litre is 48 ng/m³, and the 0.5 ng
        // are shown as 500 pg.
        QTest::newRow("ng/m³ in ng") << "ng/m³" << "ng" << 0.5 << "0.02" << "10" << 1 << "   48.00000" << "  500.00000";
        // For a plain mass unit the concentration is the mass itself, so neither blank nor volume
        // enters and the Hg mass column repeats it.
        QTest::newRow("pg with a blank: not subtracted") << "pg" << "pg" << 500.0 << "20" << "N/A" << 1 << "  500.00000" << "-";
        QTest::newRow("pg of an ng calibration") << "pg" << "ng" << 0.5 << "N/A" << "N/A" << 1 << "  500.00000" << "-";
        QTest::newRow("ng of a pg calibration") << "ng" << "pg" << 500.0 << "20" << "N/A" << 1 << "    0.50000" << "-";
        // Each injection adds its volume: (500 - 20) / (2 x 3) = 80.
        QTest::newRow("pg/µl over 3 injections") << "pg/µl" << "pg" << 500.0 << "20" << "2" << 3 << "   80.00000" << "  500.00000";
        QTest::newRow("ng/ml in ng") << "ng/ml" << "ng" << 0.5 << "0.02" << "2" << 3 << "   80.00000" << "  500.00000";
        // (500 - 20) / (0.25 x 2) = 960 pg per gram, shown as 0.96 ng/g, with the Hg mass in ng.
        QTest::newRow("ng/g over 2 injections") << "ng/g" << "pg" << 500.0 << "20" << "0.25" << 2 << "    0.96000" << "    0.50000";
        QTest::newRow("mg/l in ng") << "mg/l" << "ng" << 0.5 << "0.02" << "2" << 3 << "    0.08000" << "    0.50000";
        QTest::newRow("µg/l") << "µg/l" << "pg" << 500.0 << "0" << "5" << 1 << "  100.00000" << "  500.00000";
        // With an unknown unit, as with an unknown calibration unit in the next row, neither cell
        // is written, so what stood there remains.
        QTest::newRow("a unit the table does not know") << "ppb" << "pg" << 500.0 << "N/A" << "10" << 1 << "-" << "-";
        QTest::newRow("another calibration unit") << "ng/m³" << "µg" << 500.0 << "N/A" << "10" << 1 << "-" << "-";
        // A volume of 0, or text that is no number, gives "N/A" in place of a division, yet the Hg
        // mass is still written since it needs no volume.
        QTest::newRow("a volume of 0") << "ng/m³" << "pg" << 500.0 << "N/A" << "0" << 1 << "N/A" << "  500.00000";
        QTest::newRow("a volume that is no number") << "pg/µl" << "pg" << 500.0 << "20" << "abc" << 1 << "N/A" << "  500.00000";
    }
    void concentrationByUnit()
    {
        QFETCH(QString, unit);
        QFETCH(QString, calUnit);
        QFETCH(double, mass);
        QFETCH(QString, blank);
        QFETCH(QString, volume);
        QFETCH(int, injections);
        QFETCH(QString, concentration);
        QFETCH(QString, hgMass);
        // Declared before the Rig and so destroyed after it; it answers the prompts of the test
        // from the expectations given to it.
        TPromptsGuard prompts;
        Rig r(clock);
        r.ws.SetCalibration(&r.cal);
        r.S.calibrationUnit = calUnit;
        r.S.SampleBlank = blank;
        r.S.SampleVolume = volume;
        r.S._80227NumOfInj = injections;
        // A row other than the first, which shows that the results go to CurrentResultRow and that
        // the call then moves it on to 4 while selecting row 3.
        r.S.CurrentResultRow = 3;
        r.ws.sgResults->SetCells(ResultCol::Type, 3, "Remote");
        r.ws.sgResults->SetCells(ResultCol::Units, 3, unit);
        // A marker text, by which a cell left alone can be told from one that was written.
        r.ws.sgResults->SetCells(ResultCol::Concentration, 3, "before");
        r.ws.sgResults->SetCells(ResultCol::HgMass, 3, "before");
        // The arguments are mass, signal, baseline, peak height and peak area. The height is
        // signal less baseline, 45.5 - 5.25 = 40.25, and the four readings are exact in single
        // precision, so their five-decimal texts are exact as well.
        r.sa.UpdateSequenceGrid(mass, 45.5f, 5.25f, 40.25f, 300.125f);
        QCOMPARE(r.Cell(ResultCol::Concentration, 3), concentration == "-" ? QString("before") : concentration);
        // "-" has two meanings here: for a mass unit the Hg mass must equal the concentration
        // cell, for other units the cell must still hold its marker.
        const QString hg = hgMass != "-" ? hgMass : (IsMassUnit(unit) ? r.Cell(ResultCol::Concentration, 3) : "before");
        QCOMPARE(r.Cell(ResultCol::HgMass, 3), hg);
        QCOMPARE(r.Cell(ResultCol::PeakHt, 3), QString("   40.25000"));
        QCOMPARE(r.Cell(ResultCol::Baseline, 3), QString("    5.25000"));
        QCOMPARE(r.Cell(ResultCol::Signal, 3), QString("   45.50000"));
        QCOMPARE(r.Cell(ResultCol::PeakArea, 3), QString("  300.12500"));
        QCOMPARE(r.Cell(ResultCol::Slope, 3), QString("    0.10000"));
        QCOMPARE(r.Cell(ResultCol::Intercept, 3), QString("    1.00000"));
        QCOMPARE(r.Cell(ResultCol::RCurv, 3), QString("    0.99987"));
        QCOMPARE(r.S.CurrentResultRow, 4);
        QCOMPARE(r.view.selected, 3);
    }

    // A "Calibration" row already carries its known mass, so the mass of 0 passed in must not
    // replace it; the Hg mass is copied from the cell.
    void calibrationRowKeepsItsMass()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        r.ws.sgResults->SetCells(ResultCol::Type, 1, "Calibration");
        r.ws.sgResults->SetCells(ResultCol::Units, 1, "pg");
        r.ws.sgResults->SetCells(ResultCol::Concentration, 1, "  131.65010");
        r.sa.UpdateSequenceGrid(0, 20, 5, 15, 100);
        QCOMPARE(r.Cell(ResultCol::Concentration, 1), QString("  131.65010"));
        QCOMPARE(r.Cell(ResultCol::HgMass, 1), QString("  131.65010"));
        QCOMPARE(r.Cell(ResultCol::Slope, 1), QString()); // no calibration: empty boxes
    }

    // Direct sample types show the total amount, volume x injections, to three decimals: 0.25 x 3
    // gives "  0.750 (g)". Text that is no number passes through with its unit. "Remote" and "Flow
    // Time" keep the volume as typed and add litres, and a mass unit shows the volume text alone.
    void volMassTexts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<int>("injections");
        QTest::addColumn<QString>("text");
        QTest::newRow("70.318 in ng/g") << "70.318" << "ng/g" << "0.25" << 1 << "  0.250 (g)";
        QTest::newRow("70.318 in pg/µl") << "70.318" << "pg/µl" << "0.25" << 1 << "  0.250 (µl)";
        QTest::newRow("three injections") << "70.318+80.227" << "ng/g" << "0.25" << 3 << "  0.750 (g)";
        QTest::newRow("no number") << "Remote+70.318" << "pg/µl" << "abc" << 1 << "abc (µl)";
        QTest::newRow("a mass unit") << "70.318" << "pg" << "N/A" << 1 << "N/A";
        QTest::newRow("Remote") << "Remote" << "ng/m³" << "120" << 1 << "120 (l)";
        QTest::newRow("Flow Time") << "Flow Time" << "ng/m³" << "25.00" << 1 << "25.00 (l)";
        QTest::newRow("Remote Clean") << "Remote Clean" << "pg" << "N/A" << 1 << "N/A";
    }
    void volMassTexts()
    {
        QFETCH(QString, type);
        QFETCH(QString, unit);
        QFETCH(QString, volume);
        QFETCH(int, injections);
        QFETCH(QString, text);
        QCOMPARE(VolMassText(type, unit, volume, injections), text);
    }

    // The checks run in a fixed order: instrument, method, calibration, result file, whether that
    // file can be added to, and then the details. Each step here satisfies one more of them, so
    // the next message or window shows which check comes next.
    void analyseChecksInOrder()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        r.S.InstrumentActive = false;
        prompts->ExpectMessage("", mtWarning, mrOk);
        r.sa.btnAnalyseClick();
        QVERIFY(prompts->Records().last().Text.startsWith("Instrument Not Present on COM"));
        r.S.InstrumentActive = true;
        r.S.MethodLoaded = false;
        prompts->ExpectMessage("Please Load a method and try again", mtInformation, mrOk);
        r.sa.btnAnalyseClick();
        r.S.MethodLoaded = true;
        // The workstation's own calibration until the calibration page installs one.
        QVERIFY(!r.ws.Calibration()->Calibrated());
        prompts->ExpectMessage("System not calibrated", mtInformation, mrOk);
        r.sa.btnAnalyseClick();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(r.view.calls.isEmpty());

        // Calibrated: a result file is asked for; Cancel ends it there.
        r.ws.SetCalibration(&r.cal);
        // Installing a calibration must also hand it to the sequencer. The cast is there because
        // the hand-off is held as a pointer to the base type, and both sides of the comparison
        // need the same type.
        QCOMPARE(r.seq.HandOffs.Calibration, static_cast<TCalibrationHandOff *>(&r.cal));
        r.view.names = {""};
        r.sa.btnAnalyseClick();
        QCOMPARE(r.view.calls, QStringList{"New Result File|Results|.res"});
        QVERIFY(r.S.resultFile.isEmpty());

        // A name: the file is taken and the details are asked for (the last sample's, a type that
        // is no longer offered falling back to "Flow Time").
        r.S.SampleMethod = "Flow Time MFC";
        // A volume left from the last sample; once the type falls back to "Flow Time" the dialog
        // must offer "N/A" and not this 12.
        r.S.SampleVolume = "12";
        r.S.calibrationUnit = "ng";
        r.view.names = {"Run"};
        r.sa.btnAnalyseClick();
        QCOMPARE(r.S.resultFile, r.ResultFile());
        QCOMPARE(r.view.caption, "OVv3 - " + r.ResultFile());
        QCOMPARE(r.view.calls.last(), QString("sequence"));
        const TSequenceDetails &d = r.view.shown.last();
        QCOMPARE(d.SampleType, QString("Flow Time"));
        QCOMPARE(d.Volume, QString("N/A"));
        QCOMPARE(d.CalibrationUnit, QString("ng"));
        QVERIFY(!d.OfferFlowTimeMfc);
        // The fallback is stored in the state as well, although the details dialog was cancelled.
        QCOMPARE(r.S.SampleMethod, QString("Flow Time"));
        QVERIFY(!r.S.RunActive); // cancelled: nothing runs
        QVERIFY(!r.seq.FlowTimeCountDown);

        // A file results cannot be added to is refused before the run.
        QFile old(r.ResultFile());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(600, 'x'));
        old.close();
        // The expected text comes from the same function, so the test checks that the problem is
        // reported without fixing its wording.
        const QString problem = ResultFileAppendProblem(r.ResultFile());
        QVERIFY(!problem.isEmpty());
        prompts->ExpectMessage(problem, mtError, mrOk);
        r.sa.btnAnalyseClick();
        QCOMPARE(prompts->PendingExpectations(), 0);
        // Still the one call from before: the file is refused before the details are asked for, so
        // the operator types nothing in vain.
        QCOMPARE(r.view.calls.count("sequence"), 1);
    }

    void remoteSampleToTheResultFile()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        r.ws.SetCalibration(&r.cal);
        // With a result file already set, btnAnalyseClick does not ask for a name; the view has no
        // name to give and would cancel.
        r.S.resultFile = r.ResultFile();
        r.detector.CollectionTrapPg = 100;
        r.Enter("Remote", "pg");
        r.S.SampleNotes = {"river water", "bottle 4"};
        r.sa.btnAnalyseClick();
        QVERIFY(r.S.RunActive);
        QCOMPARE(r.S.MethodFileName, QString("Remote"));
        QCOMPARE(r.seq.MethodTotalTime, 18);
        // The row as prepared before the run.
        const QStringList before{"Remote", "Tap", "T1", "Short.msf", "N/A", "N/A", "N/A", "N/A", "pg"};
        // Columns 1 to 9 against a list that counts from 0, hence c - 1.
        for (int c = 1; c <= 9; ++c)
            QCOMPARE(r.Cell(c, 1), before[c - 1]);
        QCOMPARE(r.Cell(ResultCol::Blank, 1), QString("N/A"));
        QCOMPARE(r.Cell(ResultCol::Runs, 1), QString("1 of 1"));
        QCOMPARE(r.Cell(ResultCol::Flag, 1), QString("PH"));
        QCOMPARE(r.Cell(ResultCol::DateTime, 1), QString("04/05/26  09:30:00"));
        // Taken after the click, so the seconds of the run are counted from its start.
        r.tickOrigin = clock.MonotonicMs();
        r.RunUntilIdle(60000);
        QVERIFY(!r.S.RunActive);
        QCOMPARE(r.reports.size(), 1);
        const TPeakReport &p = r.reports.first();
        QVERIFY2(p.PeakHt > 20, qPrintable(QString::number(p.PeakHt)));
        // The mass is the calibration's: (peak height - intercept) / slope.
        QVERIFY(std::abs(p.Mass - (p.PeakHt - 1.0) / 0.1) < 1e-3 * p.Mass);
        // The unit is pg, a mass unit, so both columns show the evaluated mass with no blank or
        // volume applied.
        QCOMPARE(r.Cell(ResultCol::Concentration, 1), F5(p.Mass));
        QCOMPARE(r.Cell(ResultCol::HgMass, 1), F5(p.Mass));
        QCOMPARE(r.Cell(ResultCol::PeakHt, 1), F5(p.PeakHt));
        QCOMPARE(r.Cell(ResultCol::PeakArea, 1), F5(p.PeakArea));
        QCOMPARE(r.S.CurrentResultRow, 2);

        // The entry with its trace.
        const TResultEntry e = ReadResultEntry(r.ResultFile(), 1);
        QVERIFY(e.Found);
        QCOMPARE(e.Rec.R_Type, QString("Remote"));
        QCOMPARE(e.Rec.R_Name, QString("Tap"));
        // The entry holds the number as the grid shows it, rounded to five decimals, so the
        // expected value is read back from the cell and not taken from p.Mass.
        QCOMPARE(e.Rec.R_concentration, StrToFloat(r.Cell(ResultCol::Concentration, 1)));
        // The slope passes through single precision: 0.1f widened to double is about 0.1000000015,
        // too far from 0.1 for QCOMPARE to accept.
        QCOMPARE(e.Rec.R_Slope, double(0.1f));
        QCOMPARE(e.Rec.R_Rsquared, double(0.99974f));
        QCOMPARE(e.Rec.R_Notes, QString("\"river water\",\"bottle 4\""));
        // The trace as it stood at "Peak Measure Stop", when the row was written.
        const TChartSeries *trace = r.ws.SignalChart->Series(0);
        QVERIFY(p.LastPoint > 150);
        // Points 0 to LastPoint inclusive, hence the + 1; what the chart gained after the peak
        // window closed is not in the entry.
        QCOMPARE(e.Points.size(), p.LastPoint + 1);
        for (int i : {0, p.FirstPoint, p.LastPoint}) {
            // The file keeps the points in single precision, so the chart's values are narrowed
            // before comparing.
            QCOMPARE(e.Points[i].XValues, float(trace->XValue(i)));
            QCOMPARE(e.Points[i].YValues, float(trace->YValue(i)));
        }
        QVERIFY(!ReadResultEntry(r.ResultFile(), 2).Found);
    }

    void threeRemoteCleanRunsAndTheirAverage()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        r.ws.SetCalibration(&r.cal);
        r.S.resultFile = r.ResultFile();
        r.Enter("Remote Clean", "pg", 3);
        // Each run heats out what the trap holds; it is loaded again for the next run.
        r.detector.CollectionTrapPg = 60;
        // Replaces the Rig's handler, so it stores the report itself, and does so before using the
        // count: the trap gets 60 + 20 x 1 = 80 for the second run and 100 for the third.
        r.seq.OnPeakEvaluated = [&](const TPeakReport &p) {
            r.reports << p;
            r.detector.CollectionTrapPg = 60 + 20 * r.reports.size();
        };
        r.sa.btnAnalyseClick();
        r.tickOrigin = clock.MonotonicMs();
        r.RunUntilIdle(200000);
        QVERIFY(!r.S.RunActive);
        QCOMPARE(r.reports.size(), 3);
        double sum = 0;
        for (int row = 1; row <= 3; ++row) {
            QCOMPARE(r.Cell(ResultCol::Type, row), QString("Remote Clean"));
            QCOMPARE(r.Cell(ResultCol::Runs, row), QString("%1 of 3").arg(row));
            QCOMPARE(r.Cell(ResultCol::Concentration, row), F5(r.reports[row - 1].Mass));
            sum += r.reports[row - 1].Mass;
        }
        QVERIFY(r.reports[2].PeakHt > r.reports[0].PeakHt); // 100 pg against 60
        QCOMPARE(r.Cell(ResultCol::Type, 4), QString("Average Remote Clean"));
        QCOMPARE(r.Cell(ResultCol::Runs, 4), QString("Avr"));
        QCOMPARE(r.Cell(ResultCol::VolMass, 4), QString("N/A"));
        // The expected average goes through the grid's text as well, so both sides are rounded to
        // five decimals before they are compared.
        QCOMPARE(StrToFloat(r.Cell(ResultCol::Concentration, 4)), StrToFloat(F5(sum / 3)));
        // Three runs fill rows 1 to 3 and the average takes row 4, so the next sample starts in
        // row 5.
        QCOMPARE(r.S.CurrentResultRow, 5);
        QCOMPARE(r.S.SampleRepeat, 1);

        // Four entries, read back as the grid shows them (numbers as the reading format gives).
        const TResultFileRows read = OpenResultFile(r.ResultFile());
        QCOMPARE(read.Rows.size(), 4);
        for (int row = 1; row <= 4; ++row)
            for (int c = 1; c <= 23; ++c) {
                const QString shown = r.Cell(c, row);
                const QString fromFile = read.Rows[row - 1][c];
                // Numeric columns are read back with five decimals but without the grid's padding:
                // "  100.00000" in the grid is "100.00000" from the file. The remaining columns
                // come back as the same text.
                if ((c >= 10 && c <= 15) || (c >= 19 && c <= 21))
                    QCOMPARE(fromFile, FixedFiveDecimals(StrToFloat(shown), '.'));
                else if (c == ResultCol::RSquared)
                    QCOMPARE(fromFile, QString("0.99974"));
                else
                    QCOMPARE(fromFile, shown);
            }
    }

    void countDownAndSampleVolumeStarts()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        r.ws.SetCalibration(&r.cal);
        r.S.resultFile = r.ResultFile();
        // Own details, because Enter leaves flow rate and time at "N/A" and a "Flow Time" sample
        // needs both. 2.5 litres a minute for 1 minute make the 2.50 litres, and the minute
        // becomes a flowTime of 60 seconds.
        r.view.edit = [](TSequenceDetails &d) {
            d.Name = "Air";
            d.ID = "A";
            d.SampleType = "Flow Time";
            d.Unit = "ng/m³";
            d.FlowRate = "2.5";
            d.Time = "1";
            d.Volume = "2.50";
            d.Blank = "N/A";
            return true;
        };
        r.sa.btnAnalyseClick();
        QVERIFY(r.seq.FlowTimeCountDown);
        QVERIFY(!r.S.RunActive);
        QCOMPARE(r.S.flowTime, 60);
        QCOMPARE(r.S.MethodFileName, QString("FlowTime"));
        QCOMPARE(r.Cell(ResultCol::VolMass, 1), QString("2.50 (l)"));
        QCOMPARE(r.Cell(ResultCol::Time, 1), QString("1"));
        QCOMPARE(r.Cell(ResultCol::Flow, 1), QString("2.5"));
        r.tickOrigin = clock.MonotonicMs();
        // One second more than the count-down of 60, so the run has surely taken over when it is
        // checked.
        r.Run(61000);
        QVERIFY(r.S.RunActive); // after the count-down
        r.seq.AbortSequence();
        QCOMPARE(r.Cell(ResultCol::Type, 1), QString()); // the aborted row is emptied

        // "Sample Volume" waits for the operator; declining leaves nothing behind.
        r.view.edit = [](TSequenceDetails &d) {
            d.Name = "Water";
            d.ID = "W";
            d.SampleType = "Sample Volume";
            d.Unit = "pg";
            d.FlowRate = d.Time = "N/A";
            return true;
        };
        // The row is prepared before the operator is asked, so declining has to empty it again;
        // the second click then starts from a clean row.
        prompts->ExpectMessage("Please Press Ok When Sample in", mtConfirmation, mrCancel);
        r.sa.btnAnalyseClick();
        QVERIFY(!r.S.RunActive);
        QCOMPARE(r.Cell(ResultCol::Type, 1), QString());
        prompts->ExpectMessage("Please Press Ok When Sample in", mtConfirmation, mrOk);
        r.sa.btnAnalyseClick();
        QVERIFY(r.S.RunActive);
        QCOMPARE(r.S.MethodFileName, QString("SampleVolume"));
        QVERIFY(r.seq.RunSteps == r.seq.DirectSteps);
        QCOMPARE(prompts->PendingExpectations(), 0);
        // The run is not played to its end here, so its state is cleared by hand before the Rig
        // goes.
        r.seq.ResetRunState();
    }

    // The operator always enters 3 injections; only a type containing 80.227 keeps them, and the
    // others fall back to 1. That count also scales the amount shown: 0.25 x 3 = 0.750 g against
    // 0.250 g.
    void injectionsCountOnlyFor80227_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("kept");
        QTest::newRow("70.318") << "70.318" << 1;
        QTest::newRow("70.318+80.227") << "70.318+80.227" << 3;
        QTest::newRow("Remote+70.318") << "Remote+70.318" << 1;
    }
    void injectionsCountOnlyFor80227()
    {
        QFETCH(QString, type);
        QFETCH(int, kept);
        TPromptsGuard prompts;
        Rig r(clock);
        r.ws.SetCalibration(&r.cal);
        r.S.resultFile = r.ResultFile();
        r.view.edit = [type](TSequenceDetails &d) {
            d.Name = "Liquid";
            d.ID = "L";
            d.SampleType = type;
            d.Unit = "ng/g";
            d.Volume = "0.25";
            d.Blank = "0";
            d.InjectionCount = 3;
            return true;
        };
        r.sa.btnAnalyseClick();
        QCOMPARE(r.S._80227NumOfInj, kept);
        QCOMPARE(r.Cell(ResultCol::VolMass, 1), Format("%7.3f", {0.25 * kept}) + " (g)");
        r.seq.AbortSequence();
    }

    void newOpenAndSaveAs()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        r.ws.SetCalibration(&r.cal);
        r.S.resultFile = r.ResultFile();
        // Two entries in the file and the grid.
        for (int row = 1; row <= 2; ++row) {
            r.ws.sgResults->SetCells(ResultCol::Type, row, "Remote");
            r.ws.sgResults->SetCells(ResultCol::Name, row, QString("S%1").arg(row));
            r.ws.sgResults->SetCells(ResultCol::Units, row, "pg");
            r.ws.sgResults->SetCells(ResultCol::Flag, row, "PH");
            r.S.CurrentResultRow = row;
            // The numbers must be in the grid before the row is appended, since the entry is made
            // from the row. The masses are 100 and 200, so the two entries can be told apart after
            // opening.
            r.sa.UpdateSequenceGrid(100.0 * row, 20, 5, 15, 90);
            r.sa.AppendResultRecord(row);
        }
        QCOMPARE(OpenResultFile(r.ResultFile()).Rows.size(), 2);

        // "&Save As": a copy under the new name, which becomes the result file.
        const QString copy = r.dir.filePath("Results/Copy.res");
        prompts->ExpectSaveFile(copy);
        r.sa.btnResultsSaveAsClick();
        QCOMPARE(r.S.resultFile, copy);
        QFile a(r.ResultFile()), b(copy);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // Byte for byte the same, and the original stays where it was.
        QCOMPARE(b.readAll(), a.readAll());
        QCOMPARE(r.view.hourglass, 0);
        // The path is spelled differently but names the current result file. Saving a file onto
        // itself must report success and leave both the file and its recorded name as they are.
        QVERIFY(r.sa.SaveResultFileAs(r.dir.filePath("Results/../Results/Copy.res"))); // the same file
        QCOMPARE(r.S.resultFile, copy);

        // "&New": the results are offered for saving, then the grid empties; Cancel in the name
        // dialog leaves no result file (the next analysis asks for one).
        prompts->ExpectMessage("Do you want to save the results ?", mtInformation, mrNo);
        r.view.names = {""};
        r.sa.btnResultsNewClick();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(r.Cell(ResultCol::Type, 1), QString());
        // Emptying the grid spares the titles in row 0 and the row numbers in column 0.
        QCOMPARE(r.Cell(ResultCol::Type, 0), QString("Type"));
        QCOMPARE(r.Cell(0, 1), QString("1"));
        QCOMPARE(r.S.CurrentResultRow, 1);
        QVERIFY(r.S.resultFile.isEmpty());
        QCOMPARE(r.view.caption, QString("OVv3 - "));
        // With a name: a fresh file (the grid is empty, so no question).
        r.view.names = {"Fresh"};
        r.sa.btnResultsNewClick();
        QCOMPARE(r.S.resultFile, r.dir.filePath("Results/Fresh.res"));

        // "&Open": the rows of the file, the next row after them.
        prompts->ExpectOpenFile(r.ResultFile());
        r.sa.btnResultsOpenClick();
        QCOMPARE(r.S.resultFile, r.ResultFile());
        QCOMPARE(r.Cell(ResultCol::Name, 2), QString("S2"));
        // Row 2 had a mass of 200 in pg; read from the file it comes without the padding of a
        // freshly measured row.
        QCOMPARE(r.Cell(ResultCol::Concentration, 2), QString("200.00000"));
        QCOMPARE(r.Cell(ResultCol::RSquared, 2), QString("0.99974"));
        QCOMPARE(r.S.CurrentResultRow, 3);
        QCOMPARE(r.view.caption, "OVv3 - " + r.ResultFile());
        QCOMPARE(r.view.hourglass, 0);
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    void failedAppendIsReported()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        r.S.resultFile = r.dir.path(); // a folder: cannot be written as a file
        r.ws.sgResults->SetCells(ResultCol::Type, 1, "Remote");
        prompts->ExpectError("");
        r.sa.AppendResultRecord(1);
        QCOMPARE(prompts->PendingExpectations(), 1); // shown from the event loop, not from the tick
        QVERIFY(WaitFor([&] { return prompts->PendingExpectations() == 0; }));
    }

    void rowColoursFollowTheFlag()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        TStringGridModel *g = r.ws.sgResults;
        // Selects a row that is not looked at, because a selected row is coloured differently and
        // rows 2 to 5 are to be seen unselected.
        r.sa.SetSelectedRow(1);
        g->SetCells(ResultCol::Flag, 2, "PH,O");
        g->SetCells(ResultCol::Flag, 3, "PH,E");
        // Both marks at once: O wins over E, whatever their order in the flag.
        g->SetCells(ResultCol::Flag, 4, "PA,E,O");
        g->SetCells(ResultCol::Flag, 5, "PA");
        QCOMPARE(g->CellColor(ResultCol::Name, 2), TSampleAnalysis::OverRangeColour);
        QCOMPARE(g->FontColor(ResultCol::Name, 2), TSampleAnalysis::White);
        QCOMPARE(g->CellColor(ResultCol::DateTime, 3), TSampleAnalysis::HighStandardColour);
        QCOMPARE(g->CellColor(ResultCol::Type, 4), TSampleAnalysis::OverRangeColour);
        // 0 stands for no colour of its own; neither "PH" nor "PA" alone colours a row.
        QCOMPARE(g->CellColor(ResultCol::Type, 5), 0u);
        QCOMPARE(g->FontColor(ResultCol::Type, 5), 0u);
        QCOMPARE(g->CellColor(0, 2), 0u); // the row numbers keep theirs
        // The selected row shows the colour in its text.
        r.sa.SetSelectedRow(2);
        // Selection moves the colour from the background to the text, so the mark stays visible
        // under the highlight; selecting another row moves it back.
        QCOMPARE(g->CellColor(ResultCol::Name, 2), 0u);
        QCOMPARE(g->FontColor(ResultCol::Name, 2), TSampleAnalysis::OverRangeColour);
        r.sa.SetSelectedRow(3);
        QCOMPARE(g->CellColor(ResultCol::Name, 2), TSampleAnalysis::OverRangeColour);
        // A flag that loses its mark loses the colour.
        g->SetCells(ResultCol::Flag, 2, "PH");
        // The colour follows the flag cell as it is now, so changing the cell is enough and no
        // separate reset is needed.
        QCOMPARE(g->CellColor(ResultCol::Name, 2), 0u);
    }

    void columnChooser()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        // One item for each result column from 1 to 23; the row number column cannot be hidden.
        // The chooser writes "Vol/Mass" without the spaces of the grid title, so the two lists are
        // not interchangeable as text.
        QCOMPARE(ResultColumnChooserItems().size(), 23);
        QCOMPARE(ResultColumnChooserItems().at(7), QString("Vol/Mass"));
        QCOMPARE(ResultGridTitles().at(ResultCol::VolMass), QString("Vol / Mass"));
        QCOMPARE(r.Cell(ResultCol::Runs, 0), QString("# Runs"));
        r.sa.SetColumnHidden(ResultCol::Temp, true);
        r.sa.SetColumnHidden(ResultCol::RSquared, true);
        QVERIFY(r.ws.sgResults->IsHiddenColumn(ResultCol::Temp));
        // Showing one column again must leave the other hidden; UnhideAll below brings back what
        // is left.
        r.sa.SetColumnHidden(ResultCol::Temp, false);
        QVERIFY(!r.ws.sgResults->IsHiddenColumn(ResultCol::Temp));
        QVERIFY(r.ws.sgResults->IsHiddenColumn(ResultCol::RSquared));
        r.sa.UnhideAll();
        QVERIFY(!r.ws.sgResults->IsHiddenColumn(ResultCol::RSquared));
    }

    void trapCleanCommandsWaitForTheLink()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        QStringList written;
        // Takes the simulated instrument off the line: commands are only noted, without their line
        // end, and nothing answers them.
        r.line->OnWritten = [&](const QByteArray &bytes) { written << QString::fromLatin1(bytes).trimmed(); };
        r.ws.OVIIinstrument->SetCommand("!B40"); // no answer: the link stays busy
        QVERIFY(r.ws.OVIIinstrument->FBusy);
        r.S.GasAbsent1stTime = false;
        r.ws.SendTrapCleanCommand("?A");
        QVERIFY(r.S.GasAbsent1stTime); // the gas question is armed again
        // While the link is busy the second command waits in the queue and must not reach the
        // line.
        QCOMPARE(written, QStringList{"!B40"});
        QCOMPARE(r.ws.OVIIinstrument->PendingCommands(), QStringList{"?A"});
        // A status packet from the instrument frees the link, and the waiting command goes out by
        // itself.
        r.line->Feed(r.instrument.StatusPacket(r.Seconds()));
        r.Settle();
        QCOMPARE(written, (QStringList{"!B40", "?A"}));
        r.S.PlcGas1Alarm = false;
        r.S.PlcGas2Alarm = true;
        // The word gives the number of the gas whose alarm is set: only the second is, so 2.
        QCOMPARE(r.ws.GasAbsentWord(), 2);
    }
};

// Supplies main with an application object, which the event processing in Settle needs. The moc
// file is included below because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(TestSampleAnalysis)
#include "tst_sampleanalysis.moc"
