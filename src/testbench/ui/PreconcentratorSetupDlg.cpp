/*
 * Builds the window for an oven controller and a monitor controller and keeps it in step with a
 * TPreconcentratorModel. Button clicks go to the model, two of them with the oven widget's set
 * point, and RefreshValues pulls texts, colours and enabled states back. The set point travels
 * both ways: a fresh controller reading is written into the oven widget, and the widget's value is
 * then handed to the model on every refresh. FSetPointReads and FSelectedRow remember what was
 * last taken over, so that repeated refreshes do not undo what the user has changed in between.
 */
#include "testbench/ui/PreconcentratorSetupDlg.h"

#include "platform/ui/LedNumber.h"
#include "platform/ui/StringGridView.h"
#include "testbench/core/PreconcentratorModel.h"
#include "testbench/ui/InputSpinValue.h"
#include "widgets/ui/Cal3300rs485.h"
#include "widgets/ui/CustomButtons.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
TLEDNumber *NewLed(const char *name, const QString &caption)
{
    auto *led = new TLEDNumber;
    led->setObjectName(QLatin1String(name));
    led->SetColumns(5);
    led->SetCaption(caption);
    return led;
}

// One flag decides both whether the widget accepts a set point and whether its controls start
// enabled. The oven widget is created with true and the monitor with false, so the monitor stays a
// pure display.
TCal3300rs485 *NewCal(const char *name, bool setPoint)
{
    auto *w = new TCal3300rs485;
    w->setObjectName(QLatin1String(name));
    w->SetAllowSetPoint(setPoint);
    w->SetControlsEnabled(setPoint);
    w->SetDecimalPlaces(1);
    w->SetCaption(QStringLiteral("0.0"));
    return w;
}
} // namespace

