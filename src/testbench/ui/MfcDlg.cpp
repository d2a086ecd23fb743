/*
 * Joins a flow controller widget and a slope entry to their model. Flow set points and slopes are
 * sent to the model when the user sets them, and the model's values return through
 * RefreshValues(). The widget keeps the user's set point until the model has read a new one.
 */
#include "testbench/ui/MfcDlg.h"

#include "platform/ui/SpinNumberEdit.h"
#include "testbench/core/MfcModel.h"
#include "widgets/ui/ELflowMfc.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmMfc::TfrmMfc(QWidget *parent) : TDeviceWindow(new TMfcModel, true, parent)
{
    // The base constructor was given a TMfcModel, so the cast holds.
    FMfc = static_cast<TMfcModel *>(Model());
    ELflowMfc1 = new TELflowMfc;
    ELflowMfc1->setObjectName(QStringLiteral("ELflowMfc1"));
    ELflowMfc1->SetControlsFont(TELflowMfc::BenchControlsFont());
    ELflowMfc1->SetAllowSetPoint(true);
    ELflowMfc1->SetControlsEnabled(true);
    ELflowMfc1->SetSetPointMax(100);
    ELflowMfc1->SetSetPoint(20);
    ELflowMfc1->SetDecimalPlaces(2);
    ELflowMfc1->OnSetFlow = [this](TELflowMfc *) { ELflowMfc1SetFlow(); };

    SetpointSlope = new TSpinNumberEdit;
    SetpointSlope->setObjectName(QStringLiteral("SetpointSlope"));
    SetpointSlope->setRange(0, 30000);
    SetpointSlope->setValue(0);
    SetpointSlope->SetMaxLength(5);
    btnSetSlope = new QPushButton(QStringLiteral("Set"));
    lbledtSlope = new QLineEdit;
    lbledtSlope->setReadOnly(true);
    auto *slopeLabel = new QLabel(QStringLiteral("Setpoint slope [1unit=0.1sec)"));
    slopeLabel->setBuddy(lbledtSlope);

    auto *slope = new QGridLayout;
    slope->addWidget(slopeLabel, 0, 0, 1, 3);
    slope->addWidget(lbledtSlope, 1, 0);
    slope->addWidget(SetpointSlope, 1, 1);
    slope->addWidget(btnSetSlope, 1, 2);
    slope->addWidget(new QLabel(QStringLiteral("(Default should be set to 400)")), 2, 1, 1, 2);
    auto *row = new QHBoxLayout;
    row->addWidget(ELflowMfc1, 0, Qt::AlignTop);
    row->addSpacing(16);
    row->addLayout(slope);
    row->addStretch();
    Body()->addLayout(row);
    Body()->addStretch();

    connect(btnSetSlope, &QPushButton::clicked, this, [this] { btnSetSlopeClick(); });
    resize(480, 300);
    // Comes last because the refresh uses the controls made above.
    Refresh();
}

void TfrmMfc::ELflowMfc1SetFlow()
{
    FMfc->SetFlow(ELflowMfc1->SetPoint());
}

void TfrmMfc::btnSetSlopeClick()
{
    // The slope is sent only on this click; the read-only edit beside it shows the model's text,
    // not this entry.
    FMfc->SetSlope(SetpointSlope->value());
}

void TfrmMfc::RefreshValues()
{
    // While there is no suffix the title is remembered as the plain name. Afterwards the title is
    // built from that name each time, so "Flow 1" with the suffix " (x)" stays "Flow 1 (x)"
    // however often this runs, and the suffix does not pile up.
    if (FMfc->CaptionSuffix().isEmpty())
        FName = windowTitle();
    else
        setWindowTitle(FName + FMfc->CaptionSuffix());
    if (ELflowMfc1->SetPointMax() != FMfc->SetPointMax())
        ELflowMfc1->SetSetPointMax(FMfc->SetPointMax());
    // Copies the set point once per new read. If the stored count is 2 and the model's is 3, the
    // value is taken over and 3 is stored; at the next refresh the widget is left as the user has
    // it.
    if (FSetPointReads != FMfc->SetPointReads()) {
        FSetPointReads = FMfc->SetPointReads();
        ELflowMfc1->SetSetPoint(FMfc->SetPoint());
    }
    if (FMfc->FlowShown())
        ELflowMfc1->SetValue(FMfc->Flow());
    else
        ELflowMfc1->SetCaption(QString());
    btnSetSlope->setEnabled(FMfc->SetSlopeEnabled());
    lbledtSlope->setText(FMfc->SlopeText());
}
