/*
 * Builds a window around a new temperature model and copies the model's text into one LED display.
 */
#include "testbench/ui/OstrelDlg.h"

#include "platform/ui/LedNumber.h"
#include "testbench/core/PanelModels.h"

#include <QHBoxLayout>

// The display is returned without a parent, so the caller must place or own it.
TLEDNumber *NewPanelLed(int columns, const QString &caption)
{
    auto *led = new TLEDNumber;
    led->setObjectName(QStringLiteral("ledRGM"));
    led->SetColumns(columns);
    led->SetLitColor(QColor(0, 255, 0));
    led->SetOffColor(QColor(0, 60, 0));
    led->SetCaption(caption);
    return led;
}

TfrmOstrel::TfrmOstrel(QWidget *parent) : TDeviceWindow(new TOstrelModel, false, parent)
{
    // The unchecked cast relies on the TOstrelModel passed to the base constructor.
    FOstrel = static_cast<TOstrelModel *>(Model());
    ledRGM = NewPanelLed(4, QStringLiteral("Temperature"));
    auto *row = new QHBoxLayout;
    row->addWidget(ledRGM);
    row->addStretch();
    Body()->addLayout(row);
    Body()->addStretch();
    resize(380, 240);
    // Comes last because RefreshValues dereferences both FOstrel and ledRGM.
    Refresh();
}

void TfrmOstrel::RefreshValues()
{
    ledRGM->SetText(FOstrel->TemperatureText());
}
