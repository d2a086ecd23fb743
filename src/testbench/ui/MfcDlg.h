#pragma once
// The EL-FLOW mass-flow controller window: the flow controller widget with its set point, the
// set-point slope with "Set" and its read-back, and the chart recorder link.

#include "testbench/ui/DeviceWindow.h"

class QLineEdit;
class QPushButton;
class TELflowMfc;
class TMfcModel;

class TfrmMfc : public TDeviceWindow
{
    Q_OBJECT
public:
    explicit TfrmMfc(QWidget *parent = nullptr);
    TMfcModel *Mfc() const { return FMfc; }

    void ELflowMfc1SetFlow();
    void btnSetSlopeClick();

    TELflowMfc *ELflowMfc1;
    TSpinNumberEdit *SetpointSlope;
    QPushButton *btnSetSlope;
    QLineEdit *lbledtSlope;

protected:
    void RefreshValues() override;

private:
    TMfcModel *FMfc;
    QString FName; // the caption the unit is appended to
    int FSetPointReads = 0;
};
