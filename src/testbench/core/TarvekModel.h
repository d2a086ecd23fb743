#pragma once
// The 70.318 preconcentration unit (first model and MK2): one model over a per-model register
// map.  A poll tick reads one item of a chosen scan list (status 1002, state 1005, TTL inputs
// 1048, TTL outputs 1049, oven protection temperature 1004 and, on the MK2, the gas thresholds
// 1058/1059 and readings 1060/1061), then moves to the next entry.  The unit's automatic cycle is
// started and stopped through 1006; in manual mode valves, fan, coil and state are written one
// by one, and the window itself ends a manual phase (or the coil) after its time with a one-shot
// phase timer.
//
// Register 1004 means different things: an input register scaled x 400/255 on the first model,
// in degrees on the MK2 (and a holding register with another meaning on the same unit), so
// replies are decoded by (table, address) through the model's own map only.

#include "testbench/core/DeviceModel.h"

#include <QList>

#include <map>
#include <set>
#include <utility>
#include <vector>

enum class TTarvekKind { Model1, MK2 };
enum class TTarvekTable { Input, Holding };
// What a register read means.
enum class TTarvekItem { Status, State, TtlIn, TtlOut, OvenProtection, Gas1Threshold, Gas2Threshold, Gas1Reading,
                         Gas2Reading };

// The readable registers of one model, keyed by table and address.
using TTarvekMap = std::map<std::pair<TTarvekTable, Word>, TTarvekItem>;
const TTarvekMap &TarvekMap(TTarvekKind kind);

// The LED text of a state value; an unknown value leaves the previous text.
QString TarvekStateText(Word state, const QString &previous);
// The caption of status lamp 0..13.
QString TarvekStatusCaption(TTarvekKind kind, int bit);
// Input 1004 in degrees.
double TarvekOvenProtection(TTarvekKind kind, Word raw);
// "Oven Protection Temp: %.0f".
QString TarvekOvenProtectionText(TTarvekKind kind, Word raw);
// The TTL Out mask of the ticked items 0..15.
Word TarvekTtlOutMask(const QList<int> &ticked);

class TTarvekModel : public TDeviceModel
{
    Q_OBJECT
public:
    static constexpr int StatusLamps = 14;
    static constexpr int TtlLamps = 16;
    static constexpr int EditLockMs = 5000;
    static constexpr int ThresholdMin = 200;
    static constexpr int ThresholdMax = 600;
    // The phase timer's tag: which timed action its firing completes.
    enum { PhaseState = 0, PhaseCoil = 1 };
    // "Sate" items.
    enum { StateVaporisation, StateFlush, StateDesorp, StateCool, StateFinish };

    explicit TTarvekModel(TTarvekKind kind, QObject *parent = nullptr);
    TTarvekKind Kind() const { return FKind; }
    TModbusClient *Client() const { return FClient; }

    // --- polling -------------------------------------------------------------------------------
    // The scan list (item indices), the position in it and the item the next tick reads.
    const std::vector<int> &Options() const { return FOptions; }
    int O() const { return FO; }
    int Tag() const { return FTag; }
    int ItemCount() const { return FKind == TTarvekKind::MK2 ? 6 : 5; }
    // Scan "Apply": the new interval and the ticked items (the tag stays).
    void ApplyScan(double scanRate, const std::vector<int> &ticked);

    // --- displays ------------------------------------------------------------------------------
    QString LedText() const { return FLedText; }
    bool StatusLamp(int bit) const { return FStatus & (1u << bit); }
    bool TtlIn(int bit) const { return FTtlIn & (1u << bit); }
    bool TtlOut(int bit) const { return FTtlOut & (1u << bit); }
    // MK2 gas grid, column 1 of rows 1..4 (thresholds 1, 2, readings 1, 2).
    QString GasText(int row) const { return FGas[row - 1]; }

