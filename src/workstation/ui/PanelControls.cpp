/*
 * Paints three small controls and turns mouse, wheel and key input into requests. For the toggle
 * and rotary switches, input ends in Click or TurnTo, which call the owner's callback and leave
 * the state alone; the owner then calls SetOn or SetPosition, which repaint without calling back,
 * so no loop can arise. The lamp takes no input and changes phase on its own timer.
 */
#include "workstation/ui/PanelControls.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>
#include <QWheelEvent>
#include <QtMath>

// ------------------------------------------------------------------------------------------
// Toggle switch

TToggleSwitch::TToggleSwitch(QWidget *parent) : QWidget(parent)
{
    // Focus by Tab or click is what lets the space bar reach the switch.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void TToggleSwitch::SetOn(bool on)
{
    if (on == FOn)
        return;
    FOn = on;
    update();
}

// FOn is not changed here: an owner that accepts the click calls SetOn itself. The enabled test
// also covers direct calls from code.
void TToggleSwitch::Click()
{
    if (isEnabled() && OnClick)
        OnClick(this);
}

// Acts on release inside the widget, so dragging off before letting go cancels the click.
void TToggleSwitch::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Click();
}

void TToggleSwitch::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Space)
        Click();
    else
        QWidget::keyPressEvent(e);
}

void TToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const bool enabled = isEnabled();
    // At the fixed size of 34 by 44 the plate runs from y 8.5 to 35.5 with its centre at (17, 22).
    // The lever tip then lies at y 13 or 31, and the knob of radius 4 reaches y 9 or 35, just
    // inside the plate.
    const QRectF plate(5.5, 8.5, width() - 11, height() - 17);
    // The plate, the legend above and below it.
    QLinearGradient g(plate.topLeft(), plate.bottomRight());
    g.setColorAt(0, QColor(235, 235, 235));
    g.setColorAt(1, QColor(150, 150, 150));
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(g);
    p.drawRoundedRect(plate, 3, 3);
    QFont f = font();
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(FOn ? QColor(0, 130, 0) : QColor(120, 120, 120));
    p.drawText(QRectF(0, 0, width(), 9), Qt::AlignCenter, QStringLiteral("ON"));
    p.setPen(!FOn ? QColor(60, 60, 60) : QColor(150, 150, 150));
    p.drawText(QRectF(0, height() - 9, width(), 9), Qt::AlignCenter, QStringLiteral("OFF"));
    // The nut and the lever: up for on.
    const QPointF c = plate.center();
    QRadialGradient nut(c, 6);
    nut.setColorAt(0, QColor(250, 250, 250));
    nut.setColorAt(1, QColor(110, 110, 110));
    p.setBrush(nut);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.drawEllipse(c, 6, 6);
    // Short enough that the knob stays on the plate, clear of the legends.
    const QPointF tip = c + QPointF(0, FOn ? -9 : 9);
    p.setPen(QPen(enabled ? QColor(70, 70, 70) : QColor(150, 150, 150), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, tip);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    // A disabled switch loses the knob's colour, but the lever still points to its state.
    p.setBrush(enabled ? (FOn ? QColor(40, 200, 40) : QColor(200, 200, 200)) : QColor(180, 180, 180));
    p.drawEllipse(tip, 4, 4);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(plate.adjusted(-2, -2, 2, 2), 4, 4);
    }
}

// ------------------------------------------------------------------------------------------
// Blinking lamp

TBlinkLed::TBlinkLed(QWidget *parent) : QWidget(parent), FTimer(new QTimer(this))
{
    setFixedSize(sizeHint());
    FTimer->setInterval(BlinkMs);
    connect(FTimer, &QTimer::timeout, this, [this] {
        FLit = !FLit;
        update();
    });
}

// Switching on starts with the lit phase, and switching off leaves the lamp dark at once. The
// early return matters: start() restarts a running timer, so an owner repeating SetBlinking(true)
// faster than every 500 ms would otherwise hold the lamp lit.
void TBlinkLed::SetBlinking(bool on)
{
    if (on == FBlinking)
        return;
    FBlinking = on;
    FLit = on;
    if (on)
        FTimer->start();
    else
        FTimer->stop();
    update();
}

void TBlinkLed::SetOnColor(const QColor &c)
{
    FOnColor = c;
    update();
}

void TBlinkLed::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // The dark phase keeps the hue: darker(350) divides the brightness by 3.5, so the default
    // colour's 255 falls to about 73.
    const QColor body = FLit ? FOnColor : FOnColor.darker(350);
    QRadialGradient g(r.center() - QPointF(2, 2), r.width() / 1.6);
    g.setColorAt(0, FLit ? body.lighter(170) : body.lighter(130));
    g.setColorAt(1, body);
    p.setPen(QPen(QColor(50, 50, 50), 1));
    p.setBrush(g);
    p.drawEllipse(r);
}

// ------------------------------------------------------------------------------------------
// Rotary switch

