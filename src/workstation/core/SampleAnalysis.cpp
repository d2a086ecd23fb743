/*
 * Takes a sample from the Analyse button to a finished grid row and a record in the result file,
 * and also opens, saves and colours those results. A click is checked, the details are edited into
 * the shared workstation state, and a row is prepared before the sequencer is told to run. The run
 * ends elsewhere: its figures come back through UpdateSequenceGrid, which fills the row at
 * CurrentResultRow and then moves that index on. AppendResultRecord takes its row as an argument,
 * so it does not depend on that move. Grid row n is meant to stay entry n of the result file,
 * which is why clearing, loading and starting a new file also reset the row index or the file
 * name.
 */
#include "workstation/core/SampleAnalysis.h"

#include "platform/core/ChartModel.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"
#include "platform/core/StringGridModel.h"
#include "workstation/core/Calibration.h"
#include "workstation/core/GlobalProcedures.h"
#include "workstation/core/RunSequencer.h"
#include "workstation/core/Workstation.h"
#include "workstation/data/MyRecords.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

// Marks a figure that does not apply. It is not a number, so TryStrToFloat fails on it, and the
// calculations below use that failure to mean no blank or no volume.
const QString NA = QStringLiteral("N/A");
// Eleven characters wide with five decimals, so 1.5 becomes "1.50000" with four spaces before it
// and the figures line up in a column.
const QString Fixed5 = QStringLiteral("%11.5f");
const QString DateTimePattern = QStringLiteral("dd/mm/yy  hh:nn:ss");

// For these types the volume field is an injected amount in µl or g; for the others it is litres
// of gas.
bool IsTarvekSampleType(const QString &type)
{
    return type == SampleTypes::Tarvek || type == SampleTypes::TarvekInjections || type == SampleTypes::RemoteTarvek;
}

// RemoteTarvek is absent here although IsTarvekSampleType accepts it, so DoAnalyseClick starts no
// count-down for it.
bool HasCountDown(const QString &type)
{
    return type == SampleTypes::FlowTime || type == SampleTypes::FlowTimeMfc || type == SampleTypes::Tarvek
           || type == SampleTypes::TarvekInjections;
}

// Liquid units whose concentration comes out in the calibration's pg (per µl, ml, l) or ng.
bool InPgGroup(const QString &unit)
{
    // The three units are numerically equal (1 pg/µl = 1 ng/ml = 1 µg/l), so one formula serves
    // them all. A unit added here must keep that equality.
    return unit == QStringLiteral("pg/µl") || unit == QStringLiteral("ng/ml") || unit == QStringLiteral("µg/l");
}

// The three liquid units are again equal to each other, each 1000 times a unit of the pg group.
// With ng/g the volume field holds grams, so the same division gives ng per gram.
bool InNgGroup(const QString &unit)
{
    return unit == QStringLiteral("ng/µl") || unit == QStringLiteral("µg/ml") || unit == QStringLiteral("mg/l")
           || unit == QStringLiteral("ng/g");
}

} // namespace

// The position in the list is the grid column number, so the order must agree with ResultCol. The
// empty first title belongs to column 0, which holds the row numbers.
QStringList ResultGridTitles()
{
    return {QString(),
            QStringLiteral("Type"),
            QStringLiteral("Name"),
            QStringLiteral("ID"),
            QStringLiteral("Method"),
            QStringLiteral("Time"),
            QStringLiteral("Flow"),
            QStringLiteral("Temp (°C)"),
            QStringLiteral("Vol / Mass"),
            QStringLiteral("Units"),
            QStringLiteral("Concentration"),
            QStringLiteral("Peak Ht"),
            QStringLiteral("Baseline"),
            QStringLiteral("Signal"),
            QStringLiteral("Peak Area"),
            QStringLiteral("Hg Mass"),
            QStringLiteral("Blank"),
            QStringLiteral("# Runs"),
            QStringLiteral("Flag"),
            QStringLiteral("Slope"),
            QStringLiteral("Intercept"),
            QStringLiteral("R/Curv"),
            QStringLiteral("R Squared"),
            QStringLiteral("Date/Time")};
}

