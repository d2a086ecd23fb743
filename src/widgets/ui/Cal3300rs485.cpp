/*
 * Builds a fixed-width panel from an LED number, a drawn picture and an optional set-temperature
 * edit and button. Readings enter through SetValue, which formats them into the caption; a changed
 * caption reaches the LED and OnUpdate, a repeated one does not. The set point lives in FSetPoint
 * and in the edit's text, and the edit's change handler copies the text back to the field. A click
 * or Enter runs SetTemp, which disables the button, calls OnSetTemp and waits before enabling it
 * again. SetAllowSetPoint must turn entry on before SetControlsEnabled has an effect.
 */
#include "widgets/ui/Cal3300rs485.h"

#include "platform/core/Clock.h"
#include "platform/ui/LedNumber.h"
#include "widgets/core/Cal3300Logic.h"
#include "widgets/core/ELflowMfcLogic.h"
#include "widgets/ui/FloatSpinEdit.h"

#include <QPainter>
#include <QPointer>

namespace {
// 930866 as a Windows colour (0x00BBGGRR): the unlit segments.
const QColor LedOffColor(0x32, 0x34, 0x0E);
const QColor Silver(0xC0, 0xC0, 0xC0);

// The controller's front as the picture strip under the read-out: a dark bezel with the red
// process-value window and the three keys.
QPixmap DrawCal3300()
{
    QPixmap pm(54, 18);
    pm.fill(Silver);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(70, 70, 75));
    p.drawRoundedRect(QRectF(2.5, 0.5, 49, 17), 2, 2);
    p.setBrush(QColor(150, 20, 20));
    p.drawRect(QRectF(6.5, 3.5, 24, 8));
    p.setBrush(QColor(200, 200, 200));
    // Keys start at x = 34.5, 40 and 45.5; the last ends at 49.5, inside the bezel's right edge at
    // 51.5.
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QRectF(34.5 + i * 5.5, 6.5, 4, 4));
    p.setPen(QColor(220, 220, 220));
    QFont f = p.font();
    f.setPixelSize(5);
    p.setFont(f);
    p.drawText(QRectF(6, 12, 26, 5), Qt::AlignCenter, QStringLiteral("CAL"));
    return pm;
}

const QPixmap &Cal3300Picture()
{
    // A QPixmap needs the running QGuiApplication, so the picture is drawn on first use, not at
    // static initialisation, and is then shared by the instances.
    static const QPixmap pm = DrawCal3300();
    return pm;
}
} // namespace

TCal3300rs485::TCal3300rs485(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Silver);
    setPalette(pal);

    QFont controls(QStringLiteral("Segoe UI"));
    controls.setBold(true);
    controls.setPixelSize(10);

    VpLEDNumber1 = new TLEDNumber(this);
    VpLEDNumber1->setObjectName(QStringLiteral("VpLEDNumber1"));
    VpLEDNumber1->SetColumns(4);
    VpLEDNumber1->SetOffColor(LedOffColor);
    VpLEDNumber1->SetLitColor(FOnColor);
    VpLEDNumber1->SetText(QString());
    VpLEDNumber1->setGeometry(Cal3300::LedRect);

    btnSetTemp = new QToolButton(this);
    btnSetTemp->setObjectName(QStringLiteral("btnSetTemp"));
    btnSetTemp->setText(QStringLiteral("Set Temp"));
    btnSetTemp->setToolTip(QStringLiteral("Set Temperature"));
    btnSetTemp->setAutoRaise(false);
    btnSetTemp->setFocusPolicy(Qt::NoFocus);
    btnSetTemp->setFont(controls);
    QPalette bp = btnSetTemp->palette();
    bp.setColor(QPalette::ButtonText, Qt::black);
    btnSetTemp->setPalette(bp);
    btnSetTemp->setEnabled(false);
    btnSetTemp->setGeometry(Cal3300::ButtonRect);
    connect(btnSetTemp, &QToolButton::clicked, this, [this] { SetTemp(false); });

    speTempValue = new TFloatSpinEdit(this);
    speTempValue->setObjectName(QStringLiteral("speTempValue"));
    speTempValue->SetAutoSelect(false);
    // Zero means no length limit: the edit tests FMaxLength > 0 before it cuts or refuses text.
    speTempValue->SetMaxLength(0);
    speTempValue->setFont(controls);
    // The range matches the defaults of FSetPointMin and FSetPointMax; their setters skip an equal
    // value, so a different range here would stay in the edit.
    speTempValue->SetMinValue(0);
    speTempValue->SetMaxValue(100);
    speTempValue->SetValue(FSetPoint);
    speTempValue->setEnabled(false);
    speTempValue->setGeometry(Cal3300::EditRect);
    speTempValue->OnChange = [this](TFloatSpinEdit *) { speTempValueChange(); };
    speTempValue->OnKeyDown = [this](TFloatSpinEdit *, int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            SetTemp(true);
    };

    SetAllowSetPoint(false);
}

