#pragma once
// "Auto Calibration": the standards of an auto-calibration (their masses, the volume of the kit's
// output each needs and the time the sample MFC takes to meter it), the sample MFC's flow, and
// "Start", which hands the list to the calibration page.  The rules are TAutoCalRules; the
// window shows them and asks the main window for what lies outside it (the kit's output, the
// MFC's set point, the kit calculator, "Set Flow", the trap clean).

#include "workstation/dialogs/AutoCalRules.h"

#include <QDialog>
#include <QIcon>
#include <functional>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class TELflowMfc;
class TFloatSpinEdit;
class TKeyFilter;

class TfrmAutoCal : public QDialog
{
    Q_OBJECT
public:
    TfrmAutoCal(QList<TAutoCal> &list, bool &massesInNg, QWidget *parent = nullptr);
    ~TfrmAutoCal() override;

    TAutoCalRules Rules;

    // What "Check" works with: the kit's diluted output (ng/l) and the MFC's set point (l/min).
    std::function<double()> DilutedOutput;
    std::function<double()> SampleFlowSetPoint;
    // "Dorlin": the kit calculator.
    std::function<void()> OnDorlin;
    // "Set Flow": the flow goes to the sample MFC.
    std::function<void(const QString &flowText)> OnSetFlow;
    // "Start" with "Trap Clean up + New Calibration": the new calibration file and the trap
    // clean; false when the operator cancelled the new file (the window comes back).
    std::function<bool()> OnTrapCleanAndNew;

    // 0 "pg", 1 "ng"; a change converts the masses.
    void SelectUnit(int index);
    int UnitIndex() const;
    void SetSampleFlowText(const QString &text);
    // The sample MFC's reading (the accessories' poll, while the window is open).
    TELflowMfc *ELflowMfcSF = nullptr;

    QCheckBox *cbTrapClean = nullptr;
    QGroupBox *rgCalUnit = nullptr;
    QRadioButton *rbPg = nullptr, *rbNg = nullptr;
    QSpinBox *speNoStd = nullptr;
    QTableWidget *sgrStandards = nullptr;
    QWidget *pnlMfc = nullptr;
    TFloatSpinEdit *edtSampleFlow = nullptr;
    QPushButton *btnSetSFlow = nullptr, *btnCheck = nullptr, *btnStart = nullptr, *btnCK = nullptr, *btnCancel = nullptr;
    // Keys the Mass column refused (tests).
    int RefusedKeys() const { return FRefusedKeys; }
    QIcon BmpOk, BmpNotOk;

    // "Check" (also the button).
    void Check();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowRows();
    void ShowRow(int row);
    void CountChanged(int n);
    void MassEdited(int tableRow, int column);
    void Start();
    void SetFlow();

    bool FFilling = false;
    int FRefusedKeys = 0;
    friend class TMassDelegate;
};
