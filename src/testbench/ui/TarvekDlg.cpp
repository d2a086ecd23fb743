/*
 * Builds the window for a TTarvekModel of either kind and ties its controls to that model. Spin
 * edits and radio buttons pass their values on as they change; the buttons go through click
 * handlers, several of which end with Refresh. RefreshValues copies the model back into the lamps,
 * buttons, radio groups and gas grid. The gas grid is built for the MK2 kind alone, so code
 * touching it must test GasGrid first. Widgets are created, then connected, then refreshed, and
 * that order keeps construction from writing start values back to the model.
 */
#include "testbench/ui/TarvekDlg.h"

#include "platform/ui/SpinNumberEdit.h"
#include "platform/ui/StatusLight.h"
#include "testbench/ui/StepperBoardDlg.h"
#include "widgets/ui/antMovablePanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Pixel sizes of the sliding scan options: the panel's height, how far it moves, and the extra
// height of the strip that hosts it. They depend on each other; the sum is worked through where
// the panel gets its geometry.
constexpr int OptionsHeight = 150;
constexpr int OptionsSlide = 115;
constexpr int OptionsPeek = 26;

TStatusLight *NewLamp(const QString &name)
{
    auto *lamp = new TStatusLight;
    lamp->setObjectName(name);
    lamp->setFixedSize(14, 14);
    return lamp;
}

// The range is set before the value because a spin box clamps a value to the range it has at that
// moment. The limits must therefore admit the model's starting value, or the edit would show a
// different one.
TSpinNumberEdit *NewSpin(const char *name, int min, int max, int value)
{
    auto *e = new TSpinNumberEdit;
    e->setObjectName(QLatin1String(name));
    e->setRange(min, max);
    e->setValue(value);
    return e;
}

// Shows the model's choice in a radio group without acting as a click: setChecked does not emit
// idClicked, so nothing is written back. An id that no button has leaves the whole group
// unchecked.
void Select(QButtonGroup *group, int id)
{
    if (group->checkedId() == id)
        return;
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while the
    // buttons are set and restored afterwards.
    group->setExclusive(false);
    for (auto *b : group->buttons())
        b->setChecked(group->id(b) == id);
    group->setExclusive(true);
}
} // namespace

// Creates the box and also sets the caller's group pointer, which RefreshValues later walks, so
// each group has to be built before the first Refresh. A button's id is its place in items: for
// Close and Open, clicking Open calls click(1). The button group belongs to the box and goes with
// it.
QGroupBox *TfrmTarvek::RadioGroup(const QString &caption, const QStringList &items, QButtonGroup *&group,
                                  const std::function<void(int)> &click)
{
    auto *box = new QGroupBox(caption);
    // Two choices side by side keep the manual panel short; the states stack.
    QBoxLayout *l = items.size() <= 2 ? static_cast<QBoxLayout *>(new QHBoxLayout(box))
                                      : static_cast<QBoxLayout *>(new QVBoxLayout(box));
    group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i]);
        group->addButton(b, i);
        l->addWidget(b);
    }
    connect(group, &QButtonGroup::idClicked, this, [click](int id) { click(id); });
    return box;
}

