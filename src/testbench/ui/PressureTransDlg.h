#pragma once
// The pressure transmitter window: one LED number display "Pressure (bar)".

#include "testbench/ui/DeviceWindow.h"

class TLEDNumber;
class TPressureTransmitterModel;

class TfrmPressureTransmitter : public TDeviceWindow
{
    Q_OBJECT
public:
    explicit TfrmPressureTransmitter(QWidget *parent = nullptr);
    TPressureTransmitterModel *Transmitter() const { return FTransmitter; }

    TLEDNumber *ledRGM;

protected:
    void RefreshValues() override;

private:
    TPressureTransmitterModel *FTransmitter;
};
