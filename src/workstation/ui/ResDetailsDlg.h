#pragma once
// "Result Details": one stored result of a result file in full (fields, notes, signal trace),
// with previous/next, the trace's scales and the chart's menu.  The rules are TResultDetails;
// the window shows them and forwards its controls.

#include "workstation/core/ResultDetails.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TChartModel;
class TChartSeries;
class TChartView;
class TExportCommands;

class TfrmResDetails : public QDialog
{
    Q_OBJECT
public:
    // exports: the main window's commands, for the chart's menu (none: no menu).
    explicit TfrmResDetails(TExportCommands *exports = nullptr, QWidget *parent = nullptr);

    TResultDetails Rules;

    // Loads entry row of fileName; endRow is the main window's CurrentResultRow.
    void Load(const QString &fileName, int row, int endRow);
    void ShowRules();

    QLineEdit *EditType, *EditName, *EditID, *EditMethod, *EditTime, *EditFlowRate, *EditTemperature, *EditVolume,
        *EditUnit, *EditRepeat;
    QLineEdit *EditConcentration, *EditPkHt, *EditBaseline, *EditSignal, *EditPkArea, *EditMass, *EditBlank, *edtFlag,
        *EditDateTime;
    QLineEdit *edtSlope, *edtIntercept, *edtCC, *edtRsquared, *edtFitType, *edtMeasureMode;
    QLabel *Label20, *Label24;
    QPlainTextEdit *Memo;
    TChartModel *ChartModel;
    TChartSeries *Series1;
    TChartView *ChartHistory;
    QCheckBox *cbAutomatic, *cbYMax, *cbYMin;
    QLineEdit *ebYMax, *ebYMin;
    QPushButton *bbtnPrint, *bbtnPrevious, *bbtnShowNext;

    // "Print Details": the result details report of what the window shows, previewed.
    void bbtnPrintClick();
    void bbtnPreviousClick();
    void bbtnShowNextClick();

private:
    void ApplyScales();
    bool FUpdating = false;
};

// The main window's "View Signal": the window for entry row of fileName, shown modally.
void ShowResultDetails(const QString &fileName, int row, int endRow, TExportCommands *exports, QWidget *parent);