void TCal3300rs485::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, Cal3300::PictureTop, Cal3300Picture());
}

// Turning entry off also clears FControlsEnabled, so turning it on again shows the controls
// disabled until SetControlsEnabled(true).
void TCal3300rs485::SetAllowSetPoint(bool on)
{
    FAllowSetPoint = on;
    if (!on) {
        FControlsEnabled = false;
        btnSetTemp->setEnabled(false);
        speTempValue->setEnabled(false);
    }
    btnSetTemp->setVisible(on);
    speTempValue->setVisible(on);
    setFixedSize(Cal3300::Width, on ? Cal3300::HeightWithEntry : Cal3300::HeightWithoutEntry);
}

void TCal3300rs485::SetControlsEnabled(bool on)
{
    if (!FAllowSetPoint || on == FControlsEnabled)
        return;
    FControlsEnabled = on;
    btnSetTemp->setEnabled(on);
    speTempValue->setEnabled(on);
}

void TCal3300rs485::SetOnColor(const QColor &c)
{
    FOnColor = c;
    VpLEDNumber1->SetLitColor(c);
}

void TCal3300rs485::SetCaption(const QString &c)
{
    if (c == FCaption)
        return;
    FCaption = c;
    VpLEDNumber1->SetText(c);
    if (OnUpdate)
        OnUpdate(this);
}

// Does not format the current caption again; the new setting shows from the next SetValue.
void TCal3300rs485::SetDecimalPlaces(int n)
{
    FDecimalPlaces = n;
}

void TCal3300rs485::SetSetPointMin(int v)
{
    if (v == FSetPointMin)
        return;
    FSetPointMin = v;
    speTempValue->SetMinValue(v);
}

void TCal3300rs485::SetSetPointMax(int v)
{
    if (v == FSetPointMax)
        return;
    FSetPointMax = v;
    speTempValue->SetMaxValue(v);
}

// Set the maximum first, since the bound uses the current one. Writing the edit can run
// speTempValueChange, which replaces FSetPoint with the value read back from the text.
void TCal3300rs485::SetSetPoint(float v)
{
    if (v == FSetPoint)
        return;
    FSetPoint = float(ELflowMfc::BoundedSetPoint(v, FSetPointMax));
    speTempValue->SetValue(FSetPoint);
}

void TCal3300rs485::SetSetBand(int v)
{
    if (v == FSetBand)
        return;
    FSetBand = Cal3300::ClampedBand(v, FSetPointMin, FSetPointMax);
}

void TCal3300rs485::SetValue(float v)
{
    FValue = v;
    SetCaption(ELflowMfc::CaptionOf(v, FDecimalPlaces));
}

void TCal3300rs485::SetTemp(bool fromEnter)
{
    // SetValue(0) goes through the change handler, so FSetPoint is updated before OnSetTemp runs.
    if (fromEnter && speTempValue->text().isEmpty())
        speTempValue->SetValue(0);
    btnSetTemp->setEnabled(false);
    // The owner may close its window during the lock-out (the message loop runs).
    QPointer<TCal3300rs485> self(this);
    if (OnSetTemp)
        OnSetTemp(this);
    if (!self)
        return;
    Delay(5000);
    if (!self)
        return;
    btnSetTemp->setEnabled(true);
}

void TCal3300rs485::speTempValueChange()
{
    // With a maximum of 100, text that reads as 150 is rewritten to 100; that change enters this
    // method again and stores the set point, and the outer call then stores the same value.
    if (speTempValue->Value() > FSetPointMax)
        speTempValue->SetValue(FSetPointMax);
    FSetPoint = float(speTempValue->Value());
}