// The same order as ResultGridTitles but without the row number column, so item 0 stands for grid
// column 1. Some texts are shorter than the titles; match the two lists by position, not by text.
QStringList ResultColumnChooserItems()
{
    return {QStringLiteral("Type"),     QStringLiteral("Name"),      QStringLiteral("ID"),
            QStringLiteral("Method"),   QStringLiteral("Time"),      QStringLiteral("Flow"),
            QStringLiteral("Temp"),     QStringLiteral("Vol/Mass"),  QStringLiteral("Units"),
            QStringLiteral("Concentration"), QStringLiteral("Peak Ht"), QStringLiteral("Baseline"),
            QStringLiteral("Signal"),   QStringLiteral("Peak Area"), QStringLiteral("Hg Mass"),
            QStringLiteral("Blank"),    QStringLiteral("Runs"),      QStringLiteral("Flag"),
            QStringLiteral("Slope"),    QStringLiteral("Intercept"), QStringLiteral("R/Curv"),
            QStringLiteral("R Squared"), QStringLiteral("Date/Time")};
}

// Builds the amount shown in the row, which for the Tarvek types is the total over all injections:
// volume "2.5" with 4 injections in µl gives " 10.000 (µl)". Other types show the entered text
// with litres and ignore the injection count.
QString VolMassText(const QString &sampleType, const QString &unit, const QString &volume, int injections)
{
    if (volume == NA)
        return NA;
    if (!IsTarvekSampleType(sampleType))
        return volume + QStringLiteral(" (l)");
    const QString suffix = unit == QStringLiteral("ng/g") ? QStringLiteral(" (g)") : QStringLiteral(" (µl)");
    double v = 0;
    // Text that is not a number is shown as entered, with its unit, and is not multiplied.
    if (!TryStrToFloat(volume, v))
        return volume + suffix;
    return Format(QStringLiteral("%7.3f"), {v * injections}) + suffix;
}

// Converts a measured mass to the sample's unit. The outcome tells the caller what to do with the
// cell: coValue means value was set, coNoVolume that a volume was needed but not usable,
// coUnchanged that one of the units is not handled here. In the last two cases value is left as it
// was.
TConcentrationOutcome SampleConcentration(const QString &sampleUnit, const QString &calibrationUnit, double mass,
                                          const QString &blank, const QString &volume, int injections, double &value)
{
    const bool pg = calibrationUnit == QStringLiteral("pg");
    if (!pg && calibrationUnit != QStringLiteral("ng"))
        return coUnchanged;
    const double c = mass;
    // Masses: the blank is not subtracted.
    if (sampleUnit == QStringLiteral("pg")) {
        // A mass of 250 from a pg calibration stays 250 pg, and 0.25 from an ng calibration also
        // becomes 250 pg.
        value = pg ? c : c * 1000;
        return coValue;
    }
    if (sampleUnit == QStringLiteral("ng")) {
        value = pg ? c / 1000 : c;
        return coValue;
    }
    const bool air = sampleUnit == QStringLiteral("µg/m³") || sampleUnit == QStringLiteral("ng/m³");
    // Checked before the volume, so an unknown unit gives coUnchanged even when the volume is
    // missing too.
    if (!air && !InPgGroup(sampleUnit) && !InNgGroup(sampleUnit))
        return coUnchanged;
    double v = 0;
    // Zero and negative volumes are refused along with "N/A", because the volume is the divisor
    // below.
    if (!TryStrToFloat(volume, v) || v <= 0)
        return coNoVolume;
    double b = 0;
    const bool withBlank = TryStrToFloat(blank, b); // "N/A": no blank
    // The result is not clamped: a blank larger than the mass gives a negative concentration.
    const double net = withBlank ? c - b : c;
    // Keeps the divisor at one or more when the count is zero or negative. The air units below do
    // not use it.
    const double n = std::max(injections, 1);
    // 1 ng per litre equals 1 µg/m³, and 1 pg per litre equals 1 ng/m³. With a pg calibration,
    // mass 500, blank 20 and volume 2, net is 480, which gives 0.24 µg/m³ or 240 ng/m³. As a
    // liquid with 3 injections the divisor is 2 × 3 = 6, which gives 80 pg/µl or 0.08 ng/µl.
    if (sampleUnit == QStringLiteral("µg/m³"))
        value = pg ? net / 1000 / v : net / v;
    else if (sampleUnit == QStringLiteral("ng/m³"))
        value = pg ? net / v : net * 1000 / v;
    else if (InPgGroup(sampleUnit))
        value = pg ? net / (v * n) : net * 1000 / (v * n);
    else
        value = pg ? net / (v * n) / 1000 : net / (v * n);
    return coValue;
}

