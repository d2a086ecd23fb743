#pragma once
// The R482K907 valve board window: the "Valve" radio group, the latching soak test button with
// its interval and the odometer counting the soak test's cycles.  The board is not polled, so
// the window has no scan rate.

#include "testbench/ui/DeviceWindow.h"

class QButtonGroup;
class QGroupBox;
class QSpinBox;
class QToolButton;
class TOdometer;
class TR482K907Model;

class TfrmR482K907 : public TDeviceWindow
{
    Q_OBJECT
public:
    explicit TfrmR482K907(QWidget *parent = nullptr);
    TR482K907Model *Board() const { return FBoard; }

    void rgValveCmdClick(int itemIndex);
    void btnSoakTestClick();

    QGroupBox *rgValveCmd;
    QButtonGroup *rgValveButtons;
    QToolButton *btnSoakTest;
    QSpinBox *SpinEdit1;
    TOdometer *Odometer1;

protected:
    void RefreshValues() override;

private:
    TR482K907Model *FBoard;
};
