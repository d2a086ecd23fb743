#pragma once
// A mechanical-counter style number display whose digits roll when the value steps by one.
// Its size follows the glyphs: one digit high and DigitCount digits wide.

#include "widgets/core/OdometerCounter.h"

#include <QPixmap>
#include <QTimer>
#include <QWidget>

class TOdometer : public QWidget
{
    Q_OBJECT
public:
    explicit TOdometer(QWidget *parent = nullptr);

    TAnimationType AnimationType() const { return FAnimationType; }
    void SetAnimationType(TAnimationType t) { FAnimationType = t; }
    int Height() const { return height(); }
    int Width() const { return width(); }
    quint8 FrameInterval() const { return FFrameInterval; }
    void SetFrameInterval(quint8 ms); // 0 is stored as 1
    TBaseType BaseType() const { return FCounter.BaseType(); }
    void SetBaseType(TBaseType b);
    quint8 DigitCount() const { return quint8(FCounter.DigitCount()); }
    void SetDigitCount(quint8 n);
    quint8 RedDigitCount() const { return quint8(FCounter.RedDigitCount()); }
    void SetRedDigitCount(quint8 n);
    quint32 Limit() const { return FCounter.Limit(); }
    bool IncTopToBottom() const { return FIncTopToBottom; }
    void SetIncTopToBottom(bool on) { FIncTopToBottom = on; }
    quint32 Value() const { return FCounter.Value(); }
    void SetValue(quint32 v);

    void Increase();
    void Decrease();

    // The digits as shown once any roll has ended.
    QString DigitString() const { return FCounter.DigitString(); }
    bool Animating() const { return FTimer.isActive(); }
    // The read-out as painted (tests look at it).
    const QPixmap &Display() const { return FDisplay; }

protected:
    void paintEvent(QPaintEvent *) override;
    // Waits between the frames of a synchronous roll; tests replace it.
    virtual void FrameSleep(int ms);

private:
    void Step(bool increasing);
    void DrawFrame(int frame);
    void DrawStill();
    void TimerTick();
    void Resize();

    TOdometerCounter FCounter;
    TAnimationType FAnimationType = atSynchronous;
    quint8 FFrameInterval = 30;
    bool FIncTopToBottom = false;
    QPixmap FDisplay;
    QTimer FTimer;
    QString FOldValue;
    QString FNewValue;
    int FFrameNo = 0;
    bool FIncreasing = true;
};