// Gives the mercury mass behind a concentration, without subtracting the blank or dividing by the
// volume. The scale follows the sample unit: for ng/m³ and an ng calibration, 0.5 becomes 500 pg.
// Mass units give false, since their concentration cell already is the mass, and value is then
// untouched.
bool SampleHgMass(const QString &sampleUnit, const QString &calibrationUnit, double mass, double &value)
{
    const bool pg = calibrationUnit == QStringLiteral("pg");
    const bool ng = calibrationUnit == QStringLiteral("ng");
    if (sampleUnit == QStringLiteral("µg/m³") || InNgGroup(sampleUnit)) { // in ng
        if (!pg && !ng)
            return false;
        value = pg ? mass / 1000 : mass;
        return true;
    }
    if (sampleUnit == QStringLiteral("ng/m³") || InPgGroup(sampleUnit)) { // in pg
        if (!pg && !ng)
            return false;
        value = pg ? mass : mass * 1000;
        return true;
    }
    return false;
}

// ------------------------------------------------------------------------------------------

TSampleAnalysis::TSampleAnalysis(TWorkstation &ws, QObject *parent) : QObject(parent), FWs(ws), FGrid(ws.sgResults)
{
    const QStringList titles = ResultGridTitles();
    // Column 0 is skipped because it carries row numbers. The second bound allows for a grid with
    // fewer columns than titles.
    for (int col = 1; col < titles.size() && col < FGrid->ColCount(); ++col)
        FGrid->SetCells(col, 0, titles.at(col));
    // Widths that show whole texts ("%11.5f" numbers, the average row's type, the date); the
    // operator's own widths come from "Orvane.ini" at start-up.
    const int widths[ResultColumnCount] = {36, 150, 90, 70, 90, 50, 50, 70, 90, 55, 95, 95, 95, 95, 95,
                                           95, 80, 60, 60, 85, 85, 85, 85, 140};
    for (int col = 0; col < ResultColumnCount && col < FGrid->ColCount(); ++col)
        FGrid->SetColWidth(col, widths[col]);
    // A flag cell that changes recolours its row, whoever changes it (the live signal's over-range
    // mark, the sequencer's high-standard mark, the calibration's D, I, R marks, a file read in).
    connect(FGrid, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &tl, const QModelIndex &br, const QList<int> &roles) {
                // ColourRow itself changes the grid, so without FColouring its own notifications
                // could come back here. An empty role list means in Qt that anything may have
                // changed, so it is not filtered out.
                if (FColouring || (!roles.isEmpty() && !roles.contains(Qt::DisplayRole)))
                    return;
                // One signal can cover a block of cells; it matters when the Flag column lies
                // anywhere between its left and right edges.
                if (tl.column() > ResultCol::Flag || br.column() < ResultCol::Flag)
                    return;
                for (int r = tl.row(); r <= br.row(); ++r)
                    ColourRow(r);
            });
    // A model reset does not report single cells through dataChanged, so all rows are coloured
    // again. Row 0 holds the titles and is left out.
    connect(FGrid, &QAbstractItemModel::modelReset, this, [this] {
        for (int r = 1; r < FGrid->RowCount(); ++r)
            ColourRow(r);
    });
}

TWorkstationState &TSampleAnalysis::S()
{
    return FWs.State;
}

QString TSampleAnalysis::ResultsFolder() const
{
    return FWs.State.DataFolder + QStringLiteral("/Results");
}

void TSampleAnalysis::ShowCaption()
{
    if (FView)
        FView->SetCaption(TWorkstation::AppTitle + QStringLiteral(" - ") + S().resultFile);
}

// The text is captured by value because the exception it came from is gone when the box opens.
// With this object as the context, Qt drops the queued call if the object is destroyed first.
void TSampleAnalysis::ShowLater(const QString &error)
{
    // From inside the dispatcher tick: the run goes on while the operator reads it.
    QMetaObject::invokeMethod(this, [error] { Prompts().ErrorBox(error); }, Qt::QueuedConnection);
}

// ------------------------------------------------------------------------------------------
// "&Analyse"

bool TSampleAnalysis::AskResultFileName()
{
    // A cancelled dialog, or no view to ask through, returns false and leaves the current result
    // file as it was.
    QString name;
    if (!FView || !FView->AskNewFileName(QStringLiteral("New Result File"), ResultsFolder(), QStringLiteral(".res"), name))
        return false;
    S().resultFile = ResultsFolder() + QLatin1Char('/') + name + QStringLiteral(".res");
    ShowCaption();
    return true;
}

