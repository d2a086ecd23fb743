#pragma once
// The device-window frame without the window: what every device window of the test bench
// repeats.  A device model owns its poll timer and its Modbus client(s), counts polls and
// replies, keeps one poll of its own outstanding (the timer stops when a request goes out and
// restarts when the client reports the transaction processed), changes the scan rate, links an
// optional chart recorder, and tells its window through OnChanged whenever something shown has
// changed.  A window of a device kind derives its model from this class: it adds its clients
// with AddClient, issues its requests in IssuePoll through Track, decodes the replies in its
// clients' read events (CountReply on a normal reply, Blank on srNone), and keeps the texts its
// window shows.
//
// Discarding the connection's queued requests drops other models' polls without a completion;
// DiscardPendingRequests therefore tells every model on the connection, and a model that was
// waiting re-arms its poll timer.  A completion that still arrives for a request from before the
// discard counts as a poll but does not restart the timer while a newer request is out, so the
// model never settles into two outstanding polls.

#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"
#include "testbench/core/ChartRecorder.h"
#include "testbench/core/PollTimer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <set>

class TDeviceModel : public QObject
{
    Q_OBJECT
public:
    // caption: the design caption, proposed as the component name; scanRate: the default
    // interval of the poll timer and the scan rate edit, maxScanRate the edit's maximum.
    TDeviceModel(const QString &caption, int defaultDeviceID, int scanRate, int maxScanRate,
                 QObject *parent = nullptr);
    ~TDeviceModel() override;

    QString DesignCaption() const { return FDesignCaption; }
    int DefaultDeviceID() const { return FDefaultDeviceID; }
    int DefaultScanRate() const { return FDefaultScanRate; }
    int MaxScanRate() const { return FMaxScanRate; }

    // Binds every client of the model to the connection.
    void SetConnection(TModbusConnection *connection);
    TModbusConnection *Connection() const { return FConnection; }
    bool ConnectionOpen() const;

    // The device ID entered in the Device Details dialog (1..247): the clients' server address.
    int DeviceID() const { return FDeviceID; }
    virtual void SetDeviceID(int id);
    // What "Device ID:" shows.
    virtual QString DeviceIDText() const { return QString::number(FDeviceID); }

    // --- the frame ---------------------------------------------------------------------------
    TPollTimer &PollTimer() { return FPollTimer; }
    int PollsCounter() const { return FPollsCounter; }
    int RepliesCounter() const { return FRepliesCounter; }
    // "Number of Polls:" and "Valid Slave Responses:" ("##" until the first count, empty after
    // a reset).
    QString PollsText() const { return FPollsText; }
    QString RepliesText() const { return FRepliesText; }
    void SetCounterPlaceholder(const QString &text);
    // "Reset Ctrs".
    void ResetCounters();
    // The scan rate edit changed: the timer restarts with the rounded value (0 stops polling).
    virtual void SetScanRate(double ms);
    // After the Device Details dialog's OK: blank the displays, let the kind initialise its
    // state, start the poll timer.
    void Start();
    // The window closes: its timers stop and no completion reaches it any more.
    virtual void Close();
    // A tick of the poll timer (public so that windows and tests can drive it).
    void PollTimerTimer();

    // Requests of this model whose completion has not arrived.
    bool Waiting() const { return !FOutstanding.empty(); }
    // The connection's queued requests were discarded (see the header comment).
    virtual void PendingRequestsDiscarded();
    // Discards every queued request of the connection and tells every model bound to it.
    static void DiscardPendingRequests(TModbusConnection *connection);

    // The chart recorder window's data, while one is open.
    void SetChartRecorder(TChartRecorder *recorder);
    TChartRecorder *ChartRecorder() const { return FChartRecorder; }

    // Called after every change of something a window shows.
    std::function<void()> OnChanged;

protected:
    // Adds a client: the model owns it and handles its OnTransactionProcessed.
    void AddClient(TModbusClient *client);
    const QList<TModbusClient *> &ModelClients() const { return FClients; }
    // Issues the request(s) of one poll tick (through Track).
    virtual void IssuePoll() = 0;
    // Clears every value display.
    virtual void Blank() {}
    // The kind's own start-up state, after the Device Details dialog.
    virtual void InitState() {}
    // Whether a completion may restart the poll timer (a kind whose polling is halted says no).
    virtual bool CanRestartPollTimer() const { return true; }
    // The frame's completion rule for one client's transaction; kinds may extend it.
    virtual void TransactionProcessed(TModbusClient *client, const TTransactionInfo &info, Byte command,
                                      bool custom);

    // Remembers a request just issued, so its completion is recognised; returns the ID.
    std::uint32_t Track(std::uint32_t id);
    // True for a request issued before a discard or MarkOutstandingStale.
    bool IsStale(std::uint32_t id) const { return FStale.count(id) != 0; }
    std::set<std::uint32_t> Outstanding() const { return FOutstanding; }
    // From now on the outstanding requests count as stale (their completions count as polls
    // but restart nothing while a newer request is out).
    void MarkOutstandingStale();
    // A normal reply: the replies counter goes up.
    void CountReply();
    // Plots a measured value and its set point into the chart recorder, if one is open.
    void Plot(double measure, double setpoint);
    void Changed();

private:
    QString FDesignCaption;
    int FDefaultDeviceID;
    int FDefaultScanRate;
    int FMaxScanRate;
    int FDeviceID;
    QPointer<TModbusConnection> FConnection;
    QList<TModbusClient *> FClients;
    TPollTimer FPollTimer;
    int FPollsCounter = 0;
    int FRepliesCounter = 0;
    QString FPollsText = QStringLiteral("##");
    QString FRepliesText = QStringLiteral("##");
    std::set<std::uint32_t> FOutstanding;
    std::set<std::uint32_t> FStale;
    QPointer<TChartRecorder> FChartRecorder;
    bool FInTick = false;
    bool FClosed = false;
};

// The reading texts of the analog windows: a value rounded to a 32-bit float and formatted with
// "#.##" (at most two decimals, no trailing zeros, no leading zero, empty for 0).
QString FormatReading(long double value);
