/*
 * Shows a single pressure reading: the constructor gives the base window its model and builds the
 * LED display, and RefreshValues copies the model's ready-made text into it, leaving number
 * formatting to the model.
 */
#include "testbench/ui/PressureTransDlg.h"

#include "platform/ui/LedNumber.h"
#include "testbench/core/PanelModels.h"
#include "testbench/ui/OstrelDlg.h"

#include <QHBoxLayout>

TfrmPressureTransmitter::TfrmPressureTransmitter(QWidget *parent)
    : TDeviceWindow(new TPressureTransmitterModel, false, parent)
{
    FTransmitter = static_cast<TPressureTransmitterModel *>(Model());
    ledRGM = NewPanelLed(6, QStringLiteral("Pressure (bar)"));
    auto *row = new QHBoxLayout;
    row->addWidget(ledRGM);
    row->addStretch();
    Body()->addLayout(row);
    Body()->addStretch();
    resize(400, 240);
    Refresh();
}

void TfrmPressureTransmitter::RefreshValues()
{
    ledRGM->SetText(FTransmitter->PressureText());
}
