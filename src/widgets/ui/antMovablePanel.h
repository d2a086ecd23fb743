#pragma once
// A panel that slides a set distance in one direction and back: a settings drawer.  Its home
// position and direction are taken when it is first shown (or when Loaded() is called); the
// motion itself is TPanelMotion's.

#include "widgets/core/PanelMotion.h"

#include <QFrame>
#include <functional>

class TantMovablePanel : public QFrame
{
    Q_OBJECT
public:
    explicit TantMovablePanel(QWidget *parent = nullptr);

    bool MoveNewStyle() const { return FMotion.MoveNewStyle(); }
    void SetMoveNewStyle(bool on) { FMotion.SetMoveNewStyle(on); }
    quint32 MoveFullTime() const { return FMotion.MoveFullTime(); }
    void SetMoveFullTime(quint32 ms) { FMotion.SetMoveFullTime(ms); }
    quint16 TimerInterval() const { return FMotion.TimerInterval(); }
    void SetTimerInterval(quint16 ms) { FMotion.SetTimerInterval(ms); }
    int MovePerTick() const { return FMotion.MovePerTick(); }
    void SetMovePerTick(int px) { FMotion.SetMovePerTick(px); }
    int MoveLength() const { return FMotion.MoveLength(); }
    void SetMoveLength(int px) { FMotion.SetMoveLength(px); }
    TDirection Direction() const { return FMotion.Direction(); }
    void SetDirection(TDirection d) { FMotion.SetDirection(d); }
    bool AutoBack() const { return FMotion.AutoBack(); }
    void SetAutoBack(bool on) { FMotion.SetAutoBack(on); }
    bool AutoRepeat() const { return FMotion.AutoRepeat(); }
    void SetAutoRepeat(bool on) { FMotion.SetAutoRepeat(on); }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &s);

    bool MovingNow() const { return FMotion.MovingNow; }
    bool ToDirection() const { return FMotion.ToDirection; }
    int BeginTop() const { return FMotion.BeginTop; }
    int BeginLeft() const { return FMotion.BeginLeft; }
    qint64 TimeOfMoveBeginning() const { return FMotion.TimeOfMoveBeginning; }

    // Takes the current position as home and fixes the direction; done by itself when the panel
    // is first shown or first moved.
    void Loaded();
    void DoMove();
    void UndoMove();
    void ChangeDirection();

    TPanelMotion &Motion() { return FMotion; }

    std::function<void(TantMovablePanel *Sender)> OnDoMove;
    std::function<void(TantMovablePanel *Sender)> OnUndoMove;
    std::function<void(TantMovablePanel *Sender)> OnMoveEnd;

protected:
    TDirection RealDirection() const { return FMotion.RealDirection(); }
    QTimer *IntTimer() { return FMotion.IntTimer(); }
    virtual void DoDoMove() { if (OnDoMove) OnDoMove(this); }
    virtual void DoUndoMove() { if (OnUndoMove) OnUndoMove(this); }
    virtual void DoMoveEnd() { if (OnMoveEnd) OnMoveEnd(this); }
    void showEvent(QShowEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void EnsureLoaded();

    TPanelMotion FMotion;
    QString FCaption = QStringLiteral(" ");
    bool FMovingByMotion = false;
};
