#pragma once
// The sliding panel's motion without its window: where the panel is, where it goes and when it
// arrives, per timer tick or by the clock.  The panel widget owns one and follows OnPosition.
// Time comes from the program's clock (Clock().MonotonicMs()), so tests drive a timed move with a
// manual clock and step the timer with Tick().

#include <QObject>
#include <QPoint>
#include <QTimer>
#include <functional>

enum TDirection { drUp, drDown, drLeft, drRight };

class TPanelMotion : public QObject
{
    Q_OBJECT
public:
    explicit TPanelMotion(QObject *parent = nullptr);

    bool MoveNewStyle() const { return FMoveNewStyle; }
    void SetMoveNewStyle(bool on) { FMoveNewStyle = on; }
    quint32 MoveFullTime() const { return FMoveFullTime; }
    void SetMoveFullTime(quint32 ms) { FMoveFullTime = ms; }
    quint16 TimerInterval() const { return FTimerInterval; }
    void SetTimerInterval(quint16 ms); // 0 is stored as 25
    int MovePerTick() const { return FMovePerTick; }
    void SetMovePerTick(int px) { FMovePerTick = px < 0 ? 0 : px; }
    int MoveLength() const { return FMoveLength; }
    void SetMoveLength(int px) { FMoveLength = px < 0 ? 0 : px; }
    TDirection Direction() const { return FDirection; }
    void SetDirection(TDirection d) { FDirection = d; }
    bool AutoBack() const { return FAutoBack; }
    void SetAutoBack(bool on) { FAutoBack = on; }
    bool AutoRepeat() const { return FAutoRepeat; }
    void SetAutoRepeat(bool on) { FAutoRepeat = on; }

    // Takes the home position and fixes the direction of the moves (the panel's "loaded").
    void Loaded(QPoint home);
    bool IsLoaded() const { return FLoaded; }
    TDirection RealDirection() const { return FRealDirection; }
    QPoint Home() const { return QPoint(BeginLeft, BeginTop); }
    QPoint OutPosition() const;
    QPoint Position() const { return FPosition; }
    // The owner moved the panel by hand (between moves).
    void SetPosition(QPoint p) { FPosition = p; }

    void DoMove();
    void UndoMove();
    void ChangeDirection();
    // One tick of the timer: what the owned timer runs.
    void Tick();

    // The owned timer; tests that step by Tick() turn it off with SetTimerRunsItself(false).
    QTimer *IntTimer() { return &FTimer; }
    void SetTimerRunsItself(bool on) { FTimerRunsItself = on; }

    bool MovingNow = false;
    bool ToDirection = false; // true: moving out or out; false: moving back or home
    int BeginTop = 0;
    int BeginLeft = 0;
    qint64 TimeOfMoveBeginning = 0; // monotonic ms; may lie before 0 after a reversal

    std::function<void(QPoint)> OnPosition;
    std::function<void()> OnDoMove;
    std::function<void()> OnUndoMove;
    std::function<void()> OnMoveEnd;

protected:
    virtual void DoPosition(QPoint p) { if (OnPosition) OnPosition(p); }
    virtual void DoDoMove() { if (OnDoMove) OnDoMove(); }
    virtual void DoUndoMove() { if (OnUndoMove) OnUndoMove(); }
    virtual void DoMoveEnd() { if (OnMoveEnd) OnMoveEnd(); }

private:
    void StartMove(bool out);
    void StepPerTick();
    void StepTimed();
    void Arrive();
    void MoveTo(QPoint p);

    bool FMoveNewStyle = false;
    quint32 FMoveFullTime = 1000;
    quint16 FTimerInterval = 25;
    int FMovePerTick = 0;
    int FMoveLength = 0;
    TDirection FDirection = drDown;
    TDirection FRealDirection = drDown;
    bool FAutoBack = false;
    bool FAutoRepeat = false;
    bool FLoaded = false;
    bool FTimerRunsItself = true;
    QPoint FPosition;
    QTimer FTimer;
};
