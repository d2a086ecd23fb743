/*
 * Gives the program its time through one current clock, which SetClock can exchange, and converts
 * between TDateTime values and calendar fields. The free functions such as Now, Delay and
 * TimerInterval ask Clock() again on every call, so an exchange takes effect at the next call. The
 * scaled clock derives both its times from a real elapsed timer and hands its waits to the system
 * clock, while the manual clock moves by Advance and fires the timers armed on it. The decoding
 * functions go through Split, which rounds to the millisecond and rejects times outside the years
 * 1 to 9999.
 */
#include "platform/core/Clock.h"
#include "platform/core/ClockTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr qint64 MsPerDay = 86400000;
const QDate Epoch(1899, 12, 30);

TSystemClock gSystemClock;
TClock *gClock = nullptr;

} // namespace

TDateTime TSystemClock::Now() const
{
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

qint64 TSystemClock::MonotonicMs() const
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

void TSystemClock::Wait(qint64 ms)
{
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(int(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

namespace {

qint64 WallMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

} // namespace

TScaledClock::TScaledClock(double scale)
    : FScale(scale > 0 ? scale : 1.0), FStartWallMs(WallMs()), FStartNow(QDateTimeToDateTime(QDateTime::currentDateTime()))
{
}

// At a scale of 24, one wall hour after construction adds 3600000 * 24 / 86400000 = 1 day to the
// starting time.
TDateTime TScaledClock::Now() const
{
    return FStartNow + double(WallMs() - FStartWallMs) * FScale / double(MsPerDay);
}

qint64 TScaledClock::MonotonicMs() const
{
    return qint64(std::floor(double(WallMs()) * FScale));
}

void TScaledClock::Wait(qint64 ms)
{
    // At least one wall-clock millisecond for a positive wait, so a wait loop still yields.
    gSystemClock.Wait(ms <= 0 ? ms : qMax<qint64>(1, std::llround(double(ms) / FScale)));
}

TManualClock::TManualClock(TDateTime start) : FNow(start) {}

// The list is emptied and each timer drops its pointer to this clock, so a timer that is stopped
// or destroyed later does not call CancelTimer on a clock that is gone.
TManualClock::~TManualClock()
{
    const QList<TArmed> armed = FTimers;
    FTimers.clear();
    for (const TArmed &a : armed)
        a.Timer->Detached();
}

void TManualClock::MoveTo(qint64 mono)
{
    FNow += double(mono - FMono) / double(MsPerDay);
    FMono = mono;
}

void TManualClock::Advance(qint64 ms)
{
    const qint64 target = FMono + ms;
    // A handler may wait (and so advance the clock further) or arm and stop timers: the list is
    // searched afresh for each tick.
    for (;;) {
        int next = -1;
        for (int i = 0; i < FTimers.size(); ++i) {
            const TArmed &a = FTimers.at(i);
            // A timer is not entered again while its handler runs (a wait in it moves the clock).
            if (a.Due > target || a.Timer->FFiring)
                continue;
            // The earliest due time wins, and between equal ones the lower Order, so timers due at
            // the same moment fire in the order they were armed.
            if (next < 0 || a.Due < FTimers.at(next).Due
                || (a.Due == FTimers.at(next).Due && a.Order < FTimers.at(next).Order))
                next = i;
        }
        if (next < 0)
            break;
        const TArmed due = FTimers.takeAt(next);
        // A wait in an earlier handler may already have carried the clock past this due time;
        // moving to it would turn the clock back.
        if (due.Due > FMono)
            MoveTo(due.Due);
        due.Timer->Fire();
        // What the tick set going (a reply on a line, a posted call) happens before the next
        // tick, as it would between two ticks of a real clock.
        QCoreApplication::processEvents();
    }
    if (target > FMono || ms < 0)
        MoveTo(target);
}

// An armed timer has one entry, so arming again replaces the old one and gives it a new place
// among equal due times. True tells the timer not to start a Qt timer.
bool TManualClock::ScheduleTimer(TClockTimer *timer, qint64 dueMs)
{
    CancelTimer(timer);
    FTimers.append({timer, dueMs, FOrder++});
    return true;
}

void TManualClock::CancelTimer(TClockTimer *timer)
{
    for (int i = 0; i < FTimers.size(); ++i) {
        if (FTimers.at(i).Timer == timer) {
            FTimers.removeAt(i);
            return;
        }
    }
}

void TManualClock::Wait(qint64 ms)
{
    FWaited += ms;
    Advance(ms);
    QCoreApplication::processEvents();
}

TClock &Clock()
{
    return gClock ? *gClock : static_cast<TClock &>(gSystemClock);
}

TClock *SetClock(TClock *clock)
{
    TClock *old = gClock;
    gClock = clock;
    return old;
}

TDateTime Now() { return Clock().Now(); }
TDateTime Date() { return std::floor(Clock().Now()); }
qint64 MonotonicMs() { return Clock().MonotonicMs(); }
void Delay(qint64 ms) { Clock().Wait(ms); }

void WallDelay(qint64 ms)
{
    const double scale = Clock().Scale();
    // The clock's Wait divides by the scale again: 100 ms at scale 24 becomes 2400 clock
    // milliseconds, which TScaledClock waits out as 100 real ones.
    Clock().Wait(scale == 1.0 || ms <= 0 ? ms : qint64(std::llround(double(ms) * scale)));
}

int TimerInterval(qint64 clockMs)
{
    const double scale = Clock().Scale();
    if (clockMs <= 0 || scale == 1.0)
        return int(std::clamp<qint64>(clockMs, 0, INT_MAX));
    // At scale 24 an interval of 30000 gives 1250; one of 10 rounds to 0 and is raised to 1, since
    // a QTimer of 0 would fire on every pass of the event loop.
    return int(std::clamp<qint64>(std::llround(double(clockMs) / scale), 1, INT_MAX));
}

bool TimeScaleFromEnvironment(const char *name, double &scale, QString &error)
{
    scale = 1.0;
    const QByteArray text = qgetenv(name).trimmed();
    if (text.isEmpty())
        return true;
    bool ok = false;
    const double v = QString::fromLatin1(text).toDouble(&ok);
    // Written as !(v > 0) so that NaN is refused too; scale is still 1 then.
    if (!ok || !(v > 0) || v > 10000) {
        error = QStringLiteral("%1 must be a number above 0 and at most 10000, not \"%2\"")
                    .arg(QLatin1String(name), QString::fromLocal8Bit(text));
        return false;
    }
    scale = v;
    return true;
}

// QDate::daysTo gives 0 for an invalid date, so 30 February encodes as the epoch itself, with no
// error.
TDateTime EncodeDate(int year, int month, int day)
{
    return double(Epoch.daysTo(QDate(year, month, day)));
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    return double(((qint64(hour) * 60 + min) * 60 + sec) * 1000 + msec) / double(MsPerDay);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    return EncodeDate(year, month, day) + EncodeTime(hour, min, sec, msec);
}

// Splits into whole days and milliseconds of the day, rounding to the nearest millisecond
// (so 12:00:00 stored as 0.4999999999 still reads as noon).  False, with both 0, for a time
// outside the calendar (the arithmetic on it would overflow).
static bool Split(TDateTime dt, qint64 &days, qint64 &ms)
{
    days = 0;
    ms = 0;
    if (!std::isfinite(dt) || std::abs(dt) > 1e7)
        return false;
    const qint64 total = qint64(std::llround(dt * double(MsPerDay)));
    // Rounds down for negative times as well, keeping ms within 0 to 86399999: -0.25 gives total
    // -21600000, d = -1 and ms = 64800000, which is 18:00 on 29 December 1899.
    const qint64 d = total >= 0 ? total / MsPerDay : -((-total + MsPerDay - 1) / MsPerDay);
    static const qint64 first = Epoch.daysTo(QDate(1, 1, 1)), last = Epoch.daysTo(QDate(9999, 12, 31));
    if (d < first || d > last)
        return false;
    days = d;
    ms = total - d * MsPerDay;
    return true;
}

bool InCalendar(TDateTime dt)
{
    qint64 days, ms;
    return Split(dt, days, ms);
}

void DecodeDate(TDateTime dt, int &year, int &month, int &day)
{
    qint64 days, ms;
    Split(dt, days, ms);
    Epoch.addDays(days).getDate(&year, &month, &day);
}

void DecodeTime(TDateTime dt, int &hour, int &min, int &sec, int &msec)
{
    qint64 days, ms;
    Split(dt, days, ms);
    msec = int(ms % 1000);
    sec = int(ms / 1000 % 60);
    min = int(ms / 60000 % 60);
    hour = int(ms / 3600000);
}

TDateTime DateOf(TDateTime dt)
{
    qint64 days, ms;
    Split(dt, days, ms);
    return double(days);
}

QDateTime DateTimeToQDateTime(TDateTime dt)
{
    qint64 days, ms;
    if (!Split(dt, days, ms))
        return QDateTime();
    return QDateTime(Epoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

TDateTime QDateTimeToDateTime(const QDateTime &dt)
{
    const QDateTime local = dt.toLocalTime();
    return double(Epoch.daysTo(local.date())) + double(local.time().msecsSinceStartOfDay()) / double(MsPerDay);
}