TfrmTarvek::TfrmTarvek(TTarvekKind kind, QWidget *parent) : TDeviceWindow(new TTarvekModel(kind), false, parent)
{
    // The cast relies on the initialiser above handing the base a TTarvekModel.
    FTarvek = static_cast<TTarvekModel *>(Model());
    lblResponses->setText(QStringLiteral("Valid Responses:"));
    const bool mk2 = kind == TTarvekKind::MK2;

    VpLEDLabel1 = NewLedTextLabel(26, QColor(0, 255, 0));
    VpLEDLabel1->setObjectName(QStringLiteral("VpLEDLabel1"));

    // "TTL Status": a numbered caption row over the IN and OUT rows.
    auto *ttlBox = new QGroupBox(QStringLiteral("TTL Status"));
    auto *ttl = new QGridLayout(ttlBox);
    ttl->setHorizontalSpacing(4);
    ttl->addWidget(new QLabel(QStringLiteral("IN")), 1, 0);
    ttl->addWidget(new QLabel(QStringLiteral("OUT")), 2, 0);
    // Column 0 holds the IN and OUT captions, so channel i sits in column i + 1; channel 15 is in
    // column 16.
    for (int i = 0; i < 16; ++i) {
        ttl->addWidget(new QLabel(QString::number(i)), 0, i + 1, Qt::AlignHCenter);
        TTLin[i] = NewLamp(QStringLiteral("TTLin%1").arg(i));
        TTLout[i] = NewLamp(QStringLiteral("TTLout%1").arg(i));
        ttl->addWidget(TTLin[i], 1, i + 1, Qt::AlignHCenter);
        ttl->addWidget(TTLout[i], 2, i + 1, Qt::AlignHCenter);
    }

    auto *statusBox = new QGroupBox(QStringLiteral("Status"));
    auto *status = new QGridLayout(statusBox);
    for (int i = 0; i < TTarvekModel::StatusLamps; ++i) {
        LED[i] = NewLamp(QStringLiteral("LED%1").arg(i));
        LEDCaption[i] = new QLabel(TarvekStatusCaption(kind, i));
        // Two blocks of seven rows, each a lamp column and a caption column. Lamp 9 gets column 2,
        // row 2, with its caption in column 3. There is room for 14 lamps; index 14 would land on
        // the cell of index 7.
        const int col = i < 7 ? 0 : 2, row = i % 7;
        status->addWidget(LED[i], row, col);
        status->addWidget(LEDCaption[i], row, col + 1);
    }

    gbxTarvek1 = new QGroupBox;
    gbxTarvek1->setObjectName(QStringLiteral("gbxTarvek1"));
    // The four times are read from the model only here. RefreshValues does not rewrite these
    // edits, so a refresh cannot disturb a number being typed.
    speFlushTime = NewSpin("speFlushTime", 1, 60, FTarvek->FlushSeconds());
    speDesTime = NewSpin("speDesTime", 10, 15, FTarvek->DesorpSeconds());
    speCoolTime = NewSpin("speCoolTime", 1, 60, FTarvek->CoolSeconds());
    speVapTime = NewSpin("speVapTime", 1, 20, FTarvek->VapMinutes());
    btnApplyTVKtime = new QPushButton(QStringLiteral("Apply"));
    btnApplyTVKtime->setObjectName(QStringLiteral("btnApplyTVKtime"));
    auto *times = new QGridLayout(gbxTarvek1);
    times->addWidget(new QLabel(QStringLiteral("Flush (sec)")), 0, 0);
    times->addWidget(speFlushTime, 0, 1);
    times->addWidget(new QLabel(QStringLiteral("Desorp (sec)")), 1, 0);
    times->addWidget(speDesTime, 1, 1);
    times->addWidget(new QLabel(QStringLiteral("Cool (sec)")), 2, 0);
    times->addWidget(speCoolTime, 2, 1);
    times->addWidget(new QLabel(QStringLiteral("Vap (min)")), 3, 0);
    times->addWidget(speVapTime, 3, 1);
    times->addWidget(btnApplyTVKtime, 4, 0, 1, 2);

    btnStartStop = new QPushButton(QStringLiteral("Start Auto Mode"));
    btnStartStop->setObjectName(QStringLiteral("btnStartStop"));
    btnStartStop->setCheckable(true);
    cbxRepeat = new QCheckBox(QStringLiteral("Repeat"));
    cbxRepeat->setObjectName(QStringLiteral("cbxRepeat"));

    pnlManualMode = new QGroupBox;
    pnlManualMode->setObjectName(QStringLiteral("pnlManualMode"));
    cbxManualMode = new QCheckBox(QStringLiteral("Manual Mode"));
    cbxManualMode->setObjectName(QStringLiteral("cbxManualMode"));
    auto *manual = new QGridLayout(pnlManualMode);
    manual->addWidget(cbxManualMode, 0, 0, 1, 3);
    manual->addWidget(RadioGroup(QStringLiteral("Switch Valve"), {QStringLiteral("A"), QStringLiteral("B")},
                                 rgSwitchValve, [this](int i) { FTarvek->SetSwitchValve(i); }), 1, 0);
    manual->addWidget(RadioGroup(QStringLiteral("Argon Valve"), {QStringLiteral("Close"), QStringLiteral("Open")},
                                 rgArgonValve, [this](int i) { FTarvek->SetArgonValve(i); }), 1, 1);
    manual->addWidget(RadioGroup(QStringLiteral("Fan"), {QStringLiteral("Off"), QStringLiteral("On")}, rgFan,
                                 [this](int i) { FTarvek->SetFan(i); }), 2, 0);
    manual->addWidget(RadioGroup(QStringLiteral("Desorp Coil"), {QStringLiteral("Off"), QStringLiteral("On")},
                                 rgDesCoil, [this](int i) { FTarvek->SetDesorpCoil(i); }), 2, 1);
    // The order of the captions is the state number given to SetManualState, from Vaporisation as
    // 0 to Finish as 4. ManualState is matched against the same ids, so reordering the captions
    // changes what is sent.
    manual->addWidget(RadioGroup(QStringLiteral("Sate"),
                                 {QStringLiteral("Vaporisation"), QStringLiteral("Flush"), QStringLiteral("Desorp"),
                                  QStringLiteral("Cool"), QStringLiteral("Finish")},
                                 rgState, [this](int i) { FTarvek->SetManualState(i); }), 1, 2, 2, 1);
    Button2 = new QPushButton(QStringLiteral("Reset"));
    Button2->setObjectName(QStringLiteral("Button2"));
    manual->addWidget(Button2, 3, 0, 1, 3);

    auto *ttlOutBox = new QGroupBox(QStringLiteral("TTL Out"));
    auto *ttlOut = new QVBoxLayout(ttlOutBox);
    CheckListBox1 = new QListWidget;
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    // The row index doubles as the output number in Button1Click, so the items must stay in order.
    // A list item shows its check box only once a check state has been set, hence the explicit
    // Unchecked.
    for (int i = 0; i < 16; ++i) {
        auto *item = new QListWidgetItem(QString::number(i), CheckListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    CheckListBox1->setFixedWidth(60);
    Button1 = new QPushButton(QStringLiteral("Set"));
    Button1->setObjectName(QStringLiteral("Button1"));
    ttlOut->addWidget(CheckListBox1);
    ttlOut->addWidget(Button1);

    // The scan options slide up out of a strip at the bottom; the frame's scan rate edit moves
    // into them and takes effect only with their "Apply".
    disconnect(RxSpinEdit1, nullptr, this, nullptr);
    // The frame's own labels are found by their text. This must run before the options panel makes
    // its labels with the same wording, or a search of the whole window could hide those too.
    for (auto *label : findChildren<QLabel *>())
        if (label->text() == QLatin1String("Scan rate:") || label->text() == QLatin1String("(msec)"))
            label->hide();
    auto *optionsHost = new QWidget;
    // The host has a fixed size and no layout, so the panel can be moved freely inside it and is
    // clipped at its edges.
    optionsHost->setFixedSize(320, OptionsHeight + OptionsPeek);
    OptionsPanel = new TantMovablePanel(optionsHost);
    OptionsPanel->setObjectName(QStringLiteral("OptionsPanel"));
    OptionsPanel->setToolTip(QStringLiteral("Click to show more settings"));
    OptionsPanel->setFrameShape(QFrame::StyledPanel);
    OptionsPanel->SetDirection(drUp);
    OptionsPanel->SetMoveLength(OptionsSlide);
    OptionsPanel->SetMoveFullTime(500);
    OptionsPanel->SetTimerInterval(50);
    OptionsPanel->SetMovePerTick(10);
    // The top is at 150 + 26 - 26 - 10 = 140 in a host 176 high, so 36 pixels show at rest. A
    // slide of 115 brings the top to 25 and the bottom to 175, just inside the host.
    OptionsPanel->setGeometry(0, OptionsHeight + OptionsPeek - OptionsPeek - 10, 320, OptionsHeight);
    OptionsArrow = new QToolButton;
    OptionsArrow->setObjectName(QStringLiteral("OptionsArrow"));
    OptionsArrow->setAutoRaise(true);
    OptionsArrow->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    OptionsArrow->setToolTip(OptionsPanel->toolTip());
    auto *scanBox = new QGroupBox(QStringLiteral("Scan Registers"));
    auto *scan = new QGridLayout(scanBox);
    scan->addWidget(new QLabel(QStringLiteral("Scan rate:")), 0, 0);
    // Adding the edit to this grid moves it from the frame into scanBox. It is still the same
    // RxSpinEdit1 object, which btnApplyClick reads.
    scan->addWidget(RxSpinEdit1, 0, 1);
    scan->addWidget(new QLabel(QStringLiteral("(msec)")), 0, 2);
    const char *boxes[] = {"Status", "State", "TTL In", "TTL Out", "Oven Protection Temp", "Gas Pressure"};
    // The index j is the model's item number. Boxes from ItemCount upwards are hidden but stay
    // checked, which does no harm because btnApplyClick stops at ItemCount. They fill rows of
    // three below the scan rate: j = 4 goes to row 2, column 1.
    for (int j = 0; j < 6; ++j) {
        CheckBox[j] = new QCheckBox(QLatin1String(boxes[j]));
        CheckBox[j]->setObjectName(QStringLiteral("CheckBox%1").arg(j));
        CheckBox[j]->setChecked(true);
        CheckBox[j]->setVisible(j < FTarvek->ItemCount());
        scan->addWidget(CheckBox[j], 1 + j / 3, j % 3);
    }
    btnApply = new QPushButton(QStringLiteral("Apply"));
    btnApply->setObjectName(QStringLiteral("btnApply"));
    scan->addWidget(btnApply, 3, 2);
    auto *optionsLayout = new QVBoxLayout(OptionsPanel);
    optionsLayout->setContentsMargins(4, 0, 4, 4);
    optionsLayout->setSpacing(0);
    optionsLayout->addWidget(OptionsArrow, 0, Qt::AlignHCenter);
    optionsLayout->addWidget(scanBox);

    auto *left = new QVBoxLayout;
    left->addWidget(VpLEDLabel1);
    left->addWidget(ttlBox);
    left->addWidget(statusBox);
    auto *auto_ = new QHBoxLayout;
    auto_->addWidget(btnStartStop);
    auto_->addWidget(cbxRepeat);
    auto_->addStretch();
    left->addLayout(auto_);
    auto *middle = new QVBoxLayout;
    middle->addWidget(gbxTarvek1);
    middle->addWidget(pnlManualMode);
    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(middle);
    top->addWidget(ttlOutBox);
    Body()->addLayout(top);
    // BuildGasGrid appends to Body(), so the place of this call puts the grid between the main
    // controls and the options strip.
    if (mk2)
        BuildGasGrid();
    Body()->addWidget(optionsHost);
    Body()->addStretch();

    connect(speFlushTime, &QSpinBox::valueChanged, this, [this](int v) { FTarvek->SetFlushSeconds(v); });
    connect(speDesTime, &QSpinBox::valueChanged, this, [this](int v) { FTarvek->SetDesorpSeconds(v); });
    connect(speCoolTime, &QSpinBox::valueChanged, this, [this](int v) { FTarvek->SetCoolSeconds(v); });
    connect(speVapTime, &QSpinBox::valueChanged, this, [this](int v) { FTarvek->SetVapMinutes(v); });
    connect(btnApplyTVKtime, &QPushButton::clicked, this, [this] { btnApplyTVKtimeClick(); });
    connect(btnStartStop, &QPushButton::clicked, this, [this] { btnStartStopClick(); });
    connect(cbxRepeat, &QCheckBox::toggled, this, [this](bool on) { FTarvek->SetRepeat(on); });
    // Uses clicked, not toggled, because RefreshValues calls setChecked on this box; toggled would
    // send that change back to the model as if the user had made it.
    connect(cbxManualMode, &QCheckBox::clicked, this, [this] { cbxManualModeClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(OptionsArrow, &QToolButton::clicked, this, [this] { OptionsPanelClick(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    resize(mk2 ? 980 : 940, mk2 ? 820 : 660);
    Refresh();
}

// Builds two editable threshold rows with Apply buttons above two reading rows. The grid counts
// rows from 0 but the model counts from 1, so each call between them adds or takes away 1.
void TfrmTarvek::BuildGasGrid()
{
    GasGrid = new QTableWidget(4, 3);
    GasGrid->setObjectName(QStringLiteral("GasGrid"));
    GasGrid->setHorizontalHeaderLabels({QString(), QStringLiteral("Value"), QString()});
    GasGrid->verticalHeader()->hide();
    const char *captions[] = {"GAS1 PRESSURE THRESHOLD", "GAS2 PRESSURE THRESHOLD", "GAS1 PRESSURE READING",
                              "GAS2 PRESSURE READING"};
    for (int r = 0; r < 4; ++r) {
        auto *caption = new QTableWidgetItem(QLatin1String(captions[r]));
        // Enabled alone makes the caption readable in normal colours but neither selectable nor
        // editable.
        caption->setFlags(Qt::ItemIsEnabled);
        GasGrid->setItem(r, 0, caption);
        auto *value = new QTableWidgetItem;
        value->setTextAlignment(Qt::AlignCenter);
        GasGrid->setItem(r, 1, value);
        if (r >= 2) {
            // Readings: no editor, no click, grey.
            value->setFlags(Qt::NoItemFlags);
            value->setBackground(QColor(Qt::lightGray));
            value->setForeground(QColor(Qt::black));
            auto *blank = new QTableWidgetItem;
            blank->setFlags(Qt::NoItemFlags);
            blank->setBackground(QColor(Qt::lightGray));
            GasGrid->setItem(r, 2, blank);
        } else {
            GasApply[r] = new QPushButton(QStringLiteral("Apply"));
            GasApply[r]->setObjectName(QStringLiteral("GasApply%1").arg(r + 1));
            // r is captured by value, so each button keeps its own row: the button in grid row 0
            // calls GasApplyClick(1).
            connect(GasApply[r], &QPushButton::clicked, this, [this, r] { GasApplyClick(r + 1); });
            GasGrid->setCellWidget(r, 2, GasApply[r]);
        }
    }
    GasGrid->resizeColumnsToContents();
    GasGrid->setColumnWidth(1, 90);
    GasGrid->setMinimumHeight(GasGrid->horizontalHeader()->height() + 4 * GasGrid->rowHeight(0) + 6);
    GasGrid->setMaximumWidth(GasGrid->horizontalHeader()->length() + 6);
    // Connected after the cells are filled, so building them triggers nothing. itemChanged also
    // fires for changes made by code, so FFilling shuts out those from RefreshValues. The column
    // and row tests let through threshold values only: an edit in grid row 1 becomes
    // GasCellChanged(2, text).
    connect(GasGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!FFilling && item->column() == 1 && item->row() < 2)
            GasCellChanged(item->row() + 1, item->text());
    });
    Body()->addWidget(GasGrid);
}

// When the model refuses the text, Refresh first restores the cell from GasText, and then the
// cursor returns to it for another try; for row 2 that is grid cell (1, 1). Accepted text needs
// nothing more here, as ApplyThreshold waits for the Apply button.
void TfrmTarvek::GasCellChanged(int row, const QString &text)
{
    if (!FTarvek->SetThresholdText(row, text)) {
        Refresh();
        GasGrid->setCurrentCell(row - 1, 1);
        GasGrid->setFocus();
    }
}

void TfrmTarvek::GasApplyClick(int row)
{
    FTarvek->ApplyThreshold(row);
    Refresh();
}

// Passes no values, because each spin edit has already handed its number to the model on change.
void TfrmTarvek::btnApplyTVKtimeClick()
{
    FTarvek->ApplyPhaseTimes();
    Refresh();
}

// The click has already flipped the checkable button, but that state is not read. The model
// decides what the click means, and Refresh sets the button and its caption from AutoMode and
// StartStopCaption.
void TfrmTarvek::btnStartStopClick()
{
    FTarvek->StartStopClick();
    Refresh();
}

// Reads the box after the click has toggled it. Refresh then puts it back to the model's
// ManualMode, so a change the model did not take does not stay on screen.
void TfrmTarvek::cbxManualModeClick()
{
    FTarvek->SetManualMode(cbxManualMode->isChecked());
    Refresh();
}

void TfrmTarvek::Button2Click()
{
    FTarvek->ResetCycle();
}

// Sends the ticked rows as one mask and then clears the ticks. Ticking rows 0 and 3 gives the list
// 0, 3; with nothing ticked, the mask of an empty list is still sent. The ticks are a request, not
// a display: the TTLout lamps show the outputs.
void TfrmTarvek::Button1Click()
{
    Button1->setEnabled(false);
    QList<int> ticked;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        if (CheckListBox1->item(i)->checkState() == Qt::Checked)
            ticked << i;
    FTarvek->SetTtlOut(TarvekTtlOutMask(ticked));
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
    CheckListBox1->clearSelection();
    Button1->setEnabled(true);
}

// ToDirection tells whether the panel has been sent up. The arrow is set to point the way the next
// click will move it: down after DoMove, up after UndoMove.
void TfrmTarvek::OptionsPanelClick()
{
    if (OptionsPanel->ToDirection()) {
        OptionsPanel->UndoMove();
        OptionsArrow->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    } else {
        OptionsPanel->DoMove();
        OptionsArrow->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    }
}

// The only place in this window that hands the scan rate on, since the edit's earlier connection
// to the window was cut. An empty list of ticked items is passed on as it is.
void TfrmTarvek::btnApplyClick()
{
    std::vector<int> ticked;
    for (int j = 0; j < FTarvek->ItemCount(); ++j)
        if (CheckBox[j]->isChecked())
            ticked.push_back(j);
    FTarvek->ApplyScan(RxSpinEdit1->value(), ticked);
}

void TfrmTarvek::RefreshValues()
{
    VpLEDLabel1->setText(FTarvek->LedText());
    for (int i = 0; i < 16; ++i) {
        TTLin[i]->SetLit(FTarvek->TtlIn(i));
        TTLout[i]->SetLit(FTarvek->TtlOut(i));
    }
    for (int i = 0; i < TTarvekModel::StatusLamps; ++i)
        LED[i]->SetLit(FTarvek->StatusLamp(i));
    btnApplyTVKtime->setEnabled(FTarvek->ApplyTimesEnabled());
    // setChecked on these buttons emits no clicked signal, so showing the model's state does not
    // start a handler.
    btnStartStop->setChecked(FTarvek->AutoMode());
    btnStartStop->setText(FTarvek->StartStopCaption());
    btnStartStop->setEnabled(FTarvek->StartStopEnabled());
    cbxManualMode->setChecked(FTarvek->ManualMode());
    cbxManualMode->setEnabled(FTarvek->ManualModeEnabled());
    for (QButtonGroup *g : {rgSwitchValve, rgArgonValve, rgFan, rgDesCoil, rgState})
        for (auto *b : g->buttons())
            b->setEnabled(FTarvek->ManualControlsEnabled());
    // The search covers the boxes inside pnlManualMode but not the panel itself. Disabling the
    // panel would also disable cbxManualMode, which sits in it and follows its own condition,
    // ManualModeEnabled.
    for (auto *box : pnlManualMode->findChildren<QGroupBox *>())
        box->setEnabled(FTarvek->ManualControlsEnabled());
    Button2->setEnabled(FTarvek->ManualControlsEnabled());
    Select(rgSwitchValve, FTarvek->SwitchValve());
    Select(rgArgonValve, FTarvek->ArgonValve());
    Select(rgFan, FTarvek->Fan());
    Select(rgDesCoil, FTarvek->DesorpCoil());
    Select(rgState, FTarvek->ManualState());
    if (GasGrid) {
        // setText and setFlags both raise itemChanged. Without this flag, each refresh that
        // altered a threshold cell would come back through GasCellChanged as a user edit, so it
        // must stay set until the loop is done.
        FFilling = true;
        for (int r = 0; r < 4; ++r) {
            QTableWidgetItem *item = GasGrid->item(r, 1);
            // Text is written only when it differs, so an unchanged cell is not set again on every
            // refresh.
            if (item->text() != FTarvek->GasText(r + 1))
                item->setText(FTarvek->GasText(r + 1));
            if (r < 2) {
                // CanEditRows uses the model's row numbers. If it holds only 2, grid row 1 becomes
                // editable and grid row 0 stays enabled but closed to selection and editing.
                const bool editable = FTarvek->CanEditRows().count(r + 1) != 0;
                item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                        : Qt::ItemIsEnabled);
            }
        }
        FFilling = false;
    }
}
