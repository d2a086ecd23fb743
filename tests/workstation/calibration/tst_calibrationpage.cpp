// The calibration page without a display, against the simulated instrument and its mercury
// (manual clock): syringe points run through the real sequencer, the ".cal" file after each
// point and its reload, a sample turned into mass and concentration, the unit change, the trap
// zero point's two runs, Delete / Ignore / Restore with their marks on the results rows, the
// chart's point-to-row index, "&New" cancelled, and the ",O" and ",E" flags.

#include "InstrumentModel.h"
#include "MercuryDetector.h"
#include "TestSupport.h"

#include "platform/core/ChartModel.h"
#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "platform/core/ScriptedComPort.h"
#include "platform/core/StringGridModel.h"
#include "workstation/core/CalibrationPage.h"
#include "workstation/core/RunSequencer.h"
#include "workstation/core/SampleAnalysis.h"
#include "workstation/core/Workstation.h"
#include "workstation/data/MyRecords.h"
#include "workstation/dialogs/TempVolRules.h"
#include "workstation/instrument/DMunit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {

// The windows sample analysis and the calibration page ask for, answered from the test.
struct TScriptedViews : TSampleAnalysisView, TCalibrationView
{
    QStringList names; // the next file names (empty: Cancel)
    QStringList asked; // captions of the file-name dialogs
    std::function<bool(TSequenceDetails &)> edit;
    std::function<bool(double &, double &, double &, QString &)> syringe;
    std::function<bool(TTrapStandard &)> trap;
    int calibrationRow = -1;
    int changes = 0;
    QString caption;

    bool AskNewFileName(const QString &c, const QString &, const QString &, QString &name) override
    {
        asked << c;
        if (names.isEmpty())
            return false;
        name = names.takeFirst();
        return !name.isEmpty();
    }
    bool EditSequenceDetails(TSequenceDetails &d) override { return edit && edit(d); }
    void SelectResultRow(int) override {}
    void SetCaption(const QString &c) override { caption = c; }
    void SetHourglass(bool) override {}
    bool EditSyringeStandard(double &t, double &v, double &m, QString &text) override
    {
        return syringe && syringe(t, v, m, text);
    }
    bool EditTrapStandard(TTrapStandard &t) override { return trap && trap(t); }
    void CalibrationChanged() override { ++changes; }
    void SelectCalibrationRow(int row) override { calibrationRow = row; }
};

struct Rig
{
    TManualClock &clock;
    QTemporaryDir dir;
    TScriptedComPort *line = new TScriptedComPort;
    TDM dm;
    TMercuryDetector detector{7};
    TSimInstrument instrument{detector, {}};
    TWorkstation ws{&dm, line};
    TCalibrationPage page{ws};
    TScriptedViews view;
    TSampleAnalysis &sa = *ws.SampleAnalysis;
    TRunSequencer &seq = *ws.Sequencer;
    TWorkstationState &S = ws.State;
    TStringGridModel &cal = *ws.sgCalibration;
    QList<TPeakReport> reports;

    explicit Rig(TManualClock &c) : clock(c)
    {
        line->OnWritten = [this](const QByteArray &bytes) {
            for (const QByteArray &l : bytes.split('\r'))
                if (!l.isEmpty())
                    line->Feed(instrument.Command(QString::fromLatin1(l), Seconds()));
        };
        ws.FormCreate(dir.path());
        ws.TimerDispatcher->stop();
        ws.OVIIinstrument->SetPortName("/dev/scripted");
        ws.OVIIinstrument->SetPortOpen(true);
        Settle();
        S.InstrumentActive = true;
        S.CurrentMethod = DefaultMethod(false, Now());
        S.CurrentMethod.Method_Name = "Short.msf";
        S.CurrentMethod.C_mode = TCmode{2, 1, 4};
        S.CurrentMethod.R_mode = TRmode{2, 1, 6, 1};
        S.MethodLoaded = true;
        S.MethodGainText = "1000";
        seq.RetimeSteps();
        ws.SetCalibration(&page);
        sa.SetView(&view);
        page.SetView(&view);
        seq.OnPeakEvaluated = [this](const TPeakReport &r) { reports << r; };
        // A peak narrow enough to lie whole in the short method's peak window.
        detector.PeakWidth = 0.5;
    }
    ~Rig()
    {
        sa.SetView(nullptr);
        page.SetView(nullptr);
    }
    double Seconds() const { return double(clock.MonotonicMs()) / 1000.0; }
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void Run(qint64 ms)
    {
        const qint64 until = clock.MonotonicMs() + ms;
        while (clock.MonotonicMs() < until) {
            clock.Advance(100);
            line->Feed(instrument.StatusPacket(Seconds()));
            Settle();
            if (clock.MonotonicMs() % 1000 == 0)
                ws.TimerDispatcherTimer();
            Settle();
        }
    }
    void RunUntilIdle(qint64 limitMs = 120000)
    {
        const qint64 until = clock.MonotonicMs() + limitMs;
        while ((S.RunActive || seq.FlowTimeCountDown) && clock.MonotonicMs() < until)
            Run(1000);
    }
    // One syringe standard of `microlitres` of saturated vapour at 20 °C: the simulator's
    // collection trap takes the mass the dialog works out.
    double AddSyringe(double microlitres)
    {
        double injected = 0;
        view.syringe = [&, microlitres](double &t, double &v, double &m, QString &text) {
            t = 20;
            v = microlitres;
            m = SaturatedHgMass(t, v);
            text = HgMassText(m);
            injected = m;
            detector.CollectionTrapPg += m;
            return true;
        };
        page.btnAddWithSyringeClick();
        RunUntilIdle();
        return injected;
    }
    QString Cal(int col, int row) const { return cal.Cells(col, row); }
    QString Result(int col, int row) const { return ws.sgResults->Cells(col, row); }
    QByteArray CalFileBytes() const
    {
        QFile f(S.calFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Three syringe standards: 5, 10 and 20 µl at 20 °C, into "Run.res" and "Std.cal".
    QList<double> ThreeStandards()
    {
        view.names = {"Run", "Std"};
        QList<double> masses;
        for (double v : {5.0, 10.0, 20.0})
            masses << AddSyringe(v);
        return masses;
    }
    // A "Remote" sample of `pg` on the remote trap, in `unit` over `volume` litres.
    TPeakReport Sample(double pg, const QString &unit, const QString &volume)
    {
        detector.RemoteTrapPg += pg;
        view.edit = [=](TSequenceDetails &d) {
            d.Name = "Tap";
            d.ID = "T1";
            d.SampleType = "Remote";
            d.Unit = unit;
            d.Repeat = 1;
            d.Volume = volume;
            d.Blank = "N/A";
            d.FlowRate = d.Time = "N/A";
            return true;
        };
        const int before = int(reports.size());
        sa.btnAnalyseClick();
        RunUntilIdle();
        return reports.size() > before ? reports.last() : TPeakReport{};
    }
};

bool Near(double got, double want, double tolerance)
{
    if (std::abs(got - want) <= tolerance)
        return true;
    qWarning("got %.8g, want %.8g +- %g", got, want, tolerance);
    return false;
}

QString F5(double v)
{
    return Format("%11.5f", {v});
}

} // namespace

class TestCalibrationPage : public QObject
{
    Q_OBJECT
    TManualClock clock{EncodeDateTime(2026, 5, 4, 9, 30, 0)};
    TClock *previous = nullptr;

private slots:
    void init()
    {
        previous = SetClock(&clock);
        QLocale::setDefault(QLocale::c());
    }
    void cleanup() { SetClock(previous); }