void TSampleAnalysis::btnAnalyseClick()
{
    TRunSequencer *seq = FWs.Sequencer;
    // The dialogs opened below let events run, so a second click can arrive while the first is
    // still being handled; FAnalysing stops it. InTick covers a click that arrives during one of
    // the dispatcher tick's own waits, even when no run is marked active.
    if (FAnalysing || seq->Busy() || seq->InTick())
        return;
    FAnalysing = true;
    // Clears the mark on every way out, including the early returns below.
    const auto done = qScopeGuard([this] { FAnalysing = false; });
    TWorkstationState &s = S();
    s.CalibrationType = -1;
    if (!s.InstrumentActive) {
        FWs.ShowInstrumentNotPresent();
        return;
    }
    if (!s.MethodLoaded || s.CurrentMethod.Method_Name.isEmpty()) {
        Prompts().MessageDlg(QStringLiteral("Please Load a method and try again"), mtInformation, mbOK);
        return;
    }
    if (!FCalibration || !FCalibration->Calibrated()) {
        Prompts().MessageDlg(QStringLiteral("System not calibrated"), mtInformation, mbOK);
        return;
    }
    // Asked only when no file is set. Cancelling gives up the analysis, since its results would
    // have nowhere to go.
    if (s.resultFile.isEmpty() && !AskResultFileName())
        return;
    // A file the results cannot be added to is refused now, not after the run.
    const QString problem = ResultFileAppendProblem(s.resultFile);
    if (!problem.isEmpty()) {
        Prompts().MessageDlg(problem, mtError, mbOK);
        return;
    }
    EnterSequenceDetails();
}

bool TSampleAnalysis::EnterSequenceDetails()
{
    TWorkstationState &s = S();
    // The hook may be unset, which counts as no flow controller available.
    const bool mfc = SampleMfcAvailable && SampleMfcAvailable();
    // A remembered type that the dialog does not offer this time falls back to "Flow Time". Its
    // flow rate, time, volume and blank go with it, as they were entered for the other type.
    if (!SequenceSampleTypes(mfc).contains(s.SampleMethod)) {
        s.SampleMethod = SampleTypes::FlowTime;
        s.SampleFlowRate.clear();
        s.SampleTime.clear();
        s.SampleVolume = NA;
        s.SampleBlank = NA;
    }
    // The dialog works on this copy, so cancelling it leaves the entered details in the state
    // unchanged. A new field must be copied both here and back again below.
    TSequenceDetails d;
    d.OfferFlowTimeMfc = mfc;
    d.MfcFlowRate = SampleMfcFlowText ? SampleMfcFlowText() : QString();
    d.CalibrationUnit = s.calibrationUnit;
    d.Vantrel = s.VantrelFlag;
    d.Name = s.SampleName;
    d.ID = s.SampleID;
    d.SampleType = s.SampleMethod;
    d.Unit = s.SampleUnit;
    d.FlowRate = s.SampleFlowRate;
    d.Time = s.SampleTime;
    d.Volume = s.SampleVolume;
    d.Blank = s.SampleBlank;
    d.Repeat = s.SampleRepeat;
    d.Vaporisation = s.tarvekVaporisationTime;
    d.Flush = s.tarvekFlushTime;
    d.Desorb = s.tarvekDesorbTime;
    d.Cool = s.tarvekCoolTime;
    d.InjectionTime = s._80227InjTime;
    d.ReloadTime = s._80227ReloadTime;
    d.InjectionCount = s._80227NumOfInj;
    d.Memo = s.SampleNotes;
    if (!FView || !FView->EditSequenceDetails(d))
        return false;

    s.SampleName = d.Name;
    s.SampleID = d.ID;
    s.SampleMethod = d.SampleType;
    s.SampleUnit = d.Unit;
    s.SampleFlowRate = d.FlowRate;
    s.SampleTime = d.Time;
    s.SampleVolume = d.Volume;
    s.SampleBlank = d.Blank;
    // At least one run. The repeat counter starts again at 1, so a sample with three repeats first
    // shows "1 of 3" in its row.
    s.SampleRepeat = std::max(d.Repeat, 1);
    s.repeatCount = 1;
    s.tarvekVaporisationTime = d.Vaporisation;
    s.tarvekFlushTime = d.Flush;
    s.tarvekDesorbTime = d.Desorb;
    s.tarvekCoolTime = d.Cool;
    s._80227InjTime = d.InjectionTime;
    s._80227ReloadTime = d.ReloadTime;
    // Only "70.318+80.227" injects several times: every other type divides by one injection.
    s._80227NumOfInj = d.SampleType == SampleTypes::TarvekInjections ? std::max(d.InjectionCount, 1) : 1;
    s.SampleNotes = d.Memo;
    // The details are kept for the next time; the run needs the instrument, which may have gone
    // while the dialog was open.
    if (!s.InstrumentActive) {
        FWs.ShowInstrumentNotPresent();
        return false;
    }
    DoAnalyseClick();
    return true;
}

