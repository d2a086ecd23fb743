#pragma once
// The controls of the instrument control panel, drawn in code: a two-state toggle switch (a
// lever up for on), a lamp that blinks while its function is on, and a rotary switch with its
// positions written round the knob.  The switch and the rotary switch only ask: a click reports
// the wish and the owner sets the state it accepts (so a refused click leaves them as they were).

#include <QColor>
#include <QStringList>
#include <QWidget>
#include <functional>

class QTimer;

class TToggleSwitch : public QWidget
{
    Q_OBJECT
public:
    explicit TToggleSwitch(QWidget *parent = nullptr);

    bool On() const { return FOn; }
    void SetOn(bool on); // no OnClick
    // The operator clicked (or pressed the space bar): the owner decides.
    std::function<void(TToggleSwitch *Sender)> OnClick;
    // What a click does: OnClick, if the switch is enabled.
    void Click();

    QSize sizeHint() const override { return QSize(34, 44); }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool FOn = false;
};

class TBlinkLed : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BlinkMs = 500;
    explicit TBlinkLed(QWidget *parent = nullptr);

    bool Blinking() const { return FBlinking; }
    void SetBlinking(bool on);
    bool Lit() const { return FLit; } // the phase on show
    QColor OnColor() const { return FOnColor; }
    void SetOnColor(const QColor &c);

    QSize sizeHint() const override { return QSize(16, 16); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QTimer *FTimer;
    bool FBlinking = false;
    bool FLit = false;
    QColor FOnColor = QColor(255, 40, 0);
};

class TRotarySwitch : public QWidget
{
    Q_OBJECT
public:
    explicit TRotarySwitch(QWidget *parent = nullptr);

    QStringList Positions() const { return FPositions; }
    void SetPositions(const QStringList &positions);
    int Position() const { return FPosition; }
    void SetPosition(int position); // no OnChange
    // The operator turned it (a click on a position's name, on the knob's left or right half, the
    // wheel or the arrow keys).
    std::function<void(TRotarySwitch *Sender, int Position)> OnChange;
    // What turning to a position does: OnChange, if enabled and the position differs.
    void TurnTo(int position);
    // Where the name of a position is drawn (for a click, and for tests).
    QRect LabelRect(int position) const;

    QSize sizeHint() const override { return QSize(150, 92); }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QPointF Centre() const;
    qreal Radius() const;
    qreal Angle(int position) const; // degrees clockwise from straight up

    QStringList FPositions;
    int FPosition = 0;
};
