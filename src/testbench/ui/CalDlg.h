#pragma once
// The CAL 3300 temperature controller window: the controller widget with its set point, the
// controller's band and PID terms, "Tune" / "Abort Tune", and the chart recorder link.

#include "testbench/ui/DeviceWindow.h"

class QLineEdit;
class QPushButton;
class TCal3300rs485;
class TCalModel;

class TfrmCal : public TDeviceWindow
{
    Q_OBJECT
public:
    explicit TfrmCal(QWidget *parent = nullptr);
    TCalModel *Cal() const { return FCal; }

    void Cal3300rs4851SetTemp();
    void btnTuneClick();

    TCal3300rs485 *Cal3300rs4851;
    QLineEdit *edtBand, *edtIntegral, *edtDerivative, *edtCycle;
    QPushButton *btnTune;

protected:
    void RefreshValues() override;

private:
    TCalModel *FCal;
    int FSetPointReads = 0;
};
