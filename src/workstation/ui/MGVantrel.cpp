/*
 * Shows one picture per sampling condition, named by the enum's numeric value, so the order of the
 * enum and the picture numbers must agree. An unchanged condition causes no repaint.
 */
#include "workstation/ui/MGVantrel.h"

#include "workstation/ui/SchematicPictures.h"

#include <QPainter>

TMGVantrel::TMGVantrel(QWidget *parent) : QWidget(parent)
{
    setFixedSize(170, 225);
}

void TMGVantrel::SetSampling(TSamplingCondition sampling)
{
    if (sampling == FSampling)
        return;
    FSampling = sampling;
    update();
}

QString TMGVantrel::PictureName() const
{
    return QStringLiteral("VANTREL%1").arg(int(FSampling));
}

void TMGVantrel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, SchematicPictures::Picture(PictureName()));
}
