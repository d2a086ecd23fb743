#pragma once
// The "Service" page's checks of the instrument, GUI-free.  The detector test records the raw
// signal at the reference setting and the eight gain and mode settings, ten seconds each, into
// a new first row of the detector test grid and its log "DetectorTest.csv".

#include "workstation/core/RunHandOffs.h"

#include <QObject>
#include <QStringList>
#include <functional>

class QTimer;
class TWorkstation;
struct TWorkstationState;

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

    // ---- TSpikingHandOff
    void RunsEnded() override {}
    // "Abort" or the loss of the instrument: a detector test in progress ends without a row.
    void RunStateReset() override;

    // The page's tab: 0 detector test, 1 spiking.
    std::function<void(int tab)> OnSelectTab;

private:
    TWorkstationState &S() const;
    void SetControlsIdle(bool idle);
    void SendGainByte(const QString &command);
    void FinishDetectorTest();
    // The grid without the empty row an insert pushed to its end, saved whole as its log.
    bool SaveLog(const QString &fileName, class TStringGridModel *grid);

    TWorkstation &FWs;
    QTimer *FTimer;
    qint64 FStepStartMs = 0;
};
