#pragma once
// An edit box for a floating-point number with an up/down spin button at its right edge.  The
// value lives in the text: reading Value converts the text (MinValue when it is not a number),
// writing Value writes the bounded number back in the general format.  Typing is filtered to
// what a number needs; Enter and leaving the edit normalise the text.

#include "widgets/core/FloatSpinValue.h"

#include <QLineEdit>
#include <functional>

class QToolButton;
class QKeyEvent;

class TFloatSpinEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TFloatSpinEdit(QWidget *parent = nullptr);

    double Value() const;
    void SetValue(double v);
    double MinValue() const { return FRules.MinValue; }
    void SetMinValue(double v) { FRules.MinValue = v; }
    double MaxValue() const { return FRules.MaxValue; }
    void SetMaxValue(double v) { FRules.MaxValue = v; }
    double Increment() const { return FRules.Increment; }
    void SetIncrement(double v) { FRules.Increment = v; }
    bool EditorEnabled() const { return FRules.EditorEnabled; }
    void SetEditorEnabled(bool on) { FRules.EditorEnabled = on; }
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool on) { FAutoSelect = on; }
    // Limits what can be typed or pasted (0: no limit); a value written from code is never cut.
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int n) { FMaxLength = n < 0 ? 0 : n; }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool on) { setReadOnly(on); }

    // The spin button's steps (also the Up and Down arrow keys).
    void UpClick();
    void DownClick();

    QWidget *Button() const { return FButton; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The least height that shows the text and the frame.
    int MinimumHeight() const;

    // Events.  OnKeyDown runs after the arrow keys stepped and before Enter normalises the text;
    // OnKeyPress sees only accepted characters and may drop one by setting it to 0.
    std::function<void(TFloatSpinEdit *Sender)> OnChange;
    std::function<void(TFloatSpinEdit *Sender)> OnClick;
    std::function<void(TFloatSpinEdit *Sender)> OnDblClick;
    std::function<void(TFloatSpinEdit *Sender)> OnEnter;
    std::function<void(TFloatSpinEdit *Sender)> OnExit;
    std::function<void(TFloatSpinEdit *Sender, int &Key, Qt::KeyboardModifiers Shift)> OnKeyDown;
    std::function<void(TFloatSpinEdit *Sender, QChar &Key)> OnKeyPress;
    std::function<void(TFloatSpinEdit *Sender, int &Key, Qt::KeyboardModifiers Shift)> OnKeyUp;

protected:
    virtual void DoChange() { if (OnChange) OnChange(this); }
    virtual void DoKeyDown(int &key, Qt::KeyboardModifiers shift) { if (OnKeyDown) OnKeyDown(this, key, shift); }
    virtual void DoKeyPress(QChar &key) { if (OnKeyPress) OnKeyPress(this, key); }
    // The system's default beep; tests count it.
    virtual void Beep();

    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void insertFromTyping(const QString &s);

private:
    bool CanPasteOrCut() const { return FRules.EditorEnabled && !isReadOnly(); }
    void PasteFiltered();
    void PlaceButton();

    TFloatSpinValue FRules;
    bool FAutoSelect = true;
    int FMaxLength = 0;
    QWidget *FButton = nullptr;
    QToolButton *FUp = nullptr;
    QToolButton *FDown = nullptr;
};