// Prepares the run and its grid row from the details already in the state, without asking for
// them. The order matters: PrepareRun sets up what the run starts from, and the row must be filled
// before AnalyseSample, which reads the type back from it.
void TSampleAnalysis::DoAnalyseClick()
{
    TWorkstationState &s = S();
    TRunSequencer *seq = FWs.Sequencer;
    TOVII *link = FWs.OVIIinstrument;
    const QString idle = s.VantrelFlag ? QStringLiteral("!G02") : QStringLiteral("!G40");
    if (link->Command() != idle)
        link->SendWhenFree(idle);
    seq->PrepareRun();
    const QString type = s.SampleMethod;
    // Only the count-down begins here; the sequencer starts the run when it ends. The other types
    // are started by AnalyseSample.
    if (HasCountDown(type))
        seq->StartFlowTimeCountDown();

    const int row = s.CurrentResultRow;
    GrowTo(row);
    // Texts left in a reused row must go, because UpdateSequenceGrid does not write every cell,
    // for example the concentration when the unit is not handled.
    for (int col = 1; col < FGrid->ColCount(); ++col)
        FGrid->SetCells(col, row, QString());
    // The Units cell is more than display: UpdateSequenceGrid reads it back to choose the
    // conversion.
    const QList<QPair<int, QString>> cells = {
        {ResultCol::Type, type},
        {ResultCol::Name, s.SampleName},
        {ResultCol::ID, s.SampleID},
        {ResultCol::Method, s.CurrentMethod.Method_Name},
        {ResultCol::Time, s.SampleTime},
        {ResultCol::Flow, s.SampleFlowRate},
        {ResultCol::Temp, NA},
        {ResultCol::VolMass, VolMassText(type, s.SampleUnit, s.SampleVolume, s._80227NumOfInj)},
        {ResultCol::Units, s.SampleUnit},
        // A series' tube blanks are entered in pg whatever the calibration's unit.
        {ResultCol::Blank, s.SampleBlank == NA || s.SampleBlank.isEmpty()
                               ? NA
                               : s.SampleBlank + QStringLiteral(" (")
                                     + (type == QLatin1String("Zel Series") ? QStringLiteral("pg") : s.calibrationUnit)
                                     + QLatin1Char(')')},
        {ResultCol::Runs, QStringLiteral("%1 of %2").arg(s.repeatCount).arg(s.SampleRepeat)},
        {ResultCol::Flag, s.MeasureFlag},
        {ResultCol::DateTime, FormatDateTime(DateTimePattern, Now())},
    };
    for (const auto &[col, text] : cells)
        FGrid->SetCells(col, row, text);
    SetSelectedRow(row);
    if (FView)
        FView->SelectResultRow(row);
    AnalyseSample();
}

void TSampleAnalysis::AnalyseSample()
{
    TWorkstationState &s = S();
    TRunSequencer *seq = FWs.Sequencer;
    seq->SetControlsIdle(false);
    // The type comes from the grid row rather than from SampleMethod, so CurrentResultRow must
    // already point at the filled row.
    const QString type = FGrid->Cells(ResultCol::Type, s.CurrentResultRow);
    s.MethodFileName = RunKindOfSampleType(type);
    if (type == SampleTypes::SampleVolume) {
        // The run waits for the operator's confirmation that the sample is in. Any other answer
        // undoes the preparation, including the busy controls set above.
        if (Prompts().MessageDlg(QStringLiteral("Please Press Ok When Sample in"), mtConfirmation, mbOK) == mrOk) {
            seq->SetRunLength(false);
            seq->StartRun();
        } else {
            // Nothing runs: the row prepared for it goes again.
            seq->ResetRunState();
            for (int col = 1; col < FGrid->ColCount(); ++col)
                FGrid->SetCells(col, s.CurrentResultRow, QString());
        }
        return;
    }
    // Remote kinds have neither a prompt nor a count-down, so they start at once with the remote
    // run length on the time axis.
    if (IsRemoteRunKind(s.MethodFileName)) {
        seq->SetRunLength(true);
        seq->StartRun();
    }
    // The count-down types start when their count-down ends.
}

