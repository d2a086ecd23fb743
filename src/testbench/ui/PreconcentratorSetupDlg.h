#pragma once
// The preconcentrator setup window: the oven controller (with set point and tune) and the
// monitor controller as CAL 3300 widgets, SP1.P, PL.1, oven element and protection temperatures
// on LED numbers (PL.1 and protection with "Set"), the PID terms, the recording buttons and the
// minute log grid.

#include "testbench/ui/DeviceWindow.h"

class QLineEdit;
class QPushButton;
class TAbandonButton;
class TCal3300rs485;
class TLEDNumber;
class TPreconcentratorModel;
class TSaveFButton;
class TStartButton;
class TStopButton;
class TStringGridView;

class TfrmPreconcentrator : public TDeviceWindow
{
    Q_OBJECT
public:
    explicit TfrmPreconcentrator(QWidget *parent = nullptr);
    TPreconcentratorModel *Precon() const { return FPrecon; }

    void Cal3300rs4851SetTemp();
    void btnTuneClick();

    TCal3300rs485 *Cal3300rs4851, *Cal3300rs4852;
    TLEDNumber *VpLED_SP1P, *VpLED_PL1, *VpLED_OET, *VpLED_OPT;
    QPushButton *btnSetPL1, *btnSetOPT, *btnTune;
    QLineEdit *edtBand, *edtIntegral, *edtDerivative, *edtCycle;
    TStartButton *StartButton1;
    TStopButton *StopButton1;
    TSaveFButton *SaveFButton1;
    TAbandonButton *AbandonButton1;
    TStringGridView *StringGrid1;

protected:
    void RefreshValues() override;

private:
    TPreconcentratorModel *FPrecon;
    int FSetPointReads = 0;
    int FSelectedRow = 0;
};
