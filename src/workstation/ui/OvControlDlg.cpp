/*
 * Builds the radio groups over a TOvControlModel and keeps the buttons equal to what the model
 * holds. A click goes through ClickItem to the model, and the model's changes come back through
 * OnSelectionChanged to ShowSelection. The model is opened when the window is shown and closed in
 * done() or, at the latest, in the destructor.
 */
#include "workstation/ui/OvControlDlg.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmOvControl::TfrmOvControl(TOVII *link, TDM *dm, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOvControl"));
    setWindowTitle(TOvControlModel::Caption);
    // Must exist before the first NewGroup call, which already reads the selection from it. As a
    // child of the dialog it is deleted after the destructor body has run.
    Model = new TOvControlModel(link, dm, this);

    auto *outer = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    outer->addLayout(grid);

    rgMode = NewGroup(this, ocMode, "rgMode", false);
    rgGain = NewGroup(this, ocGain, "rgGain", false);
    grid->addWidget(rgMode, 0, 0);
    grid->addWidget(rgGain, 0, 1);

    // Builds one trap's box with its heat, cool and flush groups stacked, and returns all four so
    // that std::tie can fill the members.
    auto trapBox = [&](const QString &title, TOvControlGroup heat, const char *heatName, TOvControlGroup cool,
                       const char *coolName, TOvControlGroup flush, const char *flushName) {
        auto *box = new QGroupBox(title, this);
        auto *v = new QVBoxLayout(box);
        QGroupBox *groups[3] = {NewGroup(box, heat, heatName, true), NewGroup(box, cool, coolName, true),
                                NewGroup(box, flush, flushName, true)};
        for (QGroupBox *g : groups)
            v->addWidget(g);
        return std::make_tuple(box, groups[0], groups[1], groups[2]);
    };
    QGroupBox *trap1, *trap2;
    std::tie(trap1, rgHeatTrap1, rgCoolTrap1, rgFlush1) =
        trapBox(QStringLiteral("Gold Trap 1"), ocHeatTrap1, "rgHeatTrap1", ocCoolTrap1, "rgCoolTrap1", ocFlush1, "rgFlush1");
    std::tie(trap2, rgHeatTrap2, rgCoolTrap2, rgFlush2) =
        trapBox(QStringLiteral("Gold Trap 2"), ocHeatTrap2, "rgHeatTrap2", ocCoolTrap2, "rgCoolTrap2", ocFlush2, "rgFlush2");
    grid->addWidget(trap1, 1, 0);
    grid->addWidget(trap2, 1, 1);

    auto *valves = new QWidget(this);
    auto *vh = new QHBoxLayout(valves);
    vh->setContentsMargins(0, 0, 0, 0);
    rgBlockValve = NewGroup(valves, ocBlockValve, "rgBlockValve", true);
    rgValve1 = NewGroup(valves, ocValve1, "rgValve1", true);
    rgValve2 = NewGroup(valves, ocValve2, "rgValve2", true);
    rgArgon = NewGroup(valves, ocArgon, "rgArgon", true);
    for (QGroupBox *g : {rgBlockValve, rgValve1, rgValve2, rgArgon})
        vh->addWidget(g);
    grid->addWidget(valves, 2, 0, 1, 2);

    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *bh = new QHBoxLayout;
    bh->addStretch(1);
    bh->addWidget(close);
    outer->addLayout(bh);

    // Groups the model does not want are hidden, not left out. Each number below
    // OvControlGroupCount must have passed through NewGroup by now, because its box is used
    // without a null test.
    for (int g = 0; g < OvControlGroupCount; ++g)
        FGroups[g]->setVisible(Model->Visible(TOvControlGroup(g)));
    Model->OnSelectionChanged = [this](TOvControlGroup g) { ShowSelection(g); };
    // A fixed dialog.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TfrmOvControl::~TfrmOvControl()
{
    // Cleared first, so that Close() cannot call back into a dialog that is being destroyed.
    Model->OnSelectionChanged = nullptr;
    Model->Close();
}

// Each button's id is its item's index, so a click and Model->Selection use the same numbers; the
// second item of rgMode is named "rgMode_1".
QGroupBox *TfrmOvControl::NewGroup(QWidget *parent, TOvControlGroup g, const char *name, bool horizontal)
{
    auto *box = new QGroupBox(TOvControlModel::GroupCaption(g), parent);
    box->setObjectName(QLatin1String(name));
    QBoxLayout *l = horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout(box)) : new QVBoxLayout(box);
    auto *buttons = new QButtonGroup(box);
    const QStringList items = TOvControlModel::Items(g);
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items.at(i), box);
        b->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
        buttons->addButton(b, i);
        l->addWidget(b);
    }
    // The model decides what is selected (a click that waits still shows the new item).
    connect(buttons, &QButtonGroup::idClicked, this, [this, g](int id) { ClickItem(g, id); });
    // Both arrays are filled before ShowSelection, which finds the buttons through FButtons.
    FGroups[g] = box;
    FButtons[g] = buttons;
    ShowSelection(g);
    return box;
}

// Gives nullptr for an item number without a button; the group itself must have been built.
QRadioButton *TfrmOvControl::Item(TOvControlGroup g, int item) const
{
    return qobject_cast<QRadioButton *>(FButtons[g]->button(item));
}

// Qt has already checked the clicked button when this runs, so the display is set from the model
// again afterwards.
void TfrmOvControl::ClickItem(TOvControlGroup g, int item)
{
    Model->GroupClicked(g, item);
    // A refused or queued click: the buttons show what the model holds.
    if (FButtons[g])
        ShowSelection(g);
}

// A negative selection means that no item is chosen. With item 1 checked and a selection of -1,
// exclusivity is lifted, the buttons are unchecked and exclusivity is restored. A number without a
// button leaves the display as it was. setChecked does not emit idClicked, so showing a selection
// never sends a command.
void TfrmOvControl::ShowSelection(TOvControlGroup g)
{
    QButtonGroup *buttons = FButtons[g];
    if (!buttons)
        return;
    const int selected = Model->Selection(g);
    if (selected < 0) {
        // No selection: a radio group cannot uncheck its last button unless it is not exclusive.
        buttons->setExclusive(false);
        for (QAbstractButton *b : buttons->buttons())
            b->setChecked(false);
        buttons->setExclusive(true);
    } else if (QAbstractButton *b = buttons->button(selected)) {
        b->setChecked(true);
    }
}

void TfrmOvControl::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    Model->Open();
}

// The Close button, Escape and the close box all end here. The model is closed while the dialog is
// still up, before QDialog hides it and emits its result signals. The destructor closes the model
// again, so Close() has to accept a second call.
void TfrmOvControl::done(int result)
{
    Model->Close();
    QDialog::done(result);
}
