#pragma once
// The R482K907 sixteen-valve driver board: one valve at a time through a mask written to
// register 1000 (bit k-1 for valve k, 0 for "Reset"), and the soak test that steps through
// Reset, 1 .. 16 again and again, holding each for the interval.  The board is not polled; each
// write's completion counts as a poll and, while the soak test runs, restarts the soak timer, so
// a step is held for the interval plus the write's transaction time.

#include "testbench/core/DeviceModel.h"

// The register value of a "Valve" item: 0 for "Reset" (index 0) or no selection (-1), else
// 1 << (index - 1).
Word ValveMask(int itemIndex);

class TR482K907Model : public TDeviceModel
{
    Q_OBJECT
public:
    static constexpr int LastItem = 16;

    explicit TR482K907Model(QObject *parent = nullptr);
    TModbusClient *Client() const { return FClient; }

    // The "Valve" selection: -1 none, 0 "Reset", 1..16 a valve.
    int ItemIndex() const { return FItemIndex; }
    // Selecting an item writes its mask (by the user or by the soak test).  With the connection
    // closed the client refuses the request and the error box shows why.
    void SelectValve(int itemIndex);

    // The soak test button can be used once the window is set up.
    bool SoakTestEnabled() const { return FSetUp; }
    bool SoakTestRunning() const { return FSoakRunning; }
    // Cycles from 16 back to Reset.
    quint32 Counter() const { return FCounter; }
    // "Interval:" in seconds (10..3600).
    int IntervalSeconds() const { return FIntervalSeconds; }
    void SetIntervalSeconds(int s);
    void StartSoakTest();
    void StopSoakTest();
    TPollTimer &SoakTimer() { return FSoakTimer; }
    void TimerSoakTestTimer();

    void Close() override;

protected:
    void IssuePoll() override {}
    void InitState() override;
    void TransactionProcessed(TModbusClient *client, const TTransactionInfo &info, Byte command, bool custom) override;

private:
    TModbusClient *FClient;
    TPollTimer FSoakTimer;
    int FItemIndex = -1;
    int FIntervalSeconds = 30;
    quint32 FCounter = 0;
    bool FSetUp = false;
    bool FSoakRunning = false;
};
