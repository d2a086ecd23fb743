#pragma once
// A "Zel Series" analysis, GUI-free: two sampling tubes, each analysed in a number of runs whose
// blank-corrected masses are summed; the total over both tubes, converted with the sampled
// volume corrected to the reference conditions, becomes a row of the series grid (and its log
// "SeriesTest.csv") and the series report (core/Reports).  The windows (the series dialog, the
// tube prompt, the report's saving and preview) are hooks.

#include "platform/core/Clock.h"
#include "workstation/core/RunHandOffs.h"
#include "workstation/core/SeriesMath.h"

#include <QObject>
#include <QStringList>
#include <functional>

class TWorkstation;
struct TWorkstationState;

// What the series dialog hands over.
struct TSeriesRequest
{
    QString SampleName, SampleVolume; // litres, as typed
    QString SampleID1, SampleID2;
    QString SampleBlank1 = QStringLiteral("0"), SampleBlank2 = QStringLiteral("0"); // pg, as typed
    int SampleRepeat1 = 1, SampleRepeat2 = 1;
    TSeriesConditions Conditions;
    bool StopSeriesRuns = false;
    TDateTime Start = 0, Stop = 0;
    QString ZelSeriesUnit = QStringLiteral("pg");
    QString SeriesReportName;
    QStringList Notes;
};

// The series report's fields, as the report shows them.
struct TSeriesReport
{
    QString Name, SampleDateTime, Result, Volume, CorrectedVolume;
    QString AvgTemp, RefTemp, ActPressure, RefPressure, AverageFlow;
    QString CalibrationUnit, Equation;
    QString Tube1Result, Tube2Result, Tube1ID, Tube2ID, Tube1Blank, Tube2Blank, Tube1Runs, Tube2Runs;
    QString TotalHg;
    QStringList Tube1Lines, Tube2Lines, Notes;
    QString ReportName;
};

// Where a finished series' total goes when the PLC link is in use: the link's items (only the
// names "Sample 1" and "Sample 2" reach registers).
class TSeriesPlcItems
{
public:
    virtual ~TSeriesPlcItems() = default;
    virtual void UpdateModbusItems(float value, const QString &name) = 0;
};

class TSeriesAnalysis : public QObject, public TSeriesHandOff
{
    Q_OBJECT
public:
    explicit TSeriesAnalysis(TWorkstation &ws, QObject *parent = nullptr);

    static const QStringList GridTitles; // columns 1..8

    // "Series": the checks, the series dialog, the first tube.
    void SeriesClick();
    // The tube's prompt, then its runs.  False when the operator cancelled (the series ends).
    bool PromptSeriesTube(int tube);

    // ---- TSeriesHandOff
    void AccumulateTube(double mass, float signal, float baseline, float peakHt, float peakArea) override;
    void TubeRunsEnded() override;
    void RunStateReset() override { Abandon(); }

    // The end of the series: the figures, the grid row and its log, the report.
    void FinishSeries();
    // "Abort" or the instrument lost: the series ends without a report.
    void Abandon();

    bool Active() const { return FActive; }
    int TubeNum() const { return FTube; }
    double Sum(int tube) const { return tube == 1 ? FSum1 : FSum2; }
    const QStringList &Lines(int tube) const { return tube == 1 ? FSum1List : FSum2List; }
    const TSeriesRequest &Request() const { return FRequest; }

    // ---- hooks
    std::function<bool(TSeriesRequest &request)> OnEditSeries;
    // prompt: "Please insert first tube and press Ok when ready ..." or the second's.
    std::function<bool(int tube, const QString &prompt, const TSeriesRequest &request)> OnTubePrompt;
    // The series' report, to be saved as "<ReportName>.pdf" and previewed (posted by FinishSeries).
    std::function<void(const TSeriesReport &report)> OnSeriesReport;

    static QString TubePrompt(int tube);

    // The PLC link's items (not owned); nullptr: the workstation's link.
    void SetPlcItems(TSeriesPlcItems *items) { FPlcItems = items; }

private:
    TWorkstationState &S() const;
    TSeriesReport MakeReport(double vc, double total) const;

    TWorkstation &FWs;
    TSeriesRequest FRequest;
    bool FActive = false;
    int FTube = 1;
    float FSum1 = 0, FSum2 = 0; // pg, accumulated as Singles
    QStringList FSum1List, FSum2List;
    TSeriesPlcItems *FPlcItems = nullptr;
};