TfrmPreconcentrator::TfrmPreconcentrator(QWidget *parent) : TDeviceWindow(new TPreconcentratorModel, false, parent)
{
    // The cast is unchecked. It holds because the constructor hands a TPreconcentratorModel to
    // TDeviceWindow, so the two must be changed together.
    FPrecon = static_cast<TPreconcentratorModel *>(Model());
    // The model asks for numbers through this callback and so needs no dialog code of its own.
    // Note the argument order: the maximum comes before the minimum.
    FPrecon->OnInputSpinValue = [](const QString &title, const QString &prompt, int &value, int max, int min) {
        return InputSpinValue(title, prompt, value, max, min);
    };
    Cal3300rs4851 = NewCal("Cal3300rs4851", true);
    // Starting limits and value, in force until RefreshValues sees a new set point reading and
    // replaces all three with the model's figures.
    Cal3300rs4851->SetSetPointMin(0);
    Cal3300rs4851->SetSetPointMax(200);
    Cal3300rs4851->SetSetPoint(20);
    Cal3300rs4851->OnSetTemp = [this](TCal3300rs485 *) { Cal3300rs4851SetTemp(); };
    Cal3300rs4852 = NewCal("Cal3300rs4852", false);

    VpLED_SP1P = NewLed("VpLED_SP1P", QStringLiteral("SP1.P (%)"));
    VpLED_PL1 = NewLed("VpLED_PL1", QStringLiteral("PL.1"));
    VpLED_OET = NewLed("VpLED_OET", QStringLiteral("Oven Element Temp"));
    VpLED_OPT = NewLed("VpLED_OPT", QStringLiteral("Oven Protection Temp"));
    btnSetPL1 = new QPushButton(QStringLiteral("Set"));
    btnSetPL1->setObjectName(QStringLiteral("btnSetPL1"));
    btnSetPL1->setToolTip(QStringLiteral("Set PL.1"));
    btnSetOPT = new QPushButton(QStringLiteral("Set"));
    btnSetOPT->setObjectName(QStringLiteral("btnSetOPT"));

    auto newReadOnly = [](const char *name) {
        auto *e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        e->setFixedWidth(80);
        return e;
    };
    edtBand = newReadOnly("edtBand");
    edtIntegral = newReadOnly("edtIntegral");
    edtDerivative = newReadOnly("edtDerivative");
    edtCycle = newReadOnly("edtCycle");
    btnTune = new QPushButton(QStringLiteral("Tune"));
    btnTune->setObjectName(QStringLiteral("btnTune"));

    StartButton1 = new TStartButton;
    StartButton1->setObjectName(QStringLiteral("StartButton1"));
    StartButton1->setToolTip(QStringLiteral("Start"));
    StopButton1 = new TStopButton;
    StopButton1->setObjectName(QStringLiteral("StopButton1"));
    StopButton1->setToolTip(QStringLiteral("Stop"));
    SaveFButton1 = new TSaveFButton;
    SaveFButton1->setObjectName(QStringLiteral("SaveFButton1"));
    SaveFButton1->setToolTip(QStringLiteral("Save to Disk"));
    AbandonButton1 = new TAbandonButton;
    AbandonButton1->setObjectName(QStringLiteral("AbandonButton1"));
    AbandonButton1->setToolTip(QStringLiteral("Clear"));

    StringGrid1 = new TStringGridView;
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    // Column widths belong to the model's grid, not to the view, and are set before the view is
    // attached. The first column gets 120, the others 100.
    for (int c = 0; c < TPreconcentratorModel::LogColumns; ++c)
        FPrecon->Grid().SetColWidth(c, c == 0 ? 120 : 100);
    // The view is given the address of the model's own grid, so log rows are not copied here and
    // the grid has to outlive the view's use of it.
    StringGrid1->SetGrid(&FPrecon->Grid());
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setMinimumHeight(200);

    auto *controllers = new QGridLayout;
    controllers->addWidget(new QLabel(QStringLiteral("Oven")), 0, 0, Qt::AlignHCenter);
    controllers->addWidget(new QLabel(QStringLiteral("Monitor")), 0, 1, Qt::AlignHCenter);
    controllers->addWidget(Cal3300rs4851, 1, 0, Qt::AlignTop);
    controllers->addWidget(Cal3300rs4852, 1, 1, Qt::AlignTop);
    auto *leds = new QGridLayout;
    leds->addWidget(VpLED_SP1P, 0, 0);
    leds->addWidget(VpLED_PL1, 0, 1);
    leds->addWidget(btnSetPL1, 1, 1);
    leds->addWidget(VpLED_OET, 0, 2);
    leds->addWidget(VpLED_OPT, 0, 3);
    leds->addWidget(btnSetOPT, 1, 3);
    auto *terms = new QFormLayout;
    terms->addRow(QStringLiteral("SP Prop Band"), edtBand);
    terms->addRow(QStringLiteral("Integral time (min)"), edtIntegral);
    terms->addRow(QStringLiteral("Derivative time (sec)"), edtDerivative);
    terms->addRow(QStringLiteral("Cycle time (time)"), edtCycle);
    terms->addRow(QString(), btnTune);
    auto *top = new QHBoxLayout;
    top->addLayout(controllers);
    top->addSpacing(12);
    top->addLayout(leds);
    top->addSpacing(12);
    top->addLayout(terms);
    top->addStretch();
    auto *buttons = new QHBoxLayout;
    // The element type is spelled out because the four buttons have different classes, and a plain
    // braced list could not deduce a common pointer type.
    for (QWidget *b : std::initializer_list<QWidget *>{StartButton1, StopButton1, SaveFButton1, AbandonButton1})
        buttons->addWidget(b);
    buttons->addStretch();
    Body()->addLayout(top);
    Body()->addLayout(buttons);
    Body()->addWidget(StringGrid1, 1);

    connect(btnTune, &QPushButton::clicked, this, [this] { btnTuneClick(); });
    connect(btnSetPL1, &QPushButton::clicked, this, [this] { FPrecon->SetPL1Click(); });
    connect(btnSetOPT, &QPushButton::clicked, this, [this] { FPrecon->SetOPTClick(); });
    connect(StartButton1, &QToolButton::clicked, this, [this] { FPrecon->StartClick(); });
    connect(StopButton1, &QToolButton::clicked, this, [this] { FPrecon->StopClick(); });
    connect(SaveFButton1, &QToolButton::clicked, this, [this] { FPrecon->SaveClick(); });
    connect(AbandonButton1, &QToolButton::clicked, this, [this] { FPrecon->ClearClick(); });
    resize(900, 620);
    // Has to stay last, since RefreshValues dereferences the widgets created above. The override
    // is reachable here, whereas a virtual call made from the base constructor would not get to
    // it.
    Refresh();
}

