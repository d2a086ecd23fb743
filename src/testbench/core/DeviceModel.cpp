/*
 * Runs the poll loop of a device model: a timer tick stops the timer and issues a request, and the
 * completion of that request starts the timer again. IDs passed through Track wait in
 * FOutstanding; a discard moves them to FStale, which lets a late completion be told from a
 * current one. Close shuts completions out until Start is called again.
 */
#include "testbench/core/DeviceModel.h"

#include "modbus/ModbusConnection.h"
#include "modbus/RodEvadError.h"
#include "platform/core/Formatting.h"
#include "testbench/core/ChartRecorder.h"

#include <QCoreApplication>

// Requests dropped by a discard never complete; keep the memory of them bounded.
static constexpr size_t MaxStaleIDs = 256;

TDeviceModel::TDeviceModel(const QString &caption, int defaultDeviceID, int scanRate, int maxScanRate,
                           QObject *parent)
    : QObject(parent), FDesignCaption(caption), FDefaultDeviceID(defaultDeviceID), FDefaultScanRate(scanRate),
      FMaxScanRate(maxScanRate), FDeviceID(defaultDeviceID), FPollTimer(scanRate, this)
{
    FPollTimer.OnTimer = [this] { PollTimerTimer(); };
}

TDeviceModel::~TDeviceModel()
{
    FPollTimer.SetEnabled(false);
}

void TDeviceModel::AddClient(TModbusClient *client)
{
    client->setParent(this);
    // A client takes over the ID and connection already set, so AddClient works before or after
    // SetConnection.
    client->SetServerAddress(Byte(FDeviceID));
    if (FConnection)
        client->SetConnection(FConnection);
    client->OnTransactionProcessed = [this](TModbusClient *sender, const TTransactionInfo &info, Byte command,
                                            bool custom) {
        if (!FClosed)
            TransactionProcessed(sender, info, command, custom);
    };
    FClients.append(client);
}

void TDeviceModel::SetConnection(TModbusConnection *connection)
{
    FConnection = connection;
    for (auto *c : FClients)
        c->SetConnection(connection);
}

bool TDeviceModel::ConnectionOpen() const
{
    return FConnection && FConnection->Active();
}

void TDeviceModel::SetDeviceID(int id)
{
    FDeviceID = id;
    for (auto *c : FClients)
        c->SetServerAddress(Byte(id));
    Changed();
}

void TDeviceModel::SetCounterPlaceholder(const QString &text)
{
    if (FPollsCounter == 0)
        FPollsText = text;
    if (FRepliesCounter == 0)
        FRepliesText = text;
    Changed();
}

void TDeviceModel::ResetCounters()
{
    FPollsCounter = 0;
    FRepliesCounter = 0;
    FPollsText.clear();
    FRepliesText.clear();
    Changed();
}

void TDeviceModel::SetScanRate(double ms)
{
    FPollTimer.SetEnabled(false);
    FPollTimer.SetInterval(int(Round(ms)));
    FPollTimer.SetEnabled(true);
    Changed();
}

void TDeviceModel::Start()
{
    FClosed = false;
    Blank();
    InitState();
    FPollTimer.SetEnabled(true);
    Changed();
}

void TDeviceModel::Close()
{
    FClosed = true;
    FPollTimer.SetEnabled(false);
    // Nothing of ours may stay queued for a window that is going away.
    if (FConnection)
        for (auto *c : FClients)
            FConnection->DiscardPendingTransactions(c);
}

void TDeviceModel::PollTimerTimer()
{
    if (FInTick || FClosed || !ConnectionOpen())
        return;
    // The events handled below may run another tick or destroy this model. FInTick turns the
    // nested tick away, and the QPointer tells whether members may still be touched.
    FInTick = true;
    QPointer<TDeviceModel> self(this);
    QCoreApplication::processEvents();
    if (!self)
        return;
    FInTick = false;
    // The handled events may have closed the window or the connection, so both are checked again.
    if (FClosed || !ConnectionOpen())
        return;
    // Stopped before IssuePoll, not after it: a completion handled inside that call would
    // otherwise have its restart undone.
    FPollTimer.SetEnabled(false);
    try {
        IssuePoll();
    } catch (const ERodEvadError &) {
        // The connection closed under the tick: nothing went out, so tick on as before.
        FPollTimer.SetEnabled(true);
    }
    Changed();
}

std::uint32_t TDeviceModel::Track(std::uint32_t id)
{
    FOutstanding.insert(id);
    return id;
}

void TDeviceModel::MarkOutstandingStale()
{
    // The set is ordered by ID, so trimming drops the smallest IDs first: with 300 entries the
    // lowest 44 go.
    FStale.insert(FOutstanding.begin(), FOutstanding.end());
    FOutstanding.clear();
    while (FStale.size() > MaxStaleIDs)
        FStale.erase(FStale.begin());
}

void TDeviceModel::TransactionProcessed(TModbusClient *, const TTransactionInfo &info, Byte, bool)
{
    // FStale is searched only when the ID was not outstanding. An ID found in neither set counts
    // as current, and a stale one still restarts the timer if nothing newer is out.
    const bool stale = FOutstanding.erase(info.ID) == 0 && FStale.erase(info.ID) != 0;
    ++FPollsCounter;
    FPollsText = QString::number(FPollsCounter);
    // A request from before a discard must not start a second poll beside the newer one.
    if (!(stale && !FOutstanding.empty()) && CanRestartPollTimer())
        FPollTimer.SetEnabled(true);
    Changed();
}

void TDeviceModel::PendingRequestsDiscarded()
{
    if (FClosed || FOutstanding.empty())
        return;
    // A stopped timer with requests outstanding means the model was waiting for a completion that
    // the discard has removed.
    const bool waiting = !FPollTimer.Enabled();
    MarkOutstandingStale();
    if (waiting && CanRestartPollTimer())
        FPollTimer.SetEnabled(true);
    Changed();
}

void TDeviceModel::DiscardPendingRequests(TModbusConnection *connection)
{
    if (!connection)
        return;
    connection->DiscardPendingTransactions(nullptr);
    // The models are collected before any is told, because a handler may change the client list or
    // delete a model, which turns its QPointer null. A model with several clients is listed once.
    QList<QPointer<TDeviceModel>> models;
    for (int i = 0; i < connection->ClientCount(); ++i)
        if (auto *m = qobject_cast<TDeviceModel *>(connection->Clients(i)->parent()))
            if (!models.contains(m))
                models.append(m);
    for (auto &m : models)
        if (m)
            m->PendingRequestsDiscarded();
}

void TDeviceModel::CountReply()
{
    ++FRepliesCounter;
    FRepliesText = QString::number(FRepliesCounter);
}

void TDeviceModel::SetChartRecorder(TChartRecorder *recorder)
{
    FChartRecorder = recorder;
}

void TDeviceModel::Plot(double measure, double setpoint)
{
    if (FChartRecorder)
        FChartRecorder->AddPoint(measure, setpoint);
}

void TDeviceModel::Changed()
{
    if (OnChanged)
        OnChanged();
}

QString FormatReading(long double value)
{
    return FormatFloat(QStringLiteral("#.##"), double(float(value)));
}
