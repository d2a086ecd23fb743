/*
 * Joins a frame widget to a motion object that works out the positions. The motion moves the panel
 * and reports its events through callbacks set in the constructor; the panel passes its home
 * position, and moves made by its owner, back to the motion. The move commands take the home
 * position first if that has not been done.
 */
#include "widgets/ui/antMovablePanel.h"

#include <QPainter>

TantMovablePanel::TantMovablePanel(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    FMotion.OnPosition = [this](QPoint p) {
        // move() can call moveEvent before it returns; the flag keeps the motion's own step from
        // being fed back as an owner's move.
        FMovingByMotion = true;
        move(p);
        FMovingByMotion = false;
    };
    FMotion.OnDoMove = [this] { DoDoMove(); };
    FMotion.OnUndoMove = [this] { DoUndoMove(); };
    FMotion.OnMoveEnd = [this] { DoMoveEnd(); };
}

void TantMovablePanel::SetCaption(const QString &s)
{
    FCaption = s;
    update();
}

void TantMovablePanel::Loaded()
{
    FMotion.Loaded(pos());
}

void TantMovablePanel::EnsureLoaded()
{
    if (!FMotion.IsLoaded())
        Loaded();
}

void TantMovablePanel::DoMove()
{
    EnsureLoaded();
    FMotion.DoMove();
}

void TantMovablePanel::UndoMove()
{
    EnsureLoaded();
    FMotion.UndoMove();
}

void TantMovablePanel::ChangeDirection()
{
    EnsureLoaded();
    FMotion.ChangeDirection();
}

void TantMovablePanel::showEvent(QShowEvent *e)
{
    QFrame::showEvent(e);
    EnsureLoaded();
}

void TantMovablePanel::moveEvent(QMoveEvent *e)
{
    QFrame::moveEvent(e);
    // Moved by its owner between moves (a layout, a resize of the window): the motion starts
    // from there.
    if (!FMovingByMotion && !FMotion.MovingNow)
        FMotion.SetPosition(pos());
}

void TantMovablePanel::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    // The default caption, one space, counts as empty.
    if (FCaption.trimmed().isEmpty())
        return;
    QPainter p(this);
    p.drawText(contentsRect(), Qt::AlignCenter, FCaption);
}
