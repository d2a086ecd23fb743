#pragma once
// The Acromag 942 window: the rotary gas meter's count, "Event counter Reset" and the length
// of the counting window ("Event rate:").

#include "testbench/ui/DeviceWindow.h"

class QPushButton;
class TAcromag942Model;
class TLEDNumber;

class TfrmAcromag : public TDeviceWindow
{
    Q_OBJECT
public:
    explicit TfrmAcromag(QWidget *parent = nullptr);
    TAcromag942Model *Acromag() const { return FAcromag; }

    TLEDNumber *ledRGM;
    QPushButton *btnReset;
    TSpinNumberEdit *RxSpinEdit2;

protected:
    void RefreshValues() override;

private:
    TAcromag942Model *FAcromag;
};
