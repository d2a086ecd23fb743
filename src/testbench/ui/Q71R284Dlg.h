#pragma once
// The Q71R284 current output module window: the four channel displays with their selection
// boxes, the current slider with "Apply Current", the scale with "Set", "&Refresh", and the
// calibration grid with a "Calibrate" button and a relay box in every row.  Nothing is polled.

#include "testbench/ui/DeviceWindow.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QTableWidget;
class TLEDNumber;
class TQ71R284Model;

class TfrmQ71R284 : public TDeviceWindow
{
    Q_OBJECT
public:
    explicit TfrmQ71R284(QWidget *parent = nullptr);
    TQ71R284Model *Module() const { return FModule; }

    void btnRefreshClick();
    void BitBtn1Click();
    void btnSetScaleClick();
    void cbChannel1Click(QCheckBox *sender);
    void VrSlider2Change();
    void CalibrateClick(int row);
    void RelayChange(int row, bool on);

    TLEDNumber *ledCh[4];
    QCheckBox *cbChannel[4];
    QSlider *VrSlider2;
    TLEDNumber *VrFloatNum1;
    QPushButton *BitBtn1;
    QLineEdit *edtScale;
    QPushButton *btnSetScale;
    QPushButton *btnRefresh;
    QTableWidget *Grid;
    QPushButton *CalibrateButton[4];
    QCheckBox *RelayBox[4];

protected:
    void RefreshValues() override;

private:
    TQ71R284Model *FModule;
    int FValueReads = -1;
    bool FFilling = false;
};
