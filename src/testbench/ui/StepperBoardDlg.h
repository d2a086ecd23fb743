#pragma once
// The stepper interface board window: speed and dispense revolutions, the "Enable" switch, the
// direction, mode, output and synchronisation switches that take effect at the next enable,
// "Reset Count", and the polled digital input, revolution count and error flags.

#include "testbench/ui/DeviceWindow.h"

class QLabel;
class QPushButton;
class TOdometer;
class TStepperBoardModel;
class TSwitch;

// An LED text display: lit characters on black, a fixed number of columns.
QLabel *NewLedTextLabel(int columns, const QColor &lit);

class TfrmStepperBoard : public TDeviceWindow
{
    Q_OBJECT
public:
    explicit TfrmStepperBoard(QWidget *parent = nullptr);
    TStepperBoardModel *Board() const { return FBoard; }

    void JvSwitch1Click();
    void Switch5Click();

    TSpinNumberEdit *ESBPosEdit1, *ESBPosEdit2;
    QPushButton *JvSwitch1;
    TSwitch *Switch1, *Switch2, *Switch3, *Switch4, *Switch5;
    QLabel *VpLEDLabel1, *VpLEDLabel2;
    TOdometer *Odometer1;

protected:
    void RefreshValues() override;

private:
    TStepperBoardModel *FBoard;
    int FCountChanges = 0;
};
