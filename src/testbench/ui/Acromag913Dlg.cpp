/*
 * Builds the shared analog input window around a TAcromag913Model and sets its starting size.
 */
#include "testbench/ui/Acromag913Dlg.h"

#include "testbench/core/AnalogInputModels.h"

TfrmAcromag913::TfrmAcromag913(QWidget *parent) : TAnalogInputWindow(new TAcromag913Model, parent)
{
    resize(480, 380);
}
