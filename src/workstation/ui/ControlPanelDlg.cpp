/*
 * Builds the panel and ties it to TControlPanelModel in both directions. Clicks and rotary turns
 * go to the model; its change callback runs Sync, which copies the whole model state back into the
 * widgets, and its lock callback runs Locked. SwitchCell fills the arrays that Sync and the layout
 * code index, so every switch must be built before either runs. The live signal bypasses the model
 * and comes in through ShowSignal. Both ways of ending the dialog, done() and the destructor,
 * close the model before the widgets go.
 */
#include "workstation/ui/ControlPanelDlg.h"

#include "platform/core/Formatting.h"
#include "platform/ui/LedNumber.h"
#include "workstation/ui/PanelControls.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmControlPanel::TfrmControlPanel(TDM *dm, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmControlPanel"));
    setWindowTitle(Caption);
    // Created before the widgets, because their visibility is asked of it below. As a child of the
    // dialog it is still alive in the destructor's body.
    Model = new TControlPanelModel(dm, this);

    auto *outer = new QVBoxLayout(this);
    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    auto *rows = new QVBoxLayout(pnlMain);
    rows->setContentsMargins(0, 0, 0, 0);
    auto *traps = new QHBoxLayout;
    auto *middle = new QHBoxLayout;
    rows->addLayout(traps);
    rows->addLayout(middle);

    auto trapBox = [&](const QString &title, TPanelSwitch flush, TPanelSwitch heat, TPanelSwitch cool) {
        auto *box = new QGroupBox(title, pnlMain);
        auto *h = new QHBoxLayout(box);
        h->addWidget(SwitchCell(box, flush, QStringLiteral("Flush")));
        h->addWidget(SwitchCell(box, heat, QStringLiteral("Heat")));
        h->addWidget(SwitchCell(box, cool, QStringLiteral("Cool")));
        return box;
    };
    traps->addWidget(trapBox(QStringLiteral("Gold Trap 1"), psT1Flush, psT1Heat, psT1Cool), 1);
    traps->addWidget(trapBox(QStringLiteral("Gold Trap 2"), psT2Flush, psT2Heat, psT2Cool), 1);

    auto *gas = new QGroupBox(QStringLiteral("Gas and Valves"), pnlMain);
    auto *gh = new QHBoxLayout(gas);
    gh->addWidget(SwitchCell(gas, psArgon, QStringLiteral("Carrier")));
    gh->addWidget(SwitchCell(gas, psBvalve, QStringLiteral("Valve 6")));
    // SwitchCell returns just the cell, so the caption label is looked up inside it. The line
    // above must have run, since it fills FCells[psBvalve].
    lblValve6 = FCells[psBvalve]->findChild<QLabel *>();
    pnlVantrelValves = new QWidget(gas);
    pnlVantrelValves->setObjectName(QStringLiteral("pnlVantrelValves"));
    auto *vh = new QHBoxLayout(pnlVantrelValves);
    vh->setContentsMargins(0, 0, 0, 0);
    vh->addWidget(SwitchCell(pnlVantrelValves, psValve1, QStringLiteral("Valve 1")));
    vh->addWidget(SwitchCell(pnlVantrelValves, psValve2, QStringLiteral("Valve 2")));
    pnlVantrelValves->hide();
    gh->addWidget(pnlVantrelValves);
    gh->setAlignment(Qt::AlignTop);
    middle->addWidget(gas);

    auto *amp = new QGroupBox(QStringLiteral("Detector"), pnlMain);
    auto *ah = new QHBoxLayout(amp);
    // Builds one captioned rotary switch. Its handler is set after SetPositions, so filling in the
    // positions cannot reach the model.
    auto rotary = [&](const QString &name, const QString &caption, const QStringList &positions) {
        auto *cell = new QWidget(amp);
        auto *v = new QVBoxLayout(cell);
        v->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(caption, cell);
        label->setAlignment(Qt::AlignCenter);
        auto *r = new TRotarySwitch(cell);
        r->setObjectName(name);
        r->SetPositions(positions);
        r->OnChange = [this](TRotarySwitch *sender, int position) {
            // The model takes both positions at once, so the one not turned is read back from it:
            // turning gain to 2 with mode at 1 calls RotaryChanged(1, 2). The sender is compared
            // when the handler fires, by which time the member has been assigned.
            const bool mode = sender == VrRotarySwitchMode;
            Model->RotaryChanged(mode ? position : Model->ModePosition(), mode ? Model->GainPosition() : position);
        };
        v->addWidget(label);
        v->addWidget(r, 0, Qt::AlignHCenter);
        ah->addWidget(cell);
        return r;
    };
    VrRotarySwitchMode = rotary(QStringLiteral("VrRotarySwitchMode"), QStringLiteral("Mode Setting"),
                                TControlPanelModel::ModePositions);
    VrRotarySwitchGain = rotary(QStringLiteral("VrRotarySwitchGain"), QStringLiteral("Gain Setting"),
                                TControlPanelModel::GainPositions);
    middle->addWidget(amp, 1);

    auto *signal = new QGroupBox(QStringLiteral("Signal"), pnlMain);
    auto *sh = new QHBoxLayout(signal);
    VpLEDNumber1 = new TLEDNumber(signal);
    VpLEDNumber1->setObjectName(QStringLiteral("VpLEDNumber1"));
    VpLEDNumber1->SetColumns(5);
    VpLEDNumber1->SetLitColor(QColor(0, 255, 0));
    VpLEDNumber1->SetOffColor(QColor(0, 80, 0));
    VpLEDNumber1->SetBackColor(QColor(0, 48, 0));
    VpLEDNumber1->SetText(QString()); // blank until the first packet
    sh->addWidget(VpLEDNumber1);
    edtPacket = new QLineEdit(signal);
    edtPacket->setObjectName(QStringLiteral("edtPacket"));
    edtPacket->setReadOnly(true);
    edtPacket->setAlignment(Qt::AlignCenter);
    edtPacket->setFixedWidth(110);
    sh->addWidget(edtPacket, 0, Qt::AlignVCenter);
    sh->addStretch(1);
    rows->addWidget(signal);
    outer->addWidget(pnlMain);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkBitBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBitBtn->setObjectName(QStringLiteral("OkBitBtn"));
    OkBitBtn->setDefault(true);
    connect(OkBitBtn, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(OkBitBtn);
    outer->addLayout(buttons);

    // The DUD Vantrel's layout: its valves instead of the flush switches and "Valve 6".
    for (int s = 0; s < PanelSwitchCount; ++s)
        if (!Model->Visible(TPanelSwitch(s)))
            FCells[s]->hide();
    // The holder is a widget of its own, so hiding its two cells is not enough: it has to follow
    // their visibility too.
    pnlVantrelValves->setVisible(Model->Visible(psValve1));

    // The callbacks are connected only now, when every pointer that Sync and Locked use is set.
    // The direct Sync then shows the state the model already has.
    Model->OnChanged = [this] { Sync(); };
    Model->OnLockChanged = [this](bool on) { Locked(on); };
    Sync();
    // Fixed last, because hidden cells take no part in the layout and the size depends on which
    // ones remain.
    setFixedSize(sizeHint());
}

