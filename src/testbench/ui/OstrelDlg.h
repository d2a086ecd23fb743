#pragma once
// The Ostrel temperature display window: one LED number display "Temperature".

#include "testbench/ui/DeviceWindow.h"

class TLEDNumber;
class TOstrelModel;

class TfrmOstrel : public TDeviceWindow
{
    Q_OBJECT
public:
    explicit TfrmOstrel(QWidget *parent = nullptr);
    TOstrelModel *Ostrel() const { return FOstrel; }

    TLEDNumber *ledRGM;

protected:
    void RefreshValues() override;

private:
    TOstrelModel *FOstrel;
};

// The LED display the single-value panels share: green digits, a caption under them.
TLEDNumber *NewPanelLed(int columns, const QString &caption);
