#pragma once
// The results of OV's temporary test entry (Tools > "Test Run ...", TWorkstation::StartTestRun)
// until sample analysis brings "&Analyse", the sequence input dialog and the result files: a
// test run fills one row of the results grid - the run kind, the method, the measure flag and
// the date before the run, the peak (columns 11 to 14, "%11.5f") after it - and stores nothing.
// Sample analysis replaces it with its own TResultsHandOff.

#include "workstation/core/RunHandOffs.h"
#include "workstation/core/WorkstationState.h"

class TRunSequencer;
class TStringGridModel;

class TTestRunResults : public TResultsHandOff
{
public:
    static inline const QString DirectKind = QStringLiteral("TestRun");
    static inline const QString RemoteKind = QStringLiteral("Remote");

    TTestRunResults(TWorkstationState &state, TStringGridModel *grid, TRunSequencer *sequencer);

    // Row CurrentResultRow before a run of kind (the grid grows when the row does not fit).
    void PrepareRow(const QString &kind);

    void UpdateSequenceGrid(double mass, float signal, float baseline, float peakHt, float peakArea) override;
    void AppendResultRecord(int row) override; // test runs have no result file
    void DoAnalyseClick() override;

private:
    void GrowTo(int row);

    TWorkstationState &S;
    TStringGridModel *FGrid;
    TRunSequencer *FSequencer;
    QString FKind;
};