TfrmControlPanel::~TfrmControlPanel()
{
    // Close() may report changes, and these widgets are about to be destroyed, so the callbacks
    // are cut first.
    Model->OnChanged = nullptr;
    Model->OnLockChanged = nullptr;
    Model->Close();
    // The override cursor belongs to the whole application. If the panel goes while locked, no
    // unlock call can reach it any more, so its cursor is taken back here.
    if (FHourglass)
        QApplication::restoreOverrideCursor();
}

QWidget *TfrmControlPanel::SwitchCell(QWidget *parent, TPanelSwitch s, const QString &caption)
{
    // The three tables are indexed by the TPanelSwitch value, so their order must match the enum.
    // A new switch needs an entry in the first two, at the same position.
    static const char *switchNames[PanelSwitchCount] = {
        "RxSwitchT1Flush", "RxSwitchT1Heat", "RxSwitchT1Cool", "RxSwitchT2Flush", "RxSwitchT2Heat",
        "RxSwitchT2Cool",  "RxSwitchArgon",  "RxSwitchBvalve", "RxSwitchValve1",  "RxSwitchValve2"};
    // Pointers to members let one static table serve every instance; the field is set through
    // this->*fields[s] below.
    static TToggleSwitch *TfrmControlPanel::*const fields[PanelSwitchCount] = {
        &TfrmControlPanel::RxSwitchT1Flush, &TfrmControlPanel::RxSwitchT1Heat, &TfrmControlPanel::RxSwitchT1Cool,
        &TfrmControlPanel::RxSwitchT2Flush, &TfrmControlPanel::RxSwitchT2Heat, &TfrmControlPanel::RxSwitchT2Cool,
        &TfrmControlPanel::RxSwitchArgon,   &TfrmControlPanel::RxSwitchBvalve, &TfrmControlPanel::RxSwitchValve1,
        &TfrmControlPanel::RxSwitchValve2};
    // Only six entries: HasLamp may be true just for the switches numbered 0 to 5.
    static TBlinkLed *TfrmControlPanel::*const lamps[6] = {
        &TfrmControlPanel::VrBlinkLed1, &TfrmControlPanel::VrBlinkLed2, &TfrmControlPanel::VrBlinkLed3,
        &TfrmControlPanel::VrBlinkLed4, &TfrmControlPanel::VrBlinkLed5, &TfrmControlPanel::VrBlinkLed6};

    auto *cell = new QWidget(parent);
    auto *v = new QVBoxLayout(cell);
    v->setContentsMargins(2, 0, 2, 0);
    v->setSpacing(3);
    auto *label = new QLabel(caption, cell);
    label->setAlignment(Qt::AlignCenter);
    v->addWidget(label);
    auto *sw = new TToggleSwitch(cell);
    sw->setObjectName(QLatin1String(switchNames[s]));
    sw->OnClick = [this, s](TToggleSwitch *) { Model->SwitchClicked(s); };
    v->addWidget(sw, 0, Qt::AlignHCenter);
    this->*fields[s] = sw;
    FSwitches[s] = sw;
    // A switch without a lamp keeps its null entry in FLamps, which Sync tests for.
    if (TControlPanelModel::HasLamp(s)) {
        auto *lamp = new TBlinkLed(cell);
        // Heat red, cool blue, flush green.
        const TInstrumentFunction f = TControlPanelModel::Function(s);
        lamp->SetOnColor(HeatedTrap(f) ? QColor(255, 40, 0)
                         : f == ifT1Cool || f == ifT2Cool ? QColor(0, 150, 255)
                                                          : QColor(0, 230, 0));
        // Lamp names count from 1 while switches count from 0: the heat switch of trap 1 has index
        // 1 and gets "VrBlinkLed2".
        lamp->setObjectName(QStringLiteral("VrBlinkLed%1").arg(int(s) + 1));
        v->addWidget(lamp, 0, Qt::AlignHCenter);
        this->*lamps[s] = lamp;
        FLamps[s] = lamp;
    }
    FCells[s] = cell;
    return cell;
}

