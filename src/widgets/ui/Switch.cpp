#include "widgets/ui/Switch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor Silver(0xC0, 0xC0, 0xC0);

// A raised (or, with the colours swapped, sunken) frame `w` pixels wide inside r; returns the
// rectangle inside it.
QRect Frame3D(QPainter &p, QRect r, const QColor &topLeft, const QColor &bottomRight, int w)
{
    for (int i = 0; i < w && r.width() > 1 && r.height() > 1; ++i) {
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
    }
    return r;
}

} // namespace

TSwitch::TSwitch(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus); // TabStop
    // The shadow colour starts as the button highlight and the highlight colour as the button
    // shadow: the rocker's lit edge is at its bottom right.
    FShadowColor = palette().color(QPalette::Light);
    FHighlightColor = palette().color(QPalette::Dark);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // 40 x 20 unless its owner sizes it
    resize(40, 20);
}

void TSwitch::SetFrameWidth(int w)
{
    if (WidthOk(w)) {
        FFrameWidth = w;
        update();
    }
}

void TSwitch::SetDownWidth(int w)
{
    if (WidthOk(w)) {
        FDownWidth = w;
        update();
    }
}

void TSwitch::SetUpWidth(int w)
{
    if (WidthOk(w)) {
        FUpWidth = w;
        update();
    }
}

void TSwitch::SetVertical(bool on) { FVertical = on; update(); }
void TSwitch::SetBitSet(bool on) { FBitSet = on; update(); }
void TSwitch::SetSelectionVisible(bool on) { FSelectionVisible = on; update(); }
void TSwitch::SetShadowColor(const QColor &c) { FShadowColor = c; update(); }
void TSwitch::SetHighlightColor(const QColor &c) { FHighlightColor = c; update(); }
void TSwitch::SetCaptionLow(const QString &s) { FCaptionLow = s; update(); }
void TSwitch::SetCaptionHigh(const QString &s) { FCaptionHigh = s; update(); }
void TSwitch::SetBorderWidth(int w) { FBorderWidth = std::max(0, w); update(); }

void TSwitch::SetFaceColor(const QColor &c)
{
    FFaceColor = c;
    if (FIsEnabled)
        FDrawnFace = c;
    update();
}

void TSwitch::SetIsEnabled(bool on)
{
    FIsEnabled = on;
    setEnabled(on);
    FDrawnFace = on ? FFaceColor : Silver;
    update();
}

void TSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QRect r = rect();
    // The bevel ("tile"): a raised edge round the control, then the border.
    r = Frame3D(p, r, palette().color(QPalette::Light), palette().color(QPalette::Dark), 1);
    if (FBorderWidth > 0) {
        p.fillRect(r, palette().color(QPalette::Button));
        r.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
    }
    p.fillRect(r, FDrawnFace);
    if (FFrameWidth > 0)
        r = Frame3D(p, r, FHighlightColor, FShadowColor, FFrameWidth);

    // The caption half and the knob half.
    QRect first = r, second = r;
    if (FVertical) {
        first.setBottom(r.top() + r.height() / 2 - 1);
        second.setTop(first.bottom() + 1);
    } else {
        first.setRight(r.left() + r.width() / 2 - 1);
        second.setLeft(first.right() + 1);
    }
    const QRect captionHalf = FBitSet ? first : second;
    const QRect knobHalf = FBitSet ? second : first;

    // The caption on the face colour, framed with UpWidth unless the space bar holds it down.
    p.fillRect(captionHalf, FDrawnFace);
    QRect inner = captionHalf;
    if (!FSpaceHeld && FUpWidth > 0)
        inner = Frame3D(p, captionHalf, FShadowColor, FHighlightColor, FUpWidth);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(std::max(6, std::min(inner.height(), inner.width()) - 3));
    p.setFont(f);
    p.setPen(FDrawnFace.lightness() > 150 ? Qt::black : Qt::white);
    p.drawText(inner, Qt::AlignCenter, FBitSet ? FCaptionHigh : FCaptionLow);

    // The knob in the button colour.
    p.fillRect(knobHalf, palette().color(QPalette::Button));
    if (FDownWidth > 0)
        Frame3D(p, knobHalf, FShadowColor, FHighlightColor, FDownWidth);

    if (FSelectionVisible && hasFocus()) {
        QRect sel = captionHalf.adjusted(captionHalf.width() / 10, captionHalf.height() / 10,
                                         -captionHalf.width() / 10 - 1, -captionHalf.height() / 10 - 1);
        QPen dots(palette().color(QPalette::WindowText));
        dots.setStyle(Qt::DotLine);
        p.setPen(dots);
        p.setBrush(Qt::NoBrush);
        p.drawRect(sel);
    }
}

void TSwitch::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        FMouseDown = true;
    e->accept();
}

void TSwitch::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !FMouseDown)
        return;
    FMouseDown = false;
    if (!rect().contains(e->position().toPoint()))
        return; // released outside: no click
    FBitSet = !FBitSet;
    setFocus(Qt::MouseFocusReason);
    update();
    DoClick();
}

void TSwitch::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Space) {
        if (!e->isAutoRepeat()) {
            FSpaceHeld = true;
            update();
        }
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TSwitch::keyReleaseEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Space) {
        if (!e->isAutoRepeat() && FSpaceHeld) {
            FSpaceHeld = false;
            FBitSet = !FBitSet;
            update();
        }
        e->accept();
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void TSwitch::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    update();
}

void TSwitch::focusOutEvent(QFocusEvent *e)
{
    // Losing the focus with the space bar down lets the rocker up without toggling it.
    FSpaceHeld = false;
    QWidget::focusOutEvent(e);
    update();
}
