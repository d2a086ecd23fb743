/*
 * Builds the stepper board's window and ties its widgets to a TStepperBoardModel, which holds the
 * state. The spin edits and Switch1 to Switch4 write straight to model setters, while the Enable
 * button and Switch5 use handlers that call the model and then Refresh. RefreshValues goes the
 * other way and copies the model's state into the button, switches, LED labels and odometer. The
 * widgets therefore have to exist before the constructor's closing Refresh.
 */
#include "testbench/ui/StepperBoardDlg.h"

#include "platform/ui/SpinNumberEdit.h"
#include "testbench/core/StepperBoardModel.h"
#include "widgets/ui/Odometer.h"
#include "widgets/ui/Switch.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The label has no parent, so the caller must put it in a layout, whose widget then owns it. The
// width is fixed here, so text longer than columns is cut off instead of stretching the window.
QLabel *NewLedTextLabel(int columns, const QColor &lit)
{
    auto *label = new QLabel;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setBold(true);
    font.setPointSize(12);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { background: black; color: %1; padding: 3px; }").arg(lit.name()));
    // The font is fixed pitch, so a run of W's measures any text of that length. The 8 extra
    // pixels cover the style sheet's 3 pixel padding on both sides, 6 in all, and leave 2 spare.
    label->setFixedWidth(QFontMetrics(font).horizontalAdvance(QString(columns, QLatin1Char('W'))) + 8);
    return label;
}

// A labelled toggle: the caption above, the two meanings either side (set lights the left).
static QWidget *SwitchRow(TSwitch *sw, const QString &caption, const QString &left, const QString &right)
{
    // The switch stays in column 1 even when a meaning is empty, as with "Reset Count", which
    // passes two empty strings.
    auto *box = new QWidget;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(caption), 0, 0, 1, 3, Qt::AlignHCenter);
    if (!left.isEmpty())
        grid->addWidget(new QLabel(left), 1, 0, Qt::AlignRight);
    grid->addWidget(sw, 1, 1);
    if (!right.isEmpty())
        grid->addWidget(new QLabel(right), 1, 2, Qt::AlignLeft);
    return box;
}