// ------------------------------------------------------------------------------------------
// The results hand-off

void TSampleAnalysis::UpdateSequenceGrid(double mass, float signal, float baseline, float peakHt, float peakArea)
{
    // Writes the figures of an evaluated peak into the current row and then advances to the next.
    // Calling it twice for one peak would put the second set of figures into the following row.
    TWorkstationState &s = S();
    const int row = s.CurrentResultRow;
    GrowTo(row);
    SetSelectedRow(row);
    if (FView)
        FView->SelectResultRow(row);
    // Calibration rows keep the concentration cell they already have; no sample conversion is
    // applied to them.
    const bool calibrationRow = FGrid->Cells(ResultCol::Type, row) == QStringLiteral("Calibration");
    const QString unit = FGrid->Cells(ResultCol::Units, row);
    if (!calibrationRow) {
        // A spiking test's runs: the mass found, in the calibration's unit.
        if (s.spk_Test)
            s.spk_Blank = float(mass);
        if (s.spk_EndTest)
            s.spk_MassCalc = float(mass);
        double value = 0;
        // Blank and volume come from the state, not from the grid, because the grid texts carry
        // units such as " (l)" and would not parse as numbers.
        switch (SampleConcentration(unit, s.calibrationUnit, mass, s.SampleBlank, s.SampleVolume, s._80227NumOfInj,
                                    value)) {
        case coValue: FGrid->SetCells(ResultCol::Concentration, row, Format(Fixed5, {value})); break;
        case coNoVolume: FGrid->SetCells(ResultCol::Concentration, row, NA); break;
        case coUnchanged: break;
        }
    }
    FGrid->SetCells(ResultCol::PeakHt, row, Format(Fixed5, {peakHt}));
    FGrid->SetCells(ResultCol::Baseline, row, Format(Fixed5, {baseline}));
    FGrid->SetCells(ResultCol::Signal, row, Format(Fixed5, {signal}));
    FGrid->SetCells(ResultCol::PeakArea, row, Format(Fixed5, {peakArea}));
    double hg = 0;
    // In both cases the concentration cell already holds a mass, so it is copied as text. This
    // must come after the concentration has been written above.
    if (calibrationRow || IsMassUnit(unit))
        FGrid->SetCells(ResultCol::HgMass, row, FGrid->Cells(ResultCol::Concentration, row));
    else if (SampleHgMass(unit, s.calibrationUnit, mass, hg))
        FGrid->SetCells(ResultCol::HgMass, row, Format(Fixed5, {hg}));
    if (FCalibration) {
        FGrid->SetCells(ResultCol::Slope, row, FCalibration->SlopeText());
        FGrid->SetCells(ResultCol::Intercept, row, FCalibration->InterceptText());
        FGrid->SetCells(ResultCol::RCurv, row, FCalibration->CorrelationText());
    }
    // The next row is created straight away, so CurrentResultRow points at an existing row when
    // the next sample begins.
    s.CurrentResultRow = row + 1;
    GrowTo(s.CurrentResultRow);
}

// Adds one grid row, with the notes, calibration figures and signal trace, to the current result
// file. Without a file, or for the title row or a row outside the grid, it does nothing.
void TSampleAnalysis::AppendResultRecord(int row)
{
    const QString file = S().resultFile;
    if (file.isEmpty() || row < 1 || row >= FGrid->RowCount())
        return;
    // Without a calibration object the record gets default figures.
    const TResultCalibration figures = FCalibration ? FCalibration->ResultFigures() : TResultCalibration{};
    const TResultRec rec = ResultRowToRecord(FGrid->Row(row), S().SampleNotes, figures);
    TPlotDataList points;
    // The trace is taken from the chart's first series as it stands now, so this has to run before
    // the chart is cleared for another run. Without a chart or series the record is written with
    // no points.
    if (FWs.SignalChart && FWs.SignalChart->SeriesCount() > 0) {
        const TChartSeries *trace = FWs.SignalChart->Series(0);
        points.reserve(trace->Count());
        for (int i = 0; i < trace->Count(); ++i)
            points.append(TPlotData{float(trace->XValue(i)), float(trace->YValue(i))});
    }
    // A failed write is reported through a posted message and does not leave this method, so the
    // caller's run can carry on. The grid row stays even though the file lacks the entry.
    try {
        ::AppendResultRecord(file, rec, points);
    } catch (const Exception &e) {
        ShowLater(e.Message());
    } catch (const std::exception &e) {
        ShowLater(QString::fromUtf8(e.what()));
    }
}

