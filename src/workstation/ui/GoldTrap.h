#pragma once
// A gold trap of the OV2's gas unit (always 54 x 38): idle, heating or cooling, shown by the
// pictures "GOLDTRAP0".."GOLDTRAP2" stretched over the control.

#include "workstation/instrument/GasUnitState.h"

#include <QWidget>

class TGoldTrap : public QWidget
{
    Q_OBJECT
public:
    explicit TGoldTrap(QWidget *parent = nullptr);

    TGoldTrapStatus Status() const { return FStatus; }
    void SetStatus(TGoldTrapStatus status);
    QString PictureName() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    TGoldTrapStatus FStatus = gtsIdle;
};
