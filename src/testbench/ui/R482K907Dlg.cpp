/*
 * Operates a valve board by hand or through a repeating soak test, with a TR482K907Model doing the
 * work. Clicks select a valve or start and stop the test, and RefreshValues then makes the radio
 * buttons, the latching button and the counter follow the model. What the model reports therefore
 * wins over what the last click left on the screen.
 */
#include "testbench/ui/R482K907Dlg.h"

#include "platform/ui/SpinNumberEdit.h"
#include "testbench/core/R482K907Model.h"
#include "widgets/ui/Odometer.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

TfrmR482K907::TfrmR482K907(QWidget *parent) : TDeviceWindow(new TR482K907Model, false, parent)
{
    FBoard = static_cast<TR482K907Model *>(Model());
    // No scan rate on this board.
    RxSpinEdit1->hide();
    for (auto *label : findChildren<QLabel *>())
        if (label->text() == QLatin1String("Scan rate:") || label->text() == QLatin1String("(msec)"))
            label->hide();
    lblResponses->setText(QStringLiteral("Valid Responses:"));

    rgValveCmd = new QGroupBox(QStringLiteral("Valve"));
    rgValveButtons = new QButtonGroup(this);
    auto *grid = new QGridLayout(rgValveCmd);
    for (int i = 0; i <= TR482K907Model::LastItem; ++i) {
        auto *b = new QRadioButton(i == 0 ? QStringLiteral("Reset") : QString::number(i));
        // The button's id is the model's item index, so 0 is Reset and the id can be passed to
        // SelectValve unchanged.
        rgValveButtons->addButton(b, i);
        // Six columns, filled column by column as a radio group does.
        const int rows = (TR482K907Model::LastItem + 1 + 5) / 6;
        // The row count is the number of items divided by six, rounded up. With a LastItem of 12,
        // say, 13 items give 18 / 6 = 3 rows, and item 4 lands in row 1 of column 1.
        grid->addWidget(b, i % rows, i / rows);
    }

    btnSoakTest = new QToolButton;
    btnSoakTest->setCheckable(true);
    btnSoakTest->setText(QStringLiteral("Start Soak Test"));
    btnSoakTest->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnSoakTest->setMinimumWidth(110);
    SpinEdit1 = new QSpinBox;
    SpinEdit1->setRange(10, 3600);
    SpinEdit1->setSingleStep(5);
    SpinEdit1->setValue(30);
    auto *intervalLabel = new QLabel(QStringLiteral("Interval:"));
    intervalLabel->setBuddy(SpinEdit1);
    Odometer1 = new TOdometer;
    Odometer1->SetDigitCount(4);
    Odometer1->SetRedDigitCount(0);
    Odometer1->SetAnimationType(atAsynchronous);
    Odometer1->SetFrameInterval(30);
    Odometer1->SetValue(0);

    auto *soak = new QHBoxLayout;
    soak->addWidget(btnSoakTest);
    soak->addSpacing(8);
    soak->addWidget(intervalLabel);
    soak->addWidget(SpinEdit1);
    soak->addWidget(new QLabel(QStringLiteral("seconds")));
    soak->addSpacing(12);
    auto *counter = new QVBoxLayout;
    counter->addWidget(new QLabel(QStringLiteral("Counter")));
    counter->addWidget(Odometer1);
    soak->addLayout(counter);
    soak->addStretch();
    Body()->addWidget(rgValveCmd);
    Body()->addLayout(soak);
    Body()->addStretch();

    connect(rgValveButtons, &QButtonGroup::idClicked, this, [this](int id) { rgValveCmdClick(id); });
    connect(btnSoakTest, &QToolButton::clicked, this, [this] { btnSoakTestClick(); });
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this](int v) { FBoard->SetIntervalSeconds(v); });
    resize(440, 320);
    Refresh();
}

void TfrmR482K907::rgValveCmdClick(int itemIndex)
{
    FBoard->SelectValve(itemIndex);
}

void TfrmR482K907::btnSoakTestClick()
{
    // The button is checkable, so its state has already flipped when clicked arrives: checked
    // means the user has just asked for a start.
    if (btnSoakTest->isChecked()) {
        // The spin box got its initial 30 before its signal was connected, so the model may not
        // have heard of it. The interval is therefore sent before each start.
        FBoard->SetIntervalSeconds(SpinEdit1->value());
        FBoard->StartSoakTest();
    } else {
        FBoard->StopSoakTest();
    }
}

void TfrmR482K907::RefreshValues()
{
    const int item = FBoard->ItemIndex();
    if (rgValveButtons->checkedId() != item) {
        if (QAbstractButton *b = rgValveButtons->button(item)) {
            b->setChecked(true);
        } else if (QAbstractButton *c = rgValveButtons->checkedButton()) {
            // An exclusive group does not let its checked button be cleared. When the model's item
            // has no button, exclusivity is lifted for a moment so that no valve appears selected.
            rgValveButtons->setExclusive(false);
            c->setChecked(false);
            rgValveButtons->setExclusive(true);
        }
    }
    const bool running = FBoard->SoakTestRunning();
    btnSoakTest->setEnabled(FBoard->SoakTestEnabled());
    // Follows the model and not the click, so the button pops up again when the test has ended or
    // did not start.
    btnSoakTest->setChecked(running);
    btnSoakTest->setText(running ? QStringLiteral("Stop Soak Test") : QStringLiteral("Start Soak Test"));
    SpinEdit1->setEnabled(!running);
    // An unchanged count leaves the odometer alone, so frequent refreshes do not set the same
    // value again.
    if (Odometer1->Value() != FBoard->Counter())
        Odometer1->SetValue(FBoard->Counter());
}
