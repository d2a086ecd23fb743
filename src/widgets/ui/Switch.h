#pragma once
// A two-state toggle drawn as a rocker: the caption half on the face colour, the knob half in
// the button colour.  A click toggles BitSet and fires OnClick; the space bar toggles it on
// release without OnClick; setting BitSet from code only repaints.

#include <QColor>
#include <QWidget>
#include <functional>

class TSwitch : public QWidget
{
    Q_OBJECT
public:
    explicit TSwitch(QWidget *parent = nullptr);

    int FrameWidth() const { return FFrameWidth; }
    void SetFrameWidth(int w);  // -1 to 20; other values are ignored
    int DownWidth() const { return FDownWidth; }
    void SetDownWidth(int w);
    int UpWidth() const { return FUpWidth; }
    void SetUpWidth(int w);
    bool Vertical() const { return FVertical; }
    void SetVertical(bool on);
    bool BitSet() const { return FBitSet; }
    void SetBitSet(bool on);
    bool SelectionVisible() const { return FSelectionVisible; }
    void SetSelectionVisible(bool on);
    QColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(const QColor &c);
    QColor HighlightColor() const { return FHighlightColor; }
    void SetHighlightColor(const QColor &c);
    QColor FaceColor() const { return FFaceColor; }
    void SetFaceColor(const QColor &c);
    QString CaptionLow() const { return FCaptionLow; }
    void SetCaptionLow(const QString &s);
    QString CaptionHigh() const { return FCaptionHigh; }
    void SetCaptionHigh(const QString &s);
    bool IsEnabled() const { return FIsEnabled; }
    void SetIsEnabled(bool on);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int w);

    // The face colour as drawn: FaceColor while enabled, silver while not.
    QColor DrawnFaceColor() const { return FDrawnFace; }
    bool SpaceHeld() const { return FSpaceHeld; }

    std::function<void(TSwitch *Sender)> OnClick;

    QSize sizeHint() const override { return QSize(40, 20); }

protected:
    virtual void DoClick() { if (OnClick) OnClick(this); }
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    static bool WidthOk(int w) { return w >= -1 && w <= 20; }

    int FFrameWidth = 1;
    int FDownWidth = 2;
    int FUpWidth = 1;
    bool FVertical = false;
    bool FBitSet = false;
    bool FSelectionVisible = false;
    QColor FShadowColor;
    QColor FHighlightColor;
    QColor FFaceColor = QColor(255, 0, 0);
    QColor FDrawnFace = QColor(255, 0, 0);
    QString FCaptionLow = QStringLiteral("L");
    QString FCaptionHigh = QStringLiteral("H");
    bool FIsEnabled = true;
    int FBorderWidth = 0;
    bool FSpaceHeld = false;
    bool FMouseDown = false;
};
