#pragma once
// "Zel Series": the series' sample, its two tubes, the sampling conditions and period, the unit
// and the report's name; "Analyse" is allowed once everything needed is there and the period
// ends after it starts.  "Tube Info": the series as entered and the flashing request to insert
// the next tube.

#include "workstation/core/SeriesAnalysis.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QTimer;

class TfrmZelSeries : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmZelSeries(QWidget *parent = nullptr);

    // Presets (the last series' conditions) and the result.
    void Fill(const TSeriesRequest &r);
    TSeriesRequest Request() const;
    // What enables "Analyse" (the 500 ms check; tests call it).
    bool AnalyseAllowed() const;
    void CheckAnalyse();
    // "Analyse" pressed: the report name by the new-file-name rules in ReportsFolder (refused
    // with their message), and an existing "<name>.pdf" only with the operator's yes.
    bool ReportNameAccepted();
    QString ReportsFolder; // where the report will be saved (empty: not checked for a file)

    QLineEdit *edtSampleName, *edtVolume, *edtAvgTemp, *edtRefTemp, *edtActPressure, *edtRefPressure;
    QComboBox *cmbUnit, *cmbAvgTempU, *cmbRefTempU, *cmbActPressureU, *cmbRefPressureU;
    QLineEdit *edtSampleID1, *edtBlank1, *edtSampleID2, *edtBlank2, *edtReportName;
    QSpinBox *cmbRuns1, *cmbRuns2;
    QDateEdit *dtpStartDate, *dtpStopDate;
    QTimeEdit *dtpStartTime, *dtpStopTime;
    QCheckBox *chkStopSeriesRuns;
    QPlainTextEdit *Notes;
    QPushButton *btnAnalyse, *btnNotes, *btnCancel;
    QTimer *Timer;
    int RefusedKeys = 0;
};

class TfrmSeriesConfirmation : public QDialog
{
    Q_OBJECT
public:
    TfrmSeriesConfirmation(const TSeriesRequest &r, int tube, const QString &prompt, QWidget *parent = nullptr);
    QLabel *lblPrompt;
    QLabel *lblAvgTemp, *lblRefTemp, *lblActPressure, *lblRefPressure;
    QPushButton *btnOK, *btnCancel;
    QTimer *Timer;
    bool Lime() const { return FLime; }

private:
    bool FLime = false;
};
