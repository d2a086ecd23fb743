/*
 * Turns clicks on the manual-control groups into instrument commands, strictly one at a time.
 * GroupClicked filters and queues the clicks; Process records the new selection, sends the command
 * and waits for its echo. The code expects clicks, timers and even destruction to arrive during
 * those waits, hence the busy flag, the queue and the guarded pointers. FSelection is shared by
 * all paths: it completes the combined gain-mode command, filters repeated clicks and tells Close
 * which heats are still on. Close is final, since FClosed is never reset.
 */
#include "workstation/instrument/OvControlModel.h"

#include "platform/core/ClockTimer.h"
#include "platform/core/Prompts.h"
#include "workstation/instrument/DMunit.h"

#include <QPointer>

TOvControlModel::TOvControlModel(TOVII *link, TDM *dm, QObject *parent)
    : QObject(parent), FLink(link), FDM(dm), FType(link ? link->GType() : gtOV2)
{
    // Mode and gain start at -1, so the first click on any of their items is sent. The other
    // groups start at 0, so "Off" or "Close" on a fresh group counts as already selected and sends
    // nothing.
    for (int g = 0; g < OvControlGroupCount; ++g)
        FSelection[g] = InitialItem(TOvControlGroup(g));
    Timer1 = new TClockTimer(StatusIntervalMs, this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->OnTimer = [this](TClockTimer *) { Timer1Timer(); };
    Trap1Timer = new TClockTimer(HeatLimitMs, this);
    Trap1Timer->setObjectName(QStringLiteral("Trap1Timer"));
    Trap1Timer->OnTimer = [this](TClockTimer *) { TrapTimerTimer(1); };
    Trap2Timer = new TClockTimer(HeatLimitMs, this);
    Trap2Timer->setObjectName(QStringLiteral("Trap2Timer"));
    Trap2Timer->OnTimer = [this](TClockTimer *) { TrapTimerTimer(2); };
}

TOvControlModel::~TOvControlModel()
{
    // Close() reports each heat it turns off through this callback. Clearing it first keeps
    // destruction from calling into a receiver that may already be gone.
    OnSelectionChanged = nullptr;
    Close();
}

QString TOvControlModel::GroupCaption(TOvControlGroup g)
{
    switch (g) {
    case ocMode: return QStringLiteral("Mode Setting");
    case ocGain: return QStringLiteral("Gain Setting");
    case ocBlockValve: return QStringLiteral("Block Valve");
    case ocHeatTrap1:
    case ocHeatTrap2: return QStringLiteral("Heat");
    case ocCoolTrap1:
    case ocCoolTrap2: return QStringLiteral("Cool");
    case ocFlush1:
    case ocFlush2: return QStringLiteral("Flush");
    case ocArgon: return QStringLiteral("Argon");
    case ocValve1: return QStringLiteral("Valve 1");
    case ocValve2: return QStringLiteral("Valve 2");
    }
    return QString();
}

QStringList TOvControlModel::Items(TOvControlGroup g)
{
    switch (g) {
    case ocMode: return {QStringLiteral("Ratio"), QStringLiteral("Ref"), QStringLiteral("Emission")};
    case ocGain: return {QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("100"), QStringLiteral("1000")};
    case ocBlockValve:
    case ocValve1:
    case ocValve2: return {QStringLiteral("Close"), QStringLiteral("Open")};
    default: return {QStringLiteral("Off"), QStringLiteral("On")};
    }
}

int TOvControlModel::InitialItem(TOvControlGroup g)
{
    return g == ocMode || g == ocGain ? -1 : 0;
}

TInstrumentFunction TOvControlModel::Function(TOvControlGroup g)
{
    switch (g) {
    case ocBlockValve: return ifBlockValve;
    case ocHeatTrap1: return ifT1Heat;
    case ocCoolTrap1: return ifT1Cool;
    case ocFlush1: return ifT1Flush;
    case ocHeatTrap2: return ifT2Heat;
    case ocCoolTrap2: return ifT2Cool;
    case ocFlush2: return ifT2Flush;
    case ocValve1: return ifValve1;
    case ocValve2: return ifValve2;
    // Argon ends up here. Mode and gain would too, so Visible and CommandFor must handle them
    // before calling this.
    default: return ifCarrier;
    }
}

bool TOvControlModel::Visible(TOvControlGroup g) const
{
    return g == ocMode || g == ocGain || FunctionAvailable(Function(g), FType);
}

QString TOvControlModel::CommandFor(TOvControlGroup g, int item) const
{
    // One command carries both settings, so the group not clicked contributes its stored
    // selection: gain item 2 with mode item 1 selected passes (2, 1). A group with no selection
    // yet passes -1.
    if (g == ocMode)
        return ManualGainModeCommand(FSelection[ocGain], item);
    if (g == ocGain)
        return ManualGainModeCommand(item, FSelection[ocMode]);
    // The second item of every other group ("On", "Open") switches its function on.
    return FunctionCommand(Function(g), item == 1, FType);
}

void TOvControlModel::GroupClicked(TOvControlGroup g, int item)
{
    if (FClosed || !FLink || !Visible(g) || item < 0 || item >= Items(g).size())
        return;
    if (FBusy) {
        FQueue.append({g, item});
        return;
    }
    FBusy = true;
    const QPointer<TOvControlModel> self(this);
    Process(g, item);
    // FBusy stays set until the queue is empty, so a click arriving during a queued one is
    // appended behind it and the order is kept. The pointer is tested first because Process may
    // return after the model was deleted.
    while (self && !FClosed && !FQueue.isEmpty()) {
        const auto next = FQueue.takeFirst();
        Process(next.first, next.second);
    }
    if (self)
        FBusy = false;
}

void TOvControlModel::Process(TOvControlGroup g, int item)
{
    // Clicking the item on show changes nothing (and must not restart a heat limit).
    if (FSelection[g] == item)
        return;
    FSelection[g] = item;
    if (OnSelectionChanged)
        OnSelectionChanged(g);
    Timer1->Stop();
    const int trap = HeatTrap(g);
    if (trap) {
        // The limit starts before the command goes out, so the 15 seconds include the waiting
        // below.
        TClockTimer *limit = trap == 1 ? Trap1Timer : Trap2Timer;
        if (item == 1)
            limit->Start();
        else
            limit->Stop();
    }
    const QString command = CommandFor(g, item);
    const QPointer<TOvControlModel> self(this);
    // The status request of Timer1 may still wait for its packet: the busy rule would drop the
    // command and the echo wait below would report an instrument that is there.
    FLink->WaitUntilFree(ReplyTicks);
    if (!self)
        return;
    if (trap && item == 0)
        FLink->SendSafe(command);
    else
        FLink->SetCommand(command);
    // The echo is recognised by the character after the "!": for "!G7H" that is "G".
    const bool answered = FLink->WaitForEcho(command.at(1), ReplyTicks);
    if (!self)
        return;
    if (answered) {
        // Without an echo the status timer stays stopped until a later click is answered or Open
        // is called.
        if (!FClosed)
            Timer1->Start();
    } else {
        Prompts().MessageDlg(NotRespondingText, mtError, mbOK);
    }
}

void TOvControlModel::Open()
{
    // While a click is in progress the timer is left alone; Process starts it once the echo has
    // come.
    if (!FClosed && !FBusy && FLink)
        Timer1->Start();
}

void TOvControlModel::Timer1Timer()
{
    if (FLink)
        FLink->SetCommand(QStringLiteral("?A"));
}

void TOvControlModel::TrapTimerTimer(int trap)
{
    TClockTimer *limit = trap == 1 ? Trap1Timer : Trap2Timer;
    limit->Stop();
    const TOvControlGroup g = trap == 1 ? ocHeatTrap1 : ocHeatTrap2;
    // Going through GroupClicked makes the switch-off queue behind a command still in progress. If
    // the operator has already chosen "Off", nothing is sent.
    if (FSelection[g] == 1)
        GroupClicked(g, 0);
}

void TOvControlModel::Close()
{
    if (FClosed)
        return;
    // Set before anything else, so that clicks made from the callback below are ignored and the
    // destructor's second call returns at once.
    FClosed = true;
    FQueue.clear();
    Timer1->Stop();
    Trap1Timer->Stop();
    Trap2Timer->Stop();
    for (const TOvControlGroup g : {ocHeatTrap1, ocHeatTrap2}) {
        if (FSelection[g] != 1 || !FLink)
            continue;
        FSelection[g] = 0;
        if (FDM)
            FDM->SwitchHeatOff(HeatTrap(g));
        else
            FLink->SendSafe(CommandFor(g, 0));
        if (OnSelectionChanged)
            OnSelectionChanged(g);
    }
}
