#include "widgets/core/PanelMotion.h"

#include "platform/core/Clock.h"

#include <cstdlib>

TPanelMotion::TPanelMotion(QObject *parent) : QObject(parent)
{
    FTimer.setInterval(FTimerInterval);
    connect(&FTimer, &QTimer::timeout, this, &TPanelMotion::Tick);
}

void TPanelMotion::SetTimerInterval(quint16 ms)
{
    FTimerInterval = ms == 0 ? 25 : ms;
    FTimer.setInterval(FTimerInterval);
}

void TPanelMotion::Loaded(QPoint home)
{
    FLoaded = true;
    BeginLeft = home.x();
    BeginTop = home.y();
    FRealDirection = FDirection;
    FPosition = home;
}

QPoint TPanelMotion::OutPosition() const
{
    switch (FRealDirection) {
    case drUp: return QPoint(BeginLeft, BeginTop - FMoveLength);
    case drDown: return QPoint(BeginLeft, BeginTop + FMoveLength);
    case drLeft: return QPoint(BeginLeft - FMoveLength, BeginTop);
    case drRight: return QPoint(BeginLeft + FMoveLength, BeginTop);
    }
    return Home();
}

void TPanelMotion::DoMove() { StartMove(true); }
void TPanelMotion::UndoMove() { StartMove(false); }
void TPanelMotion::ChangeDirection() { StartMove(!ToDirection); }

void TPanelMotion::StartMove(bool out)
{
    const qint64 now = MonotonicMs();
    if (FMoveNewStyle) {
        if (MovingNow && out != ToDirection) {
            // Turn back from where the panel is: the reversed move has as much time behind it as
            // the current one has left.
            TimeOfMoveBeginning = 2 * now - qint64(FMoveFullTime) - TimeOfMoveBeginning;
        } else if (!MovingNow) {
            // A panel already at the target (out and told to move out) has its move behind it:
            // starting the timed move from the other end would make it jump there first.
            const bool atTarget = FPosition == (out ? OutPosition() : Home()) && FPosition != (out ? Home() : OutPosition());
            TimeOfMoveBeginning = atTarget ? now - qint64(FMoveFullTime) : now;
        }
        // The same target during a move keeps the move going.
    }
    ToDirection = out;
    MovingNow = true;
    if (out)
        DoDoMove();
    else
        DoUndoMove();
    FTimer.setInterval(FTimerInterval);
    if (FTimerRunsItself)
        FTimer.start();
}

void TPanelMotion::Tick()
{
    if (!MovingNow)
        return;
    if (FMoveNewStyle)
        StepTimed();
    else
        StepPerTick();
}

void TPanelMotion::StepPerTick()
{
    const QPoint target = ToDirection ? OutPosition() : Home();
    const QPoint d = target - FPosition;
    const int remaining = std::abs(d.x()) + std::abs(d.y()); // the target lies on one axis
    if (remaining <= FMovePerTick) {
        MoveTo(target);
        Arrive();
        return;
    }
    if (FMovePerTick == 0)
        return; // nothing moves and the move never ends
    const QPoint step(d.x() == 0 ? 0 : (d.x() > 0 ? FMovePerTick : -FMovePerTick),
                      d.y() == 0 ? 0 : (d.y() > 0 ? FMovePerTick : -FMovePerTick));
    MoveTo(FPosition + step);
}

void TPanelMotion::StepTimed()
{
    const qint64 elapsed = MonotonicMs() - TimeOfMoveBeginning;
    const QPoint target = ToDirection ? OutPosition() : Home();
    // A full time of 0 means "at once" (and keeps the division below from dividing by zero).
    if (elapsed >= qint64(FMoveFullTime)) {
        MoveTo(target);
        Arrive();
        return;
    }
    const qint64 offset = elapsed <= 0 ? 0 : qint64(FMoveLength) * elapsed / qint64(FMoveFullTime);
    const QPoint from = ToDirection ? Home() : OutPosition();
    QPoint unit;
    const QPoint d = target - from;
    if (d.x())
        unit.setX(d.x() > 0 ? 1 : -1);
    if (d.y())
        unit.setY(d.y() > 0 ? 1 : -1);
    MoveTo(from + unit * int(offset));
}

void TPanelMotion::MoveTo(QPoint p)
{
    if (p == FPosition)
        return;
    FPosition = p;
    DoPosition(p);
}

void TPanelMotion::Arrive()
{
    FTimer.stop();
    MovingNow = false;
    const bool movedOut = ToDirection;
    DoMoveEnd();
    if (MovingNow)
        return; // the end handler started a move of its own
    if (FAutoRepeat || (FAutoBack && movedOut))
        StartMove(!movedOut);
}
