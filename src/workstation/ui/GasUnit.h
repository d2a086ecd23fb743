#pragma once
// The OV2's gas unit on the schematic (always 170 x 225): the picture of its flush valves, the
// argon lines recoloured lime or red as the argon is on or off, the cross on a closed block valve
// and its two gold traps.  What it shows follows the commands written to Command (the state
// machine is TGasUnitState, GUI-free).

#include "workstation/instrument/GasUnitState.h"

#include <QImage>
#include <QWidget>

class TGoldTrap;

class TGasUnit : public QWidget
{
    Q_OBJECT
public:
    explicit TGasUnit(QWidget *parent = nullptr);

    // Writing gives the unit an instrument command; it repaints at once.
    QString Command() const { return FState.Command(); }
    void SetCommand(const QString &command);
    TGasUnitType UnitType() const { return FState.UnitType; }
    void SetUnitType(TGasUnitType type) { FState.UnitType = type; }
    const TGasUnitState &State() const { return FState; }
    int BitmapNo() const { return FState.BitmapNo(); }
    bool ArgonOn() const { return FState.ArgonOn(); }
    bool BlockOn() const { return FState.BlockOn(); }
    QString PictureName() const;

    TGoldTrap *GoldTrap1 = nullptr; // at (43, 148)
    TGoldTrap *GoldTrap2 = nullptr; // at (112, 148)

    // The unit as painted, without its gold traps: the picture, the argon lines within
    // (0, 76)-(170, 225) and (124, 45)-(146, 76) lime while the argon is on and red while it is
    // off, the cross at (153, 88) while the block valve is closed.
    QImage Rendered() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    TGasUnitState FState;
};
