#pragma once
// The Acromag 913 window: four current inputs and the data log grid.

#include "testbench/ui/Adam4017Dlg.h"

class TfrmAcromag913 : public TAnalogInputWindow
{
    Q_OBJECT
public:
    explicit TfrmAcromag913(QWidget *parent = nullptr);
};