// Copies everything rather than the one item that changed, so a single model callback covers a
// change that moves several switches.
void TfrmControlPanel::Sync()
{
    for (int s = 0; s < PanelSwitchCount; ++s) {
        FSwitches[s]->SetOn(Model->SwitchOn(TPanelSwitch(s)));
        if (FLamps[s])
            FLamps[s]->SetBlinking(Model->LampBlinking(TPanelSwitch(s)));
    }
    VrRotarySwitchMode->SetPosition(Model->ModePosition());
    VrRotarySwitchGain->SetPosition(Model->GainPosition());
}

void TfrmControlPanel::Locked(bool on)
{
    // The OK button lies outside pnlMain, so the panel can still be closed while it is locked.
    pnlMain->setEnabled(!on);
    // Qt stacks override cursors, so each set needs exactly one restore. FHourglass records
    // whether this panel has one set: two lock calls in a row push one cursor, and an unlock
    // without a lock pops none.
    if (on && !FHourglass)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (!on && FHourglass)
        QApplication::restoreOverrideCursor();
    FHourglass = on;
}

void TfrmControlPanel::ShowSignal(const QString &packet, float raw)
{
    VpLEDNumber1->SetText(Format(QStringLiteral("%.1f"), {raw}));
    edtPacket->setText(packet);
}

// OK, Escape and the title bar's close all pass through here. The model is closed while the dialog
// is still intact; the destructor closes it again, so the model's Close must tolerate a second
// call.
void TfrmControlPanel::done(int result)
{
    Model->Close();
    QDialog::done(result);
}
