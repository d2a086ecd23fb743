#pragma once
// The trap clean, GUI-free: the fixed command table of each instrument type, sent step by step
// by a command timer while a progress timer moves the gauge, and the gas question the progress
// window asks when a gas check reported a missing gas during the clean.  TfrmTrapClean shows the
// gauge; the caller supplies how a command reaches the instrument and where the status goes.

#include <QObject>
#include <QString>
#include <QVector>
#include <functional>

class QTimer;

struct TTimeCommand
{
    int T = 0;  // seconds from the start of the clean
    QString C;  // instrument command
    bool operator==(const TTimeCommand &) const = default;
};

// The table of an OV2 (false) or a DUD Vantrel (true).  The gauge runs to the T of the
// second-to-last entry; the last entry's command ends the clean.
QVector<TTimeCommand> TrapCleanSteps(bool vantrel);

class TTrapCleanSequence : public QObject
{
    Q_OBJECT
public:
    static inline const int ProgressInterval = 950; // ms

    explicit TTrapCleanSequence(bool vantrel, QObject *parent = nullptr);

    // ---- what the caller supplies
    std::function<void(const QString &Command)> OnSend;  // to the instrument
    std::function<void(const QString &Text)> OnStatus;   // the status panel
    std::function<bool()> GasQuestionPending;            // a gas check left its question here
    std::function<int()> GasWord;                        // 1 gas 1 absent + 2 gas 2 absent
    std::function<void(bool Aborted)> OnFinished;        // the window hides and closes
    std::function<void(int Progress)> OnProgress;        // the gauge

    // Starts both timers; the first command goes 1 ms later.
    void Start();
    // Both timers stopped (the instrument stopped answering, or the window closes).
    void Stop();

    // The timers' handlers (tests call them directly).
    void CommandTimerTimer();
    void ProgressTimerTimer();

    int GaugeMax() const { return FGaugeMax; }
    int Progress() const { return FProgress; }
    int StepIndex() const { return FStep; }
    bool Running() const;
    bool Finished() const { return FFinished; }
    bool firstTime = true;
    QString TextMessage;
    QTimer *CommandTimer = nullptr;
    QTimer *ProgressTimer = nullptr;

    static QString EndText();     // "End Of " + "\" TrapClean \"" + " Method Sequence"
    static QString AbortText();   // "\" TrapClean \"" + " Method Sequence Aborted"

private:
    void Send(const QString &command);
    void SetProgress(int p);
    void Finish(bool aborted, const QString &status);

    QVector<TTimeCommand> FSteps;
    bool FVantrel;
    int FGaugeMax = 0;
    int FProgress = 0;
    int FStep = 0;
    bool FFinished = false;
};
