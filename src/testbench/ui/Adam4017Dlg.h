#pragma once
// The ADAM 4017+ and Acromag 913 windows: a LED display per current input and the data log
// grid with "Clear" and "Save".

#include "testbench/ui/DeviceWindow.h"

#include <QList>

class QPushButton;
class TAnalogInputModel;
class TLEDNumber;
class TStringGridView;

class TAnalogInputWindow : public TDeviceWindow
{
    Q_OBJECT
public:
    TAnalogInputWindow(TAnalogInputModel *model, QWidget *parent);
    TAnalogInputModel *Analog() const { return FAnalog; }

    void Button1Click(); // "Clear"
    void Button2Click(); // "Save"

    QList<TLEDNumber *> ledCh;
    TStringGridView *AdvStringGrid1;
    QPushButton *Button1, *Button2;

protected:
    void RefreshValues() override;

private:
    TAnalogInputModel *FAnalog;
};

class TfrmAdam4017 : public TAnalogInputWindow
{
    Q_OBJECT
public:
    explicit TfrmAdam4017(QWidget *parent = nullptr);
};
