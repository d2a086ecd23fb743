#pragma once
// The test bench's main window without the window: its one Modbus connection (9600 baud, closed
// at start), the program-wide LogEnabled switch and the lines it writes to the log window (the
// connection's events, every frame sent or received), the connection options command and the
// discarding of pending transactions.

#include "modbus/ModbusConnection.h"

#include <QString>

#include <functional>

// "TX: " or "RX: " and each byte as two upper-case hex digits and a blank, or "<empty>".
QString FrameLogLine(bool sent, const TFrameData &data);
// Where the log window opens: right edge against the main window's left edge, or inside the
// main window's right edge when that would be left of the screen's edge.
int LogWindowLeft(int mainLeft, int mainWidth, int logWidth);
// The About box's title line: product name, a blank, the version.
QString AboutTitle(const QString &product, const QString &version);

class TRegtrixBench
{
public:
    TRegtrixBench();
    ~TRegtrixBench();

    TModbusConnection &ModbusConnection1() { return FConnection; }

    // Logging is on exactly while the log window is shown.
    bool LogEnabled() const { return FLogEnabled; }
    void SetLogEnabled(bool on) { FLogEnabled = on; }
    // Writes text to the log window when LogEnabled; a text with line breaks is several lines.
    void Log(const QString &text);
    // Where the log lines go (the log window's memo).
    std::function<void(const QString &text)> OnLog;

    // The connection options command: edit runs the settings dialog on the connection with the
    // caption "Modbus Connection Options"; on OK the connection opens.  A failure to open is
    // logged and raised again; the connection's state is logged at the end in every case.
    using TEditConnection = std::function<bool(TModbusConnection *connection, const QString &caption)>;
    void ConnectionOptions(const TEditConnection &edit);
    // Opens the connection as OK in that dialog does (a failure logged and raised again, the
    // state logged at the end): the command line's --port at start.
    void OpenConnection();
    // The connection has opened or closed.
    std::function<void()> OnConnectionChanged;
    // Discards every queued request of every window, logging it first.
    void DiscardPendingTransactions();

    // The main window is going away: the closing lines are no longer written.
    void SetDestroying() { FDestroying = true; }

private:
    void LogState();
    void OpenLogged();

    TModbusConnection FConnection;
    bool FLogEnabled = false;
    bool FDestroying = false;
};
