#pragma once
// The manual-control window ("Orvane II"), GUI-free: its radio groups, the one click handler
// that sends a group's command and waits for the instrument's echo, the status timer that asks
// for "?A" every 2 s, and the two 15-second limits on heating a trap by hand.  TfrmOvControl
// (ui) shows it.
//
// On a DUD Vantrel the groups send the instrument control panel's Vantrel commands (its gold
// trap 1 is the collection trap, heated by "!G7H"; trap 2 the remote trap, "!H01"); "Flush" and
// "Block Valve" are hidden and the Vantrel's two valves are offered instead.

#include "workstation/instrument/InstrumentCommands.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>

class TClockTimer;
class TDM;

enum TOvControlGroup {
    ocMode,       // "Mode Setting" (rgMode)
    ocGain,       // "Gain Setting" (rgGain)
    ocBlockValve, // rgBlockValve
    ocHeatTrap1, ocCoolTrap1, ocFlush1, // "Gold Trap 1"
    ocHeatTrap2, ocCoolTrap2, ocFlush2, // "Gold Trap 2"
    ocArgon,      // rgArgon
    ocValve1, ocValve2, // the DUD Vantrel's valves (rgValve1, rgValve2)
};
constexpr int OvControlGroupCount = ocValve2 + 1;

class TOvControlModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int StatusIntervalMs = 2000; // Timer1
    static constexpr int HeatLimitMs = 15000;     // Trap1Timer, Trap2Timer
    static constexpr int ReplyTicks = 54;         // about 3 s
    static inline const QString Caption = QStringLiteral("Orvane II");
    static inline const QString NotRespondingText = QStringLiteral("Instrument not responding");

    // dm (may be null) takes the cool-down when the window closes with a heat on.
    TOvControlModel(TOVII *link, TDM *dm, QObject *parent = nullptr);
    ~TOvControlModel() override;

    TOrvaneType Type() const { return FType; }
    static QString GroupCaption(TOvControlGroup g);
    static QStringList Items(TOvControlGroup g);
    static int InitialItem(TOvControlGroup g); // -1: none
    bool Visible(TOvControlGroup g) const;
    int Selection(TOvControlGroup g) const { return FSelection[g]; }
    // The command of the group's item; "!B" + the gain-mode byte for the mode and gain groups.
    QString CommandFor(TOvControlGroup g, int item) const;

    // The one handler of every group: the item is selected, Timer1 stops, the link's current
    // command is waited out, the command goes out (a heat-off by the safety path), and the
    // echo's letter is waited for: then Timer1 starts again, else "Instrument not responding".
    // A click that comes while another waits is handled after it; one on the item already
    // selected does nothing.
    void GroupClicked(TOvControlGroup g, int item);
    // The window is on show: Timer1 asks for the gas status every 2 s from now on (a click stops
    // it while it waits for its echo).
    void Open();
    // Closing: the timers stop; a heat left on goes off by the safety path and its trap cools.
    void Close();

    TClockTimer *Timer1 = nullptr;
    TClockTimer *Trap1Timer = nullptr;
    TClockTimer *Trap2Timer = nullptr;
    void Timer1Timer();
    void TrapTimerTimer(int trap);

    // A selection changed other than by the window's own click (a heat limit selected "Off").
    std::function<void(TOvControlGroup Group)> OnSelectionChanged;

private:
    void Process(TOvControlGroup g, int item);
    static TInstrumentFunction Function(TOvControlGroup g);
    static int HeatTrap(TOvControlGroup g) { return g == ocHeatTrap1 ? 1 : g == ocHeatTrap2 ? 2 : 0; }

    TOVII *FLink;
    TDM *FDM;
    TOrvaneType FType;
    int FSelection[OvControlGroupCount];
    bool FBusy = false;
    bool FClosed = false;
    QList<QPair<TOvControlGroup, int>> FQueue;
};
