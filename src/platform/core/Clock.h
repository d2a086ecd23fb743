#pragma once
// Time for the programs: wall time as a TDateTime (days since 30 Dec 1899, local time, the
// fraction being the time of day), a monotonic millisecond clock for elapsed times, and Delay.
// Tests replace the clock so that a run of minutes takes milliseconds.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

using TDateTime = double;

class TClockTimer;

class TClock
{
public:
    virtual ~TClock() = default;
    virtual TDateTime Now() const = 0;
    // Milliseconds from an arbitrary origin; never goes backwards, whatever the wall clock does.
    virtual qint64 MonotonicMs() const = 0;
    // Waits ms milliseconds while the event loop keeps running (timers, serial input, posted calls).
    virtual void Wait(qint64 ms) = 0;
    // Clock milliseconds per wall-clock millisecond: 1 but for an accelerated clock.
    virtual double Scale() const { return 1.0; }
    // Timers (TClockTimer): a clock that moves only when told takes the timer and fires it
    // itself when it reaches dueMs (true); the others leave timers to the event loop.
    virtual bool ScheduleTimer(TClockTimer *timer, qint64 dueMs) { return false; }
    virtual void CancelTimer(TClockTimer *timer) {}
};

class TSystemClock : public TClock
{
public:
    TDateTime Now() const override;
    qint64 MonotonicMs() const override;
    void Wait(qint64 ms) override;
};

// The system clock run faster (demonstrations and training: at 24 a day of runs takes an hour;
// tests of whole programs against the simulator use it too).  Now() starts at the real time and
// runs scale times faster; Wait(ms) waits ms / scale wall-clock milliseconds.  Timers that the
// programs drive take their intervals through TimerInterval, so they keep step with it.
class TScaledClock : public TClock
{
public:
    explicit TScaledClock(double scale);
    TDateTime Now() const override;
    qint64 MonotonicMs() const override;
    void Wait(qint64 ms) override;
    double Scale() const override { return FScale; }

private:
    double FScale;
    qint64 FStartWallMs;
    TDateTime FStartNow;
};

// A clock that moves only when told.  Wait advances it and lets pending events run once.
// Advancing fires the TClockTimers armed on it that fall due on the way, in the order of their
// due times, each with the clock standing at its due time and pending events run after it.
class TManualClock : public TClock
{
public:
    explicit TManualClock(TDateTime start = 46000.5);
    ~TManualClock() override;
    TDateTime Now() const override { return FNow; }
    qint64 MonotonicMs() const override { return FMono; }
    void Wait(qint64 ms) override;
    bool ScheduleTimer(TClockTimer *timer, qint64 dueMs) override;
    void CancelTimer(TClockTimer *timer) override;

    void Advance(qint64 ms);
    // Advances to the monotonic time ms (nothing when it has passed already).
    void AdvanceTo(qint64 ms) { Advance(ms - FMono); }
    void SetNow(TDateTime now) { FNow = now; } // a wall-clock jump: the monotonic clock stays put
    qint64 WaitedMs() const { return FWaited; }
    int TimersArmed() const { return int(FTimers.size()); }

private:
    void MoveTo(qint64 mono);

    struct TArmed
    {
        TClockTimer *Timer;
        qint64 Due;
        quint64 Order;
    };
    TDateTime FNow;
    qint64 FMono = 0;
    qint64 FWaited = 0;
    QList<TArmed> FTimers;
    quint64 FOrder = 0;
};

TClock &Clock();
TClock *SetClock(TClock *clock); // nullptr restores the system clock; returns the previous one

TDateTime Now();
TDateTime Date(); // today at midnight
qint64 MonotonicMs();
// Waits ms milliseconds on the current clock while processing events.
void Delay(qint64 ms);
// Waits ms wall-clock milliseconds, whatever the clock's scale, while processing events: for
// peers that keep real time however fast the workstation runs (a Modbus line and its devices).
void WallDelay(qint64 ms);
// The wall-clock interval of a timer that should fire every clockMs of the current clock
// (at least 1 ms for a positive interval).  Only an accelerated clock changes it.
int TimerInterval(qint64 clockMs);
// The time scale asked for in the environment variable name (a number above 0, at most 10000);
// 1 when it is not set.  False, with the reason in error, when it is set to anything else.
bool TimeScaleFromEnvironment(const char *name, double &scale, QString &error);

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec = 0);
// Whether dt (to the nearest millisecond) is a moment of the calendar's years 1..9999.  A time read
// from a file may be any number, or none; the conversions below take such a time as 0 (30 Dec
// 1899, midnight), DateTimeToQDateTime gives an invalid QDateTime and FormatDateTime no text.
bool InCalendar(TDateTime dt);
void DecodeDate(TDateTime dt, int &year, int &month, int &day);
void DecodeTime(TDateTime dt, int &hour, int &min, int &sec, int &msec);
TDateTime DateOf(TDateTime dt);
QDateTime DateTimeToQDateTime(TDateTime dt);
TDateTime QDateTimeToDateTime(const QDateTime &dt);
