#pragma once
// "Dorlin  Hg vapor pressure concentration": the calibration kit's calculator (TDorlinCalc) with
// its two pages, the kit's live readings, and "Apply", which the workstation carries out
// (TWorkstation::ApplyDorlinCalc).

#include "workstation/dialogs/DorlinCalc.h"

#include <QDialog>
#include <QLineEdit>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class TLEDNumber;

// A number box of the calculator: typing is limited to what a number needs; leaving it or Enter
// commits the text, and an entry that is no number or out of bounds is refused (a beep, the
// last value back).
class TCalcEdit : public QLineEdit
{
    Q_OBJECT
public:
    TCalcEdit(TCalcValue &value, QWidget *parent = nullptr);
    TCalcValue &Value() { return FValue; }
    // Shows the value again.
    void Refresh();
    // Takes the text into the value; false (and the old value shown) when it is refused.
    bool Commit();
    // The value is going away (the window is being destroyed): the edit no longer touches it.
    void Detach();
    std::function<void()> OnLeave;
    std::function<void()> OnEnter;
    int Refused = 0;

protected:
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    TCalcValue &FValue;
    bool FDetached = false;
};

class TfrmDorlinCalc : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDorlinCalc(bool lowLevel, QWidget *parent = nullptr);
    ~TfrmDorlinCalc() override;

    TDorlinCalc Calc;
    // "Apply" beyond the calculator: the workstation sets the kit and keeps the output.  False
    // with the message to show.
    std::function<bool(TDorlinCalc &calc, QString &message)> OnApply;

    // The kit's readings (the accessories' displays while the window is open).
    void ShowReading(int display, const QString &text); // 1 reservoir, 2 dilution, 3 temperature
    // The settings have been read and the bounds set: show everything.
    void Loaded();

    QTabBar *TabSet = nullptr;
    QStackedWidget *Pages = nullptr;
    TCalcEdit *edtTemp, *edtFlow, *edtDilutionFlow, *edtPermRate, *edtDilutedOput;
    TCalcEdit *edtPbar, *edtDp, *edtRefTemp;
    QLineEdit *edtSatFlow, *edtSatConc, *edtSaturator, *edtUncorrectedOput, *edtRatio;
    QLabel *lblFlow, *lblOutput, *lblPermRate, *lblReadoutFlow;
    QCheckBox *cbxAllowInput;
    TLEDNumber *ledFlowMfc, *ledDilutionMfc, *ledTemperatureC;
    QPushButton *btnCalculate, *btnDefault, *btnApply, *btnAbout, *btnClose;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void RefreshAll();
    void ForwardFrom(TCalcEdit *edit);
    void OutputEntered(bool byEnter);
    void AllowInputClicked();
    void Calculate();
    void Apply();
    void ShowFailure(const QString &message, QWidget *focus);
    bool FEnterPressed = false;
    bool FInMessage = false;
};