TfrmStepperBoard::TfrmStepperBoard(QWidget *parent) : TDeviceWindow(new TStepperBoardModel, false, parent)
{
    // The cast holds because the initialiser above gave the base a TStepperBoardModel; change both
    // together.
    FBoard = static_cast<TStepperBoardModel *>(Model());
    lblResponses->setText(QStringLiteral("Valid Responses:"));

    ESBPosEdit1 = new TSpinNumberEdit;
    ESBPosEdit1->setObjectName(QStringLiteral("ESBPosEdit1"));
    ESBPosEdit1->setRange(0, TStepperBoardModel::MaxSpeed);
    ESBPosEdit2 = new TSpinNumberEdit;
    ESBPosEdit2->setObjectName(QStringLiteral("ESBPosEdit2"));
    ESBPosEdit2->setRange(0, TStepperBoardModel::MaxDispense);

    JvSwitch1 = new QPushButton(QStringLiteral("OFF"));
    JvSwitch1->setObjectName(QStringLiteral("JvSwitch1"));
    JvSwitch1->setCheckable(true);
    JvSwitch1->setFixedSize(56, 40);

    auto newSwitch = [](const char *name) {
        auto *s = new TSwitch;
        s->setObjectName(QLatin1String(name));
        s->SetCaptionHigh(QStringLiteral("1"));
        s->SetCaptionLow(QStringLiteral("0"));
        s->setFixedSize(48, 22);
        return s;
    };
    Switch1 = newSwitch("Switch1");
    Switch2 = newSwitch("Switch2");
    Switch3 = newSwitch("Switch3");
    Switch4 = newSwitch("Switch4");
    Switch5 = newSwitch("Switch5");
    // The position in this array is the model's switch number: Switch1 is 0 and Switch4 is 3.
    // RefreshValues uses the same order, so the two lists must stay alike. Switch5 is left out
    // because it is a command with its own handler.
    TSwitch *all[4] = {Switch1, Switch2, Switch3, Switch4};
    for (int i = 0; i < 4; ++i)
        all[i]->OnClick = [this, i](TSwitch *s) { FBoard->SetSwitch(i, s->BitSet()); };
    Switch5->OnClick = [this](TSwitch *) { Switch5Click(); };

    VpLEDLabel1 = NewLedTextLabel(24, QColor(255, 0, 0));
    VpLEDLabel1->setObjectName(QStringLiteral("VpLEDLabel1"));
    VpLEDLabel2 = NewLedTextLabel(5, QColor(0, 255, 0));
    VpLEDLabel2->setObjectName(QStringLiteral("VpLEDLabel2"));
    Odometer1 = new TOdometer;
    Odometer1->setObjectName(QStringLiteral("Odometer1"));
    Odometer1->SetDigitCount(8);
    Odometer1->SetRedDigitCount(0);
    Odometer1->SetAnimationType(atAsynchronous);
    Odometer1->SetValue(0);

    auto *settings = new QGridLayout;
    settings->addWidget(new QLabel(QStringLiteral("Speed")), 0, 0);
    settings->addWidget(ESBPosEdit1, 0, 1);
    settings->addWidget(new QLabel(QStringLiteral("Dispense Revolution")), 1, 0);
    settings->addWidget(ESBPosEdit2, 1, 1);
    auto *enable = new QVBoxLayout;
    enable->addWidget(JvSwitch1, 0, Qt::AlignHCenter);
    enable->addWidget(new QLabel(QStringLiteral("Enable")), 0, Qt::AlignHCenter);
    auto *top = new QHBoxLayout;
    top->addLayout(settings);
    top->addSpacing(16);
    top->addLayout(enable);
    top->addStretch();

    auto *switches = new QGridLayout;
    switches->addWidget(SwitchRow(Switch1, QStringLiteral("Direction"), QStringLiteral("Anti-clockwise"),
                                  QStringLiteral("Clockwise")), 0, 0);
    switches->addWidget(SwitchRow(Switch2, QStringLiteral("Dispense"), QStringLiteral("Dispense"),
                                  QStringLiteral("Continuous")), 0, 1);
    switches->addWidget(SwitchRow(Switch3, QStringLiteral("Digital Output"), QStringLiteral("On"),
                                  QStringLiteral("Off")), 1, 0);
    switches->addWidget(SwitchRow(Switch4, QStringLiteral("Async"), QStringLiteral("Asynchronous"),
                                  QStringLiteral("Synchronous")), 1, 1);
    switches->addWidget(SwitchRow(Switch5, QStringLiteral("Reset Count"), QString(), QString()), 2, 0);

    auto *inputs = new QGridLayout;
    inputs->addWidget(new QLabel(QStringLiteral("Digital Input")), 0, 0);
    inputs->addWidget(VpLEDLabel2, 0, 1, Qt::AlignLeft);
    inputs->addWidget(new QLabel(QStringLiteral("Count")), 1, 0, 1, 2);
    inputs->addWidget(Odometer1, 2, 0, 1, 2, Qt::AlignLeft);
    inputs->addWidget(VpLEDLabel1, 3, 0, 1, 2, Qt::AlignLeft);

    Body()->addLayout(top);
    Body()->addLayout(switches);
    Body()->addLayout(inputs);
    Body()->addStretch();

    // Connected after setRange, so setting up the edits writes nothing to the model. RefreshValues
    // leaves both edits alone, so they keep what the user typed.
    connect(ESBPosEdit1, &QSpinBox::valueChanged, this, [this](int v) { FBoard->SetSpeed(v); });
    connect(ESBPosEdit2, &QSpinBox::valueChanged, this, [this](int v) { FBoard->SetDispenseRevolutions(v); });
    connect(JvSwitch1, &QPushButton::clicked, this, [this] { JvSwitch1Click(); });
    resize(520, 520);
    Refresh();
}

// A checkable button has already toggled when clicked arrives, so isChecked is the wanted state.
// Refresh then shows what the model holds.
void TfrmStepperBoard::JvSwitch1Click()
{
    FBoard->SetEnable(JvSwitch1->isChecked());
    Refresh();
}

void TfrmStepperBoard::Switch5Click()
{
    // The switch set itself on the click; a refused write lets it go back.
    FBoard->ResetCount();
    Refresh();
}

void TfrmStepperBoard::RefreshValues()
{
    // setChecked does not emit clicked, so refreshing cannot re-enter JvSwitch1Click.
    JvSwitch1->setChecked(FBoard->Enabled());
    JvSwitch1->setText(FBoard->Enabled() ? QStringLiteral("ON") : QStringLiteral("OFF"));
    TSwitch *all[4] = {Switch1, Switch2, Switch3, Switch4};
    for (int i = 0; i < 4; ++i) {
        all[i]->SetBitSet(FBoard->Switch(i));
        all[i]->SetIsEnabled(FBoard->SwitchesEnabled());
    }
    Switch5->SetBitSet(FBoard->ResetSwitch());
    VpLEDLabel1->setText(FBoard->ErrorText());
    VpLEDLabel2->setText(FBoard->DigitalInputText());
    // Compares the model's change counter, not the count itself. If FCountChanges is 3 and the
    // model reports 4, the odometer is set once; the next refresh finds 4 on both sides and leaves
    // it alone.
    if (FCountChanges != FBoard->CountChanges()) {
        FCountChanges = FBoard->CountChanges();
        Odometer1->SetValue(FBoard->Count());
    }
}
