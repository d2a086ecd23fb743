// The method run sequencer driven by the dispatcher tick on a manual clock: the workstation's
// link on a scripted line whose far end is the simulator's instrument and mercury detector, a
// status packet every 100 ms, a tick every second.  A 170 s run takes milliseconds.

#include "InstrumentModel.h"
#include "StubCalibration.h"
#include "MercuryDetector.h"
#include "TestSupport.h"

#include "platform/core/ChartModel.h"
#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "platform/core/IniFile.h"
#include "platform/core/ScriptedComPort.h"
#include "platform/core/StringGridModel.h"
#include "workstation/core/LiveSignal.h"
#include "workstation/core/RunSequencer.h"
#include "workstation/core/Workstation.h"
#include "workstation/instrument/DMunit.h"

#include <QTemporaryDir>
#include <QTimer>
#include "workstation/core/SampleAnalysis.h"
#include "workstation/core/SeriesAnalysis.h"
#include "workstation/core/ServiceTests.h"
#include <QtTest>
#include <cmath>

namespace {

struct TRecordingView : TRunView
{
    QStringList statuses;
    QStringList countDowns;
    QList<QPair<int, int>> progress; // elapsed, total seconds
    QList<bool> idle;
    QPair<bool, bool> measuring{false, false};
    int checkShown = 0;
    int checkClosed = 0;
    bool checkOpen = false;
    QList<QPair<float, float>> checkValues;
    // Runs while the baseline check window is open (the ticks go on); returns whether the
    // operator pressed OK.
    std::function<bool()> whileChecking;

    void SetStatus(const QString &s) override { statuses << s; }
    void SignalTextsChanged() override {}
    void MeasuringChanged(bool b, bool s) override { measuring = {b, s}; }
    void SetCountDown(const QString &t) override { countDowns << t; }
    void SetRunProgress(int elapsed, int total) override { progress.append({elapsed, total}); }
    void SetControlsIdle(bool i) override { idle << i; }
    bool ShowBaselineCheck(float t, float s) override
    {
        ++checkShown;
        checkOpen = true;
        checkValues.append({t, s});
        const bool ok = whileChecking ? whileChecking() : false;
        checkOpen = false;
        return ok;
    }
    void UpdateBaselineCheck(float t, float s) override { checkValues.append({t, s}); }
    void CloseBaselineCheck() override
    {
        ++checkClosed;
        checkOpen = false;
    }
};

struct TRecordingCalibration : TCalibrationHandOff
{
    TWorkstationState *S = nullptr;
    QList<QPair<float, float>> points;
    float slope = 0.5f;
    float high = 1e9f;
    bool autoCal = false;
    int autoCalEnded = 0, autoCalStopped = 0;
    void HandleCalibration(float ht, float area) override
    {
        points.append({ht, area});
        S->CalibrationType = -1;
        S->TrapCalZeroRun1 = false;
    }
    float Slope() const override { return slope; }
    double MassFromResponse(float r) override { return r * 2.0; }
    float HighStdPkHt() const override { return high; }
    bool AutoCalibrating() const override { return autoCal; }
    void AutoCalRunEnded() override { ++autoCalEnded; }
    void StopAutoCalibration() override { ++autoCalStopped; }
};

struct TRecordingResults : TResultsHandOff
{
    TWorkstationState *S = nullptr;
    TRunSequencer *seq = nullptr;
    QList<QList<double>> rows; // mass, signal, baseline, height, area
    QList<int> appended;
    int analyses = 0;
    void UpdateSequenceGrid(double m, float s, float b, float h, float a) override
    {
        rows.append({m, s, b, h, a});
        S->CurrentResultRow += 1;
    }
    void AppendResultRecord(int row) override { appended << row; }
    void DoAnalyseClick() override
    {
        ++analyses;
        seq->PrepareRun();
        seq->SetRunLength(IsRemoteRunKind(S->MethodFileName));
        seq->StartRun();
    }
};

// The workstation with the simulated instrument at the far end of its line.
struct Rig
{
    TManualClock &clock;
    TScriptedComPort *line = new TScriptedComPort;
    TDM dm;
    TMercuryDetector detector{3};
    TSimInstrument instrument{detector, {}};
    TWorkstation ws{&dm, line};
    TRecordingView view;
    TRunSequencer &seq = *ws.Sequencer;
    TWorkstationState &S = ws.State;
    QList<QPair<double, QString>> sent; // seconds since the run start, command
    qint64 tickOrigin = 0;
    QList<TPeakReport> reports;
    bool answer = true;

    explicit Rig(TManualClock &c, bool vantrel = false) : clock(c)
    {
        if (vantrel)
            instrument.Settings().TypeByte = 120;
        line->OnWritten = [this](const QByteArray &bytes) {
            for (const QByteArray &l : bytes.split('\r')) {
                if (l.isEmpty())
                    continue;
                sent.append({double(clock.MonotonicMs() - S.MethodStartMs) / 1000.0, QString::fromLatin1(l)});
                if (answer)
                    line->Feed(instrument.Command(QString::fromLatin1(l), Seconds()));
            }
        };
        ws.OVIIinstrument->SetPortName("/dev/scripted");
        ws.OVIIinstrument->SetPortOpen(true);
        if (vantrel) {
            ws.OVIIinstrument->SetGType(gtDUDVantrel);
            S.VantrelFlag = true;
        }
        Settle();
        S.InstrumentActive = true;
        S.CurrentMethod = DefaultMethod(vantrel, Now());
        S.CurrentMethod.Method_Name = vantrel ? "Default.ssf" : "Default.msf";
        S.MethodLoaded = true;
        S.MethodGainText = "1000";
        seq.RetimeSteps();
        // The sequencer alone: the workstation's own results and calibration hand-offs are
        // taken off; each test installs what it watches.
        seq.HandOffs = TRunHandOffs{};
        seq.SetView(&view);
        ws.LiveSignal->SetView(&view);
        seq.OnPeakEvaluated = [this](const TPeakReport &r) { reports << r; };
        sent.clear();
    }
    double Seconds() const { return double(clock.MonotonicMs()) / 1000.0; }
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    bool Start(const QString &kind)
    {
        sent.clear();
        const bool ok = seq.StartMethodRun(kind);
        tickOrigin = clock.MonotonicMs();
        return ok;
    }
    // Instrument time passes: a status packet every 100 ms, a dispatcher tick every second.
    void Run(qint64 ms)
    {
        const qint64 until = clock.MonotonicMs() + ms;
        while (clock.MonotonicMs() < until) {
            clock.Advance(100);
            if (answer)
                line->Feed(instrument.StatusPacket(Seconds()));
            Settle();
            if ((clock.MonotonicMs() - tickOrigin) % 1000 == 0)
                ws.TimerDispatcherTimer();
            Settle();
        }
    }
    void RunUntilIdle(qint64 limitMs)
    {
        const qint64 until = clock.MonotonicMs() + limitMs;
        while ((S.RunActive || seq.FlowTimeCountDown) && clock.MonotonicMs() < until)
            Run(1000);
    }
    // The commands sent, without the gain queries the auto-range timer adds in real time.
    QList<QPair<double, QString>> Commands() const
    {
        QList<QPair<double, QString>> out;
        for (const auto &c : sent)
            if (c.second != QLatin1String("?B"))
                out << c;
        return out;
    }
    QStringList CommandTexts() const
    {
        QStringList out;
        for (const auto &c : Commands())
            out << c.second;
        return out;
    }
};

// A series on the rig: a calibration in pg, a result file in a data folder of its own, and the
// workstation's series analysis as the sequencer's series hand-off (the rig takes it off).
struct SeriesBench
{
    Rig &r;
    TStubCalibration cal;
    QTemporaryDir dir;
    TSeriesAnalysis &sa;

