/*
 * Shows a mass-flow reading on an LED number beside a picture, with an optional label row,
 * set-flow edit and button. Two flags, label visible and entry allowed, decide the layout:
 * ApplyLayout places the child widgets and paintEvent the picture, both from LayoutFor with the
 * same flags. Set points pass through SetSetPoint whether code or typing changes them, which keeps
 * the field and the edit in step. A click or Enter reaches SetFlow, which disables the button,
 * calls DoSetFlow and waits before enabling it again.
 */
#include "widgets/ui/ELflowMfc.h"

#include "platform/core/Clock.h"
#include "platform/ui/LedNumber.h"
#include "widgets/ui/FloatSpinEdit.h"
#include "widgets/ui/WidgetPictures.h"

#include <QPainter>
#include <QPointer>

namespace {
// 930866 as a Windows colour (0x00BBGGRR): a dark olive for the unlit segments.
const QColor LedOffColor(0x32, 0x34, 0x0E);
const QColor Silver(0xC0, 0xC0, 0xC0);
} // namespace

TELflowMfc::TELflowMfc(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Silver);
    setPalette(pal);

    lblMfcLabel = new QLabel(this);
    lblMfcLabel->setObjectName(QStringLiteral("lblMfcLabel"));
    QFont bold = lblMfcLabel->font();
    bold.setBold(true);
    lblMfcLabel->setFont(bold);
    lblMfcLabel->setAlignment(Qt::AlignCenter);
    lblMfcLabel->hide();

    VpLEDNumber1 = new TLEDNumber(this);
    VpLEDNumber1->setObjectName(QStringLiteral("VpLEDNumber1"));
    VpLEDNumber1->SetColumns(4);
    VpLEDNumber1->SetOffColor(LedOffColor);
    VpLEDNumber1->SetLitColor(FOnColor);
    VpLEDNumber1->SetText(QString());

    btnSetFlow = new QToolButton(this);
    btnSetFlow->setObjectName(QStringLiteral("btnSetFlow"));
    btnSetFlow->setText(QStringLiteral("Set Flow"));
    btnSetFlow->setToolTip(QStringLiteral("Set MFC Flow"));
    btnSetFlow->setAutoRaise(false);
    btnSetFlow->setFocusPolicy(Qt::NoFocus); // a speed button takes no focus
    btnSetFlow->setEnabled(false);
    connect(btnSetFlow, &QToolButton::clicked, this, [this] { btnSetFlowClick(); });

    speFlowValue = new TFloatSpinEdit(this);
    speFlowValue->setObjectName(QStringLiteral("speFlowValue"));
    speFlowValue->SetAutoSelect(false);
    QPalette ep = speFlowValue->palette();
    ep.setColor(QPalette::Base, palette().color(QPalette::Button));
    ep.setColor(QPalette::Text, Qt::black);
    speFlowValue->setPalette(ep);
    speFlowValue->SetMaxLength(3);
    // The range and the 20 repeat the defaults of FSetPointMin, FSetPointMax and FSetPoint. Their
    // setters return on an equal value, so they would not correct an edit that started
    // differently.
    speFlowValue->SetMinValue(0);
    speFlowValue->SetMaxValue(100);
    speFlowValue->SetValue(20);
    speFlowValue->setEnabled(false);
    speFlowValue->OnChange = [this](TFloatSpinEdit *) { speFlowValueChange(); };
    speFlowValue->OnKeyDown = [this](TFloatSpinEdit *, int &key, Qt::KeyboardModifiers) { speFlowValueKeyDown(key); };

    // The font comes first: it sets the edit's minimum height, which the geometry from ApplyLayout
    // then has to respect.
    SetControlsFont(BenchControlsFont());
    ApplyLayout();
}

QFont TELflowMfc::BenchControlsFont()
{
    QFont f(QStringLiteral("Segoe UI"));
    f.setBold(true);
    f.setPixelSize(10);
    return f;
}

QFont TELflowMfc::WorkstationControlsFont()
{
    QFont f(QStringLiteral("Segoe UI"));
    f.setBold(true);
    f.setPointSize(6);
    return f;
}

void TELflowMfc::SetControlsFont(const QFont &f)
{
    btnSetFlow->setFont(f);
    speFlowValue->setFont(f);
    QPalette bp = btnSetFlow->palette();
    bp.setColor(QPalette::ButtonText, Qt::black);
    btnSetFlow->setPalette(bp);
}

