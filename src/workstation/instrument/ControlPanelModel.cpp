/*
 * Turns clicks on the panel into instrument commands and keeps its own record of each switch and
 * lamp. A heat switch goes through the data module's trap safety, which may refuse it; the other
 * switches send their command directly. An accepted change then holds the lock, which waits inside
 * the call. The data module calls back when its safety timer ends a heating, so the model
 * registers on construction and withdraws in Close.
 */
#include "workstation/instrument/ControlPanelModel.h"

#include "platform/core/Clock.h"

#include <QPointer>

TControlPanelModel::TControlPanelModel(TDM *dm, QObject *parent)
    : QObject(parent), FDM(dm), FType(dm ? dm->InstrumentType() : gtOV2)
{
    if (FDM)
        FDM->SetHeatSwitches(this);
}

TControlPanelModel::~TControlPanelModel()
{
    // Whatever showed the panel is going: only the heat and the trap safety are left to see to.
    OnChanged = nullptr;
    OnLockChanged = nullptr;
    Close();
}

TInstrumentFunction TControlPanelModel::Function(TPanelSwitch s)
{
    switch (s) {
    case psT1Flush: return ifT1Flush;
    case psT1Heat: return ifT1Heat;
    case psT1Cool: return ifT1Cool;
    case psT2Flush: return ifT2Flush;
    case psT2Heat: return ifT2Heat;
    case psT2Cool: return ifT2Cool;
    case psArgon: return ifCarrier;
    case psBvalve: return ifBlockValve;
    case psValve1: return ifValve1;
    case psValve2: return ifValve2;
    }
    return ifCarrier;
}

bool TControlPanelModel::HasLamp(TPanelSwitch s)
{
    // Relies on the enum order: the trap switches come first, so a switch without a lamp must
    // follow psT2Cool.
    return s <= psT2Cool;
}

void TControlPanelModel::Changed()
{
    if (OnChanged)
        OnChanged();
}

void TControlPanelModel::SwitchClicked(TPanelSwitch s)
{
    if (FLocked || FClosed || !FDM || !Visible(s))
        return;
    const bool on = !FOn[s];
    const TInstrumentFunction f = Function(s);
    // For a heat switch HeatSwitchClicked sends the command itself, so nothing is sent here.
    if (const int trap = HeatedTrap(f)) {
        if (!FDM->HeatSwitchClicked(trap, on)) {
            Changed(); // a view that moved the switch already moves it back
            return;
        }
    } else {
        FDM->SendOvCommand(FunctionCommand(f, on, FType));
    }
    FOn[s] = on;
    if (HasLamp(s))
        FBlinking[s] = !FBlinking[s];
    Changed();
    // Must stay last: Lock processes events while it waits, so the model may be gone when it
    // returns.
    Lock();
}

void TControlPanelModel::RotaryChanged(int mode, int gain)
{
    if (FLocked || FClosed || !FDM || mode < 0 || mode >= ModePositions.size() || gain < 0
        || gain >= GainPositions.size()) {
        // A refused position still reports a change, so that a view can go back to FMode and
        // FGain.
        Changed();
        return;
    }
    FMode = mode;
    FGain = gain;
    FDM->SetModeGain(mode, gain);
    Changed();
    Lock();
}

void TControlPanelModel::Lock()
{
    FLocked = true;
    if (OnLockChanged)
        OnLockChanged(true);
    const QPointer<TControlPanelModel> self(this);
    Delay(LockMs);
    if (!self)
        return;
    FLocked = false;
    if (OnLockChanged)
        OnLockChanged(false);
}

void TControlPanelModel::HeatSwitchedOff(int trap)
{
    const TPanelSwitch s = trap == 2 ? psT2Heat : psT1Heat;
    FOn[s] = false;
    FBlinking[s] = false;
    Changed();
}

void TControlPanelModel::Close()
{
    // The destructor closes again after an explicit Close; the flag keeps that from restarting a
    // cool-down.
    if (FClosed)
        return;
    FClosed = true;
    if (!FDM)
        return;
    for (int trap = 1; trap <= 2; ++trap) {
        if (HeatSwitchOn(trap)) {
            FDM->SwitchHeatOff(trap);
            HeatSwitchedOff(trap);
        }
    }
    // Another panel may have registered since; its registration must stay.
    if (FDM->HeatSwitches() == this)
        FDM->SetHeatSwitches(nullptr);
}
