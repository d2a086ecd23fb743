/*
 * Turns the events of one Modbus connection into log lines and runs the commands that open it. The
 * constructor hooks the connection's callbacks, and their text passes through Log, which drops it
 * while logging is off or OnLog is unset. OpenConnection is ConnectionOptions with an edit step
 * that just agrees, so both log a failure, then the state, and let the exception travel on.
 */
#include "testbench/core/RegtrixBench.h"

#include "testbench/core/DeviceModel.h"

QString FrameLogLine(bool sent, const TFrameData &data)
{
    QString line = sent ? QStringLiteral("TX: ") : QStringLiteral("RX: ");
    if (data.isEmpty())
        return line + QStringLiteral("<empty>");
    // Four characters of prefix and three per byte: the bytes 01 03 give "TX: 01 03 ", ten
    // characters with the closing blank.
    line.reserve(4 + data.size() * 3);
    for (char c : data)
        line += QStringLiteral("%1 ").arg(quint8(c), 2, 16, QChar('0')).toUpper();
    return line;
}

int LogWindowLeft(int mainLeft, int mainWidth, int logWidth)
{
    // With the main window at 300, 800 wide, and a log 400 wide, this gives -100, so the log opens
    // at 300 + 800 - 400 = 700.
    const int left = mainLeft - logWidth;
    return left < 0 ? mainLeft + mainWidth - logWidth : left;
}

QString AboutTitle(const QString &product, const QString &version)
{
    return product + QLatin1Char(' ') + version;
}

TRegtrixBench::TRegtrixBench()
{
    FConnection.SetBaudRate(br9600);
    FConnection.OnBeforeOpen = [this](TModbusConnection *c) {
        Log(QStringLiteral("Opening Modbus connection on %1...").arg(c->Port()));
    };
    FConnection.OnAfterOpen = [this](TModbusConnection *) {
        Log(QStringLiteral("Modbus connection has been successfully opened.\r\n"));
        if (OnConnectionChanged)
            OnConnectionChanged();
    };
    FConnection.OnBeforeClose = [this](TModbusConnection *) {
        if (!FDestroying)
            Log(QStringLiteral("Closing Modbus connection..."));
    };
    FConnection.OnAfterClose = [this](TModbusConnection *) {
        if (!FDestroying) {
            Log(QStringLiteral("Modbus Connection has been closed.\r\n"));
            if (OnConnectionChanged)
                OnConnectionChanged();
        }
    };
    FConnection.OnFrameSend = [this](TModbusConnection *, const TFrameData &data) {
        // Log tests the switch too; testing it here spares formatting each frame while logging is
        // off.
        if (FLogEnabled)
            Log(FrameLogLine(true, data));
    };
    FConnection.OnFrameReceive = [this](TModbusConnection *, const TFrameData &data) {
        if (FLogEnabled)
            Log(FrameLogLine(false, data));
    };
}

TRegtrixBench::~TRegtrixBench()
{
    // Set before the members are destroyed, so a close event raised from then on neither logs nor
    // calls OnConnectionChanged.
    FDestroying = true;
}

void TRegtrixBench::Log(const QString &text)
{
    if (FLogEnabled && OnLog)
        OnLog(text);
}

void TRegtrixBench::LogState()
{
    if (FConnection.Active())
        Log(QStringLiteral("Modbus connection: Opened [%1]").arg(FConnection.Port()));
    else
        Log(QStringLiteral("Modbus connection: Closed"));
}

void TRegtrixBench::ConnectionOptions(const TEditConnection &edit)
{
    try {
        if (edit(&FConnection, QStringLiteral("Modbus Connection Options")))
            OpenLogged();
    } catch (...) {
        // The line after the try block is not reached on a rethrow, so the state is logged here as
        // well.
        LogState();
        throw;
    }
    LogState();
}

void TRegtrixBench::OpenConnection()
{
    // As OK in a dialog that changed nothing.
    ConnectionOptions([](TModbusConnection *, const QString &) { return true; });
}

void TRegtrixBench::OpenLogged()
{
    try {
        FConnection.Open();
    } catch (const std::exception &e) {
        Log(QStringLiteral("Failed to open Modbus connection. %1\r\n").arg(QString::fromUtf8(e.what())));
        throw;
    }
}

void TRegtrixBench::DiscardPendingTransactions()
{
    Log(QString());
    Log(QStringLiteral("Pending Modbus transactions are being discarded..."));
    Log(QString());
    TDeviceModel::DiscardPendingRequests(&FConnection);
}
