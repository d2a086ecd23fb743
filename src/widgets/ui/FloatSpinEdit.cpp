/*
 * Turns a line edit into a floating-point field with up and down arrows. The number lives in the
 * text: Value parses it and SetValue writes it, both through FRules, and a text change reaches
 * DoChange. A key press runs in a fixed order: arrow step, owner's handler, Enter normalising,
 * clipboard and undo keys, then the character filter, and QLineEdit gets what is left. Keyboard,
 * mouse and menu pastes obey the same length limit. Leaving the field rewrites the text in normal
 * form before OnExit runs.
 */
#include "widgets/ui/FloatSpinEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int ButtonWidth = 15;
constexpr int ButtonHeight = 17;
} // namespace

TFloatSpinEdit::TFloatSpinEdit(QWidget *parent) : QLineEdit(parent)
{
    FButton = new QWidget(this);
    FButton->setObjectName(QStringLiteral("FButton"));
    FButton->setCursor(Qt::ArrowCursor);
    auto *lay = new QVBoxLayout(FButton);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    FUp = new QToolButton(FButton);
    FDown = new QToolButton(FButton);
    for (QToolButton *b : {FUp, FDown}) {
        b->setArrowType(b == FUp ? Qt::UpArrow : Qt::DownArrow);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(7, 4));
        // Ignored drops the buttons' own size hints, which could otherwise ask for more than the
        // 15-pixel strip; the two then share its height equally.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        lay->addWidget(b);
    }
    FUp->setObjectName(QStringLiteral("FButtonUp"));
    FDown->setObjectName(QStringLiteral("FButtonDown"));
    // The spin button's focus control is the edit: a click brings the focus here.
    connect(FUp, &QToolButton::clicked, this, [this] {
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        UpClick();
    });
    connect(FDown, &QToolButton::clicked, this, [this] {
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        DownClick();
    });
    FButton->resize(ButtonWidth, ButtonHeight);
    setTextMargins(0, 0, ButtonWidth + 2, 0);
    connect(this, &QLineEdit::textChanged, this, [this] { DoChange(); });
    setText(QStringLiteral("0.0"));
    setMinimumHeight(MinimumHeight());
    PlaceButton();
}

double TFloatSpinEdit::Value() const
{
    return FRules.ValueOf(text());
}

void TFloatSpinEdit::SetValue(double v)
{
    setText(FRules.TextOf(v));
}

// Read-only blocks a step, but EditorEnabled is not tested here, so the arrows still work while
// typing is switched off. Text reading 20 with an increment of 1 asks TextOf for 21.
void TFloatSpinEdit::UpClick()
{
    if (isReadOnly())
        Beep();
    else
        SetValue(Value() + FRules.Increment);
}

void TFloatSpinEdit::DownClick()
{
    if (isReadOnly())
        Beep();
    else
        SetValue(Value() - FRules.Increment);
}

void TFloatSpinEdit::Beep()
{
    QApplication::beep();
}

// With both fonts 16 pixels high this gives 16 + 4 + 4 + 2 = 26; an own font of 13 beside a system
// font of 16 gives 13 + 3 + 4 + 2 = 22, as the quarter is cut to a whole number.
int TFloatSpinEdit::MinimumHeight() const
{
    const int own = QFontMetrics(font()).height();
    const int system = QFontMetrics(QApplication::font()).height();
    constexpr int borderHeight = 1;
    return own + std::min(own, system) / 4 + 4 * borderHeight + 2;
}

QSize TFloatSpinEdit::sizeHint() const
{
    QSize s = QLineEdit::sizeHint();
    s.setHeight(std::max(s.height(), MinimumHeight()));
    return s;
}

QSize TFloatSpinEdit::minimumSizeHint() const
{
    QSize s = QLineEdit::minimumSizeHint();
    s.setHeight(MinimumHeight());
    s.setWidth(std::max(s.width(), ButtonWidth + 8));
    return s;
}

void TFloatSpinEdit::PlaceButton()
{
    // Inside the edit's frame at the right edge; the text stops short of it.
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int f = std::clamp(frame, 0, 2);
    // For a 100 x 26 edit with a frame of 2 the strip starts at x = 83 and is 22 high; a very low
    // edit still gets a strip of 2 pixels.
    FButton->setGeometry(width() - ButtonWidth - f, f, ButtonWidth, std::max(2, height() - 2 * f));
}

