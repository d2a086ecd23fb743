// The shared widgets on screen (offscreen): the float spin edit's keys, the flow controller's
// set point and lock-out, the odometer's roll, the switch, the sliding panel and the buttons.
// With OV_SHOW_SECONDS set, demoWindow keeps its window up that long for a screen capture.

#include "platform/core/Clock.h"
#include "platform/ui/LedNumber.h"
#include "widgets/ui/CustomButtons.h"
#include "widgets/ui/ELflowMfc.h"
#include "widgets/ui/FloatSpinEdit.h"
#include "widgets/ui/Odometer.h"
#include "widgets/ui/Switch.h"
#include "widgets/ui/WidgetPictures.h"
#include "widgets/ui/antMovablePanel.h"

#include <QClipboard>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QtTest>

namespace {

// Overriding Beep() turns the refusal sound into a counter, so a test can check both how many keys
// were refused and that nothing else beeped. The inherited constructors let it be created with or
// without a parent.
class TCountingSpinEdit : public TFloatSpinEdit
{
public:
    using TFloatSpinEdit::TFloatSpinEdit;
    int Beeps = 0;

protected:
    void Beep() override { ++Beeps; }
};

// FrameSleep() records the requested time and returns at once, so a synchronous roll runs without
// real delay and Sleeps holds one entry per frame slept. A test that checks several rolls clears
// Sleeps between them, as the list only grows.
class TCountingOdometer : public TOdometer
{
public:
    using TOdometer::TOdometer;
    QList<int> Sleeps;
    QStringList Frames; // the display's first digit cell as an image key, per frame

protected:
    void FrameSleep(int ms) override
    {
        Sleeps << ms;
        Frames << QString::number(Display().toImage().cacheKey());
    }
};

// The picture of one glyph of a strip.
QImage GlyphImage(const QPixmap &strip, int glyph)
{
    using namespace WidgetPictures;
    // A strip stacks its glyphs vertically, so glyph 3 starts 3 * DigitHeight down. For
    // hexadecimal, glyph 10 is A and 11 is B. Both image helpers convert to RGB32 because QImage
    // treats images of different formats as unequal even when they look the same.
    return strip.copy(0, glyph * DigitHeight, DigitWidth, DigitHeight).toImage().convertToFormat(QImage::Format_RGB32);
}

// Positions count from the left, so 0 is the most significant digit; on a four-digit display the
// last one is position 3.
QImage CellImage(const TOdometer &o, int position)
{
    using namespace WidgetPictures;
    return o.Display().copy(position * DigitWidth, 0, DigitWidth, DigitHeight).toImage().convertToFormat(QImage::Format_RGB32);
}

// Puts a manual clock in place for one test and restores the previous one in the destructor, which
// also runs when a failed check returns early. Declare it before the widgets under test: locals
// are destroyed in reverse order, so the widgets go while the manual clock still exists.
struct TClockGuard
{
    // Must stay declared before Old: members are initialised in declaration order, and the
    // initialiser of Old already hands out the address of Clock.
    TManualClock Clock;
    TClock *Old;
    TClockGuard() : Old(SetClock(&Clock)) {}
    ~TClockGuard() { SetClock(Old); }
};

} // namespace

// Qt Test runs each private slot as a test, except that initTestCase runs once before them and a
// slot ending in _data supplies the rows for the slot of the same name. The tests build their own
// widgets, so they do not depend on one another's state.
class TestWidgets : public QObject
{
    Q_OBJECT
private slots:
    // The expected texts use a point as decimal separator, and one typing row relies on the comma
    // being refused. Fixing the locale before any widget is built keeps the results the same on a
    // machine with other regional settings.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // ------------------------------------------------------------------ float spin edit

    void spinDefaults()
    {
        TFloatSpinEdit e;
        QCOMPARE(e.text(), QString("0.0"));
        QCOMPARE(e.Increment(), 1.0);
        QVERIFY(e.EditorEnabled());
        QCOMPARE(e.MinValue(), 0.0);
        QCOMPARE(e.MaxValue(), 0.0);
        // MinValue and MaxValue are both 0 here, and that pair means unlimited rather than a range
        // holding only 0; otherwise this value would be clamped to 0.
        e.SetValue(-12345.5); // no limits
        QCOMPARE(e.text(), QString("-12345.5"));
    }