void TfrmPreconcentrator::Cal3300rs4851SetTemp()
{
    FPrecon->SetTemperature(Cal3300rs4851->SetPoint());
}

void TfrmPreconcentrator::btnTuneClick()
{
    FPrecon->TuneClick(Cal3300rs4851->SetPoint());
}

void TfrmPreconcentrator::RefreshValues()
{
    // A changed count means the controller's set point has been read again. The limits are written
    // before the value, so the new set point meets the new range and not the old one.
    if (FSetPointReads != FPrecon->SetPointReads()) {
        FSetPointReads = FPrecon->SetPointReads();
        Cal3300rs4851->SetSetPointMax(FPrecon->SetPointMax());
        Cal3300rs4851->SetSetPointMin(FPrecon->SetPointMin());
        Cal3300rs4851->SetSetPoint(float(FPrecon->OvenSetPoint()));
    } else if (float(FPrecon->OvenSetPoint()) != Cal3300rs4851->SetPoint() && FPrecon->OvenSetPoint() == 0) {
        // A shutdown sets the widget to 0 before the controller is read again.
        Cal3300rs4851->SetSetPoint(0);
    }
    // Must follow the block above. If the count has changed and the controller reports 150 while
    // the widget still shows 20, doing this first would hand the old 20 to the model. With an
    // unchanged count the widget leads: a model value of 20 and a widget at 80 makes the model 80.
    FPrecon->SetOvenSetPoint(Cal3300rs4851->SetPoint());
    // Without a reading to show, the caption is blanked so that the last number does not stay on
    // display as if it were current.
    if (FPrecon->OvenShown())
        Cal3300rs4851->SetValue(float(FPrecon->OvenValue()));
    else
        Cal3300rs4851->SetCaption(QString());
    if (FPrecon->MonitorShown())
        Cal3300rs4852->SetValue(float(FPrecon->MonitorValue()));
    else
        Cal3300rs4852->SetCaption(QString());
    Cal3300rs4852->SetOnColor(FPrecon->MonitorRed() ? QColor(255, 0, 0) : QColor(0, 255, 0));
    VpLED_SP1P->SetText(FPrecon->SP1PText());
    VpLED_PL1->SetText(FPrecon->PL1Text());
    VpLED_OET->SetText(FPrecon->OETText());
    VpLED_OPT->SetText(FPrecon->OPTText());
    edtBand->setText(FPrecon->BandText());
    edtIntegral->setText(FPrecon->IntegralText());
    edtDerivative->setText(FPrecon->DerivativeText());
    edtCycle->setText(FPrecon->CycleText());
    btnTune->setText(FPrecon->TuneCaption());
    Cal3300rs4851->SetControlsEnabled(FPrecon->ControlsEnabled());
    StartButton1->setEnabled(FPrecon->StartEnabled());
    StopButton1->setEnabled(FPrecon->StopEnabled());
    // The row is selected only when the model's choice changes, so a row the user has clicked
    // survives the refreshes in between. Both sides are compared from 0, so a model that starts at
    // row 0 triggers no selection.
    if (FSelectedRow != FPrecon->SelectedRow()) {
        FSelectedRow = FPrecon->SelectedRow();
        StringGrid1->selectRow(FSelectedRow);
    }
}
