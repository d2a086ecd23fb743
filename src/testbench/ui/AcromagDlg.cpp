/*
 * Shows the gas meter count of a TAcromag942Model and passes the user's reset and event rate to
 * it. The constructor builds the widgets and connects them to the model; RefreshValues copies the
 * count and the enabled states back, so the model decides when either control may be used.
 */
#include "testbench/ui/AcromagDlg.h"

#include "platform/ui/LedNumber.h"
#include "platform/ui/SpinNumberEdit.h"
#include "testbench/core/AnalogInputModels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TfrmAcromag::TfrmAcromag(QWidget *parent) : TDeviceWindow(new TAcromag942Model, true, parent)
{
    // The cast holds because the constructor passes a TAcromag942Model to the base class; change
    // both together.
    FAcromag = static_cast<TAcromag942Model *>(Model());
    ledRGM = new TLEDNumber;
    ledRGM->SetColumns(4);
    ledRGM->SetLitColor(QColor(0, 255, 0));
    ledRGM->SetOffColor(QColor(0, 60, 0));
    ledRGM->SetCaption(QStringLiteral("Rotary Gas Meter"));
    btnReset = new QPushButton(QStringLiteral("Event counter Reset"));
    RxSpinEdit2 = new TSpinNumberEdit;
    RxSpinEdit2->setRange(0, 600000);
    // Set before valueChanged is connected, so this starting value is not sent to the model. The
    // six-digit limit fits the maximum of 600000.
    RxSpinEdit2->setValue(60000);
    RxSpinEdit2->SetMaxLength(6);
    RxSpinEdit2->SetCheckOnExit(true);
    RxSpinEdit2->setSingleStep(1000);

    auto *top = new QHBoxLayout;
    top->addWidget(ledRGM);
    top->addStretch();
    auto *rate = new QHBoxLayout;
    auto *rateLabel = new QLabel(QStringLiteral("Event rate:"));
    rateLabel->setBuddy(RxSpinEdit2);
    rate->addWidget(btnReset);
    rate->addSpacing(12);
    rate->addWidget(rateLabel);
    rate->addWidget(RxSpinEdit2);
    rate->addWidget(new QLabel(QStringLiteral("(msec)")));
    rate->addStretch();
    Body()->addLayout(top);
    Body()->addLayout(rate);
    Body()->addStretch();
    connect(btnReset, &QPushButton::clicked, this, [this] { FAcromag->EventCounterReset(); });
    connect(RxSpinEdit2, &QSpinBox::valueChanged, this, [this](int v) { FAcromag->SetEventRate(v); });
    resize(420, 260);
    Refresh();
}

void TfrmAcromag::RefreshValues()
{
    ledRGM->SetText(FAcromag->CountText());
    btnReset->setEnabled(FAcromag->ResetEnabled());
    RxSpinEdit2->setEnabled(FAcromag->EventRateEnabled());
}
