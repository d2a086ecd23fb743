/*
 * Draws a small picture of the instrument and mirrors its state as TOVII reports it. SetLink
 * registers the panel with a link, which then calls the TOVIISchematic methods. The signal text
 * and the lights go straight to child widgets, while type, sampling state, gas command and flow
 * path are stored and a repaint is requested. paintEvent builds the whole schematic from those
 * stored values, so it needs nothing from the link.
 */
#include "workstation/ui/OVIIPanel.h"

#include "platform/ui/StatusLight.h"

#include <QLabel>
#include <QPainter>

namespace {

const QColor SampleColour(0, 255, 255);
const QColor PurgeColour(0, 255, 0);
const QColor IdleColour(128, 128, 128);

QString SamplingText(TSamplingCondition s)
{
    switch (s) {
    case scNotSampling: return QStringLiteral("Not sampling");
    case scPreSampling: return QStringLiteral("Pre-sampling");
    case scSampling: return QStringLiteral("Sampling");
    case scHeatC: return QStringLiteral("Collection trap heating");
    case scHeatR: return QStringLiteral("Remote trap heating");
    case scCoolC: return QStringLiteral("Collection trap cooling");
    case scCoolR: return QStringLiteral("Remote trap cooling");
    }
    // A value outside the listed conditions gives an empty text, so the drawing shows just the
    // unit's title.
    return QString();
}

} // namespace

TOVIIPanel::TOVIIPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OVIIinstrument"));
    setFixedSize(185, 268);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);

    static const int lightLeft[3] = {10, 63, 116};
    static const int labelLeft[3] = {18, 73, 128};
    static const char *labels[3] = {" Active ", " Gas 1 ", " Gas 2 "};
    QFont small(QStringLiteral("Segoe UI"));
    small.setPointSize(7);
    // The loop index is also the index LightChanged uses, so the order of labels and positions has
    // to follow the values of TOVIILight.
    for (int i = 0; i < 3; ++i) {
        FLights[i] = new TStatusLight(this);
        FLights[i]->setGeometry(lightLeft[i], 4, 10, 10);
        auto *lbl = new QLabel(QString::fromLatin1(labels[i]), this);
        lbl->setFont(small);
        lbl->setAlignment(Qt::AlignCenter);
        QPalette lp = lbl->palette();
        lp.setColor(QPalette::WindowText, QColor(128, 0, 0));
        lbl->setPalette(lp);
        lbl->adjustSize();
        lbl->move(labelLeft[i], 2);
    }

    pnlSignal = new QLabel(this);
    pnlSignal->setObjectName(QStringLiteral("pnlSignal"));
    pnlSignal->setGeometry(13, 25, 63, 22);
    pnlSignal->setAlignment(Qt::AlignCenter);
    pnlSignal->setFrameShape(QFrame::Panel);
    pnlSignal->setFrameShadow(QFrame::Sunken);
    pnlSignal->setAutoFillBackground(true);
    QPalette sp = pnlSignal->palette();
    sp.setColor(QPalette::Window, Qt::white);
    sp.setColor(QPalette::WindowText, Qt::black);
    pnlSignal->setPalette(sp);
    pnlSignal->raise();
}

TOVIIPanel::~TOVIIPanel()
{
    // FLink is a QPointer and turns null if the link is destroyed first. Otherwise the link must
    // drop its pointer to this panel before the panel is gone.
    if (FLink)
        FLink->SetSchematic(nullptr);
}

void TOVIIPanel::SetLink(TOVII *link)
{
    // The old link is released before the new one is stored, so it stops reporting to a panel that
    // now shows another instrument.
    if (FLink)
        FLink->SetSchematic(nullptr);
    FLink = link;
    if (FLink)
        FLink->SetSchematic(this);
}

void TOVIIPanel::SignalTextChanged(const QString &text)
{
    pnlSignal->setText(text);
}

void TOVIIPanel::LightChanged(TOVIILight light, bool lit)
{
    FLights[light]->SetLit(lit);
}

void TOVIIPanel::TypeChanged(TOrvaneType type)
{
    FType = type;
    update();
}

void TOVIIPanel::GasUnitCommand(const QString &command)
{
    FGasUnitCommand = command;
    update();
}

void TOVIIPanel::SamplingChanged(TSamplingCondition sampling)
{
    FSampling = sampling;
    update();
}

void TOVIIPanel::FlowPathChanged(int bitmapNo, bool argonOn)
{
    FBitmapNo = bitmapNo;
    FArgonOn = argonOn;
    update();
}

void TOVIIPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect unit(10, 22, 170, 225);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(QColor(224, 224, 224));
    p.drawRoundedRect(unit.adjusted(0, 0, -1, -1), 6, 6);
    p.setPen(Qt::black);
    QFont f = font();
    f.setPointSize(8);
    p.setFont(f);
    // The text starts at y = 22 + 34 = 56, below the signal label, which covers y 25 to 46 and is
    // painted over this drawing as a child widget.
    const QRect text = unit.adjusted(6, 34, -6, -6);
    // The DUD Vantrel drawing ends here, without gas states or pipes.
    if (FType == gtDUDVantrel) {
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   QStringLiteral("DUD Vantrel\n\n%1").arg(SamplingText(FSampling)));
        return;
    }
    // The four texts go in through one arg call, which replaces the markers in a single pass, so a
    // percent sign in the gas command is not taken for a marker.
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("OV2 gas unit\n\nFlush 1: %1\nFlush 2: %2\nArgon: %3\nLast: %4")
                   .arg((FBitmapNo & 1) ? QStringLiteral("on") : QStringLiteral("off"),
                        (FBitmapNo & 2) ? QStringLiteral("on") : QStringLiteral("off"),
                        FArgonOn ? QStringLiteral("on") : QStringLiteral("off"), FGasUnitCommand));

    // The pipes below the unit: sample line, gas line and by-pass line.
    const bool purge = FBitmapNo >= 2;
    const QColor gas = FArgonOn ? PurgeColour : QColor(255, 0, 0);
    auto pipe = [&](int l, int t, int w, int h, const QColor &c) {
        p.setPen(Qt::black);
        p.setBrush(c);
        // drawRect's outline extends one pixel past the given size, so subtracting 1 makes the
        // pipe exactly w by h pixels.
        p.drawRect(l, t, w - 1, h - 1);
    };
    const QColor sampleBend = purge ? gas : SampleColour;
    // The pipe lengths show which way is open. With purge the sample line ends at x = 110, leaving
    // a gap before the bend at 114, and the by-pass starts at 120, touching the bend. Without
    // purge the sample line reaches 113 and meets the bend, while the by-pass starts at 123,
    // leaving the gap on that side.
    pipe(1, 259, purge ? 110 : 113, 6, SampleColour);
    pipe(114, 259, 6, 6, sampleBend);
    pipe(114, 247, 6, 12, sampleBend);
    pipe(1, 249, 49, 6, gas);
    pipe(50, 249, 6, 6, gas);
    pipe(50, 239, 6, 10, gas);
    const QColor bypass = purge ? gas : IdleColour;
    pipe(146, 247, 6, 12, bypass);
    pipe(146, 259, 6, 6, bypass);
    if (purge)
        pipe(120, 259, 26, 6, bypass);
    else
        pipe(123, 259, 23, 6, bypass);
}
