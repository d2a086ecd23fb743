/*
 * Follows the instrument commands to keep the trap and valve states and choose the picture. Trap,
 * argon and block commands set their state directly, while a flush-valve command is stored and
 * compared with the previous one to find the next picture. That picture depends on the one before,
 * so commands must arrive one by one in the order they were sent.
 */
#include "workstation/instrument/GasUnitState.h"

void TGasUnitState::Reset()
{
    FTrap1 = gtsIdle;
    FTrap2 = gtsIdle;
    FArgonOn = true;
    FBlockOn = false;
    FBitmapNo = 0;
    // With both commands equal, the ChoosePicture that follows "!G40" leaves picture 0 in place.
    FCommand = InitialCommand;
    FLastCommand = InitialCommand;
}

void TGasUnitState::SetCommand(const QString &c)
{
    if (c == QLatin1String("!G0H"))
        FTrap1 = gtsHeat;
    else if (c == QLatin1String("!G0L") || c == QLatin1String("!G5L"))
        FTrap1 = gtsIdle;
    else if (c == QLatin1String("!G5H"))
        FTrap1 = gtsCool;
    else if (c == QLatin1String("!G7H"))
        FTrap2 = gtsHeat;
    else if (c == QLatin1String("!G7L") || c == QLatin1String("!G1L"))
        FTrap2 = gtsIdle;
    else if (c == QLatin1String("!G1H"))
        FTrap2 = gtsCool;
    else if (c == QLatin1String("!G2H"))
        FArgonOn = false;
    else if (c == QLatin1String("!G2L"))
        FArgonOn = true;
    else if (c == QLatin1String("!G6H"))
        FBlockOn = false;
    else if (c == QLatin1String("!G6L"))
        FBlockOn = true;
    else if (c == QLatin1String("!G3L") || c == QLatin1String("!G3H") || c == QLatin1String("!G4L")
             || c == QLatin1String("!G4H"))
        FCommand = c;
    else if (c == QLatin1String("!G40"))
        Reset();
    ChoosePicture();
}

void TGasUnitState::ChoosePicture()
{
    // Trap, argon and block commands end here too, since they leave FCommand as it was.
    if (FCommand == FLastCommand)
        return;
    FBitmapNo = NextPicture(FCommand, FLastCommand, FBitmapNo);
    FLastCommand = FCommand;
}

// Bit 0 of the picture is valve 3 and bit 1 is valve 4. From picture 0 after "!G3L", "!G3H" gives
// 1, "!G4H" gives 3, "!G3L" gives 2 and "!G4L" gives 0.
int TGasUnitState::NextPicture(const QString &c, const QString &l, int p)
{
    auto is = [](const QString &a, const char *b) { return a == QLatin1String(b); };
    if (is(c, "!G3L")) {
        // Valve 4 still on must be tested first, or the next rule would answer 0 and lose it.
        if ((is(l, "!G3H") && p == 3) || is(l, "!G4H"))
            return 2;
        if (is(l, "!G3H") || is(l, "!G4L"))
            return 0;
    } else if (is(c, "!G3H")) {
        if ((is(l, "!G3L") && p == 2) || is(l, "!G4H"))
            return 3;
        if (is(l, "!G3L") || is(l, "!G4L"))
            return 1;
    } else if (is(c, "!G4H")) {
        if (is(l, "!G3L"))
            return 2;
        if (is(l, "!G3H"))
            return 3;
        if (is(l, "!G4L") && p == 0)
            return 2;
        if (is(l, "!G4L") && p == 1)
            return 3;
    } else if (is(c, "!G4L")) {
        if (is(l, "!G3L"))
            return 0;
        if (is(l, "!G3H"))
            return 1;
        if (is(l, "!G4H") && p == 2)
            return 0;
        if (is(l, "!G4H") && p == 3)
            return 1;
    }
    return p;
}
