#pragma once
// The 70.318 and 70.318 MK2 windows: the state and read errors on an LED text display, the
// status and TTL lamps, the phase times, the auto cycle, manual control of valves, fan, coil and
// state, the TTL Out mask, the sliding "Scan Registers" options and, on the MK2, the gas
// threshold and reading grid.

#include "testbench/core/TarvekModel.h"
#include "testbench/ui/DeviceWindow.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class QToolButton;
class TStatusLight;
class TantMovablePanel;

class TfrmTarvek : public TDeviceWindow
{
    Q_OBJECT
public:
    explicit TfrmTarvek(QWidget *parent = nullptr) : TfrmTarvek(TTarvekKind::Model1, parent) {}
    TTarvekModel *Tarvek() const { return FTarvek; }

    void btnApplyTVKtimeClick();
    void btnStartStopClick();
    void cbxManualModeClick();
    void Button1Click();
    void Button2Click();
    void OptionsPanelClick();
    void btnApplyClick();
    // The gas grid's "Apply" of row 1 or 2.
    void GasApplyClick(int row);

    QLabel *VpLEDLabel1;
    TStatusLight *TTLin[16], *TTLout[16], *LED[TTarvekModel::StatusLamps];
    QLabel *LEDCaption[TTarvekModel::StatusLamps];
    QGroupBox *gbxTarvek1;
    TSpinNumberEdit *speFlushTime, *speDesTime, *speCoolTime, *speVapTime;
    QPushButton *btnApplyTVKtime, *btnStartStop;
    QCheckBox *cbxRepeat, *cbxManualMode;
    QGroupBox *pnlManualMode;
    QButtonGroup *rgSwitchValve, *rgArgonValve, *rgFan, *rgDesCoil, *rgState;
    QPushButton *Button2;
    QListWidget *CheckListBox1;
    QPushButton *Button1;
    TantMovablePanel *OptionsPanel;
    QToolButton *OptionsArrow;
    QCheckBox *CheckBox[6];
    QPushButton *btnApply;
    // MK2 only.
    QTableWidget *GasGrid = nullptr;
    QPushButton *GasApply[2] = {nullptr, nullptr};

protected:
    TfrmTarvek(TTarvekKind kind, QWidget *parent);
    void RefreshValues() override;

private:
    QGroupBox *RadioGroup(const QString &caption, const QStringList &items, QButtonGroup *&group,
                          const std::function<void(int)> &click);
    void BuildGasGrid();
    void GasCellChanged(int row, const QString &text);

    TTarvekModel *FTarvek;
    bool FFilling = false;
};

class TfrmTarvek2 : public TfrmTarvek
{
    Q_OBJECT
public:
    explicit TfrmTarvek2(QWidget *parent = nullptr) : TfrmTarvek(TTarvekKind::MK2, parent) {}
};