void TELflowMfc::ApplyLayout()
{
    const ELflowMfc::TLayout l = ELflowMfc::LayoutFor(FMfcLabelVisible, FAllowSetPoint);
    FTopPos = l.TopPos;
    lblMfcLabel->setGeometry(0, 0, ELflowMfc::Width, ELflowMfc::LabelRowHeight);
    lblMfcLabel->setVisible(FMfcLabelVisible);
    VpLEDNumber1->setGeometry(l.Led);
    btnSetFlow->setGeometry(l.Button);
    speFlowValue->setGeometry(l.Edit);
    btnSetFlow->setVisible(FAllowSetPoint);
    speFlowValue->setVisible(FAllowSetPoint);
    setFixedSize(ELflowMfc::Width, l.Height);
    // The picture is painted and is no child widget, so a new position needs a repaint even when
    // the size stays the same.
    update();
}

void TELflowMfc::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ELflowMfc::TLayout l = ELflowMfc::LayoutFor(FMfcLabelVisible, FAllowSetPoint);
    p.drawPixmap(l.Picture, WidgetPictures::ELflow());
}

// Unchanged text stops here, so readings that format alike neither touch the LED nor call
// DoUpdate, though SetValue has stored the new number.
void TELflowMfc::SetCaption(const QString &c)
{
    if (c == FCaption)
        return;
    FCaption = c;
    VpLEDNumber1->SetText(c);
    DoUpdate();
}

void TELflowMfc::SetValue(float v)
{
    FValue = v;
    SetCaption(ELflowMfc::CaptionOf(v, FDecimalPlaces));
}

// Writing the edit can run speFlowValueChange, which comes back here with the value read from the
// text; the equality test ends that loop once the text gives back the stored value. The bound uses
// the current maximum, so set a new maximum first.
void TELflowMfc::SetSetPoint(double v)
{
    if (v == FSetPoint)
        return;
    FSetPoint = ELflowMfc::BoundedSetPoint(v, FSetPointMax);
    speFlowValue->SetValue(FSetPoint);
}

void TELflowMfc::SetSetPointMax(double v)
{
    if (v == FSetPointMax)
        return;
    FSetPointMax = v;
    speFlowValue->SetMaxValue(v);
}

void TELflowMfc::SetSetPointMin(double v)
{
    if (v == FSetPointMin)
        return;
    FSetPointMin = v;
    speFlowValue->SetMinValue(v);
}

void TELflowMfc::SetAllowSetPoint(bool on)
{
    FAllowSetPoint = on;
    if (!on) {
        // SetControlsEnabled ignores an equal value: if this flag stayed true, the owner's next
        // SetControlsEnabled(true) would return early and leave both controls disabled.
        FControlsEnabled = false;
        btnSetFlow->setEnabled(false);
        speFlowValue->setEnabled(false);
    }
    ApplyLayout();
}

void TELflowMfc::SetControlsEnabled(bool on)
{
    if (!FAllowSetPoint || on == FControlsEnabled)
        return;
    FControlsEnabled = on;
    btnSetFlow->setEnabled(on);
    speFlowValue->setEnabled(on);
}

void TELflowMfc::SetOnColor(const QColor &c)
{
    FOnColor = c;
    VpLEDNumber1->SetLitColor(c);
}

void TELflowMfc::SetMfcLabel(const QString &s)
{
    FMfcLabel = s;
    lblMfcLabel->setText(s);
}

void TELflowMfc::SetMfcLabelVisible(bool on)
{
    FMfcLabelVisible = on;
    ApplyLayout();
}

void TELflowMfc::btnSetFlowClick()
{
    SetFlow(false);
}

void TELflowMfc::speFlowValueKeyDown(int &key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        SetFlow(true);
}

void TELflowMfc::SetFlow(bool fromEnter)
{
    // An emptied edit counts as zero on Enter; the change handler runs inside SetValue, so the set
    // point is stored before DoSetFlow.
    if (fromEnter && speFlowValue->text().isEmpty())
        speFlowValue->SetValue(0);
    btnSetFlow->setEnabled(false);
    // The owner may close the window during the lock-out, which runs the event loop; the widget
    // must not touch its button after it is gone.
    QPointer<TELflowMfc> self(this);
    DoSetFlow();
    if (!self)
        return;
    Delay(5000);
    if (!self)
        return;
    btnSetFlow->setEnabled(true);
}

void TELflowMfc::speFlowValueChange()
{
    // Text that reads as 150 under a maximum of 100 is first rewritten to 100; the line below then
    // passes on the value read again, not the 150.
    if (speFlowValue->Value() > FSetPointMax)
        speFlowValue->SetValue(FSetPointMax);
    SetSetPoint(speFlowValue->Value());
}