    // Three syringe points, each a real run: the grid rows, the fit, the ".cal" file byte for
    // byte, and the same grid and fit after reloading it.
    void threeSyringePointsFileAndReload()
    {
        TPromptsGuard prompts;
        Rig rig(clock);
        const QList<double> masses = rig.ThreeStandards();
        QCOMPARE(rig.view.asked, QStringList({"New Result File", "New Calibration File"}));
        QCOMPARE(rig.S.calFile, rig.dir.filePath("Calibration/Std.cal"));
        QCOMPARE(rig.S.NextCalRow, 4);
        QCOMPARE(rig.reports.size(), 3);
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(rig.Cal(CalCol::Include, r), QString("YES"));
            QCOMPARE(rig.Cal(CalCol::Temperature, r), QString(" 20.00"));
            QCOMPARE(rig.Cal(CalCol::Mass, r), HgMassText(masses[r - 1]));
            QCOMPARE(rig.Cal(CalCol::PeakHeight, r), F5(rig.reports[r - 1].PeakHt));
            QCOMPARE(rig.Cal(CalCol::PeakArea, r), F5(rig.reports[r - 1].PeakArea));
            // The linked results row.
            QCOMPARE(rig.Result(ResultCol::Type, r), QString("Calibration"));
            QCOMPARE(rig.Result(ResultCol::Name, r), QString("Standard%1").arg(r));
            QCOMPARE(rig.Result(ResultCol::ID, r), QString("Cal%1").arg(r));
            QCOMPARE(rig.Result(ResultCol::DateTime, r), rig.Cal(CalCol::DateTime, r));
            QCOMPARE(rig.Result(ResultCol::Concentration, r), rig.Cal(CalCol::Mass, r));
        }
        QCOMPARE(rig.Cal(CalCol::Volume, 2), QString(" 10.00"));
        QVERIFY(Near(masses[1], 131.6501, 1e-4));
        QCOMPARE(rig.Cal(CalCol::Mass, 2), QString("131.65010"));
        // A linear detector: a straight line of about 2 / (0.5 e) per pg in height.
        QVERIFY(rig.page.Calibrated());
        QVERIFY2(rig.page.R2() > 0.999, qPrintable(rig.page.R2Text()));
        QVERIFY(rig.page.Slope() > 0);
        QCOMPARE(rig.page.PointRows(), QVector<int>({1, 2, 3}));
        QCOMPARE(rig.ws.CalibrationChart->Series(0)->Count(), 3);
        QCOMPARE(rig.ws.CalibrationChart->Series(1)->Count(), 2);
        QCOMPARE(rig.ws.CalibrationChart->BottomAxis().Title, QString("Mass (pg)"));
        QCOMPARE(rig.ws.CalibrationChart->LeftAxis().Title, QString("Peak Height"));

