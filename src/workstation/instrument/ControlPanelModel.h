#pragma once
// The instrument control panel, GUI-free: its toggle switches (each with the state the operator
// gave it, the panel knowing nothing of the instrument's own), their lamps, the two rotary
// switches, and the 3-second lock after every change.  Commands go through the data module only
// (which passes them on while the instrument is active); the heat switches go through its trap
// safety, which also switches them off when a heating has lasted its interval.  TfrmControlPanel
// (ui) shows it.

#include "workstation/instrument/DMunit.h"
#include "workstation/instrument/InstrumentCommands.h"

#include <QObject>
#include <QStringList>
#include <functional>

enum TPanelSwitch {
    psT1Flush, psT1Heat, psT1Cool,
    psT2Flush, psT2Heat, psT2Cool,
    psArgon,  // "Carrier"
    psBvalve, // "Valve 6" (OV2)
    psValve1, psValve2, // the DUD Vantrel's valves
};
constexpr int PanelSwitchCount = psValve2 + 1;

class TControlPanelModel : public QObject, public THeatSwitches
{
    Q_OBJECT
public:
    static constexpr int LockMs = 3000;
    static inline const QStringList ModePositions = {QStringLiteral("Emission"), QStringLiteral("Ratio"),
                                                     QStringLiteral("Reference")};
    static inline const QStringList GainPositions = {QStringLiteral("1"), QStringLiteral("10"),
                                                     QStringLiteral("100"), QStringLiteral("1000")};

    // The panel as it opens: every switch off, for the type the instrument reported.  While the
    // model exists the data module's trap safety knows its heat switches.
    explicit TControlPanelModel(TDM *dm, QObject *parent = nullptr);
    ~TControlPanelModel() override;

    TOrvaneType Type() const { return FType; }
    static TInstrumentFunction Function(TPanelSwitch s);
    static bool HasLamp(TPanelSwitch s); // the trap switches
    bool Visible(TPanelSwitch s) const { return FunctionAvailable(Function(s), FType); }
    bool SwitchOn(TPanelSwitch s) const { return FOn[s]; }
    bool LampBlinking(TPanelSwitch s) const { return FBlinking[s]; }
    int ModePosition() const { return FMode; }
    int GainPosition() const { return FGain; }
    // The 3 s after a change: the panel takes no clicks.
    bool Locked() const { return FLocked; }

    // The operator clicked a switch (asking for the other state).  Refused while locked, for a
    // hidden switch, and by the trap safety while the trap cools; otherwise the switch and its
    // lamp change, the command goes out and the panel locks for 3 s (this waits, processing
    // events).
    void SwitchClicked(TPanelSwitch s);
    // Either rotary switch moved: the data module's SetModeGain(mode, gain), then the lock.
    void RotaryChanged(int mode, int gain);
    // The panel closes: a heat still on goes off by the safety path and its trap cools.
    void Close();

    std::function<void(bool Locked)> OnLockChanged;
    std::function<void()> OnChanged; // a switch, a lamp or a rotary switch changed

    // THeatSwitches
    bool HeatSwitchOn(int trap) const override { return FOn[trap == 2 ? psT2Heat : psT1Heat]; }
    void HeatSwitchedOff(int trap) override;

private:
    void Lock();
    void Changed();

    TDM *FDM;
    TOrvaneType FType;
    bool FOn[PanelSwitchCount] = {};
    bool FBlinking[PanelSwitchCount] = {};
    int FMode = 0;
    int FGain = 0;
    bool FLocked = false;
    bool FClosed = false;
};
