/*
 * Draws pipe pieces into an image: a block in the wall colour, the inner rectangle over it, then
 * the open sides painted in the inner colour. TConnector does the drawing, and each subclass picks
 * the open sides in RemoveWalls, which Render calls last. Each setter that changes the look
 * requests a repaint.
 */
#include "workstation/ui/CustomConnectors.h"

#include <QPainter>

TConnector::TConnector(QWidget *parent) : QWidget(parent) {}

void TConnector::SetInnerColour(const QColor &c)
{
    FInner = c;
    update();
}

void TConnector::SetWallColour(const QColor &c)
{
    FWall = c;
    update();
}

void TConnector::SetWallThickness(int w)
{
    FThickness = qMax(0, w);
    update();
}

QImage TConnector::Render() const
{
    QImage image(size(), QImage::Format_ARGB32);
    image.fill(FWall);
    const int w = FThickness;
    const QRect inner(w, w, width() - 2 * w, height() - 2 * w);
    // At 30 x 6 and thickness 1 the inner part is 28 x 4. At thickness 3 its height is 0, so the
    // piece stays solid wall before its ends are opened.
    if (inner.isValid()) {
        QPainter p(&image);
        p.fillRect(inner, FInner);
    }
    RemoveWalls(image);
    return image;
}

void TConnector::Fill(QImage &image, int x0, int x1, int y0, int y1) const
{
    const QRgb c = FInner.rgba();
    // Bounds are inclusive and clipped to the image, because the callers may pass one column or
    // row too many.
    for (int y = qMax(0, y0); y <= qMin(image.height() - 1, y1); ++y)
        for (int x = qMax(0, x0); x <= qMin(image.width() - 1, x1); ++x)
            image.setPixel(x, y, c);
}

void TConnector::RemoveLeftWall(QImage &image) const
{
    const int w = FThickness, H = image.height();
    Fill(image, 0, w, w, H - w - 1);
}

void TConnector::RemoveRightWall(QImage &image) const
{
    const int w = FThickness, W = image.width(), H = image.height();
    // For a 30 x 6 piece with thickness 1 this asks for columns 29..30 and rows 1..4; column 30 is
    // clipped. Leaving out the corner rows keeps the long walls unbroken.
    Fill(image, W - w, W, w, H - w - 1);
}

void TConnector::RemoveTopWall(QImage &image) const
{
    const int w = FThickness, W = image.width();
    Fill(image, w, W - w - 1, 0, w);
}

void TConnector::RemoveBottomWall(QImage &image) const
{
    const int w = FThickness, W = image.width(), H = image.height();
    Fill(image, w, W - w - 1, H - w, H);
}

void TConnector::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, Render());
}

THose::THose(QWidget *parent) : TConnector(parent)
{
    resize(30, 6);
}

void THose::RemoveWalls(QImage &image) const
{
    // The direction follows from the shape alone; a square hose counts as vertical.
    if (width() > height()) {
        RemoveLeftWall(image);
        RemoveRightWall(image);
    } else {
        RemoveTopWall(image);
        RemoveBottomWall(image);
    }
}

TBend::TBend(QWidget *parent) : TConnector(parent)
{
    resize(6, 6);
}

void TBend::SetOrientation(TBendOrientation o)
{
    FOrientation = o;
    update();
}

void TBend::RemoveWalls(QImage &image) const
{
    switch (FOrientation) {
    case boNE:
        RemoveTopWall(image);
        RemoveRightWall(image);
        break;
    case boSE:
        RemoveRightWall(image);
        RemoveBottomWall(image);
        break;
    case boSW:
        RemoveBottomWall(image);
        RemoveLeftWall(image);
        break;
    case boNW:
        RemoveLeftWall(image);
        RemoveTopWall(image);
        break;
    }
}
