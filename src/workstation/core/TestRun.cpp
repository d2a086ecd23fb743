/*
 * Shows test runs in the results grid, one row per run. PrepareRow fills the row at
 * CurrentResultRow before the run and remembers its kind; UpdateSequenceGrid adds the peak figures
 * and moves CurrentResultRow on. DoAnalyseClick repeats the remembered kind, so PrepareRow has to
 * come first.
 */
#include "workstation/core/TestRun.h"

#include "platform/core/Formatting.h"
#include "platform/core/StringGridModel.h"
#include "workstation/core/RunSequencer.h"

TTestRunResults::TTestRunResults(TWorkstationState &state, TStringGridModel *grid, TRunSequencer *sequencer)
    : S(state), FGrid(grid), FSequencer(sequencer)
{
}

void TTestRunResults::GrowTo(int row)
{
    // Row indexes start at 0, so row 5 needs 6 rows. The grid only grows here; it is never cut
    // back.
    if (row >= FGrid->RowCount()) {
        FGrid->SetRowCount(row + 1);
        FGrid->NumberColumn(0);
    }
}

void TTestRunResults::PrepareRow(const QString &kind)
{
    FKind = kind;
    const int row = S.CurrentResultRow;
    GrowTo(row);
    for (int col = 1; col < FGrid->ColCount(); ++col)
        FGrid->SetCells(col, row, QString());
    FGrid->SetCells(1, row, kind);
    FGrid->SetCells(4, row, S.CurrentMethod.Method_Name);
    FGrid->SetCells(17, row, QStringLiteral("%1 of %2").arg(S.repeatCount).arg(S.SampleRepeat));
    FGrid->SetCells(18, row, S.MeasureFlag);
    FGrid->SetCells(23, row, FormatDateTime(QStringLiteral("dd/mm/yy  hh:nn:ss"), Now()));
}

void TTestRunResults::UpdateSequenceGrid(double, float signal, float baseline, float peakHt, float peakArea)
{
    const int row = S.CurrentResultRow;
    GrowTo(row);
    const QString f = QStringLiteral("%11.5f");
    FGrid->SetCells(11, row, Format(f, {peakHt}));
    FGrid->SetCells(12, row, Format(f, {baseline}));
    FGrid->SetCells(13, row, Format(f, {signal}));
    FGrid->SetCells(14, row, Format(f, {peakArea}));
    // Moving on here keeps the finished row from being overwritten. A second call without a new
    // PrepareRow would write its peak into the next row.
    S.CurrentResultRow = row + 1;
    GrowTo(S.CurrentResultRow);
}

void TTestRunResults::AppendResultRecord(int) {}

void TTestRunResults::DoAnalyseClick()
{
    PrepareRow(FKind);
    FSequencer->StartMethodRun(FKind);
}
