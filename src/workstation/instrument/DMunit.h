#pragma once
// The workstation's data module: what the windows share beside the main window: the accessory
// Modbus line and its four clients (the calibration kit's reservoir-flow and dilution-flow MFCs
// and temperature controller, the sample MFC), the relay of commands to the instrument link, the
// status text and the trap safety (two timers and two cooling flags that outlive the instrument
// control panel).  What the accessories do is TAccessories (core).

#include "workstation/instrument/OVII.h"

#include <QObject>
#include <QString>
#include <functional>

class TClockTimer;
class TModbusClient;
class TModbusConnection;

// The heat switches of the instrument control panel, while it is open.
class THeatSwitches
{
public:
    virtual ~THeatSwitches() = default;
    virtual bool HeatSwitchOn(int trap) const = 0;
    // The safety timer switched the trap's heat off: the switch goes off without its click
    // action and its lamp stops blinking.
    virtual void HeatSwitchedOff(int trap) = 0;
};

class TDM : public QObject
{
    Q_OBJECT
public:
    explicit TDM(QObject *parent = nullptr);

    // The accessory line (custom 9600 baud; "COM2" until the settings give the port) and its
    // clients: Tag 1 reservoir MFC (10), 2 dilution MFC (11), 3 temperature controller (20),
    // 4 sample MFC (12).
    TModbusConnection *mbConnection = nullptr;
    TModbusClient *mcDorlin1RF = nullptr;
    TModbusClient *mcDorlin1DF = nullptr;
    TModbusClient *mcDorlin1TC = nullptr;
    TModbusClient *mcMfcSF = nullptr;

    // ---- trap safety (trap 1 and 2 as the control panel names them)
    // Heating limits of the two gold traps, on the program's clock: 10000 and 15000 ms until the
    // instrument reports its type, then 30000/30000 (OV2) or 4000/40000 (DUD Vantrel).  A timer's
    // Tag keeps its interval while it times a cool-down.
    TClockTimer *Trap1SafetyTimer = nullptr;
    TClockTimer *Trap2SafetyTimer = nullptr;
    // The trap's heat was switched off and it cools for one interval: its heat switch is locked.
    bool Trap1Cooling = false;
    bool Trap2Cooling = false;
    static inline const QString AllowToCoolText = QStringLiteral("Please allow to cool");

    TClockTimer *SafetyTimer(int trap) const { return trap == 2 ? Trap2SafetyTimer : Trap1SafetyTimer; }
    bool Cooling(int trap) const { return trap == 2 ? Trap2Cooling : Trap1Cooling; }
    // The instrument reported its type (OnInstrumentType).
    void SetTrapSafetyIntervals(TOrvaneType type);
    // A heat switch was clicked to on or off: refused ("Please allow to cool", false) while the
    // trap cools; otherwise the heat-on goes out, or the heat-off (by the safety path) and the
    // cool-down starts; the safety timer starts either way.
    bool HeatSwitchClicked(int trap, bool on);
    // The safety timer's tick: the end of a cool-down, or heating has lasted one interval: the
    // heat goes off (by the safety path), the panel's switch with it, and the cool-down starts.
    void TrapSafetyTimerTimer(int trap);
    // A window closes with the trap's heat on: the heat-off by the safety path, then the
    // cool-down (the timer must not send a heat-off later, into whatever runs by then).
    void SwitchHeatOff(int trap);
    void StartCoolDown(int trap);
    void SetHeatSwitches(THeatSwitches *switches) { FHeatSwitches = switches; }
    THeatSwitches *HeatSwitches() const { return FHeatSwitches; }
    TOrvaneType InstrumentType() const;

    // The link the relays talk to (the main window's).
    void SetInstrument(TOVII *link) { FLink = link; }
    TOVII *Instrument() const { return FLink; }

    // Passed on only while the instrument link is active; otherwise nothing happens.  Nobody
    // retries them, so they wait for the link to be free (TOVII::SendWhenFree).
    void SendOvCommand(const QString &command);
    void SetModeGain(int mode, int gain);
    // A heater off: through the link's safety path (TOVII::SendSafe), also while it is resetting.
    void SendSafe(const QString &command);

    // Write-only: the main window's status panel text.
    void SetCaption(const QString &text);
    std::function<void(const QString &Text)> OnCaption;

private:
    void SetCooling(int trap, bool on) { (trap == 2 ? Trap2Cooling : Trap1Cooling) = on; }

    TOVII *FLink = nullptr;
    THeatSwitches *FHeatSwitches = nullptr;
};
