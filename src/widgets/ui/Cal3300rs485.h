#pragma once
// One CAL 3300 temperature controller on a window: an LED read-out of the measured temperature,
// a picture of the controller and, when set-point entry is allowed, a set-temperature edit with a
// "Set Temp" button.  Like the mass-flow controller widget it holds no Modbus logic: the owner
// writes Value as readings arrive, reads SetPoint, and sends it in OnSetTemp.

#include <QColor>
#include <QToolButton>
#include <QWidget>
#include <functional>

class TLEDNumber;
class TFloatSpinEdit;

class TCal3300rs485 : public QWidget
{
    Q_OBJECT
public:
    explicit TCal3300rs485(QWidget *parent = nullptr);

    bool AllowSetPoint() const { return FAllowSetPoint; }
    void SetAllowSetPoint(bool on);
    bool ControlsEnabled() const { return FControlsEnabled; }
    void SetControlsEnabled(bool on);
    QColor OnColor() const { return FOnColor; }
    void SetOnColor(const QColor &c);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &c);
    int DecimalPlaces() const { return FDecimalPlaces; }
    void SetDecimalPlaces(int n);
    int SetPointMin() const { return FSetPointMin; }
    void SetSetPointMin(int v);
    int SetPointMax() const { return FSetPointMax; }
    void SetSetPointMax(int v);
    float SetPoint() const { return FSetPoint; }
    void SetSetPoint(float v);
    int SetBand() const { return FSetBand; }
    void SetSetBand(int v);
    float Value() const { return FValue; }
    void SetValue(float v);
    int DefaultSP() const { return FDefaultSP; }
    void SetDefaultSP(int v) { FDefaultSP = v; }
    quint8 ServerAddress() const { return FServerAddress; }
    void SetServerAddress(quint8 a) { FServerAddress = a; }

    std::function<void(TCal3300rs485 *Sender)> OnSetTemp;
    std::function<void(TCal3300rs485 *Sender)> OnUpdate;

    TLEDNumber *VpLEDNumber1 = nullptr;
    QToolButton *btnSetTemp = nullptr;
    TFloatSpinEdit *speTempValue = nullptr;

    // The "Set Temp" button or Enter in the edit.
    void SetTemp(bool fromEnter);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void speTempValueChange();

    bool FAllowSetPoint = false;
    bool FControlsEnabled = false;
    QColor FOnColor = QColor(0, 255, 0);
    QString FCaption;
    int FDecimalPlaces = 1;
    int FSetPointMin = 0;
    int FSetPointMax = 100;
    float FSetPoint = 20;
    int FSetBand = 0;
    float FValue = 0;
    int FDefaultSP = 0;
    quint8 FServerAddress = 0;
};
