#pragma once
// What the instrument's switches send, by instrument type: one table for the instrument control
// panel's toggle switches and the manual-control window's groups, and for the data module's trap
// safety.  GUI-free.

#include "workstation/instrument/OVII.h"

#include <QString>

// The instrument's functions that a switch turns on and off.
enum TInstrumentFunction {
    ifCarrier,    // the carrier gas (argon on an OV2)
    ifBlockValve, // the OV2's block valve ("Valve 6"; on = open)
    ifT1Flush,
    ifT1Heat,
    ifT1Cool,
    ifT2Flush,
    ifT2Heat,
    ifT2Cool,
    ifValve1, // the DUD Vantrel's valves
    ifValve2,
};
constexpr int InstrumentFunctionCount = ifValve2 + 1;

// The command that switches f on or off on an instrument of the type; empty where that type has
// no such function (its control is hidden).
QString FunctionCommand(TInstrumentFunction f, bool on, TOrvaneType type);
bool FunctionAvailable(TInstrumentFunction f, TOrvaneType type);

// The trap (1 or 2) whose heat f switches; 0 for any other function.
int HeatedTrap(TInstrumentFunction f);
// The heat commands of a trap: on an OV2 trap 1 "!G0H"/"!G0L", trap 2 "!G7H"/"!G7L"; on a DUD
// Vantrel trap 1 (the collection trap) "!G7H"/"!G7L", trap 2 (the remote trap) "!H01"/"!H00".
QString HeatOnCommand(int trap, TOrvaneType type);
QString HeatOffCommand(int trap, TOrvaneType type);

// The manual-control window's "!B" command: gain items "1", "10", "100", "1000" give 0, 64, 128,
// 192 and mode items "Ratio", "Ref", "Emission" 0, 48, 32; no selection (-1) counts 0.
QString ManualGainModeCommand(int gainItem, int modeItem);
