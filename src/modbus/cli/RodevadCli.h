#pragma once
// The rodevad command line: options and command words parsed into a request, run on a
// connection (once, in a poll loop, or as a bus monitor) with results printed as they come.

#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTextStream>

#include <deque>
#include <functional>
#include <vector>

// Exit statuses.
enum TExitCode { ecOk = 0, ecNotNormal = 1, ecUsage = 2, ecPort = 3 };

class TRodevadCli : public QObject
{
    Q_OBJECT
public:
    TRodevadCli(QTextStream &out, QTextStream &err);
    // Parses the arguments (without the program name); false after printing the problem (or the
    // help text, when help is set).
    bool Parse(const QStringList &args, bool &help);
    // Opens the port and runs; returns the exit status.  Runs the event loop itself.
    int Run();
    // Ends a poll loop or the monitor after the transaction under way (Ctrl-C).
    void Interrupt();

    static QString Usage();

private:
    void IssueNext();
    void Issue();
    bool Pipelined() const;
    void Finished(const TTransactionInfo &info, Byte command);
    void PrintOutcome(const TTransactionInfo &info);
    void PrintSummary();
    void Quit(int code);
    QString Number(Word value) const;

    QTextStream &Out;
    QTextStream &Err;
    TModbusConnection Conn;
    TModbusClient Client;

    QString FPort;
    QString FCommand;
    QStringList FArgs;
    bool FQuiet = false;
    bool FHex = false;
    bool FPromiscuous = false;
    bool FMonitor = false;
    long long FCount = 1; // 0 = until interrupted
    int FInterval = 0;
    std::function<void()> FRequest; // issues the request of the command line

    // Poll state.
    long long FIssued = 0;
    long long FDone = 0;
    QElapsedTimer FClock;
    std::deque<qint64> FIssueTimes; // ns on FClock, of the requests not yet done
    qint64 FFirstIssue = -1;
    qint64 FLastDone = 0;
    std::vector<double> FLatencies; // ms
    long long FOutcomes[6] = {0, 0, 0, 0, 0, 0};
    double FCpuStart = 0;
    bool FInterrupted = false;
    bool FAnyFailure = false;
    int FExitCode = -1;

    // Monitor state.
    QByteArray FLastFrame;
    bool FLastFrameFresh = false;
    long long FFrames = 0;
    long long FDiscarded = 0; // characters thrown away outside replies
};