// ------------------------------------------------------------------------------------------
// Result files

void TSampleAnalysis::btnResultsNewClick()
{
    // The type cell of row 1 stands for the whole grid: if it is empty, there is taken to be
    // nothing to save.
    if (!FGrid->Cells(ResultCol::Type, 1).isEmpty()
        && Prompts().MessageDlg(QStringLiteral("Do you want to save the results ?"), mtInformation, mbYesNo) == mrYes)
        btnResultsSaveAsClick();
    ClearGrid();
    SetSelectedRow(1);
    if (FView)
        FView->SelectResultRow(1);
    QString name;
    if (FView && FView->AskNewFileName(QStringLiteral("New Result File"), ResultsFolder(), QStringLiteral(".res"), name))
        S().resultFile = ResultsFolder() + QLatin1Char('/') + name + QStringLiteral(".res");
    else
        // The cleared grid no longer matches the old file's entries: the next analysis asks for
        // a file rather than appending after entries the grid does not show.
        S().resultFile.clear();
    ShowCaption();
}

void TSampleAnalysis::btnResultsOpenClick()
{
    QString file;
    // Cancelling returns before the grid is cleared, so the results on show stay.
    if (!Prompts().OpenFileName(QStringLiteral("Load Result From Disk"), ResultsFolder(), ResultFilter, file))
        return;
    ClearGrid();
    // The opened file also becomes the one that later analyses append to.
    S().resultFile = file;
    LoadResultFileIntoGrid(file, true);
    ShowCaption();
}

void TSampleAnalysis::btnResultsSaveAsClick()
{
    QString file;
    if (!Prompts().SaveFileName(QStringLiteral("Save Result To Disk"), ResultsFolder(), ResultFilter, file))
        return;
    SaveResultFileAs(file);
}

// Copies the current result file, not the grid, to the target and makes the target the current
// file. Returns true without copying when both are the same file, and false after telling the
// operator why it failed.
bool TSampleAnalysis::SaveResultFileAs(const QString &target)
{
    const QString current = S().resultFile;
    // The same file whatever the spelling of its path (the platform compares names without case;
    // on Linux two names that differ in case are two files).
    const QFileInfo ci(current), ti(target);
    // canonicalFilePath resolves links but is empty for a file that does not exist. Without the
    // two exists checks, two missing files would compare as equal.
    if (!current.isEmpty()
        && (ci.absoluteFilePath() == ti.absoluteFilePath()
            || (ci.exists() && ti.exists() && ci.canonicalFilePath() == ti.canonicalFilePath())))
        return true;
    if (FView)
        FView->SetHourglass(true);
    // Restores the cursor on every return below, whether the save succeeds or fails.
    const auto hourglass = qScopeGuard([this] {
        if (FView)
            FView->SetHourglass(false);
    });
    auto fail = [&](const QString &why) {
        Prompts().MessageDlg(QStringLiteral("Cannot save the results as \"") + target + QStringLiteral("\". ") + why,
                             mtError, mbOK);
        return false;
    };
    if (!current.isEmpty() && ci.exists()) {
        // Copied beside the target first: a copy that fails leaves the target as it was.
        const QString temp = target + QStringLiteral(".saving");
        // QFile::copy does not overwrite, so a temporary file left from an earlier attempt would
        // make the copy fail.
        QFile::remove(temp);
        QFile source(current);
        if (!source.copy(temp))
            return fail(source.errorString());
        // QFile::rename does not replace an existing file either, so the target has to go first.
        // By now the complete copy already lies beside it.
        if (ti.exists() && !QFile::remove(target)) {
            QFile::remove(temp);
            return fail(QStringLiteral("The existing file could not be replaced."));
        }
        QFile copied(temp);
        if (!copied.rename(target)) {
            const QString why = copied.errorString();
            QFile::remove(temp);
            return fail(why);
        }
    } else if (ti.exists() && !QFile::remove(target)) {
        return fail(QStringLiteral("The existing file could not be replaced."));
    }
    // Reached only on success; after a failure new results still go to the previous file.
    S().resultFile = target;
    ShowCaption();
    return true;
}

