#pragma once
// One EL-FLOW mass-flow controller on a window: an LED read-out of the measured flow, a picture
// of the controller and, when set-point entry is allowed, a set-point edit with a "Set Flow"
// button.  The widget holds no Modbus logic: the owner writes Value as readings arrive, reads
// SetPoint, and sends it in OnSetFlow.

#include "widgets/core/ELflowMfcLogic.h"

#include <QColor>
#include <QLabel>
#include <QToolButton>
#include <QWidget>
#include <functional>

class TLEDNumber;
class TFloatSpinEdit;

class TELflowMfc : public QWidget
{
    Q_OBJECT
public:
    explicit TELflowMfc(QWidget *parent = nullptr);

    // The type of the button and the edit: Segoe UI bold, 10 pixels on the bench and 6 points on
    // the workstation.
    static QFont BenchControlsFont();
    static QFont WorkstationControlsFont();
    void SetControlsFont(const QFont &f);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &c);
    double SetPoint() const { return FSetPoint; }
    void SetSetPoint(double v);
    bool AllowSetPoint() const { return FAllowSetPoint; }
    void SetAllowSetPoint(bool on);
    bool ControlsEnabled() const { return FControlsEnabled; }
    void SetControlsEnabled(bool on);
    float Value() const { return FValue; }
    void SetValue(float v);
    int DecimalPlaces() const { return FDecimalPlaces; }
    void SetDecimalPlaces(int n) { FDecimalPlaces = n; }
    double SetPointMax() const { return FSetPointMax; }
    void SetSetPointMax(double v);
    double SetPointMin() const { return FSetPointMin; }
    void SetSetPointMin(double v);
    double DefaultSP() const { return FDefaultSP; }
    void SetDefaultSP(double v) { FDefaultSP = v; }
    quint8 ServerAddress() const { return FServerAddress; }
    void SetServerAddress(quint8 a) { FServerAddress = a; }
    QString MfcLabel() const { return FMfcLabel; }
    void SetMfcLabel(const QString &s);
    bool MfcLabelVisible() const { return FMfcLabelVisible; }
    void SetMfcLabelVisible(bool on);
    bool CounterOn() const { return FCounterOn; }
    void SetCounterOn(bool on) { FCounterOn = on; }
    int CounterUnit() const { return FCounterUnit; }
    void SetCounterUnit(int u) { FCounterUnit = u; }
    QColor OnColor() const { return FOnColor; }
    void SetOnColor(const QColor &c);

    bool Alarmed = false; // kept for the owner

    std::function<void(TELflowMfc *Sender)> OnSetFlow;
    std::function<void(TELflowMfc *Sender)> OnUpdate;

    TLEDNumber *VpLEDNumber1 = nullptr;
    QToolButton *btnSetFlow = nullptr;
    TFloatSpinEdit *speFlowValue = nullptr;
    QLabel *lblMfcLabel = nullptr;

    int TopPos() const { return FTopPos; }

protected:
    virtual void DoSetFlow() { if (OnSetFlow) OnSetFlow(this); }
    virtual void DoUpdate() { if (OnUpdate) OnUpdate(this); }
    void paintEvent(QPaintEvent *) override;

    void btnSetFlowClick();
    void speFlowValueChange();
    void speFlowValueKeyDown(int &key);

private:
    void SetFlow(bool fromEnter);
    void ApplyLayout();

    QString FCaption;
    double FSetPoint = 20;
    bool FAllowSetPoint = false;
    bool FControlsEnabled = false;
    float FValue = 0;
    int FDecimalPlaces = 2;
    double FSetPointMax = 100;
    double FSetPointMin = 0;
    double FDefaultSP = 0;
    quint8 FServerAddress = 0;
    QString FMfcLabel;
    bool FMfcLabelVisible = false;
    bool FCounterOn = false;
    int FCounterUnit = 9;
    QColor FOnColor = QColor(0, 255, 0);
    int FTopPos = 0;
};