TRotarySwitch::TRotarySwitch(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

// Keeps the current position if it still exists, else takes the last one: position 4 with three
// names left becomes 2. An empty list gives 0. OnChange is not called, even when the position
// moves.
void TRotarySwitch::SetPositions(const QStringList &positions)
{
    FPositions = positions;
    FPosition = qBound(0, FPosition, qMax(0, int(positions.size()) - 1));
    update();
}

// A position out of range is ignored, not clamped.
void TRotarySwitch::SetPosition(int position)
{
    if (position < 0 || position >= FPositions.size() || position == FPosition)
        return;
    FPosition = position;
    update();
}

// Callers may pass one step beyond either end; the range test drops it, so the switch stops at its
// ends and does not wrap round. FPosition stays until the owner calls SetPosition.
void TRotarySwitch::TurnTo(int position)
{
    if (!isEnabled() || position < 0 || position >= FPositions.size() || position == FPosition)
        return;
    if (OnChange)
        OnChange(this, position);
}

// At 150 by 92 this is (75, 64), so the knob of radius 22 ends 6 pixels above the lower edge, and
// the space above is left for the names.
QPointF TRotarySwitch::Centre() const
{
    return QPointF(width() / 2.0, height() - 28.0);
}

qreal TRotarySwitch::Radius() const
{
    return 22;
}

// Spreads the positions evenly from -60 to +60 degrees: three of them stand at -60, 0 and 60. One
// or none points straight up, which also avoids dividing by zero.
qreal TRotarySwitch::Angle(int position) const
{
    const int n = int(FPositions.size());
    if (n <= 1)
        return 0;
    return -60.0 + 120.0 * position / (n - 1);
}

QRect TRotarySwitch::LabelRect(int position) const
{
    // The angle runs clockwise from the top and y grows downwards, hence (sin, -cos). The name's
    // centre lies 50 pixels from the knob's: the middle of three positions gets (75, 14), and the
    // first, at -60 degrees, about (32, 39). Painting and mouse clicks share this rectangle, so
    // they stay in step.
    const qreal a = qDegreesToRadians(Angle(position));
    // Far enough out that a name beside the knob clears it.
    const QPointF at = Centre() + QPointF(qSin(a), -qCos(a)) * (Radius() + 28);
    return QRectF(at.x() - 27, at.y() - 7, 54, 14).toAlignedRect();
}

void TRotarySwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPointF c = Centre();
    const qreal r = Radius();
    QFont f = font();
    f.setPixelSize(10);
    p.setFont(f);
    for (int i = 0; i < FPositions.size(); ++i) {
        const qreal a = qDegreesToRadians(Angle(i));
        const QPointF dir(qSin(a), -qCos(a));
        p.setPen(QPen(QColor(60, 60, 60), 1.5));
        p.drawLine(c + dir * (r + 3), c + dir * (r + 10));
        const bool current = i == FPosition;
        QFont lf = f;
        lf.setBold(current);
        p.setFont(lf);
        p.setPen(isEnabled() ? (current ? QColor(0, 0, 0) : QColor(90, 90, 90)) : QColor(150, 150, 150));
        p.drawText(LabelRect(i), Qt::AlignCenter, FPositions.at(i));
    }
    // The knob: a ribbed disc with a white pointer.
    QRadialGradient g(c - QPointF(6, 6), r * 1.4);
    g.setColorAt(0, QColor(110, 110, 115));
    g.setColorAt(1, QColor(25, 25, 30));
    p.setPen(QPen(QColor(10, 10, 10), 1));
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(QColor(70, 70, 75), 1));
    // 24 ribs at 15 degree steps fill the full circle.
    for (int k = 0; k < 24; ++k) {
        const qreal a = qDegreesToRadians(k * 15.0);
        const QPointF dir(qSin(a), -qCos(a));
        p.drawLine(c + dir * (r - 4), c + dir * (r - 1));
    }
    const qreal a = qDegreesToRadians(Angle(FPosition));
    const QPointF dir(qSin(a), -qCos(a));
    p.setPen(QPen(isEnabled() ? Qt::white : QColor(160, 160, 160), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + dir * 4, c + dir * (r - 5));
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r + 2, r + 2);
    }
}

// Names are tried first and can ask for a jump over several positions; the knob moves by one. At
// position 2, a click 10 pixels left of the centre asks for 1. The exact centre counts as the
// right half, and a click elsewhere does nothing.
void TRotarySwitch::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint at = e->position().toPoint();
    for (int i = 0; i < FPositions.size(); ++i) {
        if (LabelRect(i).contains(at)) {
            TurnTo(i);
            return;
        }
    }
    const QPointF d = e->position() - Centre();
    if (QLineF(QPointF(), d).length() <= Radius())
        TurnTo(d.x() < 0 ? FPosition - 1 : FPosition + 1);
}

// Only the sign of the turn counts, so one event is one step however large its delta.
void TRotarySwitch::wheelEvent(QWheelEvent *e)
{
    const int steps = e->angleDelta().y();
    if (steps != 0)
        TurnTo(steps > 0 ? FPosition + 1 : FPosition - 1);
    // Accepted even when nothing turned, so that a scrolling parent does not move as well.
    e->accept();
}

// Arrow keys are used up even at the end positions, where TurnTo drops the request; other keys go
// on to the base class.
void TRotarySwitch::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Right || e->key() == Qt::Key_Up)
        TurnTo(FPosition + 1);
    else if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Down)
        TurnTo(FPosition - 1);
    else
        QWidget::keyPressEvent(e);
}