void TSampleAnalysis::LoadResultFileIntoGrid(const QString &fileName, bool allowLegacy)
{
    if (FView)
        FView->SetHourglass(true);
    const auto hourglass = qScopeGuard([this] {
        if (FView)
            FView->SetHourglass(false);
    });
    TWorkstationState &s = S();
    // Text files are the older format and go through LoadResult, but only if the caller allows it.
    // Everything else is read as a binary result file.
    if (allowLegacy && QFileInfo::exists(fileName) && IsTextFile(fileName)) {
        try {
            const TLegacyImport imp = LoadResult(fileName, s.DataFolder, s.SampleNotes);
            // After a conversion the binary file holds one entry per row: the next row follows
            // them, so that row n stays entry n.
            const int next = imp.Converted ? imp.EntriesWritten + 1 : imp.CurrentResultRow;
            FillResultGrid(*FGrid, imp.Rows, next);
            s.CurrentResultRow = next;
        } catch (const std::exception &e) {
            ShowException(e);
        }
    } else {
        const TResultFileRows read = OpenResultFile(fileName);
        // Rows start at 1 below the titles, so a file with 5 entries fills rows 1 to 5 and the
        // next result goes to row 6.
        FillResultGrid(*FGrid, read.Rows, int(read.Rows.size()) + 1);
        s.CurrentResultRow = int(read.Rows.size()) + 1;
    }
    FGrid->NumberColumn(0);
    for (int r = 1; r < FGrid->RowCount(); ++r)
        ColourRow(r);
}

// ------------------------------------------------------------------------------------------
// The grid

void TSampleAnalysis::ClearGrid()
{
    FGrid->ClearNormalCells();
    // Goes together with the clearing: otherwise the next result would be written below a block of
    // empty rows.
    S().CurrentResultRow = 1;
}

// Makes sure the row exists; it never shrinks the grid. The titles take row 0, so using row 30
// needs 31 rows. New rows need their number in column 0, hence the renumbering.
void TSampleAnalysis::GrowTo(int row)
{
    if (row >= FGrid->RowCount()) {
        FGrid->SetRowCount(row + 1);
        FGrid->NumberColumn(0);
    }
}

// Over-range wins when both marks are present, so a flag "OE" gets OverRangeColour. 0 means no
// special colour.
quint32 TSampleAnalysis::RowColour(int row) const
{
    const QString flag = FGrid->Cells(ResultCol::Flag, row);
    if (flag.contains(QLatin1Char('O')))
        return OverRangeColour;
    if (flag.contains(QLatin1Char('E')))
        return HighStandardColour;
    return 0;
}

void TSampleAnalysis::ColourRow(int row)
{
    if (row < 1 || row >= FGrid->RowCount())
        return;
    FColouring = true;
    const auto done = qScopeGuard([this] { FColouring = false; });
    const quint32 colour = RowColour(row);
    const bool selected = row == FSelectedRow;
    // A flagged row has a coloured background with white text. When it is selected this is turned
    // round: the background stays at its default and the text takes the flag colour, so the mark
    // can still be seen.
    const quint32 cell = selected ? 0 : colour;
    const quint32 font = selected ? colour : (colour ? White : 0);
    for (int col = 1; col < FGrid->ColCount(); ++col) {
        // Cells that already have the right colour are left alone, which avoids needless change
        // notifications and repainting.
        if (FGrid->CellColor(col, row) != cell)
            FGrid->SetCellColor(col, row, cell);
        if (FGrid->FontColor(col, row) != font)
            FGrid->SetFontColor(col, row, font);
    }
}

void TSampleAnalysis::SetSelectedRow(int row)
{
    if (row == FSelectedRow)
        return;
    const int old = FSelectedRow;
    // Must change before the two calls below, because ColourRow compares against it: the old row
    // gets its normal colours back and the new one its selected look. A row outside the grid is
    // ignored there.
    FSelectedRow = row;
    ColourRow(old);
    ColourRow(row);
}

void TSampleAnalysis::SetColumnHidden(int col, bool hidden)
{
    // Column 0 with the row numbers cannot be hidden, and a column number outside the grid is
    // ignored.
    if (col < 1 || col >= FGrid->ColCount())
        return;
    if (hidden)
        FGrid->HideColumn(col);
    else
        FGrid->UnHideColumn(col);
}

void TSampleAnalysis::UnhideAll()
{
    FGrid->UnHideColumnsAll();
}
