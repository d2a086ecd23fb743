#pragma once
// The PLC link without its window: the workstation as a Modbus RTU server for a plant PLC on a
// serial line of its own.  It owns the connection (ModbusConnection1, server mode) and the server
// (ModbusServer1), the item map the PLC reads and may write, the settings ("ovRodEvad.ini"), the
// calibration alarm limits and the transaction log (optionally copied to "TransactionLog.txt").
// The workstation keeps holding registers 1..4 (the latest series results of "Sample 1" and
// "Sample 2") and 31 (the alarm bits) up to date through UpdateModbusItems.
//
// Its files live in the per-user settings folder ($XDG_CONFIG_HOME/Orvane/OVv3): a program's
// folder is not writable on Linux.  A file missing there but present beside the program is
// copied once.

#include "workstation/core/CalibrationPage.h"
#include "workstation/instrument/ServerItem.h"

#include "modbus/ModbusTypes.h"

#include <QObject>
#include <QStringList>
#include <functional>

class TIniFile;
class TModbusConnection;
class TModbusServer;
struct TWorkstationState;

// Raised by MbusInitialise and ApplySerialSettings: "Failed to open Modbus connection".
class EPlcLinkError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct TPlcAlarmLimits
{
    double SlopeMin = 1, SlopeMax = 2.5;
    double InterceptMin = -10, InterceptMax = 10;
    double CCMin = 0.99, CCMax = 1;
};

// The serial page of the window: what it shows and what OK applies.
struct TPlcSerialSettings
{
    QString Port = QStringLiteral("COM1");
    TBaudRate BaudRate = br19200;
    quint32 CustomBaudRate = 19200;
    TDataBits DataBits = db8;
    TParityScheme Parity = psEven;
    TStopBits StopBits = sb1;
    TFlowControl FlowControl = fcNone;
    TThreadPriority ThreadPriority = tpNormal;
    bool DTREnabled = true;
    bool RTSEnabled = true;
    quint32 SilentInterval = 4;
    quint32 SendTimeout = 1000;
};

// What the link shows while it initialises (the search window as a message box).
class TPlcLinkView
{
public:
    virtual ~TPlcLinkView() = default;
    virtual void ShowBusyBox(const QString &caption, const QString &text) = 0;
    virtual void CloseBusyBox() = 0;
};

class TPlcLink : public QObject, public TCalibrationAlarms
{
    Q_OBJECT
public:
    static inline const QString OpenFailed = QStringLiteral("Failed to open Modbus connection");

    // folder: where the three files live (empty: the per-user settings folder).
    explicit TPlcLink(TWorkstationState &state, const QString &folder = QString(), QObject *parent = nullptr);
    ~TPlcLink() override;

    TModbusConnection *ModbusConnection1;
    TModbusServer *ModbusServer1;
    TServerItemMap Map;
    TPlcAlarmLimits Limits;

    void SetView(TPlcLinkView *view) { FView = view; }
    QString Folder() const { return FFolder; }
    QString SettingsFile() const;
    QString ItemsFile() const;
    QString LogFile() const;
    // The per-user settings folder, after the one-time copy of the files beside the program.
    static QString DefaultFolder();

    // --- settings and items -------------------------------------------------------------------
    void LoadSettings(const TIniFile &ini);
    void SaveSettings(TIniFile &ini) const;
    void LoadSettings();  // from SettingsFile()
    void SaveSettings() const;
    // Clears the map; reads the file when it exists.  A file with a bad record is refused whole:
    // one error message (also logged), the map stays empty, and the file is kept as ".bad" so no
    // later rewrite loses it.
    void LoadServerItems();
    // Rewrites the file whole (never half of it).  A failure is logged, not raised.
    void SaveServerItems();
    bool AllowAdd = false, AllowEdit = false, AllowRemove = false, AllowRemoveAll = false;

    // --- operation ------------------------------------------------------------------------------
    // Settings, items, the busy box for 10 s, the line opened, the status lines, the alarms.
    // EPlcLinkError "Failed to open Modbus connection" when the line cannot be opened (logged
    // with the reason); everything else stays loaded and usable.
    void MbusInitialise();
    // The serial page's OK: restart only for port, flow control, DTR or RTS on an open line;
    // the rest is applied to the open line.  Settings saved, line opened, status lines logged.
    // EPlcLinkError on any failure (the line and properties as the device left them).
    void ApplySerialSettings(const TPlcSerialSettings &settings);
    TPlcSerialSettings SerialSettings() const;
    static bool RestartNeeded(const TModbusConnection &connection, const TPlcSerialSettings &settings);
    // "Modbus Server Options...": the address typed ("'abc' is not a valid server address.",
    // 1..247 otherwise "Value must be between 1 and 247"); false with the message.
    bool SetServerAddressText(const QString &text, QString &message);
    void DiscardPendingTransactions();
    void SetLogToFile(bool on);
    bool LogToFile() const { return FLogToFile; }
    void ClearLog();
    void LogStatus();

    // The workstation's updates.
    void UpdateHoldingRegisterValue(quint16 regAddr, quint16 regValue);
    // "Sample 1": registers 1, 2; "Sample 2": 3, 4 (the single's bits, high word first);
    // "Alarms": register 31 = the alarm bits; any other name: nothing.
    void UpdateModbusItems(float value, const QString &name);
    // Bits 0..5: gas 1 absent, gas 2 absent, no data, correlation, intercept, slope.
    int AlarmBits() const;
    // TCalibrationAlarms: bits 3..5 from the limits (a value that is no number is outside).
    void CheckCalibration(float slope, float intercept, float cc) override;

    // --- the transaction log ------------------------------------------------------------------
    // "[hh:nn:ss.zzz] text" (an empty text is an empty line); the text's own line breaks make
    // further lines.  Copied to the file while file logging is on.
    void Log(const QString &text);
    const QStringList &LogLines() const { return FLog; }
    std::function<void(const QString &line)> OnLogLine;
    std::function<void()> OnLogCleared;
    std::function<void()> OnItemsChanged;       // rows added, removed or replaced
    std::function<void(int row)> OnItemChanged;  // one row's value

private:
    void ConnectEvents();
    void AppendToFile(const QStringList &lines);
    int FindItem(TItemKind kind, quint16 addr) const { return Map.Find(kind, addr); }

    TWorkstationState &FState;
    QString FFolder;
    TPlcLinkView *FView = nullptr;
    QStringList FLog;
    bool FLogToFile = false;
    bool FDestroying = false;
};
