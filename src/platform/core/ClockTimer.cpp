/*
 * Runs a repeating timer on whichever clock is current when it is armed. Arm offers the due time
 * to that clock; if the clock declines, a Qt timer with the scaled interval calls the handler
 * instead. FDriver remembers the clock that accepted, so Disarm reaches the right one even after
 * SetClock has put another in place.
 */
#include "platform/core/ClockTimer.h"

#include "platform/core/Clock.h"

#include <QPointer>
#include <QTimer>

TClockTimer::TClockTimer(QObject *parent) : QObject(parent) {}

TClockTimer::TClockTimer(qint64 intervalMs, QObject *parent) : QObject(parent), FInterval(intervalMs) {}

TClockTimer::~TClockTimer()
{
    Disarm();
}

void TClockTimer::SetInterval(qint64 ms)
{
    FInterval = ms;
    if (FEnabled)
        Arm();
}

void TClockTimer::SetEnabled(bool on)
{
    if (on == FEnabled)
        return;
    FEnabled = on;
    if (on)
        Arm();
    else
        Disarm();
}

void TClockTimer::Start()
{
    FEnabled = true;
    Arm();
}

qint64 TClockTimer::RemainingMs() const
{
    if (!FEnabled || FInterval <= 0)
        return -1;
    return qMax<qint64>(0, FDueMs - MonotonicMs());
}

void TClockTimer::Arm()
{
    Disarm();
    // An interval of 0 keeps the timer enabled but silent, as the original's timer does.
    if (!FEnabled || FInterval <= 0)
        return;
    TClock &clock = Clock();
    FDueMs = clock.MonotonicMs() + FInterval;
    if (clock.ScheduleTimer(this, FDueMs)) {
        FDriver = &clock;
        return;
    }
    if (!FQtTimer) {
        FQtTimer = new QTimer(this);
        FQtTimer->setTimerType(Qt::PreciseTimer);
        connect(FQtTimer, &QTimer::timeout, this, [this] {
            if (!FEnabled)
                return;
            // The Qt timer repeats by itself, so just the due time is renewed, before the handler,
            // which may ask for RemainingMs.
            FDueMs = MonotonicMs() + FInterval;
            DoTimer();
        });
    }
    FQtTimer->start(TimerInterval(FInterval));
}

void TClockTimer::Disarm()
{
    if (FDriver) {
        FDriver->CancelTimer(this);
        FDriver = nullptr;
    }
    if (FQtTimer)
        FQtTimer->stop();
}

void TClockTimer::Fire()
{
    FDriver = nullptr; // the clock has taken it off its list
    if (!FEnabled)
        return;
    Arm(); // the next period, from this due time (the clock stands at it)
    FFiring = true;
    // The handler may delete this timer; the guarded pointer is null then and FFiring is not
    // touched.
    const QPointer<TClockTimer> self(this);
    DoTimer();
    if (self)
        FFiring = false;
}

void TClockTimer::Detached()
{
    FDriver = nullptr;
}
