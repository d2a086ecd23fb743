#pragma once
// The single-value and valve panels of the test bench: the Ostrel temperature display, the
// pressure transmitter, the R482K907 sixteen-valve driver board and the EL-FLOW mass-flow
// controller.  Each is a device model of the frame; its window only shows the model's texts.

#include "testbench/core/DeviceModel.h"

// Tenths of a degree in two's complement, as the Ostrel sends them (above 60000 negative).
double OstrelDegrees(Word raw);

// The Ostrel: register 1070 (function 03) on every tick, shown with "#.##".
class TOstrelModel : public TDeviceModel
{
    Q_OBJECT
public:
    explicit TOstrelModel(QObject *parent = nullptr);
    TModbusClient *Client() const { return FClient; }
    QString TemperatureText() const { return FText; }

protected:
    void IssuePoll() override;
    void Blank() override { FText.clear(); }

private:
    void HoldingRegistersRead(const TTransactionInfo &info, Word start, Word count, const TRegValues &values);

    TModbusClient *FClient;
    QString FText;
};

// The pressure transmitter: input registers 8 and 9 (an IEEE single in bar, register 8 high)
// on every tick, shown with "%6.5f".
class TPressureTransmitterModel : public TDeviceModel
{
    Q_OBJECT
public:
    explicit TPressureTransmitterModel(QObject *parent = nullptr);
    TModbusClient *Client() const { return FClient; }
    QString PressureText() const { return FText; }

protected:
    void IssuePoll() override;
    void Blank() override { FText.clear(); }

private:
    void InputRegistersRead(const TTransactionInfo &info, Word start, Word count, const TRegValues &values);

    TModbusClient *FClient;
    QString FText;
};