void TFloatSpinEdit::resizeEvent(QResizeEvent *e)
{
    const int minH = MinimumHeight();
    if (minimumHeight() != minH)
        setMinimumHeight(minH);
    if (height() < minH) {
        // This resize brings its own resize event with the allowed height; that one calls
        // QLineEdit and places the strip, so this one stops.
        resize(width(), minH);
        return;
    }
    QLineEdit::resizeEvent(e);
    PlaceButton();
}

void TFloatSpinEdit::changeEvent(QEvent *e)
{
    QLineEdit::changeEvent(e);
    // The minimum height follows the font.
    if (e->type() == QEvent::FontChange) {
        setMinimumHeight(MinimumHeight());
        if (height() < minimumHeight())
            resize(width(), minimumHeight());
    }
}

void TFloatSpinEdit::keyPressEvent(QKeyEvent *e)
{
    int key = e->key();
    // Key down: the arrow keys step first, then the owner's handler, then Enter normalises.
    if (key == Qt::Key_Up)
        UpClick();
    else if (key == Qt::Key_Down)
        DownClick();
    // The owner's handler may run the event loop (the flow controller's lock-out does) and the
    // window holding the edit may be gone when it returns.
    QPointer<TFloatSpinEdit> self(this);
    // The arrows have already stepped, so the handler reads the new value; for Enter it still sees
    // the text as typed.
    DoKeyDown(key, e->modifiers());
    if (!self)
        return;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter)
        SetValue(Value());
    // A key of 0 after the handler means it has been consumed. The arrows end here as well, since
    // they have done their step.
    if (key == 0 || key == Qt::Key_Up || key == Qt::Key_Down) {
        e->accept();
        return;
    }

    // Editing keys that are no characters: nothing may change the text while the editor is off.
    const bool editingLocked = !FRules.EditorEnabled || isReadOnly();
    // A refused paste is swallowed all the same; passed on, it would reach QLineEdit's own paste,
    // which does not go through PasteFiltered.
    if (e->matches(QKeySequence::Paste)) {
        if (CanPasteOrCut())
            PasteFiltered();
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Cut)) {
        if (CanPasteOrCut())
            cut();
        e->accept();
        return;
    }
    if (editingLocked
        && (key == Qt::Key_Delete || e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo)
            || e->matches(QKeySequence::DeleteEndOfLine) || e->matches(QKeySequence::DeleteStartOfWord)
            || e->matches(QKeySequence::DeleteEndOfWord) || e->matches(QKeySequence::DeleteCompleteLine))) {
        e->accept();
        return;
    }

    // Key press: the character filter.
    const QString t = e->text();
    // Enter is tested as character 13. Text typed with Ctrl, Alt or Meta skips the filter and goes
    // to QLineEdit, where shortcuts are handled.
    if (enter || (!t.isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))) {
        QChar c = enter ? QChar(13) : t.at(0);
        if (!FRules.AcceptsChar(c)) {
            Beep();
            e->accept();
            return;
        }
        DoKeyPress(c);
        if (c.isNull()) {
            e->accept();
            return;
        }
        // Control characters that pass the filter, such as Backspace, are not inserted but left to
        // QLineEdit below.
        if (c.unicode() >= 32) {
            // The selection counts as free because typing replaces it. At a limit of 3, text 100
            // with nothing selected gives 3 - 0 + 1 = 4 and is refused; with one digit selected it
            // gives 3 and fits.
            if (FMaxLength > 0 && text().size() - selectedText().size() + 1 > FMaxLength) {
                Beep();
                e->accept();
                return;
            }
            insertFromTyping(QString(c));
            e->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

// insert() also works on a read-only edit, since that flag stops the user and not the program, so
// the test is needed here.
void TFloatSpinEdit::insertFromTyping(const QString &s)
{
    if (isReadOnly())
        return;
    insert(s);
}

void TFloatSpinEdit::keyReleaseEvent(QKeyEvent *e)
{
    int key = e->key();
    if (OnKeyUp)
        OnKeyUp(this, key, e->modifiers());
    QLineEdit::keyReleaseEvent(e);
}

// Callers test CanPasteOrCut first; this method does not. At a limit of 3, text 20 with no
// selection leaves room for 1 character, so a pasted 456 is cut to 4.
void TFloatSpinEdit::PasteFiltered()
{
    QString s = QGuiApplication::clipboard()->text();
    // A single-line number: line breaks go, and the text is cut to the room left.
    s.remove(QLatin1Char('\r'));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (FMaxLength > 0) {
        const int room = FMaxLength - int(text().size() - selectedText().size());
        s = s.left(std::max(0, room));
    }
    insert(s);
}

void TFloatSpinEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    // With the left button down nothing is selected here, so the click can place the cursor.
    // Without auto-select, the selection QLineEdit makes on Tab is removed, but one kept across a
    // popup menu stays.
    if (FAutoSelect && !(QGuiApplication::mouseButtons() & Qt::LeftButton))
        selectAll();
    else if (!FAutoSelect && e->reason() != Qt::PopupFocusReason)
        deselect();
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason && OnEnter)
        OnEnter(this);
}

void TFloatSpinEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    // A context menu or a switch to another program is not leaving the edit.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason)
        return;
    // Normalise first, so OnExit reads the text in its final form.
    SetValue(Value());
    if (OnExit)
        OnExit(this);
}

void TFloatSpinEdit::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::MiddleButton) {
        e->accept();
        return;
    }
    QLineEdit::mousePressEvent(e);
}

void TFloatSpinEdit::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::MiddleButton) {
        // The X11 selection paste goes through the same rules as any paste.
        if (CanPasteOrCut() && QGuiApplication::clipboard()->supportsSelection()) {
            QString s = QGuiApplication::clipboard()->text(QClipboard::Selection);
            s.remove(QLatin1Char('\r'));
            s.replace(QLatin1Char('\n'), QLatin1Char(' '));
            if (FMaxLength > 0)
                s = s.left(std::max(0, FMaxLength - int(text().size() - selectedText().size())));
            insert(s);
        }
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
    // A drag that ends outside the edit is no click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
        OnClick(this);
}

void TFloatSpinEdit::mouseDoubleClickEvent(QMouseEvent *e)
{
    QLineEdit::mouseDoubleClickEvent(e);
    if (OnDblClick)
        OnDblClick(this);
}

void TFloatSpinEdit::contextMenuEvent(QContextMenuEvent *e)
{
    // Our own menu (Qt's standard one cannot be told apart by action): editing commands follow
    // the editor's state, and paste goes through the length-limited paste.
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool allowed = CanPasteOrCut();
    auto add = [&](const char *name, const QString &text, QKeySequence::StandardKey key, bool enabled, auto slot) {
        const QString sc = QKeySequence(key).toString(QKeySequence::NativeText);
        // The key name is display text after a tab and no real shortcut on the action, so the key
        // itself is still handled by keyPressEvent; an entry without a key gets no tab.
        QAction *a = menu->addAction(sc.isEmpty() ? text : text + QLatin1Char('\t') + sc);
        a->setObjectName(QLatin1String(name));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, slot);
    };
    add("edit-undo", tr("&Undo"), QKeySequence::Undo, allowed && isUndoAvailable(), [this] { undo(); });
    add("edit-redo", tr("&Redo"), QKeySequence::Redo, allowed && isRedoAvailable(), [this] { redo(); });
    menu->addSeparator();
    add("edit-cut", tr("Cu&t"), QKeySequence::Cut, allowed && hasSelectedText(), [this] { cut(); });
    add("edit-copy", tr("&Copy"), QKeySequence::Copy, hasSelectedText() && echoMode() == QLineEdit::Normal, [this] { copy(); });
    add("edit-paste", tr("&Paste"), QKeySequence::Paste,
        allowed && !QGuiApplication::clipboard()->text().isEmpty(), [this] { PasteFiltered(); });
    add("edit-delete", tr("Delete"), QKeySequence::UnknownKey, allowed && hasSelectedText(), [this] { del(); });
    menu->addSeparator();
    add("select-all", tr("Select All"), QKeySequence::SelectAll, !text().isEmpty(), [this] { selectAll(); });
    menu->popup(e->globalPos());
}
