/*
 * Looks up the command for a function, its state and the instrument type in one table.
 * Availability and the trap heat commands go through the same lookup, so editing a row changes the
 * panel's visible switches and the trap safety together.
 */
#include "workstation/instrument/InstrumentCommands.h"

namespace {

struct TRow
{
    const char *Ov2On, *Ov2Off, *VantrelOn, *VantrelOff;
};

// Indexed by TInstrumentFunction; nullptr: the type has no such function.
constexpr TRow Table[InstrumentFunctionCount] = {
    {"!G2L", "!G2H", "!G1H", "!G1L"}, // carrier: on an OV2 output 2 set means argon off
    {"!G6H", "!G6L", nullptr, nullptr},
    {"!G3H", "!G3L", nullptr, nullptr},
    {"!G0H", "!G0L", "!G7H", "!G7L"},
    {"!G5H", "!G5L", "!G0H", "!G0L"},
    {"!G4H", "!G4L", nullptr, nullptr},
    {"!G7H", "!G7L", "!H01", "!H00"},
    {"!G1H", "!G1L", "!G6H", "!G6L"},
    {nullptr, nullptr, "!G4H", "!G4L"},
    {nullptr, nullptr, "!G5H", "!G5L"},
};

} // namespace

QString FunctionCommand(TInstrumentFunction f, bool on, TOrvaneType type)
{
    if (f < 0 || f >= InstrumentFunctionCount)
        return QString();
    const TRow &r = Table[f];
    // The type matters as much as the function: "!G7H" heats trap 2 on an OV2 but trap 1 on a DUD
    // Vantrel.
    const char *c = type == gtDUDVantrel ? (on ? r.VantrelOn : r.VantrelOff) : (on ? r.Ov2On : r.Ov2Off);
    return c ? QString::fromLatin1(c) : QString();
}

bool FunctionAvailable(TInstrumentFunction f, TOrvaneType type)
{
    // Tests the on command alone, so a row needs both commands of a type or neither.
    return !FunctionCommand(f, true, type).isEmpty();
}

int HeatedTrap(TInstrumentFunction f)
{
    return f == ifT1Heat ? 1 : f == ifT2Heat ? 2 : 0;
}

QString HeatOnCommand(int trap, TOrvaneType type)
{
    return trap == 1 || trap == 2 ? FunctionCommand(trap == 1 ? ifT1Heat : ifT2Heat, true, type) : QString();
}

QString HeatOffCommand(int trap, TOrvaneType type)
{
    return trap == 1 || trap == 2 ? FunctionCommand(trap == 1 ? ifT1Heat : ifT2Heat, false, type) : QString();
}

QString ManualGainModeCommand(int gainItem, int modeItem)
{
    static const int GainCodes[4] = {0, 64, 128, 192};
    // The mode order differs from TOVII::ModeGainCommand, so the indexes are not interchangeable.
    // Gain item 2 with mode item 1 gives 128 + 48 = 176, so "!BB0".
    static const int ModeCodes[3] = {0, 48, 32};
    const int gain = gainItem >= 0 && gainItem < 4 ? GainCodes[gainItem] : 0;
    const int mode = modeItem >= 0 && modeItem < 3 ? ModeCodes[modeItem] : 0;
    return QStringLiteral("!B%1").arg(gain + mode, 2, 16, QLatin1Char('0')).toUpper();
}
