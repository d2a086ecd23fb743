#pragma once
// Regtrix's per-user settings file: the last connection settings, which the connection dialog
// offers at the next start, and the folder the tester's file dialogs open in.  The file is the
// program's own (written whole, "key=value" lines under [Connection] and [Tester]); a key that is
// missing keeps its default, while a file that cannot be read as such a file, or a value that is
// not one the key can take, leaves every default standing and is reported in one line.
//
// Also the line's settings in the status bar's words ("/dev/ttyUSB0 19200 8E1") and the texts
// the command line gives them in.

#include "modbus/ModbusTypes.h"

#include <QString>

class QCommandLineParser;
class TModbusConnection;

struct TRegtrixSettings
{
    TSerialPort Port;
    TBaudRate BaudRate = br9600;
    std::uint32_t CustomBaudRate = 9600;
    TDataBits DataBits = db8;
    TParityScheme Parity = psEven;
    TStopBits StopBits = sb1;
    TFlowControl FlowControl = fcNone;
    TTransmissionMode TransmissionMode = tmRTU;
    std::uint32_t SilentInterval = 4;
    bool DTREnabled = true;
    bool RTSEnabled = true;
    bool EchoQueryBeforeReply = false;
    bool FrameEndByLength = true;
    std::uint32_t RefetchDelay = 0;
    std::uint32_t SendTimeout = 0;
    std::uint32_t ReceiveTimeout = 0;
    TMaxRetries MaxRetries = 1;
    std::uint32_t TurnaroundDelay = 0;
    TThreadPriority ThreadPriority = tpNormal;
    QString TesterFolder; // empty: the tester's own default

    // The settings a connection has now, and the same put into a (closed) connection.
    static TRegtrixSettings FromConnection(const TModbusConnection &connection);
    void ApplyTo(TModbusConnection &connection) const;
};

// ${XDG_CONFIG_HOME:-~/.config}/Orvane/Regtrix/Regtrix.ini
QString RegtrixSettingsFile();

// Reads fileName over `settings` (which holds the defaults on entry).  True when the file was read
// or does not exist; false, with `settings` untouched and `warning` one line naming the file and
// the fault, when it is damaged.
bool LoadRegtrixSettings(const QString &fileName, TRegtrixSettings &settings, QString &warning);
// Writes the whole file (through a temporary file, so a failed write leaves the old one); false
// with `error` set when it cannot be written.
bool SaveRegtrixSettings(const QString &fileName, const TRegtrixSettings &settings, QString &error);

// "PORT RATE 8E1" (and " ASCII" in that mode) for an open connection, else "No connection".
QString ConnectionStatusText(const TModbusConnection &connection);

// The command line's and the file's words: "none", "odd", "even" (any case) and the like.
bool ParityFromText(const QString &text, TParityScheme &parity);
// A rate in bits per second: one of the list, or a custom rate (brCustom + the rate).
bool BaudFromText(const QString &text, TBaudRate &rate, std::uint32_t &custom);

// The command line's line options: `--port PATH [--baud N] [--parity none|odd|even]` open that
// line at start, the other settings as remembered.
struct TRegtrixLineOptions
{
    bool Open = false; // --port given
    TSerialPort Port;
    bool RateGiven = false;
    TBaudRate BaudRate = br9600;
    std::uint32_t CustomBaudRate = 9600;
    bool ParityGiven = false;
    TParityScheme Parity = psEven;

    // The remembered settings with the options over them.
    void ApplyTo(TRegtrixSettings &settings) const;
};
void AddRegtrixLineOptions(QCommandLineParser &parser);
// The options of a parser that has parsed the command line; false with `error` (without the
// program's name) for a positional argument, --baud or --parity without --port, or a value that
// is not a rate or a parity.
bool ReadRegtrixLineOptions(const QCommandLineParser &parser, TRegtrixLineOptions &options, QString &error);