    explicit SeriesBench(Rig &rig) : r(rig), sa(*rig.ws.SeriesAnalysis)
    {
        r.ws.SetCalibration(&cal);
        r.S.DataFolder = dir.path();
        r.S.resultFile = dir.filePath("Series.res");
        r.S.calibrationUnit = "pg";
        r.seq.HandOffs.Series = &sa;
    }
    ~SeriesBench()
    {
        r.seq.AbortSequence();
        r.ws.SetCalibration(nullptr);
    }
};

using TTimed = QList<QPair<double, QString>>;

} // namespace

class TestSequencer : public QObject
{
    Q_OBJECT
    TManualClock clock{EncodeDateTime(2026, 12, 14, 10, 0, 0)};
    TClock *previous = nullptr;

private slots:
    void init()
    {
        previous = SetClock(&clock);
        QLocale::setDefault(QLocale::c());
    }
    void cleanup() { SetClock(previous); }

    void fullDefaultRunSendsEveryStepAtItsTime()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        r.detector.CollectionTrapPg = 100;
        QVERIFY(r.Start("TestRun"));
        QCOMPARE(r.seq.MaxContinuousTime, 168);
        QCOMPARE(r.view.statuses.last(), QString("Executing TestRun Method Sequence"));
        QCOMPARE(r.view.idle, QList<bool>{false});
        r.RunUntilIdle(200000);
        const TTimed expected{{1, "!BC0"},  {3, "!G3H"},   {4, "?A"},    {33, "?A"},   {34, "!G0H"},
                              {49, "!G0L"}, {50, "!G5H"}, {170, "!G5L"}, {171, "?D"}, {172, "!G4C"}};
        QCOMPARE(r.Commands(), expected);
        QVERIFY(!r.S.RunActive);
        QVERIFY(!r.S.RecordRawData);
        QCOMPARE(r.view.statuses.last(), QString("End Of \"TestRun\" Method Sequence"));
        QCOMPARE(r.view.idle.last(), true);
        QCOMPARE(r.view.countDowns.last(), QString("0:00"));
        QCOMPARE(r.S.PeakCount, 0); // sums cleared at the end