    // What typing does to the text, key by key, with the beeps of refused keys.
    void spinTyping_data()
    {
        QTest::addColumn<bool>("editorEnabled");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("beeps");
        // A maximum length of 0 means no limit, which is why these four characters all get in.
        QTest::newRow("digits and separator") << true << 0 << "12.5" << "12.5" << 0;
        QTest::newRow("letters dropped") << true << 0 << "1a2b" << "12" << 2;
        // Keys are filtered one character at a time, without asking whether the whole text is a
        // number. "-3+" therefore stays as typed; making a valid number of it is left to Enter or
        // to leaving the edit.
        QTest::newRow("signs") << true << 0 << "-3+" << "-3+" << 0;
        QTest::newRow("comma refused in C locale") << true << 0 << "1,5" << "15" << 1;
        QTest::newRow("max length 3") << true << 3 << "1234" << "123" << 1;
        QTest::newRow("editor off drops digits") << false << 0 << "12" << "" << 2;
    }
    void spinTyping()
    {
        QFETCH(bool, editorEnabled);
        QFETCH(int, maxLength);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(int, beeps);
        TCountingSpinEdit e;
        // A new edit holds "0.0". Without this the typed keys would mix with that text, and in the
        // row with length 3 there would be no room for any of them.
        e.clear();
        e.SetEditorEnabled(editorEnabled);
        e.SetMaxLength(maxLength);
        QTest::keyClicks(&e, keys);
        QCOMPARE(e.text(), text);
        QCOMPARE(e.Beeps, beeps);
    }