    // --- phase times ---------------------------------------------------------------------------
    int VapMinutes() const { return FVap; }
    int FlushSeconds() const { return FFlush; }
    int DesorpSeconds() const { return FDesorp; }
    int CoolSeconds() const { return FCool; }
    void SetVapMinutes(int v);
    void SetFlushSeconds(int v);
    void SetDesorpSeconds(int v);
    void SetCoolSeconds(int v);
    // Phase-time "Apply" (only while the connection is open).
    bool ApplyPhaseTimes();
    bool ApplyTimesEnabled() const { return !FAuto && !FApplyBusy; }

    // --- auto mode -----------------------------------------------------------------------------
    bool AutoMode() const { return FAuto; }
    QString StartStopCaption() const;
    bool StartStopEnabled() const { return !FManual; }
    bool Repeat() const { return FRepeat; }
    void SetRepeat(bool on) { FRepeat = on; }
    void StartStopClick();

    // --- manual mode ---------------------------------------------------------------------------
    bool ManualMode() const { return FManual; }
    bool ManualModeEnabled() const { return !FAuto; }
    bool ManualControlsEnabled() const { return FManual; }
    void SetManualMode(bool on);
    // The radio groups' selected items (-1 none).
    int SwitchValve() const { return FSwitchValve; }
    int ArgonValve() const { return FArgonValve; }
    int Fan() const { return FFan; }
    int DesorpCoil() const { return FCoil; }
    int ManualState() const { return FState; }
    void SetSwitchValve(int item);
    void SetArgonValve(int item);
    void SetFan(int item);
    void SetDesorpCoil(int item);
    void SetManualState(int item);
    // "Reset".
    void ResetCycle();
    TPollTimer &PhaseTimer() { return FPhaseTimer; }
    int PhaseTag() const { return FPhaseTag; }
    void PhaseTimerTimer();

    // --- TTL Out -------------------------------------------------------------------------------
    void SetTtlOut(Word mask);

    // --- MK2 gas thresholds ----------------------------------------------------------------------
    bool GetGasThreshold() const { return FGetGasThreshold; }
    const std::set<int> &CanEditRows() const { return FCanEditRows; }
    // An edit of row 1 or 2: a whole number 200..600 is taken; anything else keeps the old text,
    // shows the message and returns false.
    bool SetThresholdText(int row, const QString &text);
    // "Apply" in row 1 or 2 (only while the connection is open).
    bool ApplyThreshold(int row);
    TPollTimer &EditLockTimer() { return FEditLock; }
    void EditLockTimerTimer();

    void Close() override;

protected:
    void IssuePoll() override;
    void Blank() override;
    void InitState() override;
    bool CanRestartPollTimer() const override { return !FHoldTimer; }
    void TransactionProcessed(TModbusClient *client, const TTransactionInfo &info, Byte command,
                              bool custom) override;

private:
    void RegistersRead(TTarvekTable table, const TTransactionInfo &info, Word start, const TRegValues &values);
    void Decode(TTarvekItem item, Word raw);
    void ReadError(TTarvekItem item);
    bool Write(Word reg, Word value);
    void EndAutoMode();
    void StartPhase(int tag, int ms);

    TTarvekKind FKind;
    TModbusClient *FClient;
    std::vector<int> FOptions;
    int FO = 0;
    int FTag = 0;
    bool FHoldTimer = false;
    QString FLedText;
    Word FStatus = 0, FTtlIn = 0, FTtlOut = 0;
    QString FGas[4];
    int FVap = 5, FFlush = 45, FDesorp = 15, FCool = 60;
    bool FApplyBusy = false;
    bool FAuto = false;
    bool FLeftReady = false;
    bool FRepeat = false;
    bool FManual = false;
    int FSwitchValve = -1, FArgonValve = -1, FFan = -1, FCoil = -1, FState = -1;
    TPollTimer FPhaseTimer;
    int FPhaseTag = 0;
    bool FGetGasThreshold = true;
    std::set<int> FCanEditRows{1, 2};
    TPollTimer FEditLock;
};
