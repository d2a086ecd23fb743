/*
 * Relays commands to the instrument link and limits how long each trap may heat. Each trap has one
 * timer that serves two phases: heat-on starts it, its tick switches the heat off, and it then
 * runs again for the cool-down, when clicks are refused. The cooling flag tells a tick which phase
 * has ended. Ordinary commands are dropped while the link is inactive, but a heat-off is handed to
 * any link there is.
 */
#include "workstation/instrument/DMunit.h"

#include "platform/core/ClockTimer.h"
#include "platform/core/Prompts.h"
#include "workstation/instrument/InstrumentCommands.h"

#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"

TDM::TDM(QObject *parent) : QObject(parent)
{
    Trap1SafetyTimer = new TClockTimer(10000, this);
    Trap1SafetyTimer->setObjectName(QStringLiteral("Trap1SafetyTimer"));
    Trap1SafetyTimer->OnTimer = [this](TClockTimer *) { TrapSafetyTimerTimer(1); };
    Trap2SafetyTimer = new TClockTimer(15000, this);
    Trap2SafetyTimer->setObjectName(QStringLiteral("Trap2SafetyTimer"));
    Trap2SafetyTimer->OnTimer = [this](TClockTimer *) { TrapSafetyTimerTimer(2); };

    mbConnection = new TModbusConnection(this);
    mbConnection->setObjectName(QStringLiteral("mbConnection"));
    mbConnection->SetCustomBaudRate(9600);
    mbConnection->SetPort(QStringLiteral("COM2"));
    auto client = [this](const char *name, Byte address) {
        auto *c = new TModbusClient(this);
        c->setObjectName(QLatin1String(name));
        c->SetServerAddress(address);
        c->SetConnection(mbConnection);
        return c;
    };
    mcDorlin1RF = client("mcDorlin1RF", 10);
    mcDorlin1DF = client("mcDorlin1DF", 11);
    mcDorlin1TC = client("mcDorlin1TC", 20);
    mcMfcSF = client("mcMfcSF", 12);
}

void TDM::SendOvCommand(const QString &command)
{
    if (FLink && FLink->FActive)
        FLink->SendWhenFree(command);
}

void TDM::SetModeGain(int mode, int gain)
{
    if (!FLink || !FLink->FActive)
        return;
    // Empty for a position out of range, which is then not sent. Mode 0 with gain 1 gives 0x20 |
    // 0x40, so "!B60".
    const QString command = TOVII::ModeGainCommand(mode, gain);
    if (!command.isEmpty())
        FLink->SendWhenFree(command);
}

void TDM::SetCaption(const QString &text)
{
    if (OnCaption)
        OnCaption(text);
}

void TDM::SendSafe(const QString &command)
{
    // FActive is not tested here, because the link decides for itself and reports a heat-off it
    // cannot carry.
    if (FLink)
        FLink->SendSafe(command);
}

// ------------------------------------------------------------------------------------------
// Trap safety

TOrvaneType TDM::InstrumentType() const
{
    return FLink ? FLink->GType() : gtOV2;
}

void TDM::SetTrapSafetyIntervals(TOrvaneType type)
{
    const qint64 ms[2] = {type == gtDUDVantrel ? 4000 : 30000, type == gtDUDVantrel ? 40000 : 30000};
    for (int trap = 1; trap <= 2; ++trap) {
        SafetyTimer(trap)->SetInterval(ms[trap - 1]);
        // The tick that ends a cool-down restores the interval from Tag. With trap 1 cooling at
        // 10000 when an OV2 reports, Tag must become 30000 too, or the old limit would return.
        if (Cooling(trap))
            SafetyTimer(trap)->Tag = ms[trap - 1];
    }
}

bool TDM::HeatSwitchClicked(int trap, bool on)
{
    // Tested before anything is sent, so a click to off is refused during a cool-down as well.
    if (Cooling(trap)) {
        Prompts().MessageDlg(AllowToCoolText, mtWarning, mbOK);
        return false;
    }
    if (on) {
        SendOvCommand(HeatOnCommand(trap, InstrumentType()));
        SafetyTimer(trap)->Start();
    } else {
        SwitchHeatOff(trap);
    }
    return true;
}

// On an OV2 with trap 1 heated at 0 s, the tick at 30 s sends "!G0L" and starts the cool-down, and
// the tick at 60 s frees the switch.
void TDM::TrapSafetyTimerTimer(int trap)
{
    TClockTimer *timer = SafetyTimer(trap);
    timer->Stop();
    if (Cooling(trap)) {
        SetCooling(trap, false);
        timer->SetInterval(timer->Tag);
        return;
    }
    SendSafe(HeatOffCommand(trap, InstrumentType()));
    if (FHeatSwitches && FHeatSwitches->HeatSwitchOn(trap))
        FHeatSwitches->HeatSwitchedOff(trap);
    // Also with no panel to show it: a heating that lasted one interval cools for one.
    StartCoolDown(trap);
}

// Leaves the panel's switch alone; the caller updates it.
void TDM::SwitchHeatOff(int trap)
{
    SendSafe(HeatOffCommand(trap, InstrumentType()));
    StartCoolDown(trap);
}

void TDM::StartCoolDown(int trap)
{
    TClockTimer *timer = SafetyTimer(trap);
    // A cool-down already under way keeps its saved interval.
    if (!Cooling(trap))
        timer->Tag = timer->Interval();
    // Restarted so that the cool-down lasts a whole interval: heat switched off 12 s into a 30 s
    // limit still cools for 30 s.
    timer->Stop();
    SetCooling(trap, true);
    timer->Start();
}
