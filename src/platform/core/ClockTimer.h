#pragma once
// A repeating timer whose interval is in milliseconds of the program's clock (Clock()).  On the
// system clock and an accelerated one it rides the event loop (a QTimer of TimerInterval(ms));
// on a clock that moves only when told (TManualClock) the clock fires it itself as it moves, so
// a test that advances the clock by 30 s sees the 30-second timer fire at that moment, in order
// with every other timer due on the way.
//
// As the original's timer component: Enabled starts and stops it, setting Interval while it runs
// starts its period anew, the handler runs once per period until something stops it, and Tag is
// free for its owner.

#include <QObject>
#include <functional>

class QTimer;
class TClock;

class TClockTimer : public QObject
{
    Q_OBJECT
public:
    explicit TClockTimer(QObject *parent = nullptr);
    explicit TClockTimer(qint64 intervalMs, QObject *parent = nullptr);
    ~TClockTimer() override;

    qint64 Interval() const { return FInterval; }
    void SetInterval(qint64 ms);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool on);
    // Start: the period begins now (also when already running).  Stop: no more ticks.
    void Start();
    void Stop() { SetEnabled(false); }
    // Clock milliseconds until the next tick; -1 when stopped.
    qint64 RemainingMs() const;

    qint64 Tag = 0;

    std::function<void(TClockTimer *Sender)> OnTimer;

protected:
    virtual void DoTimer()
    {
        if (OnTimer)
            OnTimer(this);
    }

private:
    friend class TManualClock;
    void Arm();
    void Disarm();
    void Fire();          // the clock's call: the next period is armed before the handler runs
    void Detached();      // the driving clock goes away

    qint64 FInterval = 1000;
    bool FEnabled = false;
    QTimer *FQtTimer = nullptr;
    TClock *FDriver = nullptr; // the clock that fires this timer itself, while armed on one
    qint64 FDueMs = 0;
    bool FFiring = false;      // its handler runs
};
