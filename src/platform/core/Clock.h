#pragma once
// Time for the programs: wall time as a TDateTime (days since 30 Dec 1899, local time, the
// fraction being the time of day), a monotonic millisecond clock for elapsed times, and Delay.
// Tests replace the clock so that a run of minutes takes milliseconds.

#include <QDateTime>
#include <QtGlobal>

using TDateTime = double;

class TClock
{
public:
    virtual ~TClock() = default;
    virtual TDateTime Now() const = 0;
    // Milliseconds from an arbitrary origin; never goes backwards, whatever the wall clock does.
    virtual qint64 MonotonicMs() const = 0;
    // Waits ms milliseconds while the event loop keeps running (timers, serial input, posted calls).
    virtual void Wait(qint64 ms) = 0;
};

class TSystemClock : public TClock
{
public:
    TDateTime Now() const override;
    qint64 MonotonicMs() const override;
    void Wait(qint64 ms) override;
};

// A clock that moves only when told.  Wait advances it and lets pending events run once.
class TManualClock : public TClock
{
public:
    explicit TManualClock(TDateTime start = 46000.5);
    TDateTime Now() const override { return FNow; }
    qint64 MonotonicMs() const override { return FMono; }
    void Wait(qint64 ms) override;

    void Advance(qint64 ms);
    void SetNow(TDateTime now) { FNow = now; } // a wall-clock jump: the monotonic clock stays put
    qint64 WaitedMs() const { return FWaited; }

private:
    TDateTime FNow;
    qint64 FMono = 0;
    qint64 FWaited = 0;
};

TClock &Clock();
TClock *SetClock(TClock *clock); // nullptr restores the system clock; returns the previous one

TDateTime Now();
TDateTime Date(); // today at midnight
qint64 MonotonicMs();
// Waits ms milliseconds on the current clock while processing events.
void Delay(qint64 ms);

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec = 0);
void DecodeDate(TDateTime dt, int &year, int &month, int &day);
void DecodeTime(TDateTime dt, int &hour, int &min, int &sec, int &msec);
TDateTime DateOf(TDateTime dt);
QDateTime DateTimeToQDateTime(TDateTime dt);
TDateTime QDateTimeToDateTime(const QDateTime &dt);
