#pragma once
// The instrument control panel ("Instrument Control Panel"): toggle switches for the traps'
// flush, heat and cool, the carrier and the valves, each trap switch with a lamp that blinks
// while it is on; the rotary switches "Mode Setting" and "Gain Setting"; the live signal on a
// 5-digit LED display and the last packet's text.  A DUD Vantrel shows its two valves instead of
// the flush switches and "Valve 6".  After every change the panel is locked for 3 s (the
// hourglass shows).  The window only shows TControlPanelModel (GUI-free) and forwards to it.

#include "workstation/instrument/ControlPanelModel.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TBlinkLed;
class TLEDNumber;
class TRotarySwitch;
class TToggleSwitch;

class TfrmControlPanel : public QDialog
{
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("Instrument Control Panel");

    explicit TfrmControlPanel(TDM *dm, QWidget *parent = nullptr);
    ~TfrmControlPanel() override;

    TControlPanelModel *Model = nullptr;
    QWidget *pnlMain = nullptr; // disabled while locked
    TToggleSwitch *RxSwitchT1Flush = nullptr, *RxSwitchT1Heat = nullptr, *RxSwitchT1Cool = nullptr;
    TToggleSwitch *RxSwitchT2Flush = nullptr, *RxSwitchT2Heat = nullptr, *RxSwitchT2Cool = nullptr;
    TToggleSwitch *RxSwitchArgon = nullptr, *RxSwitchBvalve = nullptr;
    TToggleSwitch *RxSwitchValve1 = nullptr, *RxSwitchValve2 = nullptr;
    TBlinkLed *VrBlinkLed1 = nullptr, *VrBlinkLed2 = nullptr, *VrBlinkLed3 = nullptr;
    TBlinkLed *VrBlinkLed4 = nullptr, *VrBlinkLed5 = nullptr, *VrBlinkLed6 = nullptr;
    QLabel *lblValve6 = nullptr;
    QWidget *pnlVantrelValves = nullptr;
    TRotarySwitch *VrRotarySwitchMode = nullptr;
    TRotarySwitch *VrRotarySwitchGain = nullptr;
    TLEDNumber *VpLEDNumber1 = nullptr;
    QLineEdit *edtPacket = nullptr;
    QPushButton *OkBitBtn = nullptr;

    TToggleSwitch *Switch(TPanelSwitch s) const { return FSwitches[s]; }
    TBlinkLed *Lamp(TPanelSwitch s) const { return FLamps[s]; }
    // The live signal (the main window's packet handler, while the panel is open): the raw
    // signal with one decimal on the LED, the packet's text in the box.
    void ShowSignal(const QString &packet, float raw);

    void done(int result) override; // closing: the model's heat-offs first

private:
    QWidget *SwitchCell(QWidget *parent, TPanelSwitch s, const QString &caption);
    void Sync();
    void Locked(bool on);

    TToggleSwitch *FSwitches[PanelSwitchCount] = {};
    TBlinkLed *FLamps[PanelSwitchCount] = {};
    QWidget *FCells[PanelSwitchCount] = {};
    bool FHourglass = false;
};