        // The file: "4", three rows of nine tab-terminated cells, the unit line; CR LF each.
        const QByteArray bytes = rig.CalFileBytes();
        QByteArray expected = "4\r\n";
        for (int r = 1; r <= 3; ++r) {
            for (int c = 1; c <= 9; ++c)
                expected += rig.Cal(c, r).toLatin1() + '\t';
            expected += "\r\n";
        }
        expected += "pg,Peak Height\r\n";
        QCOMPARE(bytes, expected);
        const QList<QByteArray> lines = bytes.split('\n');
        QCOMPARE(lines.size(), 6); // five lines and the empty rest after the last LF
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(lines[i].count('\t'), 9);
            QVERIFY(lines[i].endsWith("\t\r"));
        }

        // Reloaded: the same grid and the same fit.
        QStringList rows;
        for (int r = 1; r <= 3; ++r)
            rows << rig.cal.Row(r).join('|');
        const QString slope = rig.page.SlopeText(), intercept = rig.page.InterceptText(),
                      cc = rig.page.CorrelationText(), r2 = rig.page.R2Text();
        prompts->ExpectOpenFile(rig.S.calFile);
        prompts->ExpectMessage("Do you want to save the calibration ?", mtInformation, mrNo);
        rig.page.btnCalOpenClick();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(rig.S.NextCalRow, 4);
        for (int r = 1; r <= 3; ++r)
            QCOMPARE(rig.cal.Row(r).join('|'), rows[r - 1]);
        QVERIFY(rig.Cal(CalCol::Include, 4).isEmpty());
        QCOMPARE(rig.page.SlopeText(), slope);
        QCOMPARE(rig.page.InterceptText(), intercept);
        QCOMPARE(rig.page.CorrelationText(), cc);
        QCOMPARE(rig.page.R2Text(), r2);
        QVERIFY(rig.page.Calibrated());
        QCOMPARE(rig.view.caption, "OVv3 - " + rig.S.calFile);
    }

    // After the standards a "Remote" sample of known mass: its Hg mass within 5 % of what the
    // simulator released, and the concentration in the sample's unit.
    void sampleMassAndConcentration()
    {
        TPromptsGuard prompts;
        Rig rig(clock);
        rig.ThreeStandards();
        const TPeakReport p = rig.Sample(150, "ng/m³", "20");
        const double mass = p.Mass;
        qInfo("sample of 150 pg: %.3f pg (%.2f %%)", mass, (mass - 150) / 150 * 100);
        QVERIFY2(std::abs(mass - 150) < 0.05 * 150, qPrintable(QString::number(mass)));
        const int row = rig.S.CurrentResultRow - 1;
        QCOMPARE(rig.Result(ResultCol::Type, row), QString("Remote"));
        QCOMPARE(rig.Result(ResultCol::Concentration, row), F5(mass / 20)); // pg / l = ng/m³
        QCOMPARE(rig.Result(ResultCol::HgMass, row), F5(mass));
        QCOMPARE(rig.Result(ResultCol::Slope, row), rig.page.SlopeText());
        QCOMPARE(rig.Result(ResultCol::Flag, row), QString("PH")); // within the standards
        // The record carries the calibration's figures.
        const TResultEntry e = ReadResultEntry(rig.S.resultFile, 4);
        QVERIFY(e.Found);
        QCOMPARE(e.Rec.R_Slope, double(rig.page.Slope()));
        QCOMPARE(e.Rec.R_Rsquared, double(rig.page.R2()));

        // The same sample in µg/m³ and in pg.
        const double m2 = rig.Sample(150, "µg/m³", "20").Mass;
        QCOMPARE(rig.Result(ResultCol::Concentration, rig.S.CurrentResultRow - 1), F5(m2 / 1000 / 20));
        const double m3 = rig.Sample(150, "pg", "N/A").Mass;
        QCOMPARE(rig.Result(ResultCol::Concentration, rig.S.CurrentResultRow - 1), F5(m3));
    }

    // pg -> ng: masses and both residual columns divided by 1000, the fit follows, the file is
    // rewritten with the new unit; and back.
    void unitChangeConvertsAndRewrites()
    {
        TPromptsGuard prompts;
        Rig rig(clock);
        rig.ThreeStandards();
        QStringList mass, resPct, res;
        for (int r = 1; r <= 3; ++r) {
            mass << rig.Cal(CalCol::Mass, r);
            resPct << rig.Cal(CalCol::ResidualPercent, r);
            res << rig.Cal(CalCol::Residual, r);
        }
        const float slope = rig.page.Slope();
        rig.page.SetMassUnit(1);
        QCOMPARE(rig.S.calibrationUnit, QString("ng"));
        QCOMPARE(rig.ws.CalibrationChart->BottomAxis().Title, QString("Mass (ng)"));
        for (int r = 1; r <= 3; ++r)
            QCOMPARE(rig.Cal(CalCol::Mass, r), F5(StrToFloat(mass[r - 1].trimmed()) / 1000));
        // The residuals are refitted in ng: the mass residual shrinks a thousandfold (within
        // the rounding of masses to 5 decimals).
        for (int r = 1; r <= 3; ++r)
            QVERIFY2(std::abs(StrToFloat(rig.Cal(CalCol::Residual, r).trimmed()) - StrToFloat(res[r - 1].trimmed()) / 1000)
                         < 1e-4,
                     qPrintable(rig.Cal(CalCol::Residual, r) + " / " + res[r - 1]));
        QVERIFY2(std::abs(rig.page.Slope() / slope - 1000) < 1, qPrintable(QString::number(rig.page.Slope())));
        QVERIFY(rig.S.CalibrationModified);
        const QByteArray bytes = rig.CalFileBytes();
        QVERIFY(bytes.endsWith("\r\nng,Peak Height\r\n"));
        QVERIFY(bytes.contains(F5(StrToFloat(mass[1].trimmed()) / 1000).toLatin1() + '\t'));
        QCOMPARE(rig.page.CorrelationText().trimmed().size(), 7); // "%11.5f" of r

        rig.page.SetMassUnit(0);
        QCOMPARE(rig.ws.CalibrationChart->BottomAxis().Title, QString("Mass (pg)"));
        QVERIFY(rig.CalFileBytes().endsWith("\r\npg,Peak Height\r\n"));
        QVERIFY(std::abs(StrToFloat(rig.Cal(CalCol::Mass, 2).trimmed()) - 131.65) < 0.01);
    }

    // The unit change with one point converts its mass only; without points nothing is written.
    void unitChangeWithOnePoint()
    {
        TPromptsGuard prompts;
        Rig rig(clock);
        rig.page.SetMassUnit(1);
        QVERIFY(!rig.S.CalibrationModified);
        QCOMPARE(rig.S.calibrationUnit, QString("ng"));
        rig.page.SetMassUnit(0);
        rig.view.names = {"Run", "One"};
        rig.AddSyringe(10);
        rig.page.SetMassUnit(1);
        QCOMPARE(rig.Cal(CalCol::Mass, 1), QString("    0.13165"));
        QVERIFY(rig.CalFileBytes().startsWith("2\r\nYES\t"));
        QVERIFY(rig.CalFileBytes().endsWith("ng,Peak Height\r\n"));
    }

    // The first standard is drawn before there is anything to fit, and the axes take it in: after
    // the run, after a change of unit and after reloading a file of one point.
    void firstPointIsDrawnInsideTheAxes()
    {
        TPromptsGuard prompts;
        Rig rig(clock);
        rig.view.names = {"Run", "One"};
        const double pg = rig.AddSyringe(10);
        const TChartModel *chart = rig.ws.CalibrationChart;
        auto inside = [chart](double x, double y) {
            const TChartAxis &b = chart->BottomAxis(), &l = chart->LeftAxis();
            return !b.Automatic && !l.Automatic && b.Minimum <= x && x < b.Maximum && l.Minimum <= y && y < l.Maximum;
        };
        QVERIFY(!rig.page.Calibrated());
        QCOMPARE(chart->Series(0)->Count(), 1);
        QCOMPARE(chart->Series(1)->Count(), 0);
        QCOMPARE(chart->Series(0)->XValue(0), StrToFloat(rig.Cal(CalCol::Mass, 1)));
        const double height = StrToFloat(rig.Cal(CalCol::PeakHeight, 1));
        QCOMPARE(chart->Series(0)->YValue(0), height);
        QVERIFY2(inside(pg, height), qPrintable(QString("%1 pg, %2 in 0..%3 x 0..%4").arg(pg).arg(height)
                                                    .arg(chart->BottomAxis().Maximum).arg(chart->LeftAxis().Maximum)));
        QCOMPARE(rig.page.PointRows(), QVector<int>({1}));

        rig.page.SetMassUnit(1);
        QCOMPARE(chart->Series(0)->Count(), 1);
        QVERIFY(inside(pg / 1000, height));
        QVERIFY(chart->BottomAxis().Maximum < 1); // the ng scale, not the pg one

        prompts->ExpectOpenFile(rig.S.calFile);
        prompts->ExpectMessage("Do you want to save the calibration ?", mtInformation, mrNo);
        rig.page.btnCalOpenClick();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(rig.S.NextCalRow, 2);
        QCOMPARE(chart->Series(0)->Count(), 1);
        QVERIFY(inside(pg / 1000, height));
    }

    // A trap zero point: the first run clears the trap and is not recorded, the second
    // ("Calibrating Zero Run 2") records mass 0 with "N/A" for temperature and volume.
    void trapZeroPointRunsTwice()
    {
        TPromptsGuard prompts;
        Rig rig(clock);
        rig.view.names = {"Run", "Trap"};
        rig.detector.RemoteTrapPg = 40; // left over on the trap: the first run takes it away
        rig.view.trap = [](TTrapStandard &t) {
            t.Choice = 0;
            t.TrapID = "T-7";
            return true;
        };
        rig.page.btnAddWithTrapClick();
        QCOMPARE(rig.S.CalibrationType, 0);
        QVERIFY(rig.S.TrapCalZeroRun1);
        QCOMPARE(rig.Cal(CalCol::Temperature, 1), QString("N/A"));
        QCOMPARE(rig.Cal(CalCol::Volume, 1), QString("N/A"));
        QCOMPARE(rig.Cal(CalCol::Mass, 1), QString("0.00000"));
        QCOMPARE(rig.Result(ResultCol::Name, 1), QString("RStandard1"));
        QCOMPARE(rig.Result(ResultCol::ID, 1), QString("T-7"));
        QCOMPARE(rig.Result(ResultCol::Temp, 1), QString("N/A"));
        // The first run ends and the second starts by itself.
        qint64 waited = 0;
        while (rig.S.TrapCalZeroRun1 && waited < 60000) {
            rig.Run(1000);
            waited += 1000;
        }
        QVERIFY(!rig.S.TrapCalZeroRun1);
        QVERIFY(rig.S.RunActive);
        QCOMPARE(rig.reports.size(), 1);
        QVERIFY(rig.reports[0].Discarded);
        QVERIFY2(rig.reports[0].PeakArea > 50, qPrintable(QString::number(rig.reports[0].PeakArea)));
        QCOMPARE(rig.S.NextCalRow, 1); // nothing recorded yet
        rig.RunUntilIdle();
        QCOMPARE(rig.reports.size(), 2);
        QVERIFY(!rig.reports[1].Discarded);
        QCOMPARE(rig.S.NextCalRow, 2);
        QCOMPARE(rig.S.CalibrationType, -1);
        QCOMPARE(rig.Cal(CalCol::Mass, 1), QString("0.00000"));
        QVERIFY(std::abs(rig.reports[1].PeakArea) < 20); // a clean trap: noise only
        QCOMPARE(rig.Cal(CalCol::PeakArea, 1), F5(rig.reports[1].PeakArea));
        QVERIFY(rig.CalFileBytes().startsWith("2\r\nYES\tN/A\tN/A\t0.00000\t"));
    }

    // The two other trap points: a mass worked out from temperature and volume (both shown), and
    // a mass typed in (no temperature or volume); one run each, in an "ng" calibration.
    void trapPointsWithMasses()
    {
        TPromptsGuard prompts;
        Rig rig(clock);
        rig.page.SetMassUnit(1);
        rig.view.names = {"Run", "Traps"};
        rig.view.trap = [&rig](TTrapStandard &t) {
            t.Choice = 1;
            t.TrapID = "A";
            t.Temperature = 20;
            t.Volume = 10;
            t.Mass = SaturatedHgMass(20, 10);
            rig.detector.RemoteTrapPg += t.Mass;
            return true;
        };
        rig.page.btnAddWithTrapClick();
        QCOMPARE(rig.S.CalibrationType, 1);
        QVERIFY(!rig.S.TrapCalZeroRun1);
        rig.RunUntilIdle();
        QCOMPARE(rig.reports.size(), 1);
        QCOMPARE(rig.Cal(CalCol::Temperature, 1), QString(" 20.00"));
        QCOMPARE(rig.Cal(CalCol::Volume, 1), QString(" 10.00"));
        QCOMPARE(rig.Cal(CalCol::Mass, 1), QString("    0.13165"));
        QCOMPARE(rig.Result(ResultCol::VolMass, 1), QString(" 10.00 (µl)"));
        QCOMPARE(rig.Result(ResultCol::Units, 1), QString("ng"));
        QVERIFY2(rig.reports[0].PeakArea > 2 * 131.65 * 0.9, qPrintable(QString::number(rig.reports[0].PeakArea)));

        rig.view.trap = [&rig](TTrapStandard &t) {
            t.Choice = 2;
            t.TrapID = "B";
            t.Mass = 250;
            rig.detector.RemoteTrapPg += 250;
            return true;
        };
        rig.page.btnAddWithTrapClick();
        rig.RunUntilIdle();
        QCOMPARE(rig.Cal(CalCol::Temperature, 2), QString("N/A"));
        QCOMPARE(rig.Cal(CalCol::Volume, 2), QString("N/A"));
        QCOMPARE(rig.Cal(CalCol::Mass, 2), QString("    0.25000"));
        QCOMPARE(rig.Result(ResultCol::Name, 2), QString("RStandard2"));
        QCOMPARE(rig.Result(ResultCol::ID, 2), QString("B"));
        QCOMPARE(rig.Result(ResultCol::VolMass, 2), QString("N/A"));
        QVERIFY(rig.page.Calibrated());
        QCOMPARE(rig.page.CorrelationText().trimmed().size(), 7);

        // Cancelled: the trap's cancel byte, and no run.
        rig.view.trap = nullptr;
        rig.page.btnAddWithTrapClick();
        QVERIFY(!rig.S.RunActive);
        QCOMPARE(rig.S.CalibrationType, -1);
        QCOMPARE(rig.S.NextCalRow, 3);
    }

    // With the PLC link in use every fit is handed to its alarms.
    void plcAlarmsSeeEveryFit()
    {
        TPromptsGuard prompts;
        Rig rig(clock);
        struct TAlarms : TCalibrationAlarms
        {
            QList<QList<float>> seen;
            void CheckCalibration(float slope, float intercept, float cc) override { seen << QList<float>{slope, intercept, cc}; }
        } alarms;
        rig.page.SetAlarms(&alarms);
        const QStringList rows[] = {
            {"", "YES", "N/A", "N/A", "100", "11.00000", "1", "", "", "a"},
            {"", "YES", "N/A", "N/A", "200", "21.00000", "2", "", "", "b"},
        };
        for (int r = 0; r < 2; ++r)
            rig.cal.SetRow(r + 1, rows[r]);
        rig.S.NextCalRow = 3;
        rig.page.Calibrate();
        QVERIFY(alarms.seen.isEmpty()); // no PLC link
        rig.S.UsePlcLink = true;
        rig.page.Calibrate();
        QCOMPARE(alarms.seen.size(), 1);
        QCOMPARE(alarms.seen[0][0], 0.1f);
        QVERIFY(std::abs(alarms.seen[0][1] - 1.0f) < 1e-5);
        QCOMPARE(alarms.seen[0][2], 1.0f);
        rig.page.SetAlarms(nullptr);
    }

    // "Calibrating Zero Run 2" is what the operator sees while the second run goes.
    void zeroRunTwoStatus()
    {
        TPromptsGuard prompts;
        Rig rig(clock);
        struct TStatusView : TRunView
        {
            QStringList statuses;
            void SetStatus(const QString &t) override { statuses << t; }
            void SignalTextsChanged() override {}
            void MeasuringChanged(bool, bool) override {}
            void SetCountDown(const QString &) override {}
            void SetControlsIdle(bool) override {}
            bool ShowBaselineCheck(float, float) override { return true; }
            void UpdateBaselineCheck(float, float) override {}
            void CloseBaselineCheck() override {}
        } status;
        rig.seq.SetView(&status);
        rig.view.names = {"Run", "Trap"};
        rig.view.trap = [](TTrapStandard &t) {
            t.Choice = 0;
            return true;
        };
        rig.page.btnAddWithTrapClick();
        rig.RunUntilIdle();
        rig.seq.SetView(nullptr);
        QCOMPARE(status.statuses.count("Calibrating"), 1);
        QCOMPARE(status.statuses.count("Calibrating Zero Run 2"), 1);
        QVERIFY(status.statuses.indexOf("Calibrating") < status.statuses.indexOf("Calibrating Zero Run 2"));
        QCOMPARE(rig.S.NextCalRow, 2);
    }

    // Delete, Ignore and Restore: their messages without a point, the question before a
    // delete, the mark on the linked results row, the refit and the file after each.
    void deleteIgnoreRestore()
    {
        TPromptsGuard prompts;
        Rig rig(clock);
        prompts->ExpectMessage(TCalibrationPage::NoPointToDelete, mtInformation, mrOk);
        prompts->ExpectMessage(TCalibrationPage::NoPointToIgnore, mtInformation, mrOk);
        prompts->ExpectMessage(TCalibrationPage::NoPointToRestore, mtInformation, mrOk);
        rig.page.btnCalDeleteClick();
        rig.page.btnCalIgnoreClick();
        rig.page.btnCalRestoreClick();
        QCOMPARE(prompts->PendingExpectations(), 0);

        rig.ThreeStandards();
        const QString slope3 = rig.page.SlopeText();
        // Ignore the middle point: the fit of the other two; the results row gets ",I".
        rig.page.SelectRow(2);
        rig.page.btnCalIgnoreClick();
        QCOMPARE(rig.Cal(CalCol::Include, 2), QString("NO"));
        QCOMPARE(rig.Result(ResultCol::Flag, 2), QString("PH,I"));
        QCOMPARE(rig.page.PointRows(), QVector<int>({1, 3}));
        QVERIFY(rig.page.Calibrated());
        QVERIFY(rig.CalFileBytes().contains("\r\nNO\t"));
        // Ignored again: no second mark.
        rig.page.btnCalIgnoreClick();
        QCOMPARE(rig.Result(ResultCol::Flag, 2), QString("PH,I"));
        // Restored: the three-point fit again, ",R" added.
        rig.page.btnCalRestoreClick();
        QCOMPARE(rig.Cal(CalCol::Include, 2), QString("YES"));
        QCOMPARE(rig.Result(ResultCol::Flag, 2), QString("PH,I,R"));
        QCOMPARE(rig.page.SlopeText(), slope3);
        QVERIFY(!rig.CalFileBytes().contains("\r\nNO\t"));

        // Delete the first: "No" keeps it; "Yes" moves the others up and rewrites the file.
        rig.page.SelectRow(1);
        prompts->ExpectMessage("Are you sure you want to Delete the Selected Point ?", mtConfirmation, mrNo);
        rig.page.btnCalDeleteClick();
        QCOMPARE(rig.S.NextCalRow, 4);
        const QStringList row2 = rig.cal.Row(2), row3 = rig.cal.Row(3);
        prompts->ExpectMessage("Are you sure you want to Delete the Selected Point ?", mtConfirmation, mrYes);
        rig.page.btnCalDeleteClick();
        QCOMPARE(rig.S.NextCalRow, 3);
        QCOMPARE(rig.Result(ResultCol::Flag, 1), QString("PH,D"));
        QCOMPARE(rig.cal.Row(1).mid(1, 6), row2.mid(1, 6)); // residuals are refitted
        QCOMPARE(rig.cal.Row(1).at(9), row2.at(9));
        QCOMPARE(rig.cal.Row(2).at(9), row3.at(9));
        QVERIFY(rig.Cal(CalCol::Include, 3).isEmpty());
        QVERIFY(rig.CalFileBytes().startsWith("3\r\n"));
        QVERIFY(rig.page.Calibrated());

        // Ignoring the last of two included points clears the fit: not calibrated.
        rig.page.SelectRow(2);
        rig.page.btnCalIgnoreClick();
        QVERIFY(!rig.page.Calibrated());
        QCOMPARE(rig.ws.CalibrationChart->Series(1)->Count(), 0);
        rig.page.SelectRow(1);
        rig.page.btnCalIgnoreClick();
        QVERIFY(!rig.page.Calibrated());
        QCOMPARE(rig.ws.CalibrationChart->Series(0)->Count(), 0);
        // Selecting below the points: nothing to act on.
        rig.page.SelectRow(3);
        prompts->ExpectMessage(TCalibrationPage::NoPointToRestore, mtInformation, mrOk);
        rig.page.btnCalRestoreClick();
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    // The chart's point i is the grid row it was drawn from, in either measurement mode and
    // with ignored rows before it: a click selects that row.
    void chartPointSelectsItsRow()
    {
        TPromptsGuard prompts;
        Rig rig(clock);
        const QStringList rows[] = {
            {"", "YES", "N/A", "N/A", "100", "11.00000", "50.00000", "", "", "a"},
            {"", "NO", "N/A", "N/A", "150", "99.00000", "11.00000", "", "", "b"},
            {"", "YES", "N/A", "N/A", "200", "21.00000", "100.00000", "", "", "c"},
            {"", "YES", "N/A", "N/A", "300", "31.00000", "21.00000", "", "", "d"},
        };
        for (int r = 0; r < 4; ++r)
            rig.cal.SetRow(r + 1, rows[r]);
        rig.S.NextCalRow = 5;
        rig.page.SetMeasureMode(1); // "Peak Area"
        QCOMPARE(rig.ws.CalibrationChart->LeftAxis().Title, QString("Peak Area"));
        QCOMPARE(rig.S.MeasureFlag, QString("PA"));
        QCOMPARE(rig.page.PointRows(), QVector<int>({1, 3, 4}));
        // The third point is row 4; matching the heights' texts would find no row for it (its
        // area, 21, is row 3's height) and row 1 for the first point's area of 50 none at all.
        rig.page.PointClicked(0, 2);
        QCOMPARE(rig.S.SelectedGridRow, 4);
        QCOMPARE(rig.view.calibrationRow, 4);
        rig.page.PointClicked(0, 1);
        QCOMPARE(rig.S.SelectedGridRow, 3);
        // The fit line is no point; a point past the end selects nothing.
        rig.page.PointClicked(1, 0);
        rig.page.PointClicked(0, 3);
        QCOMPARE(rig.S.SelectedGridRow, 3);
        QCOMPARE(rig.ws.CalibrationChart->Series(0)->YValue(2), 21.0);
    }

    // "&New": the name dialog; cancelled, the old calibration file is no longer the target, so
    // the next point asks for a new one instead of writing over the old calibration.
    void newCancelledForgetsTheOldFile()
    {
        TPromptsGuard prompts;
        Rig rig(clock);
        rig.view.names = {"Run", "Old"};
        rig.AddSyringe(10);
        rig.AddSyringe(20);
        const QString old = rig.S.calFile;
        const QByteArray oldBytes = rig.CalFileBytes();
        QVERIFY(oldBytes.startsWith("3\r\n"));
        prompts->ExpectMessage("Do you want to save the calibration ?", mtInformation, mrNo);
        rig.view.names = {""}; // Cancel
        rig.page.btnCalNewClick();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(rig.S.calFile.isEmpty());
        QCOMPARE(rig.S.NextCalRow, 1);
        QVERIFY(!rig.page.Calibrated());
        QVERIFY(rig.Cal(CalCol::Include, 1).isEmpty());
        // The next point asks for a calibration file; cancelled, nothing runs.
        rig.view.asked.clear();
        rig.view.syringe = [](double &, double &, double &, QString &) { return true; };
        rig.page.btnAddWithSyringeClick();
        QCOMPARE(rig.view.asked, QStringList({"New Calibration File"}));
        QVERIFY(!rig.S.RunActive);
        rig.view.names = {"Fresh"};
        rig.AddSyringe(10);
        QCOMPARE(rig.S.calFile, rig.dir.filePath("Calibration/Fresh.cal"));
        QFile f(old);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), oldBytes);

        // "&New" with a name: the file to come.
        rig.view.names = {"Next"};
        prompts->ExpectMessage("Do you want to save the calibration ?", mtInformation, mrNo);
        rig.page.btnCalNewClick();
        QCOMPARE(rig.S.calFile, rig.dir.filePath("Calibration/Next.cal"));
        QCOMPARE(rig.view.caption, "OVv3 - " + rig.S.calFile);
    }

    // "&Open" on a file that is no calibration: nothing is read, and the next point asks for a
    // file of its own instead of writing its one row over the file that was opened.
    void unreadableFileIsNotOverwritten()
    {
        TPromptsGuard prompts;
        Rig rig(clock);
        QVERIFY(QDir().mkpath(rig.dir.filePath("Calibration")));
        const QString foreign = rig.dir.filePath("Calibration/Notes.cal");
        {
            QFile f(foreign);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Standards to order:\r\n5 ul, 10 ul\r\n");
        }
        prompts->ExpectOpenFile(foreign);
        rig.page.btnCalOpenClick();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(rig.S.calFile.isEmpty());
        QCOMPARE(rig.S.NextCalRow, 1);
        rig.view.names = {"Run", "Own"};
        rig.AddSyringe(10);
        QCOMPARE(rig.view.asked, QStringList({"New Result File", "New Calibration File"}));
        QCOMPARE(rig.S.calFile, rig.dir.filePath("Calibration/Own.cal"));
        QFile f(foreign);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("Standards to order:\r\n5 ul, 10 ul\r\n"));
    }

    // "&Save As" writes the calibration under the chosen name, which becomes the file.
    void saveAs()
    {
        TPromptsGuard prompts;
        Rig rig(clock);
        rig.ThreeStandards();
        const QString target = rig.dir.filePath("Calibration/Copy");
        prompts->ExpectSaveFile(target);
        rig.page.btnCalSaveAsClick();
        QCOMPARE(rig.S.calFile, target + ".cal");
        QVERIFY(!rig.S.CalibrationModified);
        QVERIFY(rig.CalFileBytes().startsWith("4\r\nYES\t"));
    }

    // The quadratic: its labels and column header, ten decimals of curvature in pg, and a
    // sample above the curve's top gets the vertex mass and ",O" (and then no ",E").
    void quadraticAndTheOFlag()
    {
        TPromptsGuard prompts;
        Rig rig(clock);
        const QStringList rows[] = {
            {"", "YES", "N/A", "N/A", "100", "12.00000", "1", "", "", "a"},
            {"", "YES", "N/A", "N/A", "200", "29.00000", "2", "", "", "b"},
            {"", "YES", "N/A", "N/A", "300", "52.00000", "3", "", "", "c"},
        };
        for (int r = 0; r < 3; ++r)
            rig.cal.SetRow(r + 1, rows[r]);
        rig.S.NextCalRow = 4;
        rig.page.SetFitType(1);
        QCOMPARE(rig.page.CorrelationLabel(), QString("Curvature:"));
        QCOMPARE(rig.Cal(CalCol::Residual, 0), QString("Y Residual"));
        QCOMPARE(rig.page.CorrelationText(), QString("0.0003000000"));
        QCOMPARE(rig.page.SlopeText(), QString("    0.08000"));
        QCOMPARE(rig.page.InterceptText(), QString("    1.00000"));
        QCOMPARE(rig.page.R2Text(), QString("    1.00000"));
        for (int r = 1; r <= 3; ++r)
            QCOMPARE(rig.Cal(CalCol::Residual, r).trimmed(), QString("0.00000"));
        QVERIFY(rig.ws.CalibrationChart->Series(1)->Count() == 31); // 0..300 in steps of 10
        rig.page.SetFitType(0);
        QCOMPARE(rig.page.CorrelationLabel(), QString("Correlation Coefficient (R):"));
        QCOMPARE(rig.Cal(CalCol::Residual, 0), QString("Residual Conc"));

        // A falling curve y = -0.0002 x² + 0.22 x + 1 (top 61.5 at 550 pg).
        const QStringList falling[] = {
            {"", "YES", "N/A", "N/A", "100", "21.00000", "1", "", "", "a"},
            {"", "YES", "N/A", "N/A", "200", "37.00000", "2", "", "", "b"},
            {"", "YES", "N/A", "N/A", "300", "49.00000", "3", "", "", "c"},
        };
        for (int r = 0; r < 3; ++r)
            rig.cal.SetRow(r + 1, falling[r]);
        rig.page.SetFitType(1);
        QVERIFY(rig.page.Calibrated());
        rig.S.CurrentResultRow = 1;
        rig.ws.sgResults->SetCells(ResultCol::Flag, 1, "PH");
        QVERIFY(Near(rig.page.MassFromResponse(70), 550.0, 0.5));
        QCOMPARE(rig.Result(ResultCol::Flag, 1), QString("PH,O"));
        rig.ws.sgResults->SetCells(ResultCol::Flag, 1, "PH");
        QVERIFY(Near(rig.page.MassFromResponse(37), 200.0, 0.01));
        QCOMPARE(rig.Result(ResultCol::Flag, 1), QString("PH"));

        // A whole run above the top: ",O" stays, no ",E".
        rig.view.names = {"Run"};
        rig.S.calFile = rig.dir.filePath("Calibration/Falling.cal");
        rig.page.SaveCalibrationFile();
        const TPeakReport p = rig.Sample(400, "pg", "N/A"); // height about 1.47 x 400
        QVERIFY2(p.PeakHt > 61.5, qPrintable(QString::number(p.PeakHt)));
        QCOMPARE(rig.Result(ResultCol::Flag, rig.S.CurrentResultRow - 1), QString("PH,O"));
        QVERIFY(Near(p.Mass, 550.0, 1.0));
    }

    // ",E": above the highest standard of the measurement mode in force.  In "Peak Area" a sample
    // whose area passes the largest standard's area is flagged though its height is far below
    // it; one within the standards is not.
    void eFlagComparesTheActiveResponse()
    {
        TPromptsGuard prompts;
        Rig rig(clock);
        rig.page.SetMeasureMode(1);
        const QList<double> masses = rig.ThreeStandards();
        QCOMPARE(rig.S.MeasureFlag, QString("PA"));
        const float highestArea = rig.page.HighStdPkHt();
        QCOMPARE(highestArea, float(StrToFloat(rig.Cal(CalCol::PeakArea, 3).trimmed())));
        QVERIFY(rig.CalFileBytes().endsWith("pg,Peak Area\r\n"));

        const TPeakReport within = rig.Sample(masses[1], "pg", "N/A");
        QCOMPARE(rig.Result(ResultCol::Flag, rig.S.CurrentResultRow - 1), QString("PA"));
        QVERIFY2(std::abs(within.Mass - masses[1]) < 0.05 * masses[1], qPrintable(QString::number(within.Mass)));

        const TPeakReport above = rig.Sample(masses[2] * 1.25, "pg", "N/A");
        QVERIFY(above.PeakArea > highestArea);
        QVERIFY(above.PeakHt < highestArea); // a height comparison would not flag it
        QCOMPARE(rig.Result(ResultCol::Flag, rig.S.CurrentResultRow - 1), QString("PA,E"));
    }
};

QTEST_GUILESS_MAIN(TestCalibrationPage)
#include "tst_calibrationpage.moc"
