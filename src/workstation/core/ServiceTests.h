#pragma once
// The "Service" page's checks of the instrument, GUI-free.  The detector test records the raw
// signal at the reference setting and the eight gain and mode settings, ten seconds each, into
// a new first row of the detector test grid and its log "DetectorTest.csv".  The spiking test
// analyses a remote trap as a blank, then again after a known standard was injected onto it, and
// logs the recovery and a pass mark in the spiking grid and "SpikingTest.csv".

#include "workstation/core/RunHandOffs.h"

#include <QObject>
#include <QStringList>
#include <functional>

class QTimer;
class TWorkstation;
struct TWorkstationState;

// One spiking result as the grid shows it.
struct TSpikingFigures
{
    QString Blank, Expected, Obtained; // fixed, 2 decimals
    QString Recovery;                  // fixed, 1 decimal; "N/A" without an expected mass
    QString Pass;                      // "1" for 90.0 <= recovery <= 110.0 as shown, else "0"
};
TSpikingFigures SpikingFigures(double blank, double obtained, double expected);

// The spike standard the operator injected (the temperature and volume dialog).
struct TSpikeStandard
{
    double Temperature = 0; // °C
    double Volume = 0;      // µl
    double MassPg = 0;
};

class TServiceTests : public QObject, public TSpikingHandOff
{
    Q_OBJECT
public:
    explicit TServiceTests(TWorkstation &ws, QObject *parent = nullptr);

    static const QStringList DetectorTitles; // columns 1..11
    static const QStringList SpikingTitles;  // columns 1..8
    // The gain-mode byte in force for each signal column of the detector grid (2..10).
    static const QStringList DetectorBytes;
    static inline const int DetectorStepMs = 10000;

    // ---- the detector test
    // "Detector Test": the lamp's serial number, then the first setting.
    void DetectorTestClick();
    // Advances the test once its step's ten seconds are up (the test's own timer calls it; a
    // test on a manual clock calls it after moving the clock).
    void Tick();
    // A status packet's raw signal while the test collects.
    void DetectorTestSignal(float raw);
    bool DetectorTestActive() const;

    // ---- the spiking test
    // "Spiking": the checks, the trap ID, the blank run.
    void SpikingClick();
    // After the blank run: the spike standard, then the spike run at once.
    void StartSpikeRun();
    // After the spike run: the row, the recovery, the log.
    void FinishSpikingTest();

    // ---- TSpikingHandOff
    void RunsEnded() override;
    // "Abort" or the loss of the instrument: a test in progress ends without a row.
    void RunStateReset() override;

    // The page's tab: 0 detector test, 1 spiking.
    std::function<void(int tab)> OnSelectTab;
    // The remote trap ID dialog; false when cancelled.
    std::function<bool(QString &trapId)> OnAskTrapID;
    // The temperature and volume dialog with the spiking instruction; false when cancelled.
    std::function<bool(TSpikeStandard &standard)> OnSpikeStandard;
    static inline const QString SpikeInstruction = QStringLiteral(
        "Please connect Remote trap to Spiking port, Inject Standard, put trap into Remote port and Press Ok");

private:
    TWorkstationState &S() const;
    void SetControlsIdle(bool idle);
    void SendGainByte(const QString &command);
    void FinishDetectorTest();
    void Send(const QString &command);
    // The grid without the empty row an insert pushed to its end, saved whole as its log.
    bool SaveLog(const QString &fileName, class TStringGridModel *grid);

    TWorkstation &FWs;
    QTimer *FTimer;
    qint64 FStepStartMs = 0;
};
