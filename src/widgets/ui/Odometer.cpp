/*
 * Shows a counter's digits from an off-screen pixmap and rolls them when the value moves by one.
 * Changes end in Step, which animates, or in DrawStill, which shows the final digits; both compose
 * FDisplay through DrawFrame, and paintEvent copies it to the screen. The counter itself changes
 * at once, so the value is already new while the digits still roll. Changes stop the timer first,
 * so an old roll cannot go on over the new digits.
 */
#include "widgets/ui/Odometer.h"

#include "widgets/ui/WidgetPictures.h"

#include <QPainter>
#include <QThread>

using namespace WidgetPictures;

TOdometer::TOdometer(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    FTimer.setInterval(FFrameInterval);
    connect(&FTimer, &QTimer::timeout, this, &TOdometer::TimerTick);
    Resize();
    DrawStill();
}

void TOdometer::Resize()
{
    // Six digits give 90 x 20 pixels; the new pixmap starts undefined, so callers draw right
    // after.
    setFixedSize(DigitWidth * FCounter.DigitCount(), DigitHeight);
    FDisplay = QPixmap(size());
}

void TOdometer::SetFrameInterval(quint8 ms)
{
    // A QTimer at 0 ms would fire whenever the event loop is idle.
    FFrameInterval = ms == 0 ? 1 : ms;
    FTimer.setInterval(FFrameInterval);
}

void TOdometer::SetBaseType(TBaseType b)
{
    if (b == FCounter.BaseType())
        return;
    FTimer.stop();
    FCounter.SetBaseType(b);
    DrawStill();
}

void TOdometer::SetDigitCount(quint8 n)
{
    if (n == 0 || n > TOdometerCounter::MaxDigits || n == FCounter.DigitCount())
        return;
    FTimer.stop();
    FCounter.SetDigitCount(n);
    Resize();
    DrawStill();
}

void TOdometer::SetRedDigitCount(quint8 n)
{
    if (n == FCounter.RedDigitCount() || n > FCounter.DigitCount())
        return;
    FTimer.stop();
    FCounter.SetRedDigitCount(n);
    DrawStill();
}

void TOdometer::SetValue(quint32 v)
{
    FTimer.stop();
    switch (FCounter.Classify(v)) {
    case TOdometerCounter::chStepUp: Step(true); break;
    case TOdometerCounter::chStepDown: Step(false); break;
    default:
        FCounter.SetValue(v);
        DrawStill();
        break;
    }
}

void TOdometer::Increase()
{
    Step(true);
}

void TOdometer::Decrease()
{
    Step(false);
}

void TOdometer::Step(bool increasing)
{
    FTimer.stop();
    // Must be read before the counter moves, as the roll needs both readings.
    FOldValue = FCounter.DigitString();
    if (increasing)
        FCounter.Increase();
    else
        FCounter.Decrease();
    FNewValue = FCounter.DigitString();
    FIncreasing = increasing;
    switch (FAnimationType) {
    case atNone:
        DrawStill();
        break;
    case atSynchronous:
        // Blocks the caller for 21 frames, at least 630 ms at 30 ms each; repaint() is needed
        // because update() would wait for the event loop.
        for (int f = 0; f <= DigitHeight; ++f) {
            DrawFrame(f);
            repaint();
            FrameSleep(FFrameInterval);
        }
        break;
    case atAsynchronous:
        FFrameNo = 0;
        DrawFrame(FFrameNo);
        update();
        FTimer.start();
        break;
    }
}

void TOdometer::TimerTick()
{
    ++FFrameNo;
    DrawFrame(FFrameNo);
    update();
    if (FFrameNo >= DigitHeight)
        FTimer.stop();
}

void TOdometer::FrameSleep(int ms)
{
    QThread::msleep(ulong(ms));
}

void TOdometer::DrawStill()
{
    FOldValue = FNewValue = FCounter.DigitString();
    DrawFrame(DigitHeight);
    update();
}

void TOdometer::DrawFrame(int frame)
{
    if (FDisplay.size() != size())
        FDisplay = QPixmap(size());
    QPainter p(&FDisplay);
    const auto digits = TOdometerCounter::Frame(FOldValue, FNewValue, frame, DigitHeight, FIncreasing, FIncTopToBottom);
    for (int i = 0; i < digits.size(); ++i) {
        const QPixmap &strip = FCounter.IsRed(i) ? RedDigits() : Digits();
        const auto &d = digits.at(i);
        const QRect cell(i * DigitWidth, 0, DigitWidth, DigitHeight);
        p.setClipRect(cell);
        if (!d.Moving) {
            // Glyph n starts n * DigitHeight down the strip: 7 at y = 140.
            p.drawPixmap(cell.topLeft(), strip, QRect(0, d.To * DigitHeight, DigitWidth, DigitHeight));
            continue;
        }
        // The old glyph moves out by Offset; the new one follows it in from the other side.
        const int inFrom = d.FromAbove ? -DigitHeight : DigitHeight;
        p.drawPixmap(QPoint(cell.left(), d.Offset), strip, QRect(0, d.From * DigitHeight, DigitWidth, DigitHeight));
        // With FromAbove and Offset 5, the old glyph starts at 5 and the new one at -15, so they
        // meet without a gap.
        p.drawPixmap(QPoint(cell.left(), d.Offset + inFrom), strip, QRect(0, d.To * DigitHeight, DigitWidth, DigitHeight));
    }
}

void TOdometer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, FDisplay);
}
