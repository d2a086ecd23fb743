/*
 * Paints a bordered rectangle in one of two colours; the setters ask for a repaint and paintEvent
 * chooses by FLit.
 */
#include "platform/ui/StatusLight.h"

#include <QPainter>

TStatusLight::TStatusLight(QWidget *parent) : QWidget(parent)
{
    resize(10, 10);
}

void TStatusLight::SetLit(bool lit)
{
    if (lit == FLit)
        return;
    FLit = lit;
    update();
}

void TStatusLight::SetLitColor(const QColor &c)
{
    FLitColor = c;
    update();
}

void TStatusLight::SetNotLitColor(const QColor &c)
{
    FNotLitColor = c;
    update();
}

void TStatusLight::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(FLit ? FLitColor : FNotLitColor);
    // The pen adds a pixel, so a 9x9 rectangle outlines a 10x10 widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
