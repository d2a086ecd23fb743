/*
 * Shows one trap state as a picture: SetStatus repaints on a change, and paintEvent loads the
 * picture whose number is the status's enum value.
 */
#include "workstation/ui/GoldTrap.h"

#include "workstation/ui/SchematicPictures.h"

#include <QPainter>

TGoldTrap::TGoldTrap(QWidget *parent) : QWidget(parent)
{
    setFixedSize(54, 38);
}

void TGoldTrap::SetStatus(TGoldTrapStatus status)
{
    if (status == FStatus)
        return;
    FStatus = status;
    update();
}

QString TGoldTrap::PictureName() const
{
    return QStringLiteral("GOLDTRAP%1").arg(int(FStatus));
}

void TGoldTrap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(rect(), SchematicPictures::Picture(PictureName()));
}
