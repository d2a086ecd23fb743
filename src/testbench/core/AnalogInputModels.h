#pragma once
// The analog input modules of the test bench: the ADAM 4017+ (eight current inputs), the
// Acromag 913 (four current inputs) and the Acromag 942 (a pulse counter on a rotary gas meter,
// with its counting window).  Each is a device model of the frame; the grid windows keep their
// readings in a string grid, one timestamped row per normal reply.

#include "platform/core/Clock.h"
#include "platform/core/StringGridModel.h"
#include "testbench/core/DeviceModel.h"

#include <QStringList>

// Current in mA of the modules' raw values (computed in extended precision).
long double Adam4017Milliamps(Word raw);     // raw x 16 / 65535 + 4
long double Acromag913Milliamps(Word raw);   // signed raw x 0.0008 + 4
// The time column of a reading: the locale's short date and long time.
QString ReadingTimeText(TDateTime when);

// What the grid windows share: channel texts and the data log grid.
class TAnalogInputModel : public TDeviceModel
{
    Q_OBJECT
public:
    TAnalogInputModel(const QString &caption, int channels, QObject *parent);

    int Channels() const { return int(FChannelText.size()); }
    QString ChannelText(int ch) const { return FChannelText.value(ch); }
    TStringGridModel &Grid() { return FGrid; }
    // The grid row the next reading goes to (1 after creation or Clear).
    int NextRow() const { return FRow; }
    // "Clear": all readings go, the next one is written to row 1.
    void Clear();
    // "Save": the whole grid, header first, as CSV.  EInOutError when it cannot be written.
    void SaveToCsv(const QString &fileName) const;

    TModbusClient *Client() const { return FClient; }

protected:
    void Blank() override;
    void InitState() override;
    void SetChannels(const QStringList &texts);
    void AppendLogRow();

    TModbusClient *FClient;

private:
    QStringList FChannelText;
    TStringGridModel FGrid;
    int FRow = 1;
};

class TAdam4017Model : public TAnalogInputModel
{
    Q_OBJECT
public:
    explicit TAdam4017Model(QObject *parent = nullptr);
    TModbusClient *mcAdam4017() const { return FClient; }

protected:
    void IssuePoll() override;

private:
    void InputRegistersRead(const TTransactionInfo &info, Word startReg, Word regCount, const TRegValues &values);
};

class TAcromag913Model : public TAnalogInputModel
{
    Q_OBJECT
public:
    explicit TAcromag913Model(QObject *parent = nullptr);
    TModbusClient *mcAcromag() const { return FClient; }

protected:
    void IssuePoll() override;

private:
    void InputRegistersRead(const TTransactionInfo &info, Word startReg, Word regCount, const TRegValues &values);
};

// The Acromag 942: free running until "Event counter Reset", then a counting window of the
// "Event rate:" length, then stopped until the next reset or scan rate change.  The window ends
// at its time: a poll still outstanding when it ends counts as a poll but neither changes the
// display nor restarts polling.
class TAcromag942Model : public TDeviceModel
{
    Q_OBJECT
public:
    enum TCountState { csFreeRunning, csCounting, csStopped };

    explicit TAcromag942Model(QObject *parent = nullptr);
    TModbusClient *mcAcromag() const { return FClient; }

    QString CountText() const { return FCountText; }
    TCountState State() const { return FState; }
    TPollTimer &EventTimer() { return FEventTimer; }
    bool ResetEnabled() const { return FResetEnabled; }
    bool EventRateEnabled() const { return FEventRateEnabled; }

    // "Event counter Reset" (nothing while the connection is closed).
    void EventCounterReset();
    // "Event rate:" changed: the counting window's length, without starting it.
    void SetEventRate(double ms);
    // The event timer fired: the counting window ends.
    void EventTimerTimer();
    void SetScanRate(double ms) override;
    void Close() override;

protected:
    void IssuePoll() override;
    void Blank() override;
    bool CanRestartPollTimer() const override { return FState != csStopped; }

private:
    void InputRegistersRead(const TTransactionInfo &info, Word startReg, Word regCount, const TRegValues &values);

    TModbusClient *FClient;
    TPollTimer FEventTimer;
    QString FCountText;
    TCountState FState = csFreeRunning;
    bool FResetEnabled = true;
    bool FEventRateEnabled = true;
    std::set<std::uint32_t> FEndedPolls; // polls out when the counting window ended
};
