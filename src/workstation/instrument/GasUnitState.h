#pragma once
// What the OV2's gas-unit picture shows, GUI-free: the instrument commands it is given turn into
// the state of its two gold traps, the argon and block valves, and which of its four pictures
// (the combinations of flush valves 3 and 4) is on show.  TGasUnit (ui) paints it.

#include <QString>

enum TGoldTrapStatus { gtsIdle, gtsHeat, gtsCool };
// The arrangements of the unit; the workstation always uses gutStack, the one modelled here.
enum TGasUnitType { gutStack, gutNatural, gutFlipFlop };

class TGasUnitState
{
public:
    static inline const QString InitialCommand = QStringLiteral("!G3L");

    // Writing Command.  "!G40" resets; commands the unit does not know change nothing.  The
    // picture follows at once (the original repaints synchronously after every command, so
    // each command meets the picture the previous one left: choosing it later, from the last
    // of several commands, would lose a valve).
    void SetCommand(const QString &command);
    void Reset();

    QString Command() const { return FCommand; }
    QString LastCommand() const { return FLastCommand; }
    int BitmapNo() const { return FBitmapNo; } // 0..3: "GasUnit0".."GasUnit3"
    bool ArgonOn() const { return FArgonOn; }
    bool BlockOn() const { return FBlockOn; }  // the cross on the block valve (closed)
    TGoldTrapStatus Trap1() const { return FTrap1; }
    TGoldTrapStatus Trap2() const { return FTrap2; }
    TGasUnitType UnitType = gutStack;

    // The picture rules: the picture after command c, the one shown last being l with picture p
    // (the first rule that applies wins; none: p stays).
    static int NextPicture(const QString &c, const QString &l, int p);

private:
    void ChoosePicture();

    QString FCommand = InitialCommand;
    QString FLastCommand = InitialCommand;
    int FBitmapNo = 0;
    bool FArgonOn = true;
    bool FBlockOn = false;
    TGoldTrapStatus FTrap1 = gtsIdle;
    TGoldTrapStatus FTrap2 = gtsIdle;
};
