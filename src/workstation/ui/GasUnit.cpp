/*
 * Feeds each instrument command to FState and derives the display from the resulting state.
 * SetCommand passes the trap states to the two child widgets and requests a repaint; paintEvent
 * then draws Rendered, which composes the image anew each time.
 */
#include "workstation/ui/GasUnit.h"

#include "workstation/ui/GoldTrap.h"
#include "workstation/ui/SchematicPictures.h"

#include <QPainter>

TGasUnit::TGasUnit(QWidget *parent) : QWidget(parent)
{
    setFixedSize(170, 225);
    GoldTrap1 = new TGoldTrap(this);
    GoldTrap1->setObjectName(QStringLiteral("GoldTrap1"));
    GoldTrap1->move(SchematicPictures::Trap1At);
    GoldTrap2 = new TGoldTrap(this);
    GoldTrap2->setObjectName(QStringLiteral("GoldTrap2"));
    GoldTrap2->move(SchematicPictures::Trap2At);
}

void TGasUnit::SetCommand(const QString &command)
{
    FState.SetCommand(command);
    GoldTrap1->SetStatus(FState.Trap1());
    GoldTrap2->SetStatus(FState.Trap2());
    update();
}

QString TGasUnit::PictureName() const
{
    return QStringLiteral("GasUnit%1").arg(FState.BitmapNo());
}

QImage TGasUnit::Rendered() const
{
    // The recolouring compares whole 32-bit pixels through QRgb pointers, so the picture must be
    // in ARGB32 first.
    QImage image = SchematicPictures::Picture(PictureName()).convertToFormat(QImage::Format_ARGB32);
    const QRgb from = FState.ArgonOn() ? SchematicPictures::ArgonOff : SchematicPictures::Argon;
    const QRgb to = FState.ArgonOn() ? SchematicPictures::Argon : SchematicPictures::ArgonOff;
    // QRect built from two points includes both corners: the first area covers x 0 to 169 and y 76
    // to 224. Clipping to the image keeps the scan-line writes within its memory.
    for (const QRect &r : {QRect(QPoint(0, 76), QPoint(169, 224)), QRect(QPoint(124, 45), QPoint(145, 75))}) {
        const QRect area = r.intersected(image.rect());
        for (int y = area.top(); y <= area.bottom(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = area.left(); x <= area.right(); ++x)
                if (line[x] == from)
                    line[x] = to;
        }
    }
    if (FState.BlockOn()) {
        QPainter p(&image);
        p.drawImage(SchematicPictures::CrossAt, SchematicPictures::Picture(QStringLiteral("CROSS")));
    }
    return image;
}

void TGasUnit::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, Rendered());
}
