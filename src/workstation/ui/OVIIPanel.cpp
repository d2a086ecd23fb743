/*
 * Shows the instrument as a fixed picture of child widgets and changes it as the attached link
 * reports. SetLink registers the panel with the link, which then drives it through the
 * TOVIISchematic calls: signal text, lights, instrument type, gas unit, sampling and flow path.
 * Both instrument units are built once at the same spot, and TypeChanged decides which one is
 * seen. Control flows the other way only through the context menu, which asks the link to open its
 * manual-control window.
 */
#include "workstation/ui/OVIIPanel.h"

#include "platform/ui/StatusLight.h"
#include "workstation/ui/CustomConnectors.h"
#include "workstation/ui/GasUnit.h"
#include "workstation/ui/MGVantrel.h"
#include "workstation/ui/SchematicPictures.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>

namespace {

const QColor SampleColour = QColor::fromRgb(SchematicPictures::Sample);
const QColor PurgeColour = QColor::fromRgb(SchematicPictures::Argon);
const QColor IdleColour = QColor::fromRgb(SchematicPictures::Idle);
const QColor ArgonOffColour = QColor::fromRgb(SchematicPictures::ArgonOff);

// T is THose or TBend. The parent owns the piece, and the object name makes it findable with
// findChild.
template <typename T> T *Piece(QWidget *parent, const char *name, QRect geometry, const QColor &inner)
{
    auto *piece = new T(parent);
    piece->setObjectName(QLatin1String(name));
    piece->setGeometry(geometry);
    piece->SetInnerColour(inner);
    piece->SetWallColour(Qt::black);
    return piece;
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

    // Both units sit at (10, 22) and cover each other, so TypeChanged must hide one of them.
    Vantrel = new TMGVantrel(this);
    Vantrel->setObjectName(QStringLiteral("MGVantrel"));
    Vantrel->move(10, 22);
    GasUnit = new TGasUnit(this);
    GasUnit->setObjectName(QStringLiteral("GasUnit"));
    GasUnit->move(10, 22);

    // Neighbouring pieces meet without overlap: HoseSample2 covers x 1 to 113 and its bend starts
    // at 114. Changing one rectangle means changing its neighbours and the numbers in
    // FlowPathChanged.
    HoseSample2 = Piece<THose>(this, "HoseSample2", QRect(1, 259, 113, 6), SampleColour);
    BendSample23 = Piece<TBend>(this, "BendSample23", QRect(114, 259, 6, 6), SampleColour);
    HoseSample3 = Piece<THose>(this, "HoseSample3", QRect(114, 247, 6, 12), SampleColour);
    HoseGas1 = Piece<THose>(this, "HoseGas1", QRect(1, 249, 49, 6), PurgeColour);
    BendGas12 = Piece<TBend>(this, "BendGas12", QRect(50, 249, 6, 6), PurgeColour);
    HoseGas2 = Piece<THose>(this, "HoseGas2", QRect(50, 239, 6, 10), PurgeColour);
    HoseSMGas1 = Piece<THose>(this, "HoseSMGas1", QRect(146, 247, 6, 12), IdleColour);
    BendSMGas12 = Piece<TBend>(this, "BendSMGas12", QRect(146, 259, 6, 6), IdleColour);
    HoseSMGas2 = Piece<THose>(this, "HoseSMGas2", QRect(123, 259, 23, 6), IdleColour);
    for (TBend *b : {BendSample23, BendGas12, BendSMGas12})
        b->SetOrientation(boNW);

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

    ContextMenu = new QMenu(this);
    actManualControl = ContextMenu->addAction(QStringLiteral("Manual Control..."));
    actManualControl->setObjectName(QStringLiteral("actManualControl"));
    // Checked again on the click, because popup() does not block and a run may start or the link
    // may go inactive while the menu is open.
    connect(actManualControl, &QAction::triggered, this, [this] {
        if (FLink && ManualControlEnabled())
            FLink->ShowOvControl();
    });

    // Stands until a link reports its own type. It has to come last, since it uses the units, the
    // pipes and pnlSignal.
    TypeChanged(gtOV2);
}

// Unregisters so that the link keeps no pointer to a dead panel. FLink is a QPointer, so a link
// destroyed earlier reads as null here.
TOVIIPanel::~TOVIIPanel()
{
    if (FLink)
        FLink->SetSchematic(nullptr);
}

// The old link is released before the new one is attached, so at most one link is registered
// through this panel.
void TOVIIPanel::SetLink(TOVII *link)
{
    if (FLink)
        FLink->SetSchematic(nullptr);
    FLink = link;
    if (FLink)
        FLink->SetSchematic(this);
}

QList<TConnector *> TOVIIPanel::Pipes() const
{
    return {HoseSample2, BendSample23, HoseSample3, HoseGas1, BendGas12, HoseGas2, HoseSMGas1, BendSMGas12, HoseSMGas2};
}

// Without a ManualControlAllowed callback the answer is false. The null test on FLink must stay
// first, as the next two terms dereference it.
bool TOVIIPanel::ManualControlEnabled() const
{
    return FLink && FLink->FActive && !FLink->OvControlOpen() && ManualControlAllowed && ManualControlAllowed();
}

void TOVIIPanel::contextMenuEvent(QContextMenuEvent *e)
{
    actManualControl->setEnabled(ManualControlEnabled());
    ContextMenu->popup(e->globalPos());
}

void TOVIIPanel::SignalTextChanged(const QString &text)
{
    pnlSignal->setText(text);
}

// The light's value is used directly as the index, in the order Active, Gas 1, Gas 2 of the
// constructor, so it must lie in 0 to 2.
void TOVIIPanel::LightChanged(TOVIILight light, bool lit)
{
    FLights[light]->SetLit(lit);
}

// The hoses belong to the OV2 picture only and vanish with it. The order of the raise() calls is
// the stacking order: the signal panel goes last so that neither unit covers it.
void TOVIIPanel::TypeChanged(TOrvaneType type)
{
    const bool ov2 = type == gtOV2;
    GasUnit->setVisible(ov2);
    Vantrel->setVisible(!ov2);
    for (TConnector *c : Pipes())
        c->setVisible(ov2);
    if (ov2) {
        GasUnit->raise();
        for (TConnector *c : Pipes())
            c->raise(); // the gas line's hose overlaps the unit's foot
    } else {
        Vantrel->raise();
    }
    pnlSignal->raise();
}

void TOVIIPanel::GasUnitCommand(const QString &command)
{
    FGasUnitCommand = command;
    GasUnit->SetCommand(command);
}

void TOVIIPanel::SamplingChanged(TSamplingCondition sampling)
{
    Vantrel->SetSampling(sampling);
}

// A bitmapNo of 2 or more joins the by-pass line to the bend instead of the sample hose. The
// sample hose then ends at x 110, leaving a gap before the bend at 114 to 119, and HoseSMGas2
// starts at 120. Otherwise the hose reaches 113 and touches the bend, while HoseSMGas2 starts at
// 123 and leaves the gap on its side.
void TOVIIPanel::FlowPathChanged(int bitmapNo, bool argonOn)
{
    const bool purge = bitmapNo >= 2;
    const QColor gas = argonOn ? PurgeColour : ArgonOffColour;
    if (purge) {
        BendSample23->SetOrientation(boNE);
        HoseSample2->resize(110, 6);
        HoseSMGas2->setGeometry(120, 259, 26, 6);
    } else {
        BendSample23->SetOrientation(boNW);
        HoseSample2->resize(113, 6);
        HoseSMGas2->setGeometry(123, 259, 23, 6);
    }
    HoseSample2->SetInnerColour(SampleColour);
    // The casts give the braced list one element type; mixed TBend and THose pointers would not
    // compile in it.
    for (TConnector *c : {static_cast<TConnector *>(BendSample23), static_cast<TConnector *>(HoseSample3)})
        c->SetInnerColour(purge ? gas : SampleColour);
    for (TConnector *c : {static_cast<TConnector *>(HoseSMGas1), static_cast<TConnector *>(BendSMGas12),
                          static_cast<TConnector *>(HoseSMGas2)})
        c->SetInnerColour(purge ? gas : IdleColour);
    // The gas line follows argonOn alone, whichever path is drawn.
    for (TConnector *c : {static_cast<TConnector *>(HoseGas1), static_cast<TConnector *>(BendGas12),
                          static_cast<TConnector *>(HoseGas2)})
        c->SetInnerColour(gas);
}