    void spinEditorOffKeepsText()
    {
        TCountingSpinEdit e;
        e.SetValue(42);
        e.SetEditorEnabled(false);
        // With the cursor at the end, Backspace has a character in front of it to delete. The Home
        // key further down does the same for Delete, so neither passes merely for want of
        // something to remove.
        e.end(false);
        QTest::keyClick(&e, Qt::Key_Backspace);
        QTest::keyClick(&e, Qt::Key_Home);
        QTest::keyClick(&e, Qt::Key_Delete);
        QTest::keyClick(&e, Qt::Key_X, Qt::ControlModifier);
        // A digit is a character the edit accepts when editing is on, so only the switched-off
        // editor can keep this paste out.
        QGuiApplication::clipboard()->setText("7");
        QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e.text(), QString("42"));
        QCOMPARE(e.Beeps, 1); // the backspace; Delete and the shortcuts are silent
        // The spin button still steps.
        QTest::mouseClick(e.Button()->findChild<QWidget *>("FButtonUp"), Qt::LeftButton);
        // Switching the editor off blocks only changes to the text by hand. Steps of the default
        // increment 1 still work from the spin button and the arrow key, 42 to 43 and back, unlike
        // in read-only mode, where the arrows are refused too.
        QCOMPARE(e.text(), QString("43"));
        QTest::keyClick(&e, Qt::Key_Down);
        QCOMPARE(e.text(), QString("42"));
    }

    void spinPasteHonoursLength()
    {
        TCountingSpinEdit e;
        e.clear();
        e.SetMaxLength(3);
        QGuiApplication::clipboard()->setText("98765");
        QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e.text(), QString("987"));
        e.setReadOnly(true);
        // The selection gives Ctrl+X something to take, so the unchanged text shows that read-only
        // blocked the cut.
        e.selectAll();
        QTest::keyClick(&e, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(e.text(), QString("987"));
    }

    // The context menu offers paste and cut only while they would be carried out.
    void spinContextMenu_data()
    {
        QTest::addColumn<bool>("editorEnabled");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("pasteEnabled");
        QTest::newRow("editable") << true << false << true;
        QTest::newRow("editor off") << false << false << false;
        QTest::newRow("read-only") << true << true << false;
    }
    void spinContextMenu()
    {
        QFETCH(bool, editorEnabled);
        QFETCH(bool, readOnly);
        QFETCH(bool, pasteEnabled);
        TCountingSpinEdit e;
        e.SetEditorEnabled(editorEnabled);
        e.setReadOnly(readOnly);
        e.SetMaxLength(3);
        // The selection matters twice. QLineEdit offers cut only when text is selected, and the
        // default "0.0" already fills the three characters allowed, so the paste has room only
        // because it replaces the selected text.
        e.selectAll();
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        // The clipboard has to be filled before the menu is requested, because the paste entry is
        // enabled or disabled when the menu is built and would be off for an empty clipboard.
        QGuiApplication::clipboard()->setText("12345");
        QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), e.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&e, &ev);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QAction *paste = nullptr, *cut = nullptr;
        // The entries are found by the object names that QLineEdit gives its standard actions, as
        // the visible texts depend on translation and shortcuts.
        for (QAction *a : menu->actions()) {
            if (a->objectName() == "edit-paste")
                paste = a;
            if (a->objectName() == "edit-cut")
                cut = a;
        }
        QVERIFY(paste && cut);
        QCOMPARE(paste->isEnabled(), pasteEnabled);
        QCOMPARE(cut->isEnabled(), pasteEnabled);
        if (pasteEnabled) {
            paste->trigger(); // through the edit's own paste: cut to the length limit
            QCOMPARE(e.text(), QString("123"));
        }
        // An open popup would stay the active one and could be picked up by the next data row.
        menu->close();
    }

    void spinEnterAndArrows()
    {
        TCountingSpinEdit e;
        e.SetMinValue(0);
        e.SetMaxValue(100);
        int changes = 0;
        e.OnChange = [&](TFloatSpinEdit *) { ++changes; };
        e.clear();
        QTest::keyClicks(&e, "150");
        QTest::keyClick(&e, Qt::Key_Return);
        QCOMPARE(e.text(), QString("100"));
        QCOMPARE(e.Value(), 100.0);
        QCOMPARE(e.Beeps, 1); // Enter is refused as a character, like any other
        // The sure changes are "1", "15", "150" and the rewrite to "100" on Enter. The check is a
        // lower bound because clearing the edit may report a change as well.
        QVERIFY(changes >= 4);
        QTest::keyClick(&e, Qt::Key_Up); // clamped on write
        QCOMPARE(e.text(), QString("100"));
        // In binary floating point 0.1 + 0.2 is slightly more than 0.3, so the expected "0.3" also
        // checks that the text does not show the rounding error.
        e.SetIncrement(0.2);
        e.SetValue(0.1);
        QTest::keyClick(&e, Qt::Key_Up);
        QCOMPARE(e.text(), QString("0.3"));
        QTest::keyClick(&e, Qt::Key_Down);
        QTest::keyClick(&e, Qt::Key_Down);
        QCOMPARE(e.text(), QString("0")); // -0.1 clamped to MinValue
        // A lone "-" reads as MinValue and Enter writes it.
        e.SetMinValue(5);
        e.clear();
        QTest::keyClicks(&e, "-");
        QCOMPARE(e.Value(), 5.0);
        QTest::keyClick(&e, Qt::Key_Enter);
        QCOMPARE(e.text(), QString("5"));

        // Read-only: the arrows beep and leave the value.
        e.setReadOnly(true);
        // Earlier keys have already added to the counter, so only the difference is checked.
        const int before = e.Beeps;
        QTest::keyClick(&e, Qt::Key_Up);
        QCOMPARE(e.text(), QString("5"));
        QCOMPARE(e.Beeps, before + 1);

        // The owner's key-down handler runs after the step and before Enter normalises.
        e.setReadOnly(false);
        QStringList seen;
        e.OnKeyDown = [&](TFloatSpinEdit *s, int &key, Qt::KeyboardModifiers) { seen << s->text(); };
        e.setText("50");
        QTest::keyClick(&e, Qt::Key_Up);
        e.setText("007");
        QTest::keyClick(&e, Qt::Key_Return);
        // The increment is still 0.2 from above, so the handler finds 50 already stepped to 50.2.
        // For Enter it sees the raw "007"; the value 7 lies within 5 to 100, so normalising
        // afterwards only drops the zeros.
        QCOMPARE(seen, QStringList({"50.2", "007"}));
        QCOMPARE(e.text(), QString("7"));
    }

    void spinLeavingNormalises()
    {
        QWidget w;
        auto *e = new TCountingSpinEdit(&w);
        auto *other = new QLineEdit(&w);
        other->move(0, 40);
        e->SetMinValue(0);
        e->SetMaxValue(100);
        w.show();
        // Focus events reach a widget only while its window is active, so the test waits for that
        // before it moves the focus. The plain line edit is there to take the focus away.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        e->setFocus();
        QTRY_VERIFY(e->hasFocus());
        e->clear();
        // The value below the minimum stands while the edit has the focus; only the loss of focus
        // turns it into 0.
        QTest::keyClicks(e, "-5");
        other->setFocus();
        QTRY_COMPARE(e->text(), QString("0"));
        // Text that is no number becomes MinValue on leaving.
        e->setFocus();
        QTRY_VERIFY(e->hasFocus());
        e->setText("+");
        other->setFocus();
        QTRY_COMPARE(e->text(), QString("0"));
    }

    void spinLayout()
    {
        TFloatSpinEdit e;
        e.show();
        // A height of 2 is below what the edit needs, so it must end up at its minimum height or
        // more. The 30 asked for next is above that and is kept exactly.
        e.resize(80, 2);
        QVERIFY(e.height() >= e.MinimumHeight());
        e.resize(80, 30);
        QCOMPARE(e.height(), 30);
        QWidget *b = e.Button();
        QVERIFY(b->geometry().right() < e.width());
        // With a width of 80 the left edge must lie right of 80 - 15 - 6 = 59: the button is 15
        // wide and may stand a few pixels in from the edge. The right text margin of at least 15
        // keeps the text from running under it.
        QVERIFY(b->geometry().left() > e.width() - 15 - 6);
        QCOMPARE(b->width(), 15);
        QVERIFY(e.textMargins().right() >= 15);
    }

    // ------------------------------------------------------------------ flow controller

    void mfcDefaultsAndValue()
    {
        TELflowMfc m;
        QCOMPARE(m.size(), QSize(54, 58));
        QCOMPARE(m.SetPoint(), 20.0);
        QVERIFY(!m.AllowSetPoint());
        QCOMPARE(m.CounterUnit(), 9);
        QCOMPARE(m.speFlowValue->text(), QString("20"));
        QVERIFY(!m.btnSetFlow->isEnabled());
        QVERIFY(!m.speFlowValue->isEnabled());
        QCOMPARE(m.btnSetFlow->text(), QString("Set Flow"));
        QCOMPARE(m.btnSetFlow->toolTip(), QString("Set MFC Flow"));
        QCOMPARE(m.VpLEDNumber1->geometry(), QRect(1, 0, 52, 21));
        QCOMPARE(m.VpLEDNumber1->OffColor(), QColor(0x32, 0x34, 0x0E));

        int updates = 0;
        m.OnUpdate = [&](TELflowMfc *) { ++updates; };
        m.SetValue(12.3456f);
        QCOMPARE(m.Caption(), QString("12.35"));
        QCOMPARE(m.VpLEDNumber1->Text(), QString("12.35"));
        QCOMPARE(updates, 1);
        // The comparison is made on the formatted text, not on the number: 12.3456 and 12.349 both
        // round to "12.35", so the owner is not told a second time.
        m.SetValue(12.349f); // same text: no update
        QCOMPARE(updates, 1);
        m.SetValue(5);
        QCOMPARE(m.Caption(), QString("5.00"));
        QCOMPARE(updates, 2);
        // Not-a-number has no reading to show, so the caption becomes empty.
        m.SetValue(std::numeric_limits<float>::quiet_NaN());
        QCOMPARE(m.Caption(), QString());
        m.SetOnColor(Qt::red);
        QCOMPARE(m.VpLEDNumber1->LitColor(), QColor(Qt::red));
    }

    void mfcSetPointEntry()
    {
        TELflowMfc m;
        // The order of the two setters counts: enabling the controls before set points are allowed
        // is dropped, not remembered, so it has to be asked for again after
        // SetAllowSetPoint(true).
        m.SetControlsEnabled(true); // without AllowSetPoint: nothing
        QVERIFY(!m.ControlsEnabled());
        QVERIFY(!m.btnSetFlow->isEnabled());
        m.SetAllowSetPoint(true);
        QCOMPARE(m.size(), QSize(54, 97));
        m.SetControlsEnabled(true);
        QVERIFY(m.btnSetFlow->isEnabled() && m.speFlowValue->isEnabled());

        // Typing 150 with SetPointMax 100: the edit falls back to 100 and so does SetPoint.
        m.speFlowValue->clear();
        // The correction comes while typing: "1" and "15" are within the limit, and the third key
        // makes 150, which becomes 100 without Enter. A plain spin edit with limits keeps such
        // text until Enter or loss of focus.
        QTest::keyClicks(m.speFlowValue, "150");
        QCOMPARE(m.speFlowValue->text(), QString("100"));
        QCOMPARE(m.SetPoint(), 100.0);
        QTest::keyClicks(m.speFlowValue, "9"); // at most 3 characters
        QCOMPARE(m.speFlowValue->text(), QString("100"));

        // SetPoint to its value leaves the edit alone; a new one shows, bounded by SetPointMax.
        m.speFlowValue->blockSignals(true);
        m.speFlowValue->setText("77");
        m.speFlowValue->blockSignals(false);
        m.SetSetPoint(100);
        QCOMPARE(m.speFlowValue->text(), QString("77"));
        m.SetSetPoint(35.5);
        QCOMPARE(m.speFlowValue->text(), QString("35.5"));
        m.SetSetPoint(500);
        QCOMPARE(m.SetPoint(), 100.0);
        // A new maximum reaches the edit's limit at once but leaves the stored set point alone, so
        // the set point can stay above the maximum until the next one is set.
        m.SetSetPointMax(50); // not re-clamped
        QCOMPARE(m.SetPoint(), 100.0);
        QCOMPARE(m.speFlowValue->MaxValue(), 50.0);
        m.SetSetPointMin(10);
        QCOMPARE(m.speFlowValue->MinValue(), 10.0);

        // Withdrawing the permission also clears ControlsEnabled and shrinks the widget from 97
        // back to 58.
        m.SetAllowSetPoint(false);
        QVERIFY(!m.ControlsEnabled());
        QVERIFY(!m.btnSetFlow->isEnabled() && !m.speFlowValue->isEnabled());
        QCOMPARE(m.height(), 58);
    }

    void mfcLabelShiftsParts()
    {
        TELflowMfc m;
        m.SetAllowSetPoint(true);
        m.SetMfcLabel("MFC 1");
        m.SetMfcLabelVisible(true);
        QCOMPARE(m.TopPos(), 20);
        // The visible label adds 20 to the height, 97 + 20 = 117, and moves the parts down by the
        // same amount. The button at 79 with height 16 ends where the edit begins, at 95.
        QCOMPARE(m.height(), 117);
        QCOMPARE(m.VpLEDNumber1->y(), 20);
        QCOMPARE(m.btnSetFlow->geometry(), QRect(0, 79, 54, 16));
        // The edit is 21 high unless its font needs more (its minimum height wins).
        QCOMPARE(m.speFlowValue->geometry(),
                 QRect(0, 95, 54, std::max(21, m.speFlowValue->MinimumHeight())));
        QCOMPARE(m.lblMfcLabel->text(), QString("MFC 1"));
        // The widget is never shown here, so isVisible() would be false in either case; isHidden()
        // tells whether the label itself was hidden.
        QVERIFY(!m.lblMfcLabel->isHidden());
        m.SetMfcLabelVisible(false);
        QCOMPARE(m.height(), 97);
        QVERIFY(m.lblMfcLabel->isHidden());
    }

    // Set Flow: the button is off while the owner sends and during the 5-second lock-out (on the
    // program's clock), then on again.
    void mfcSetFlowLockOut()
    {
        TClockGuard g;
        TELflowMfc m;
        m.SetAllowSetPoint(true);
        m.SetControlsEnabled(true);
        QList<double> sent;
        // Starts as true so that the later check for false can pass only if the handler ran and
        // found the button disabled.
        bool buttonDuringSend = true;
        m.OnSetFlow = [&](TELflowMfc *s) {
            sent << s->SetPoint();
            buttonDuringSend = s->btnSetFlow->isEnabled();
        };
        m.SetSetPoint(42);
        QTest::mouseClick(m.btnSetFlow, Qt::LeftButton);
        QCOMPARE(sent, QList<double>({42}));
        QVERIFY(!buttonDuringSend);
        // The wait happens inside the click, so the lock-out is over when mouseClick returns and
        // the button is on again. The manual clock adds up the time asked for instead of spending
        // it, and the total runs on: the second send brings it to 10000.
        QCOMPARE(g.Clock.WaitedMs(), 5000);
        QVERIFY(m.btnSetFlow->isEnabled());

        // Enter in an empty edit sends 0.
        m.SetSetPoint(0);
        m.speFlowValue->clear();
        QTest::keyClick(m.speFlowValue, Qt::Key_Return);
        QCOMPARE(sent, QList<double>({42, 0}));
        QCOMPARE(m.speFlowValue->text(), QString("0"));
        QCOMPARE(g.Clock.WaitedMs(), 10000);
    }

    // The owner's timers run during the lock-out; one that frees the window (the widget with it)
    // must not leave Set Flow touching a freed button or edit.
    void mfcDestroyedDuringLockOut_data()
    {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("button") << false;
        QTest::newRow("Enter in the edit") << true;
    }
    void mfcDestroyedDuringLockOut()
    {
        QFETCH(bool, byEnter);
        TClockGuard g;
        auto *m = new TELflowMfc;
        // The QPointer becomes null when the widget is deleted. After the click or key, only p may
        // be asked, since m then points to freed memory.
        QPointer<TELflowMfc> p(m);
        m->SetAllowSetPoint(true);
        m->SetControlsEnabled(true);
        // The zero timer puts the deletion off until events are next processed, which is during
        // the lock-out. Deleting the widget directly here would destroy the handler while it is
        // still running.
        m->OnSetFlow = [](TELflowMfc *s) { QTimer::singleShot(0, [s] { delete s; }); };
        if (byEnter)
            QTest::keyPress(m->speFlowValue, Qt::Key_Return); // no release: the edit is gone
        else
            QTest::mouseClick(m->btnSetFlow, Qt::LeftButton);
        QVERIFY(p.isNull());
        // The full lock-out is waited even though the widget went away during it.
        QCOMPARE(g.Clock.WaitedMs(), 5000);
    }

    // ------------------------------------------------------------------ odometer

    void odometerSizeAndDigits()
    {
        using namespace WidgetPictures;
        TOdometer o;
        QCOMPARE(o.size(), QSize(8 * DigitWidth, DigitHeight));
        QCOMPARE(o.Limit(), 99999999u);
        o.SetDigitCount(4);
        QCOMPARE(o.Width(), 4 * DigitWidth);
        QCOMPARE(o.Limit(), 9999u);
        // Digit counts of 0 and 33 are ignored and the earlier 4 stays, whereas a frame interval
        // of 0 is raised to 1.
        o.SetDigitCount(0);
        o.SetDigitCount(33);
        QCOMPARE(o.DigitCount(), quint8(4));
        o.SetFrameInterval(0);
        QCOMPARE(o.FrameInterval(), quint8(1));
        // Without animation the display is final as soon as SetValue returns, so its cells can be
        // compared straight away.
        o.SetAnimationType(atNone);
        o.SetRedDigitCount(1);
        o.SetValue(1234);
        QCOMPARE(o.DigitString(), QString("1234"));
        // The display shows the glyphs: black strip for the first digits, red for the last.
        QCOMPARE(CellImage(o, 0), GlyphImage(Digits(), 1));
        QCOMPARE(CellImage(o, 2), GlyphImage(Digits(), 3));
        QCOMPARE(CellImage(o, 3), GlyphImage(RedDigits(), 4));
        o.SetBaseType(btHexadecimal);
        o.SetDigitCount(2);
        // 171 is 10 * 16 + 11, hence "AB" and glyphs 10 and 11. The red digit count of 1 still
        // holds and counts from the right, so only the B comes from the red strip.
        o.SetValue(171);
        QCOMPARE(o.DigitString(), QString("AB"));
        QCOMPARE(CellImage(o, 0), GlyphImage(Digits(), 10));
        QCOMPARE(CellImage(o, 1), GlyphImage(RedDigits(), 11));
    }

    // A step of one rolls through digit height + 1 frames, sleeping FrameInterval after each; a
    // jump redraws at once.
    void odometerSynchronousRoll()
    {
        using namespace WidgetPictures;
        TCountingOdometer o;
        o.SetDigitCount(4);
        o.SetValue(9998);
        QVERIFY(o.Sleeps.isEmpty()); // a jump
        o.SetValue(9999);
        // The picture moves by one pixel row per frame, from the old glyph at offset 0 to the new
        // one at offset DigitHeight; counting both ends gives DigitHeight + 1 frames.
        QCOMPARE(o.Sleeps.size(), DigitHeight + 1);
        QCOMPARE(o.Sleeps.first(), 30);
        QCOMPARE(CellImage(o, 3), GlyphImage(Digits(), 9));
        o.Sleeps.clear();
        o.Increase(); // 9999 -> 0000: every digit rolls
        QCOMPARE(o.DigitString(), QString("0000"));
        // Four digits change here, yet the number of frames is the same as for one, because they
        // all move in the same frames.
        QCOMPARE(o.Sleeps.size(), DigitHeight + 1);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(CellImage(o, i), GlyphImage(Digits(), 0));
        o.Decrease();
        QCOMPARE(o.DigitString(), QString("9999"));
        o.Sleeps.clear();
        o.SetValue(5);
        o.SetValue(9);
        QVERIFY(o.Sleeps.isEmpty());
        // Only values above the limit are reduced, and the divisor is the limit 9999 itself.
        // Setting 10000 thus gives 1, while Increase() from 9999 goes to 0.
        o.SetValue(10000); // 10000 mod 9999 = 1
        QCOMPARE(o.DigitString(), QString("0001"));
    }

    // Half-way through a roll the changing digit shows parts of both glyphs; at the end only
    // the new one.
    void odometerFramesInBetween()
    {
        using namespace WidgetPictures;
        TOdometer o;
        o.SetDigitCount(2);
        o.SetAnimationType(atAsynchronous);
        o.SetFrameInterval(200); // slow enough to look at a frame in between
        // From 0 to 4 is a jump and is drawn at once, which gives the following single step a
        // settled picture to start from.
        o.SetValue(4);
        o.SetValue(5);
        QVERIFY(o.Animating());
        // The digit string already holds the new value while the picture is still on the first
        // frame, so the two agree only once the roll is over.
        QCOMPARE(o.DigitString(), QString("05"));
        QCOMPARE(CellImage(o, 0), GlyphImage(Digits(), 0)); // the still digit
        QCOMPARE(CellImage(o, 1), GlyphImage(Digits(), 4)); // frame 0: the old glyph
        // The interval can be changed during a roll; shortening it lets the remaining frames
        // finish well within the waiting time of QTRY_VERIFY.
        o.SetFrameInterval(1);
        QTRY_VERIFY(!o.Animating());
        QCOMPARE(CellImage(o, 1), GlyphImage(Digits(), 5));
        // A new value during a roll stops it and draws at once.
        o.SetFrameInterval(200);
        o.SetValue(6);
        QVERIFY(o.Animating());
        o.SetValue(9);
        QVERIFY(!o.Animating());
        QCOMPARE(CellImage(o, 1), GlyphImage(Digits(), 9));
    }

    // ------------------------------------------------------------------ switch

    void switchDefaults()
    {
        TSwitch s;
        QCOMPARE(s.size(), QSize(40, 20));
        QCOMPARE(s.CaptionLow(), QString("L"));
        QCOMPARE(s.CaptionHigh(), QString("H"));
        QCOMPARE(s.FaceColor(), QColor(Qt::red));
        QVERIFY(!s.BitSet());
        QCOMPARE(s.focusPolicy(), Qt::StrongFocus);
        // 21 is refused and the frame width stays 1, while the 20 set further down is taken. The
        // down width likewise refuses -2 and stays 2.
        s.SetFrameWidth(21);
        s.SetDownWidth(-2);
        s.SetUpWidth(-1);
        QCOMPARE(s.FrameWidth(), 1);
        QCOMPARE(s.DownWidth(), 2);
        QCOMPARE(s.UpWidth(), -1);
        s.SetFrameWidth(20);
        QCOMPARE(s.FrameWidth(), 20);
        s.SetIsEnabled(false);
        QVERIFY(!s.isEnabled());
        // Disabling changes only the colour that is drawn; the face colour itself is kept, so red
        // returns when the switch is enabled again.
        QCOMPARE(s.DrawnFaceColor(), QColor(0xC0, 0xC0, 0xC0));
        s.SetIsEnabled(true);
        QCOMPARE(s.DrawnFaceColor(), QColor(Qt::red));
    }

    void switchClickAndSpace()
    {
        QWidget w;
        auto *s = new TSwitch(&w);
        auto *other = new QLineEdit(&w);
        other->move(0, 40);
        int clicks = 0;
        s->OnClick = [&](TSwitch *sender) {
            // A failing QVERIFY returns from this lambda only, not from the test. The click would
            // then go uncounted, though the test is still marked as failed.
            QVERIFY(sender->BitSet()); // toggled before the event
            ++clicks;
        };
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The focus is placed elsewhere first, so that finding it on the switch afterwards proves
        // that the click moved it.
        other->setFocus();
        QTest::mouseClick(s, Qt::LeftButton);
        QVERIFY(s->BitSet());
        QCOMPARE(clicks, 1);
        QTRY_VERIFY(s->hasFocus()); // a click takes the focus

        // The space bar: pressed look while held, toggles on release, no OnClick.
        QTest::keyPress(s, Qt::Key_Space);
        QVERIFY(s->SpaceHeld());
        QVERIFY(s->BitSet());
        QTest::keyRelease(s, Qt::Key_Space);
        QVERIFY(!s->SpaceHeld());
        QVERIFY(!s->BitSet());
        QCOMPARE(clicks, 1);

        // From code: only the state.
        s->SetBitSet(true);
        QCOMPARE(clicks, 1);
        // A press released outside the switch is no click.
        QTest::mousePress(s, Qt::LeftButton, {}, QPoint(5, 5));
        // The switch is 40 wide, so a release at x = 200 lies outside. Neither the state nor the
        // click count may change.
        QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(200, 5));
        QVERIFY(s->BitSet());
        QCOMPARE(clicks, 1);
    }

    // The caption half is the face colour and the knob half the button colour, on the side
    // that the state says.
    void switchDrawsTheState()
    {
        TSwitch s;
        s.SetFaceColor(QColor(0, 0, 255));
        // The knob colour is read from the palette instead of being written down, so the test
        // holds under any style or colour scheme.
        const QColor knob = s.palette().color(QPalette::Button);
        // grab() draws the widget into a picture without its being shown. Row 10 is the middle of
        // the height of 20, and x below 20 is the left half, x from 20 on the right half.
        auto at = [&](int x) { return s.grab().toImage().pixelColor(x, 10); };
        QCOMPARE(at(35).rgb(), QColor(0, 0, 255).rgb());
        QCOMPARE(at(8).rgb(), knob.rgb());
        s.SetBitSet(true);
        QCOMPARE(at(3).rgb(), QColor(0, 0, 255).rgb());
        QCOMPARE(at(30).rgb(), knob.rgb());
        // The state is still set and the size still 40 by 20, so the halves now lie one above the
        // other: y = 5 is in the face half and y = 15 in the knob half.
        s.SetVertical(true);
        auto atY = [&](int y) { return s.grab().toImage().pixelColor(6, y); };
        QCOMPARE(atY(5).rgb(), QColor(0, 0, 255).rgb());
        QCOMPARE(atY(15).rgb(), knob.rgb());
    }

    // ------------------------------------------------------------------ panel

    void panelSlidesOnTheClock()
    {
        TClockGuard g;
        QWidget w;
        w.resize(300, 300);
        auto *p = new TantMovablePanel(&w);
        QCOMPARE(p->Caption(), QString(" "));
        p->setGeometry(10, 20, 100, 50);
        p->SetMoveNewStyle(true);
        p->SetMoveFullTime(500);
        p->SetMoveLength(115);
        p->SetDirection(drRight);
        // With its own timer off, the panel moves only when the test calls Tick(). The clock has
        // to be advanced before each tick, as the position is worked out from the time passed.
        p->Motion().SetTimerRunsItself(false);
        w.show();
        int ends = 0, dos = 0;
        p->OnMoveEnd = [&](TantMovablePanel *) { ++ends; };
        p->OnDoMove = [&](TantMovablePanel *) { ++dos; };
        p->DoMove();
        QCOMPARE(p->BeginLeft(), 10);
        QCOMPARE(p->BeginTop(), 20);
        QVERIFY(p->MovingNow());
        QCOMPARE(dos, 1);
        g.Clock.Advance(250);
        p->Motion().Tick();
        // Half of the 500 ms has passed, and half of 115 is 57.5, which is cut to 57. The last
        // tick reaches the full length, 10 + 115 = 125, without loss.
        QCOMPARE(p->pos(), QPoint(10 + 57, 20));
        g.Clock.Advance(250);
        p->Motion().Tick();
        QCOMPARE(p->pos(), QPoint(125, 20));
        QCOMPARE(ends, 1);
        QVERIFY(!p->MovingNow());
        // The way back leads to the place remembered by DoMove() and takes the full 500 ms again.
        p->UndoMove();
        g.Clock.Advance(500);
        p->Motion().Tick();
        QCOMPARE(p->pos(), QPoint(10, 20));
    }

    // With its own timer the panel gets there by itself.
    void panelRunsItsTimer()
    {
        QWidget w;
        w.resize(300, 300);
        auto *p = new TantMovablePanel(&w);
        p->setGeometry(0, 100, 100, 50);
        p->SetDirection(drUp);
        p->SetMoveLength(60);
        // Without the new style the panel moves by a fixed step per tick: 60 at 20 a tick takes
        // three ticks, from y = 100 up to 40. This test runs on the real clock, so it waits for
        // the result.
        p->SetMovePerTick(20);
        p->SetTimerInterval(5);
        w.show();
        p->DoMove();
        QTRY_COMPARE(p->pos(), QPoint(0, 40));
        QTRY_VERIFY(!p->MovingNow());
    }

    // ------------------------------------------------------------------ buttons

    void customButtons()
    {
        TStartButton start;
        TStopButton stop;
        TSaveFButton save;
        TAbandonButton abandon;
        // The buttons are locals and the list only points to them, so they must outlive it. The
        // common base QToolButton is enough for the checks.
        const QList<QPair<QToolButton *, QString>> all = {
            {&start, "Start"}, {&stop, "Stop"}, {&save, "Save to Floppy Disk"}, {&abandon, "Abandon"}};
        QSet<qint64> pictures;
        for (const auto &[b, hint] : all) {
            QCOMPARE(b->size(), QSize(40, 40));
            QCOMPARE(b->toolTip(), hint);
            QVERIFY(!b->icon().isNull());
            pictures << b->icon().pixmap(32, 32).toImage().cacheKey();
        }
        QCOMPARE(pictures.size(), 4);
        // An unknown name gives a null picture, which a caller can test for.
        QVERIFY(WidgetPictures::Glyph("NONE").isNull());
    }

    // ------------------------------------------------------------------ a look at them

    void demoWindow()
    {
        // The window is a local and owns the rest: widgets added to its layouts become its
        // children, so the parts created without a parent are deleted with it.
        QWidget w;
        w.setWindowTitle("Shared widgets");
        auto *grid = new QGridLayout(&w);
        auto *mfc1 = new TELflowMfc;
        mfc1->SetValue(12.3456f);
        auto *mfc2 = new TELflowMfc;
        mfc2->SetAllowSetPoint(true);
        mfc2->SetControlsEnabled(true);
        mfc2->SetMfcLabel("Sample");
        mfc2->SetMfcLabelVisible(true);
        mfc2->SetValue(24.87f);
        mfc2->SetSetPoint(25);
        auto *spin = new TFloatSpinEdit;
        spin->SetIncrement(0.5);
        spin->SetValue(2.5);
        auto *odo = new TOdometer;
        // Without animation the odometers show their final digits at once, so neither the start of
        // the demo nor a capture has to wait for a roll.
        odo->SetAnimationType(atNone);
        odo->SetRedDigitCount(2);
        odo->SetValue(1234567);
        auto *hex = new TOdometer;
        hex->SetAnimationType(atNone);
        hex->SetBaseType(btHexadecimal);
        hex->SetDigitCount(4);
        hex->SetValue(0xBEEF);
        auto *s1 = new TSwitch;
        auto *s2 = new TSwitch;
        s2->SetBitSet(true);
        auto *s3 = new TSwitch;
        s3->SetIsEnabled(false);
        auto *s4 = new TSwitch;
        s4->setFixedSize(20, 40);
        s4->SetVertical(true);
        s4->SetFaceColor(QColor(0, 128, 0));
        auto *panel = new TantMovablePanel;
        panel->setMinimumSize(120, 40);
        panel->SetCaption("Scan Registers");
        // Each flow controller spans rows 0 to 2, beside the spin edit and the two odometers
        // stacked in column 2. Aligning them to the top keeps their different heights from being
        // centred.
        grid->addWidget(mfc1, 0, 0, 3, 1, Qt::AlignTop);
        grid->addWidget(mfc2, 0, 1, 3, 1, Qt::AlignTop);
        grid->addWidget(spin, 0, 2);
        grid->addWidget(odo, 1, 2);
        grid->addWidget(hex, 2, 2);
        auto *switches = new QHBoxLayout;
        for (QWidget *s : {static_cast<QWidget *>(s1), static_cast<QWidget *>(s2), static_cast<QWidget *>(s3),
                           static_cast<QWidget *>(s4)})
            switches->addWidget(s);
        grid->addLayout(switches, 3, 0, 1, 3);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(new TStartButton);
        buttons->addWidget(new TStopButton);
        buttons->addWidget(new TSaveFButton);
        buttons->addWidget(new TAbandonButton);
        buttons->addWidget(panel);
        grid->addLayout(buttons, 4, 0, 1, 3);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(mfc2->speFlowValue->text(), QString("25"));
        // An unset or non-numeric variable reads as 0, so an ordinary run passes through without a
        // delay.
        const int seconds = qEnvironmentVariableIntValue("OV_SHOW_SECONDS");
        if (seconds > 0) {
            w.move(20, 20);
            // qWait() keeps processing events, so the window goes on painting and reacting while
            // it is up; a plain sleep would freeze it.
            QTest::qWait(seconds * 1000);
        }
    }
};

// Supplies main() with an application object and runs the private slots. The moc output is
// included below because a Q_OBJECT class defined in a source file needs its generated code in the
// same translation unit.
QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
