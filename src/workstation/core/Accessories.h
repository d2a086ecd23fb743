#pragma once
// The accessories on the workstation's Modbus line, without windows: the calibration kit (two
// mass-flow controllers and a temperature controller) and the sample mass-flow controller, on the
// data module's line and clients.  It opens the line and reads the devices' limits, polls them on
// the dispatcher's ticks, keeps their readings (TAccessoryState), applies the kit's set points
// and the sample flow, and resets and reads the sample MFC's counter for the runs that meter
// through it.  The main window shows what it reports through its events.
//
// The line and its devices keep real time however fast the workstation's clock runs: the waits
// for their replies and for the devices to take a write are wall-clock waits (WallDelay).

#include "workstation/core/RunHandOffs.h"

#include "modbus/ModbusTypes.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class TDM;
class TModbusClient;
struct TWorkstationState;

struct TAccessoryState
{
    float RFFullScale = 20, DFFullScale = 20, SFFullScale = 1;
    int RFSlope = 400, DFSlope = 400;
    float RFFlow = 0, DFFlow = 0, TCTemperature = 0;
    float SFFlow = 0; // the sample MFC's last reading, l/min (0 once its display blanks)
    double RFSetPoint = 0, DFSetPoint = 0, TCSetPoint = 0;
    double TCSetPointMax = 60, TCSetPointMin = 30;
    double SFSetPoint = 0.2;
    double MfcCounter = -1;   // ml; -1: none since the last reset
    double DilutedOutput = 9.79;
    bool ModbusPollReady = false;
    bool KeypadAck = false;
    int RFNoReply = 0, DFNoReply = 0, TCNoReply = 0, SFNoReply = 0;
};

// Which display a reading belongs to.
enum TAccessoryDisplay { adReservoirFlow = 1, adDilutionFlow = 2, adTemperature = 3 };

class TAccessories : public QObject, public TAccessoryHandOff
{
    Q_OBJECT
public:
    static inline const QString PortError = QStringLiteral("Error: Port selected for the MODBUS Connection is in use or not valid");
    static inline const QString SelectPortCaption = QStringLiteral("Select Port");
    // Above this many unanswered requests in a row a device's display blanks and its menu item
    // is unchecked.
    static constexpr int NoReplyLimit = 30;

    TAccessories(TDM &dm, TWorkstationState &state, QObject *parent = nullptr);

    TAccessoryState A;
    // The menu items "Calibrator" and "Sample MFC": checked while their kind is polled.
    bool KitChecked() const { return FKitChecked; }
    bool MfcChecked() const { return FMfcChecked; }
    bool SampleAlarmed = false; // the sample MFC widget's flag

    // From the settings: client addresses, port and parity, the diluted output, the menu items.
    void ApplySettings();
    bool LineOpen() const;
    // The sample MFC can meter a volume: in use, its line open and "Sample MFC" checked.
    bool SampleMfcReady() const;

    // Opens the line and reads the devices' limits (3 s busy box first).  A port that cannot be
    // opened: the error (with the refused settings), then the port chooser.
    void InitialiseModbus();
    // "Modbus Com port": the chooser ("Select Port"); OK sets the port (closing an open line
    // first), waits 500 ms and initialises.
    void SCKPortExecute();
    // Clears ModbusPollReady, waits 100 ms per pending request (of whole seconds at most one),
    // discards the pending requests.
    void WaitForPendingTransactions();
    bool LockKeypad();
    bool UnlockKeypad();
    // The kit calculator's Apply.
    void ApplyDorlinSetPoints(const QString &reservoirFlow, const QString &dilutionFlow, const QString &temperature);
    // "Set Flow" of the sample MFC panel.
    void SetSampleFlow(double flow);
    // The two menu items.
    void SetKitChecked(bool on);
    void SetMfcChecked(bool on);
    // The sample MFC widget's shown value changed: its colour rule.
    void SampleFlowShown(double value);

    // TAccessoryHandOff
    void ResetSampleMfcCounter() override;
    void ReadSampleMfcCounter() override;
    void DispatcherPoll() override;

    // The raw register values (Trunc(flow x 32000 / full scale), clamped to 0..32000); false for
    // a flow or full scale that gives none.
    static bool RawSetPoint(double flow, double fullScale, Word &raw);
    static QString FlowText(double flow);        // "%.2f"
    static QString TemperatureText(double t);    // "%.1f"

    // Events (the main window's displays).
    std::function<void(TAccessoryDisplay display, const QString &text)> OnReading; // empty text: blank
    std::function<void(TAccessoryDisplay display, bool lime)> OnFlowColour;
    std::function<void(double value)> OnSampleFlow;
    std::function<void()> OnSampleBlank;
    std::function<void(bool lime)> OnSampleColour;
    std::function<void()> OnCheckedChanged;       // a menu item's check mark changed
    std::function<void(bool show)> OnBusyBox;     // "Initialising Modbus..." / "Modbus...."
    // The counter read after a metered run (ml); -1 when the MFC never answered.
    std::function<void(double counter)> OnCounterValue;

private:
    void ConnectClients();
    void HoldingRegistersRead(TModbusClient *c, const TTransactionInfo &info, Word start, const TRegValues &v);
    void SingleRegisterWrite(TModbusClient *c, const TTransactionInfo &info, Word addr, Word value);
    void NoReply(TModbusClient *c, const TTransactionInfo &info);
    bool KeypadStep(Word reg, Word value);
    void ReadKitLimits();
    void ReadMfcLimits();
    void WaitForStartUpQueue();
    std::uint32_t Track(std::uint32_t id);
    bool FullScale(const TRegValues &v, float &fullScale) const;
    QString PortProblem(const QString &reason) const;

    TDM &FDM;
    TWorkstationState &S;
    bool FKitChecked = false;
    bool FMfcChecked = false;
    bool dorlinTurn = false;
    bool RFLime = true, DFLime = true;
    bool FInitialising = false;
    // Set points waiting for their write's normal reply (request ID -> value).
    QHash<std::uint32_t, double> FPendingSetPoints;
    std::uint32_t FKeypadWriteID = 0;
    // The counter reads of one ReadSampleMfcCounter, and the start-up's requests still out.
    QSet<std::uint32_t> FCounterReads;
    QSet<std::uint32_t> FStartUp;
    bool FTrackStartUp = false;
};
