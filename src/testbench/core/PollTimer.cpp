/*
 * The setters store their state and call Update, the one place that starts or stops the QTimer.
 */
#include "testbench/core/PollTimer.h"

TPollTimer::TPollTimer(int interval, QObject *parent) : QObject(parent), FInterval(interval)
{
    // OnTimer is looked up at each tick, so the handler may be set or replaced after construction.
    connect(&FTimer, &QTimer::timeout, this, [this] {
        if (OnTimer)
            OnTimer();
    });
}

void TPollTimer::SetEnabled(bool on)
{
    if (on == FEnabled)
        return;
    FEnabled = on;
    Update();
}

void TPollTimer::SetInterval(int ms)
{
    FInterval = std::max(0, ms);
    Update();
}

void TPollTimer::SetManual(bool on)
{
    FManual = on;
    Update();
}

bool TPollTimer::Fire()
{
    if (!FEnabled || FInterval == 0)
        return false;
    if (OnTimer)
        OnTimer();
    return true;
}

void TPollTimer::Update()
{
    if (FEnabled && FInterval > 0 && !FManual)
        FTimer.start(FInterval);
    else
        FTimer.stop();
}