        // The peak: released at "!G0H", area proportional to the 100 pg collected (sensitivity
        // 2 per pg), height from the fixed shape (area / (width x e)) on the baseline of 5.
        QCOMPARE(r.reports.size(), 1);
        const TPeakReport &p = r.reports.first();
        QVERIFY2(std::abs(p.PeakArea - 200.0) < 4.0, qPrintable(QString::number(p.PeakArea)));
        QVERIFY2(std::abs(p.PeakHt - 200.0 / (2.0 * std::exp(1.0))) < 0.8, qPrintable(QString::number(p.PeakHt)));
        QVERIFY(std::abs(p.Baseline - 5.0) < 0.2);
        QVERIFY(std::abs(p.Signal - (p.Baseline + p.PeakHt)) < 1e-4);
        // The peak window held the packets from "Peak Measure Start" to "Peak Measure Stop".
        QVERIFY(std::abs((p.LastPoint - p.FirstPoint) - 1360) <= 20);
        QCOMPARE(r.ws.sgResults->Cells(11, 1), QString()); // no results hand-off: nothing written
    }

    void countDownShowsTheRemainingRunTime()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        QVERIFY(r.Start("TestRun"));
        r.Run(5000);
        // The run is as long as its last step (171 s).
        QCOMPARE(r.seq.MethodTotalTime, 171);
        QCOMPARE(r.view.countDowns.mid(r.view.countDowns.size() - 5),
                 (QStringList{"2:50", "2:49", "2:48", "2:47", "2:46"}));
        // The bar beside it: the same seconds, elapsed of the run's length.
        QCOMPARE(r.view.progress.mid(r.view.progress.size() - 5),
                 (QList<QPair<int, int>>{{1, 171}, {2, 171}, {3, 171}, {4, 171}, {5, 171}}));
        QVERIFY(r.view.measuring.first); // baseline window open since 4 s
        QCOMPARE(qRound(r.ws.SignalChart->BottomAxis().Maximum * 60), 171);
        QCOMPARE(r.ws.SignalChart->LeftAxis().Maximum, 1100.0);
        r.RunUntilIdle(200000);
        QCOMPARE(r.view.progress.last(), (QPair<int, int>{0, 0})); // empty once the run is over
    }

    void peakEvaluationOfAScriptedTrace_data()
    {
        QTest::addColumn<bool>("lead"); // an earlier point (-1 min, 999) before the trace
        QTest::addColumn<QList<double>>("seconds");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<int>("peakCount");
        QTest::addColumn<QString>("peakText");
        QTest::addColumn<QString>("baselineText");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("area");
        QTest::addColumn<int>("first"); // first chart point of the window
        // The last four points are the window: 0.5 x ((0+20)x1 + (20+40)x1 + (40+10)x1) = 65.
        QTest::newRow("four points") << true << QList<double>{0, 1, 2, 3, 4} << QList<double>{10, 10, 30, 50, 20}
                                     << 4 << "   50.00" << "   10.00" << 40.0 << 65.0 << 2;
        // Uneven spacing: 0.5 x ((2+6) x 0.5 + (6+4) x 2) = 12.
        QTest::newRow("uneven") << true << QList<double>{0, 0.5, 2.5} << QList<double>{3, 7, 5} << 3 << "    7.00"
                                << "    1.00" << 6.0 << 12.0 << 1;
        // More peak packets than points: from the chart's first point (a minute before, at 999).
        QTest::newRow("count past the start") << true << QList<double>{0, 1} << QList<double>{0, 10} << 9
                                              << "   10.00" << "    0.00" << 10.0 << 0.5 * (999 * 60 + 10) << 0;
        // A single point has no area; texts that hold no number count as 0.
        QTest::newRow("one point") << true << QList<double>{0} << QList<double>{4} << 1 << "" << "abc" << 0.0 << 0.0
                                   << 1;
        QTest::newRow("empty chart") << false << QList<double>{} << QList<double>{} << 0 << "    2.50" << "" << 2.5
                                     << 0.0 << 1;
        // Below the baseline counts negative.
        QTest::newRow("below baseline") << true << QList<double>{0, 1, 2} << QList<double>{5, 3, 5} << 3
                                        << "    5.00" << "    5.00" << 0.0 << -2.0 << 1;
    }
    void peakEvaluationOfAScriptedTrace()
    {
        QFETCH(bool, lead);
        QFETCH(QList<double>, seconds);
        QFETCH(QList<double>, values);
        QFETCH(int, peakCount);
        QFETCH(QString, peakText);
        QFETCH(QString, baselineText);
        QFETCH(double, height);
        QFETCH(double, area);
        QFETCH(int, first);
        Rig r(clock);
        TChartSeries *s = r.ws.SignalChart->Series(0);
        s->Clear();
        if (lead)
            s->AddXY(-1, 999);
        for (int i = 0; i < seconds.size(); ++i)
            s->AddXY(seconds[i] / 60.0, values[i]);
        r.S.PeakCount = peakCount;
        r.S.PeakText = peakText;
        r.S.BaselineText = baselineText;
        const TPeakReport p = r.seq.EvaluatePeak();
        QCOMPARE(p.PeakHt, float(height));
        QVERIFY2(std::abs(p.PeakArea - area) < 1e-3 * std::max(1.0, std::abs(area)), qPrintable(QString::number(p.PeakArea)));
        QCOMPARE(p.FirstPoint, first);
    }

    void gainQueryRefusedByABusyLinkIsNotLost()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        r.S.CurrentMethod.AutoRange = 0; // auto-range "YES"
        QVERIFY(r.Start("TestRun"));
        r.Run(3000); // "!B" at 1 s, "!G3H" at 3 s
        QVERIFY(!r.ws.OVIIinstrument->GainSet);
        // The gain query falls due on the tick that sends a step: the link is busy.
        r.clock.Advance(1000);
        r.ws.TimerDispatcherTimer(); // "?A" at 4 s, its packet not yet read
        QVERIFY(r.ws.OVIIinstrument->FBusy);
        r.ws.OVIIinstrument->AutoRangeTimerTimer();
        QCOMPARE(r.ws.OVIIinstrument->PendingCommands(), QStringList{"?B"});
        Rig::Settle();
        QCOMPARE(r.sent.last().second, QString("?B"));
        Rig::Settle();
        QVERIFY(r.ws.OVIIinstrument->GainSet);
        QVERIFY(r.ws.OVIIinstrument->PendingCommands().isEmpty());
    }

    void autoRangedRunStepsDownAndKeepsTheScale()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        r.S.CurrentMethod.AutoRange = 0;
        r.detector.CollectionTrapPg = 3000; // well past the detector's 999.9 at gain 1000
        QVERIFY(r.Start("TestRun"));
        r.Run(4000);
        r.ws.OVIIinstrument->AutoRangeTimerTimer(); // what the 3 s timer does
        r.Run(31000);
        QVERIFY(r.ws.OVIIinstrument->GainSet);
        r.Run(2000); // the peak rises: saturation at 35 s
        QCOMPARE(r.CommandTexts().count("!B80"), 1);
        QCOMPARE(r.S.GainEditText, QString("100"));
        r.ws.OVIIinstrument->AutoRangeTimerTimer();
        r.RunUntilIdle(200000);
        QCOMPARE(r.S.GainMultiplier, 10);
        QCOMPARE(r.ws.SignalChart->LeftAxis().Maximum, 11000.0);
        // Back on the method's scale the peak keeps its area (3000 pg x 2), less what went by
        // while saturated before the step.
        const TPeakReport &p = r.reports.first();
        QVERIFY2(p.PeakArea > 3000 && p.PeakArea < 6100, qPrintable(QString::number(p.PeakArea)));
        QVERIFY(p.Signal > 999);
    }

    void tableIsCopiedOncePerRun()
    {
        // A trap calibration point runs the remote table; the calibration's "Peak Measure Stop"
        // sets the calibration kind back to -1, which selects the direct table - the run still
        // ends with the remote table's "Stop Flush".
        TPromptsGuard prompts;
        Rig r(clock);
        TRecordingCalibration cal;
        cal.S = &r.S;
        r.seq.HandOffs.Calibration = &cal;
        r.S.CalibrationType = 1;
        QVERIFY(r.Start("Calibration"));
        QCOMPARE(r.view.statuses.last(), QString("Calibrating"));
        r.RunUntilIdle(400000);
        QCOMPARE(cal.points.size(), 1);
        const TTimed tail{{321, "!G5L"}, {322, "?D"}, {323, "!G4C"}};
        QCOMPARE(r.Commands().mid(r.Commands().size() - 3), tail);
        QCOMPARE(r.seq.MaxRemoteTime, 323);
    }

    void tablesFollowTheInstrumentType()
    {
        // Connected to a DUD Vantrel, then to an OV2: the run uses the OV2's commands.
        TPromptsGuard prompts;
        Rig r(clock);
        r.ws.OVIIinstrument->SetGType(gtDUDVantrel);
        r.seq.BuildDefaultSteps();
        QCOMPARE(r.seq.DirectSteps[0].Command, QString("!G4H"));
        r.ws.OVIIinstrument->SetGType(gtOV2);
        QVERIFY(r.Start("TestRun"));
        QCOMPARE(r.seq.RunSteps[0].Command, QString("!G3H"));
        QCOMPARE(r.seq.RunSteps[6].Time, 170); // and the method's times
    }

    void wallClockJumpDoesNotMoveSteps()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        QVERIFY(r.Start("TestRun"));
        r.Run(10000);
        clock.SetNow(clock.Now() - 1.0 / 24); // the PC's clock goes back an hour
        r.Run(30000);
        clock.SetNow(clock.Now() + 1.0); // and a day forward
        r.Run(2000);
        const TTimed expected{{1, "!BC0"}, {3, "!G3H"}, {4, "?A"}, {33, "?A"}, {34, "!G0H"}};
        QCOMPARE(r.Commands(), expected);
    }

    void baselineCheckEndsTheRunWhenTheSignalIsBack()
    {
        // Check type 1 with value 10 and a peak maximum of 500: the allowance is 50.
        TPromptsGuard prompts;
        Rig r(clock);
        r.S.CurrentMethod.BaseLine_checkType = 1;
        r.S.CurrentMethod.BaseLine_checkValue = 10;
        QVERIFY(r.Start("TestRun"));
        r.Run(171000);
        QCOMPARE(r.sent.last().second, QString("?D"));
        r.S.BaselineText = "   20.00";
        r.S.PeakMaximum = 500;
        r.S.SignalValue = 80;
        r.answer = false; // no stream: the test sets the signal
        int ticksWhileOpen = 0;
        r.view.whileChecking = [&] {
            // The window is modal; the dispatcher goes on ticking.
            for (float signal : {75.f, 72.f, 70.f}) {
                r.S.SignalValue = signal;
                r.clock.Advance(1000);
                r.ws.TimerDispatcherTimer();
                ++ticksWhileOpen;
                if (!r.view.checkOpen)
                    break;
            }
            return false;
        };
        r.clock.Advance(1000);
        r.ws.TimerDispatcherTimer(); // the end of the table: 80 is above 20 + 50
        QVERIFY(r.S.RunActive);
        QVERIFY(r.S.BaselineCheckOn);
        QCOMPARE(r.seq.BaselineChkValue, 50.0f);
        QCOMPARE(r.view.checkShown, 0);
        Rig::Settle(); // the window opens from the event loop
        QCOMPARE(r.view.checkShown, 1);
        QCOMPARE(ticksWhileOpen, 3);
        QCOMPARE(r.view.checkValues, (QList<QPair<float, float>>{{70, 80}, {70, 75}, {70, 72}}));
        QCOMPARE(r.view.checkClosed, 1);
        QVERIFY(!r.S.RunActive); // 70 reached: the run ended
        QVERIFY(!r.S.BaselineCheckOn);
        QCOMPARE(r.sent.last().second, QString("!G4C"));
    }

    void baselineCheckOverriddenByOk()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        r.S.CurrentMethod.BaseLine_checkType = 2; // units
        r.S.CurrentMethod.BaseLine_checkValue = 5;
        QVERIFY(r.Start("TestRun"));
        r.Run(171000);
        r.answer = false;
        r.S.BaselineText = "   20.00";
        r.S.SignalValue = 90;
        r.view.whileChecking = [] { return true; }; // OK at once
        r.clock.Advance(1000);
        r.ws.TimerDispatcherTimer();
        Rig::Settle();
        QCOMPARE(r.view.checkShown, 1);
        QCOMPARE(r.view.checkValues.first(), qMakePair(25.0f, 90.0f));
        QVERIFY(r.S.RunActive);
        QVERIFY(!r.S.BaselineCheckOn);
        r.clock.Advance(1000);
        r.ws.TimerDispatcherTimer(); // the next tick ends the run
        QVERIFY(!r.S.RunActive);
        QCOMPARE(r.view.checkShown, 1);
    }

    void tickIsNotEnteredTwice()
    {
        // The end of a run waits 500 ms after "!G4C"; a tick falling due meanwhile must not end
        // the run again or start the next repeat twice.
        TPromptsGuard prompts;
        Rig r(clock);
        TRecordingResults results;
        results.S = &r.S;
        results.seq = &r.seq;
        r.seq.HandOffs.Results = &results;
        r.S.SampleRepeat = 2;
        QVERIFY(r.Start("TestRun"));
        r.Run(171000);
        int nested = 0;
        QTimer::singleShot(0, [&] {
            QVERIFY(r.seq.InTick());
            r.ws.TimerDispatcherTimer();
            ++nested;
        });
        r.clock.Advance(1000);
        r.ws.TimerDispatcherTimer();
        QCOMPARE(nested, 1);
        QCOMPARE(r.CommandTexts().count("!G4C"), 1);
        QCOMPARE(results.analyses, 1);
        QCOMPARE(r.S.repeatCount, 2);
        QVERIFY(r.S.RunActive); // the second run
        QVERIFY(!r.seq.StartMethodRun("TestRun")); // refused while it runs
        r.RunUntilIdle(200000);
        QCOMPARE(results.analyses, 1);
        QCOMPARE(results.rows.size(), 2);
        QCOMPARE(results.appended, (QList<int>{1, 2}));
        QCOMPARE(r.S.repeatCount, 1);
        QCOMPARE(r.S.SampleRepeat, 1);
    }

    void remoteCleanWritesTheAverageRow()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        TRecordingResults results;
        results.S = &r.S;
        results.seq = &r.seq;
        r.seq.HandOffs.Results = &results;
        TRecordingCalibration cal;
        cal.S = &r.S;
        r.seq.HandOffs.Calibration = &cal;
        r.S.SampleRepeat = 3;
        r.S.SampleMethod = "Remote Clean";
        r.S.SampleName = "Stack";
        r.S.SampleUnit = "ng/m³";
        QVERIFY(r.Start("RemoteClean"));
        QCOMPARE(r.seq.MethodTotalTime, 323);
        r.RunUntilIdle(3 * 340000);
        QCOMPARE(results.analyses, 2);
        QCOMPARE(results.rows.size(), 4);
        // The average row: written at the row after the three runs, sums / 3.
        for (int k = 0; k < 5; ++k) {
            const double mean = (results.rows[0][k] + results.rows[1][k] + results.rows[2][k]) / 3;
            QVERIFY2(std::abs(results.rows[3][k] - mean) < 1e-3 * std::max(1.0, std::abs(mean)), qPrintable(QString::number(k)));
        }
        QCOMPARE(results.rows[0][0], results.rows[0][3] * 2.0); // mass from the peak height
        QCOMPARE(r.ws.sgResults->Cells(1, 4), QString("Average Remote Clean"));
        QCOMPARE(r.ws.sgResults->Cells(2, 4), QString("Stack"));
        QCOMPARE(r.ws.sgResults->Cells(9, 4), QString("ng/m³"));
        QCOMPARE(r.ws.sgResults->Cells(17, 4), QString("Avr"));
        TDateTime written = 0;
        QVERIFY(TryParseDateTime("dd/mm/yy  hh:nn:ss", r.ws.sgResults->Cells(23, 4), written));
        QVERIFY(std::abs(written - Now()) * 86400 < 3);
        QCOMPARE(results.appended, (QList<int>{1, 2, 3, 4}));
        QCOMPARE(r.seq.AvConc, 0.0);
        QCOMPARE(r.S.SampleRepeat, 1);
    }

    void massAndTheHighStandardFlag_data()
    {
        QTest::addColumn<float>("slope");
        QTest::addColumn<float>("high");
        QTest::addColumn<bool>("massGiven");
        QTest::addColumn<QString>("flag");
        QTest::newRow("within the standards") << 0.5f << 1000.f << true << "PH";
        QTest::newRow("above the highest") << 0.5f << 1.f << true << "PH,E";
        QTest::newRow("no slope") << float(NAN) << 1000.f << true << "PH";
        QTest::newRow("falling slope") << -0.5f << 1000.f << false << "PH";
    }
    void massAndTheHighStandardFlag()
    {
        QFETCH(float, slope);
        QFETCH(float, high);
        QFETCH(bool, massGiven);
        QFETCH(QString, flag);
        TPromptsGuard prompts;
        Rig r(clock);
        TRecordingCalibration cal;
        cal.S = &r.S;
        cal.slope = slope;
        cal.high = high;
        r.seq.HandOffs.Calibration = &cal;
        r.detector.CollectionTrapPg = 50;
        r.ws.sgResults->SetCells(18, 1, "PH");
        QVERIFY(r.Start("TestRun"));
        r.RunUntilIdle(200000);
        QCOMPARE(r.reports.size(), 1);
        QCOMPARE(r.reports.first().Mass != 0, massGiven);
        QCOMPARE(r.ws.sgResults->Cells(18, 1), flag);
        QVERIFY(cal.points.isEmpty()); // not a calibration run
    }

    void trapZeroPointRunsTwice()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        TRecordingCalibration cal;
        cal.S = &r.S;
        r.seq.HandOffs.Calibration = &cal;
        r.S.CalibrationType = 0;
        r.S.TrapCalZeroRun1 = true;
        QVERIFY(r.Start("Calibration"));
        r.Run(324000);
        QVERIFY(r.reports.first().Discarded);
        QVERIFY(cal.points.isEmpty());
        QVERIFY(!r.CommandTexts().contains("!G4C"));
        QCOMPARE(r.sent.last().second, QString("!G40"));
        QCOMPARE(r.view.statuses.last(), QString("Calibrating Zero Run 2"));
        QVERIFY(r.S.RunActive);
        QCOMPARE(r.view.idle.mid(r.view.idle.size() - 2), (QList<bool>{true, false}));
        QVERIFY(r.ws.SignalChart->Series(0)->Count() < 20); // the second run's trace only
        r.sent.clear();
        r.RunUntilIdle(400000);
        QCOMPARE(cal.points.size(), 1);
        QCOMPARE(r.sent.last().second, QString("!G4C"));
        QCOMPARE(r.S.CalibrationType, -1);
    }

    void abort_data()
    {
        QTest::addColumn<bool>("vantrel");
        QTest::addColumn<QString>("sampleType");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("OV2") << false << "Remote" << QStringList{"!G40"};
        QTest::newRow("OV2 70.318") << false << "70.318" << QStringList{"!H00", "!G40"};
        QTest::newRow("DUD Vantrel") << true << "Remote" << QStringList{"!H00", "!G06"};
    }
    void abort()
    {
        QFETCH(bool, vantrel);
        QFETCH(QString, sampleType);
        QFETCH(QStringList, commands);
        TPromptsGuard prompts;
        Rig r(clock, vantrel);
        TRecordingCalibration cal;
        cal.S = &r.S;
        r.seq.HandOffs.Calibration = &cal;
        r.S.SampleMethod = sampleType;
        r.S.SampleRepeat = 3;
        r.S.CurrentResultRow = 2;
        r.ws.sgResults->SetCells(1, 2, sampleType);
        r.ws.sgResults->SetCells(0, 2, "2");
        QVERIFY(r.Start("Remote"));
        r.Run(40000);
        r.seq.AvConc = 5;

        prompts->ExpectMessage("Confirm end of sequence", mtConfirmation, mrCancel);
        r.seq.btnAbortClick();
        QVERIFY(r.S.RunActive);

        prompts->ExpectMessage("Confirm end of sequence", mtConfirmation, mrOk);
        r.sent.clear();
        r.seq.btnAbortClick();
        Rig::Settle();
        QVERIFY(!r.S.RunActive);
        QVERIFY(!r.S.RecordRawData);
        QCOMPARE(r.view.statuses.last(), QString("\"Remote\" Method Sequence Execution Aborted"));
        QCOMPARE(r.CommandTexts(), commands);
        QCOMPARE(r.view.idle.last(), true);
        QCOMPARE(r.view.countDowns.last(), QString("0:00"));
        QCOMPARE(r.S.repeatCount, 1);
        QCOMPARE(r.S.SampleRepeat, 1);
        QCOMPARE(r.seq.AvConc, 0.0);
        QCOMPARE(r.S.FilterFactor, 1);
        QCOMPARE(r.S.BaselineCount, 0);
        QCOMPARE(cal.autoCalStopped, 1);
        QCOMPARE(r.ws.sgResults->Cells(1, 2), QString());
        QCOMPARE(r.ws.sgResults->Cells(0, 2), QString("2")); // the row number stays
        // The run stays stopped.
        r.Run(5000);
        QCOMPARE(r.CommandTexts(), commands);
    }

    void lossOfTheInstrumentResetsTheRun()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        r.S.SampleRepeat = 2;
        r.S.CalibrationType = 1;
        r.S.TrapCalZeroRun1 = true;
        QVERIFY(r.Start("Calibration"));
        r.Run(40000);
        r.seq.AvPeakHt = 3;
        prompts->ExpectMessage("", mtWarning, mrOk); // the instrument-not-present message
        r.ws.OVIIinstrumentNoData();
        QVERIFY(!r.S.RunActive);
        QCOMPARE(r.S.repeatCount, 1);
        QCOMPARE(r.S.SampleRepeat, 1);
        QCOMPARE(r.S.CalibrationType, -1);
        QVERIFY(!r.S.TrapCalZeroRun1);
        QCOMPARE(r.seq.AvPeakHt, 0.0f);
        QVERIFY(!r.S.MeasureBaseline && !r.S.MeasurePeak);
        QCOMPARE(r.view.idle.last(), true);
    }

    void flowTimeCountDownThenTheRun()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        r.S.SampleMethod = "Flow Time";
        r.S.SampleTime = "2";
        r.S.MethodFileName = "FlowTime";
        r.seq.PrepareRun();
        r.seq.StartFlowTimeCountDown();
        r.tickOrigin = clock.MonotonicMs();
        QCOMPARE(r.view.statuses.last(), QString("Flow Time Countdown In Progress"));
        QCOMPARE(r.S.flowTime, 120);
        QCOMPARE(r.view.progress.first(), (QPair<int, int>{0, 120}));
        r.Run(55000);
        QCOMPARE(r.view.countDowns.last(), QString("1:05"));
        QCOMPARE(r.view.progress.last(), (QPair<int, int>{55, 120}));
        QVERIFY(!r.S.RunActive);
        r.Run(65000);
        QVERIFY(r.S.RunActive);
        QCOMPARE(r.view.statuses.last(), QString("Executing FlowTime Method Sequence"));
        QVERIFY(!r.seq.FlowTimeCountDown);
    }

    void injectionCycleOfThe80227()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        r.S.SampleMethod = "70.318+80.227";
        r.S.MethodFileName = "70.318+80.227";
        r.S.tarvekVaporisationTime = 2; // 2 min + 45 + 15 + 60 + 2 = 242 s
        r.S._80227NumOfInj = 2;
        r.seq.PrepareRun();
        r.seq.StartFlowTimeCountDown(); // waits 1 s, then "!H10"
        r.tickOrigin = clock.MonotonicMs();
        QCOMPARE(r.S.flowTime, 242);
        QCOMPARE(r.view.statuses.last(), QString("70.318+80.227 Time Countdown In Progress"));
        auto hport = [&] {
            QStringList h;
            for (const auto &c : r.sent)
                if (c.second.startsWith("!H"))
                    h << c.second;
            return h;
        };
        QCOMPARE(hport(), QStringList{"!H10"});
        r.Run(15000);
        QCOMPARE(hport(), (QStringList{"!H10", "!H02"})); // the first injection at 15 s
        QVERIFY(r.seq.TimerHportReset->isActive());
        r.seq.TimerHportResetTimer();
        r.Run(45000); // 60 s: reload
        QCOMPARE(hport(), (QStringList{"!H10", "!H02", "!H00", "!H08"}));
        r.seq.TimerHportResetTimer();
        r.Run(36000); // 95 s: the first cycle ends, the second begins
        QCOMPARE(r.seq._80227InjCount, 1);
        QCOMPARE(hport().mid(4), (QStringList{"!H00", "!H02"}));
        r.seq.TimerHportResetTimer();
        r.Run(79000); // 175 s: both done
        QCOMPARE(r.seq._80227InjCount, 2);
        QCOMPARE(hport().count("!H02"), 2);
        QCOMPARE(hport().count("!H08"), 2);
        r.Run(70000);
        QVERIFY(r.S.RunActive);
        QCOMPARE(hport().last(), QString("!H00"));
    }

    // The detector test: the reference and the eight gain and mode settings, ten seconds each,
    // each column the last raw signal of its setting; the new row first, the log rewritten.
    void detectorTestRecordsEachSetting()
    {
        TPromptsGuard prompts;
        QTemporaryDir dir;
        Rig r(clock);
        r.S.DataFolder = dir.path();
        r.detector.Baseline = 500;
        r.detector.Noise = 0;
        TStringGridModel *grid = r.ws.sgDetectorTest;
        QCOMPARE(grid->Cells(1, 0), QString("Lamp SN"));
        QCOMPARE(grid->Cells(11, 0), QString("Date / Time"));
        grid->SetCells(1, 1, "OLD-1");
        prompts->ExpectInput("Lamp Serial Number: ", "LX-12");
        const qint64 start = clock.MonotonicMs();
        const QString stamp = FormatDateTime("dd mmm yyyy hh:nn", Now() + 90.0 / 86400);
        r.ws.ServiceTests->DetectorTestClick();
        QVERIFY(r.S.DetectorTestActive);
        QCOMPARE(r.view.idle.last(), false);
        qint64 ended = -1;
        while (clock.MonotonicMs() - start < 100000) {
            clock.Advance(100);
            r.line->Feed(r.instrument.StatusPacket(r.Seconds()));
            r.Settle();
            r.ws.ServiceTests->Tick();
            r.Settle();
            if (ended < 0 && !r.S.DetectorTestActive)
                ended = clock.MonotonicMs() - start;
        }
        QCOMPARE(ended, qint64(90000));
        TTimed bytes;
        for (const auto &c : r.sent)
            if (c.second.startsWith("!B"))
                bytes << qMakePair(std::round(c.first - double(start) / 1000.0), c.second);
        QCOMPARE(bytes, (TTimed{{0, "!B30"}, {10, "!B20"}, {20, "!B60"}, {30, "!BA0"}, {40, "!BE0"},
                                {50, "!B00"}, {60, "!B40"}, {70, "!B80"}, {80, "!BC0"}}));
        const QStringList row = {"LX-12", "0.5", "0.5", "5.0", "50.0", "500.0", "0.5", "5.0", "50.0", "500.0", stamp};
        for (int c = 1; c <= 11; ++c)
            QCOMPARE(grid->Cells(c, 1), row[c - 1]);
        QCOMPARE(grid->Cells(1, 2), QString("OLD-1"));
        QCOMPARE(grid->RowCount(), 50);
        QCOMPARE(grid->Cells(0, 2), QString("2"));
        QCOMPARE(r.view.idle.last(), true);
        // The log holds the rows from 1 and the columns from 1.
        TStringGridModel back(12, 2);
        TCsvRange range;
        range.FromRow = 1;
        range.FromCol = 1;
        back.LoadFromCSV(dir.filePath("DetectorTest.csv"), range);
        for (int c = 1; c <= 11; ++c)
            QCOMPARE(back.Cells(c, 1), row[c - 1]);
        QCOMPARE(back.Cells(1, 2), QString("OLD-1"));
    }

    // The spiking test's figures, judged as shown.
    void spikingFigures_data()
    {
        QTest::addColumn<double>("blank");
        QTest::addColumn<double>("obtained");
        QTest::addColumn<double>("expected");
        QTest::addColumn<QStringList>("texts"); // blank, expected, obtained, recovery, pass
        QTest::newRow("89.99999985 shows 90.0: passes") << 0.02 << 0.47 << 0.5 << QStringList{"0.02", "0.50", "0.47", "90.0", "1"};
        QTest::newRow("110.0 passes") << 0.02 << 0.57 << 0.5 << QStringList{"0.02", "0.50", "0.57", "110.0", "1"};
        QTest::newRow("98.0") << 0.02 << 0.51 << 0.5 << QStringList{"0.02", "0.50", "0.51", "98.0", "1"};
        QTest::newRow("89.9 fails") << 5.0 << 454.5 << 500.0 << QStringList{"5.00", "500.00", "454.50", "89.9", "0"};
        QTest::newRow("110.1 fails") << 0.0 << 550.5 << 500.0 << QStringList{"0.00", "500.00", "550.50", "110.1", "0"};
        QTest::newRow("nothing expected") << 0.0 << 1.0 << 0.0 << QStringList{"0.00", "0.00", "1.00", "N/A", "0"};
    }
    void spikingFigures()
    {
        QFETCH(double, blank);
        QFETCH(double, obtained);
        QFETCH(double, expected);
        QFETCH(QStringList, texts);
        // As the test keeps them: Singles.
        const TSpikingFigures f = SpikingFigures(float(blank), float(obtained), float(expected));
        QCOMPARE((QStringList{f.Blank, f.Expected, f.Obtained, f.Recovery, f.Pass}), texts);
    }

    // The spiking test's guards: nothing starts without the instrument, a method, a calibration
    // or a trap ID.
    void spikingGuards()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        int asked = 0;
        r.ws.ServiceTests->OnAskTrapID = [&](QString &) {
            ++asked;
            return false;
        };
        r.S.InstrumentActive = false;
        prompts->ExpectMessage(r.ws.InstrumentNotPresentText(), mtWarning, mrOk);
        r.ws.ServiceTests->SpikingClick();
        r.S.InstrumentActive = true;
        r.S.MethodLoaded = false;
        prompts->ExpectMessage("Please Load a method and try again", mtInformation, mrOk);
        r.ws.ServiceTests->SpikingClick();
        r.S.MethodLoaded = true;
        prompts->ExpectMessage("System not calibrated", mtInformation, mrOk);
        r.ws.ServiceTests->SpikingClick();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(asked, 0);
        // Calibrated, with a result file: the trap ID is asked; Cancel sends and runs nothing.
        TStubCalibration cal;
        r.ws.SetCalibration(&cal);
        QTemporaryDir dir;
        r.S.resultFile = dir.filePath("Spikes.res");
        r.ws.ServiceTests->SpikingClick();
        QCOMPARE(asked, 1);
        QVERIFY(!r.S.spk_Test);
        QVERIFY(!r.S.RunActive);
        QVERIFY(r.sent.isEmpty());
        r.ws.SetCalibration(nullptr);
    }

    // The spike prompt: OK in an "ng" calibration starts the spike run with the expected mass in
    // ng; Cancel on a Vantrel sends its idle byte once (not a byte no table knows).
    void spikePrompt()
    {
        TPromptsGuard prompts;
        {
            Rig r(clock);
            r.S.calibrationUnit = "ng";
            r.S.SampleMethod = "Remote";
            r.S.SampleUnit = "ng";
            r.S.SampleID = "TR-1";
            r.S.spk_Test = true;
            r.ws.ServiceTests->OnSpikeStandard = [](TSpikeStandard &st) {
                st = TSpikeStandard{20, 10, 500};
                return true;
            };
            r.ws.ServiceTests->RunsEnded();
            r.Settle();
            QVERIFY(!r.S.spk_Test);
            QVERIFY(r.S.spk_EndTest);
            QVERIFY(r.S.RunActive);
            QCOMPARE(r.S.MethodFileName, QString("Remote"));
            QCOMPARE(r.S.spk_MassExp, 0.5f);
            TStringGridModel *res = r.ws.sgResults;
            const int row = r.S.CurrentResultRow;
            QCOMPARE(res->Cells(ResultCol::Name, row), QString("Spk-    0.50000"));
            QCOMPARE(res->Cells(ResultCol::Temp, row), QString(" 20.00"));
            QCOMPARE(res->Cells(ResultCol::VolMass, row), QString(" 10.00 (µl)"));
            QCOMPARE(res->Cells(ResultCol::ID, row), QString("TR-1"));
            QCOMPARE(r.CommandTexts().value(0), QString("!G40"));
            // An abort now ends the test: the next run's end opens nothing.
            r.seq.HandOffs.Spiking = r.ws.ServiceTests;
            r.seq.AbortSequence();
            QVERIFY(!r.S.spk_EndTest && !r.S.spk_Test);
        }
        {
            Rig r(clock, true);
            r.S.spk_Test = true;
            int shown = 0;
            r.ws.ServiceTests->OnSpikeStandard = [&](TSpikeStandard &) {
                ++shown;
                return false;
            };
            r.ws.ServiceTests->RunsEnded();
            r.Settle();
            r.Run(3000);
            QCOMPARE(shown, 1);
            QVERIFY(!r.S.spk_EndTest && !r.S.RunActive);
            QCOMPARE(r.CommandTexts().filter(QRegularExpression("^!G")), QStringList({"!G12", "!G02"}));
            QCOMPARE(r.ws.sgSpikingTest->Cells(2, 1), QString());
        }
    }

    // A series: two tubes' runs accumulated above their blanks, the second tube asked for after
    // the first's runs, the total per corrected volume in the grid's first row and its log, the
    // report's figures; the next series goes on top; "Abort" ends one without a report.
    void seriesAnalysis()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        SeriesBench bench(r);
        TStubCalibration &cal = bench.cal;
        QTemporaryDir &dir = bench.dir;
        TSeriesAnalysis &sa = bench.sa;
        QString name = "Stack";
        sa.OnEditSeries = [&](TSeriesRequest &q) {
            q.SampleName = name;
            q.SampleVolume = "50";
            q.SampleID1 = "T1";
            q.SampleID2 = "T2";
            q.SampleBlank1 = "10";
            q.SampleBlank2 = "5";
            q.SampleRepeat1 = 2;
            q.SampleRepeat2 = 1;
            q.ZelSeriesUnit = "ng/m³";
            q.Conditions = TSeriesConditions{20, 20, "°C", "°C", 1013.25, 1.01325, "mbar (hPa)", "bar"};
            q.SeriesReportName = name + " report";
            return true;
        };
        QStringList asked;
        sa.OnTubePrompt = [&](int, const QString &p, const TSeriesRequest &) {
            asked << p;
            return true;
        };
        QList<TSeriesReport> reports;
        sa.OnSeriesReport = [&](const TSeriesReport &x) { reports << x; };
        auto runSeries = [&](double a, double b, double c) {
            sa.SeriesClick();
            QVERIFY(sa.Active());
            r.S.repeatCount = 1;
            sa.AccumulateTube(a, 0, 0, 0, 0);
            r.S.repeatCount = 2;
            sa.AccumulateTube(b, 0, 0, 0, 0);
            sa.TubeRunsEnded();
            r.Settle();
            QCOMPARE(sa.TubeNum(), 2);
            QCOMPARE(r.S.SampleID, QString("T2"));
            r.S.repeatCount = 1;
            sa.AccumulateTube(c, 0, 0, 0, 0);
            const int made = int(reports.size());
            sa.TubeRunsEnded();
            QCOMPARE(int(reports.size()), made); // the report comes after the tick
            r.Settle();
        };
        runSeries(100, 60, 40);
        QCOMPARE(asked, QStringList({TSeriesAnalysis::TubePrompt(1), TSeriesAnalysis::TubePrompt(2)}));
        QCOMPARE(asked[1], QString("Please insert second tube and press Ok when ready ..."));
        QCOMPARE(reports.size(), 1);
        const TSeriesReport &rep = reports[0];
        QCOMPARE(rep.TotalHg, QString("Total Hg = 175.000 (pg)"));
        QCOMPARE(rep.Tube1Lines.value(0), QString("Run 1:\t100.000\t - 10\t = 90.000"));
        QCOMPARE(rep.Tube1Lines.last(), QString("First Tube Total = 140.000 (pg)"));
        QCOMPARE(rep.Tube2Lines.last(), QString("Second Tube Total = 35.000 (pg)"));
        QCOMPARE(rep.Result, QString("3.500 ng/m³"));
        QCOMPARE(rep.CorrectedVolume, QString("50.000 (l)"));
        QCOMPARE(rep.Equation, "y = " + cal.SlopeText() + " x " + cal.InterceptText() + " ,     r = " + cal.CorrelationText());
        TStringGridModel *grid = r.ws.sgSeriesReports;
        QCOMPARE(grid->Cells(5, 0), QString("Corrected Volume (l)"));
        const QStringList row = {"Stack", "3.500", "ng/m³", "50.000", "T1", "T2", "Stack report"};
        for (int c = 2; c <= 8; ++c)
            QCOMPARE(grid->Cells(c, 1), row[c - 2]);
        // The next series goes on top, in the grid and its log.
        name = "Second";
        runSeries(20, 20, 20);
        QCOMPARE(grid->Cells(2, 1), QString("Second"));
        QCOMPARE(grid->Cells(2, 2), QString("Stack"));
        QCOMPARE(grid->RowCount(), 50);
        TStringGridModel back(9, 2);
        TCsvRange range;
        range.FromRow = 1;
        range.FromCol = 1;
        back.LoadFromCSV(dir.filePath("SeriesTest.csv"), range);
        QCOMPARE(back.Cells(2, 1), QString("Second"));
        QCOMPARE(back.Cells(2, 2), QString("Stack"));
        QCOMPARE(back.Cells(4, 1), QString("ng/m³"));
        // "Abort" between the tubes: no report, and the next series starts from nothing.
        sa.SeriesClick();
        r.S.repeatCount = 1;
        sa.AccumulateTube(500, 0, 0, 0, 0);
        r.seq.AbortSequence();
        QVERIFY(!sa.Active());
        sa.TubeRunsEnded();
        r.Settle();
        QCOMPARE(reports.size(), 2);
        sa.SeriesClick();
        QCOMPARE(sa.Sum(1), 0.0);
    }

    // The rest of a series' life: "Stop Runs" ends a tube at the first run under its blank; the
    // total and the sample's name go to the PLC link's items only when the link is used; the
    // conditions of the last series (°F, psi) are written at exit and preset the next dialog,
    // also after a restart, which keeps the grid's order; a cancelled tube prompt ends the series
    // without a report or a row.
    void seriesStopRunsPlcConditionsAndCancel()
    {
        struct TFakePlc : TSeriesPlcItems
        {
            QList<QPair<float, QString>> items;
            void UpdateModbusItems(float value, const QString &name) override { items << qMakePair(value, name); }
        } plc;
        TPromptsGuard prompts;
        Rig r(clock);
        SeriesBench bench(r);
        QTemporaryDir &dir = bench.dir;
        TSeriesAnalysis &sa = bench.sa;
        sa.SetPlcItems(&plc);
        QList<TSeriesRequest> presets;
        QString name = "First";
        sa.OnEditSeries = [&](TSeriesRequest &q) {
            presets << q;
            q.SampleName = name;
            q.SampleVolume = "100";
            q.SampleBlank1 = "20";
            q.SampleRepeat1 = 3;
            q.SampleRepeat2 = 1;
            q.ZelSeriesUnit = "pg";
            q.Conditions = TSeriesConditions{86, 68, "°F", "°F", 14.50377, 1, "psi", "bar"};
            q.StopSeriesRuns = true;
            q.SeriesReportName = name;
            return true;
        };
        bool answerPrompt = true;
        sa.OnTubePrompt = [&](int, const QString &, const TSeriesRequest &) { return answerPrompt; };
        QList<TSeriesReport> reports;
        sa.OnSeriesReport = [&](const TSeriesReport &x) { reports << x; };

        // Tube 1: 15 pg under its blank of 20 on run 1 of 3 ends the tube.
        r.S.UsePlcLink = false;
        sa.SeriesClick();
        QCOMPARE(r.S.SampleRepeat, 3);
        r.S.repeatCount = 1;
        sa.AccumulateTube(15, 0, 0, 0, 0);
        QCOMPARE(r.S.repeatCount, 3);
        QCOMPARE(sa.Lines(1).value(0), QString("Run 1:\t15.000\t - 20\t = 0.000"));
        sa.TubeRunsEnded();
        r.Settle();
        r.S.repeatCount = 1;
        sa.AccumulateTube(30, 0, 0, 0, 0);
        sa.TubeRunsEnded();
        r.Settle();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0].TotalHg, QString("Total Hg = 30.000 (pg)"));
        QVERIFY(plc.items.isEmpty()); // the link not in use
        // With the link: (total, name).
        r.S.UsePlcLink = true;
        name = "Sample 1";
        sa.SeriesClick();
        r.S.repeatCount = 1;
        sa.AccumulateTube(120, 0, 0, 0, 0);
        r.S.repeatCount = 3;
        sa.TubeRunsEnded();
        r.Settle();
        r.S.repeatCount = 1;
        sa.AccumulateTube(30, 0, 0, 0, 0);
        sa.TubeRunsEnded();
        r.Settle();
        QCOMPARE(plc.items, (QList<QPair<float, QString>>{{130.0f, "Sample 1"}}));
        // The second dialog was preset with the first's conditions.
        QCOMPARE(presets.size(), 2);
        QCOMPARE(presets[1].Conditions.AvgTempUnit, QString("°F"));
        QCOMPARE(presets[1].Conditions.AAP_Unit, QString("psi"));
        QCOMPARE(presets[1].Conditions.ActPressure, 14.50377);
        QVERIFY(presets[1].StopSeriesRuns);

        // A cancelled tube prompt: no report, no row; the next series starts from nothing.
        const QString top = r.ws.sgSeriesReports->Cells(2, 1);
        answerPrompt = false;
        sa.SeriesClick();
        QVERIFY(!sa.Active());
        answerPrompt = true;
        r.Settle();
        QCOMPARE(reports.size(), 2);
        QCOMPARE(r.ws.sgSeriesReports->Cells(2, 1), top);
        QCOMPARE(sa.Sum(1), 0.0);

        // Exit writes the conditions; a restart reads them and the log, newest first.
        r.ws.Write_IniFile();
        const TIniFile ini(dir.filePath("Orvane.ini"));
        QCOMPARE(ini.ReadString("Series", "AvgTempUnit", ""), QString("°F"));
        QCOMPARE(ini.ReadString("Series", "AAP_Unit", ""), QString("psi"));
        TWorkstation again(nullptr, new TScriptedComPort);
        again.FormCreate(dir.path());
        QCOMPARE(again.State.Series.AvgTempUnit, QString("°F"));
        QCOMPARE(again.State.Series.AAP_Unit, QString("psi"));
        QCOMPARE(again.sgSeriesReports->Cells(2, 1), QString("Sample 1"));
        QCOMPARE(again.sgSeriesReports->Cells(2, 2), QString("First"));
        sa.SetPlcItems(nullptr);
    }

    // "Analyse" takes the series over with the 70.318 accessory's times back at their defaults
    // (an earlier sample's are not carried into the tubes' runs) and its rows show the tube's
    // blank in pg under an ng calibration; an instrument lost while a
    // tube's prompt waits ends the series there: OK then starts no run, and no row is written.
    void seriesTakeOverAndAnInstrumentLostAtThePrompt()
    {
        TPromptsGuard prompts;
        Rig r(clock);
        SeriesBench bench(r);
        TSeriesAnalysis &sa = bench.sa;
        sa.OnEditSeries = [](TSeriesRequest &q) {
            q.SampleName = "Stack";
            q.SampleVolume = "50";
            q.SampleRepeat1 = q.SampleRepeat2 = 1;
            q.SampleBlank1 = "10";
            q.SeriesReportName = "Stack";
            return true;
        };
        bool lose = false;
        sa.OnTubePrompt = [&](int, const QString &, const TSeriesRequest &) {
            if (lose) {
                r.S.InstrumentActive = false;
                r.seq.ResetRunState(); // what the link's silence does
            }
            return true;
        };
        int reported = 0;
        sa.OnSeriesReport = [&](const TSeriesReport &) { ++reported; };
        r.S.tarvekVaporisationTime = 7;
        r.S.tarvekFlushTime = 90;
        r.S.tarvekDesorbTime = 30;
        r.S.tarvekCoolTime = 120;
        r.S.calibrationUnit = "ng";
        const int first = r.S.CurrentResultRow;
        sa.SeriesClick();
        QVERIFY(sa.Active());
        QVERIFY(r.S.RunActive || r.seq.FlowTimeCountDown); // tube 1's run started
        // Its row: the tube's blank is in pg, whatever the calibration's unit.
        QCOMPARE(r.ws.sgResults->Cells(ResultCol::Blank, first), QString("10 (pg)"));
        r.S.calibrationUnit = "pg";
        QCOMPARE((QList<int>{r.S.tarvekVaporisationTime, r.S.tarvekFlushTime, r.S.tarvekDesorbTime, r.S.tarvekCoolTime}),
                 (QList<int>{5, 45, 15, 60}));
        r.seq.AbortSequence();
        QVERIFY(!sa.Active());

        // Lost at tube 1's prompt.
        lose = true;
        r.S.InstrumentActive = true;
        const int row = r.S.CurrentResultRow;
        prompts->ExpectMessage(r.ws.InstrumentNotPresentText(), mtWarning, mrOk);
        sa.SeriesClick();
        QVERIFY(!sa.Active());
        QVERIFY(!r.S.RunActive && !r.seq.FlowTimeCountDown);
        QCOMPARE(r.ws.sgResults->Cells(ResultCol::Type, row), QString());
        QCOMPARE(prompts->PendingExpectations(), 0);
        r.Settle();
        QCOMPARE(reported, 0);

        // A log that cannot be written is told after the tick, before the report.
        lose = false;
        r.S.InstrumentActive = true;
        QVERIFY(QDir(bench.dir.path()).mkdir("SeriesTest.csv"));
        sa.SeriesClick();
        sa.AccumulateTube(100, 0, 0, 0, 0);
        sa.TubeRunsEnded();
        r.Settle();
        sa.AccumulateTube(40, 0, 0, 0, 0);
        const int told = int(prompts->Records().size());
        sa.TubeRunsEnded();
        QCOMPARE(int(prompts->Records().size()), told);
        prompts->ExpectMessage(QString(), mtError, mrOk);
        r.Settle();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY2(prompts->Records().last().Text.contains("SeriesTest.csv"), qPrintable(prompts->Records().last().Text));
        QCOMPARE(reported, 1);
    }

    // "Abort" ends a detector test: no partial row, the log untouched, the controls idle; the
    // lamp prompt cancelled sends nothing.
    void detectorTestAbortedOrCancelled()
    {
        TPromptsGuard prompts;
        QTemporaryDir dir;
        Rig r(clock);
        r.S.DataFolder = dir.path();
        r.seq.HandOffs.Spiking = r.ws.ServiceTests; // the rig takes the workstation's off
        TStringGridModel *grid = r.ws.sgDetectorTest;
        grid->SetCells(1, 1, "OLD-1");
        prompts->ExpectInput("Lamp Serial Number: ", "", false);
        r.ws.ServiceTests->DetectorTestClick();
        QVERIFY(!r.S.DetectorTestActive);
        QVERIFY(r.sent.isEmpty());
        prompts->ExpectInput("Lamp Serial Number: ", "LX-13");
        r.ws.ServiceTests->DetectorTestClick();
        QVERIFY(r.S.DetectorTestActive);
        for (int i = 0; i < 250; ++i) {
            clock.Advance(100);
            r.line->Feed(r.instrument.StatusPacket(r.Seconds()));
            r.Settle();
            r.ws.ServiceTests->Tick();
        }
        QCOMPARE(r.S.testNum, 3);
        r.seq.AbortSequence();
        QVERIFY(!r.S.DetectorTestActive);
        QCOMPARE(grid->Cells(1, 1), QString("OLD-1"));
        QCOMPARE(grid->RowCount(), 50);
        QVERIFY(!QFile::exists(dir.filePath("DetectorTest.csv")));
        QCOMPARE(r.view.idle.last(), true);
        const int sent = int(r.sent.size());
        clock.Advance(20000);
        r.ws.ServiceTests->Tick();
        r.Settle();
        QCOMPARE(int(r.sent.size()), sent);
        // Without the instrument nothing is asked.
        r.S.InstrumentActive = false;
        prompts->ExpectMessage(r.ws.InstrumentNotPresentText(), mtWarning, mrOk);
        r.ws.ServiceTests->DetectorTestClick();
        QVERIFY(!r.S.DetectorTestActive);
    }
};

QTEST_GUILESS_MAIN(TestSequencer)
#include "tst_sequencer.moc"
