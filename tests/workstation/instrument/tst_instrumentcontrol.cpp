// The instrument control panel and the manual-control window without a display: what their
// switches and groups send on each instrument type, the gas-unit picture rules, and the trap
// safety of the data module on a manual clock (its timers fire as the clock is advanced).  The
// instrument is the simulator's model on a scripted line.

#include "SimulatedLine.h"
#include "TestSupport.h"

#include "platform/core/Clock.h"
#include "platform/core/ClockTimer.h"
#include "workstation/instrument/ControlPanelModel.h"
#include "workstation/instrument/DMunit.h"
#include "workstation/instrument/GasUnitState.h"
#include "workstation/instrument/OvControlModel.h"

#include <QRegularExpression>
#include <QtTest>
#include <memory>

// Feeds operator steps to the panel and manual-window models and compares the exact commands that
// arrive at the simulated instrument. A case usually builds a Bench, then a model on its data
// module or link, and drives it by clicks. All waiting runs on one manual clock: a panel click
// returns only after its 3 s lock has passed on that clock, so time moves during clicks as well as
// through explicit advances. The clock is shared by all cases and not set back between them, so
// cases measure from a start time taken on the spot.
Q_DECLARE_METATYPE(TOrvaneType)

namespace {

// The link, the data module relaying to it, and what the instrument received (status requests
// of the manual window left out).
struct Bench
{
    // Declared before dm, so it is destroyed after it: the link that dm was given outlives dm.
    // Models built on a Bench must in turn be declared after the Bench.
    TSimulatedLine line;
    TDM dm;
    explicit Bench(TOrvaneType type = gtOV2) : line(type)
    {
        dm.SetInstrument(&line.Link);
        line.Open();
        // The heat limits follow the type the link reports. Without this call dm keeps the
        // intervals it has before a type is known, 10 s and 15 s.
        dm.SetTrapSafetyIntervals(line.Link.GType());
    }
    // Keeps the order of arrival, so comparing with a list also proves that nothing extra was sent
    // and nothing came twice.
    QStringList Sent() const
    {
        QStringList out;
        for (const QString &c : line.Received)
            if (c != QLatin1String("?A"))
                out << c;
        return out;
    }
    // Counts exact matches in the unfiltered list, so unlike Sent it can count "?A" too.
    int Count(const QString &command) const { return int(line.Received.count(command)); }
};

// The words used in the step lists; ManualGroups has the same keys, which lets one list drive
// either window. A control named in a step must be listed here: QHash::value returns the zero
// enumerator for an unknown key without complaint.
const QHash<QString, TPanelSwitch> PanelSwitches = {
    {"Carrier", psArgon},    {"Valve 6", psBvalve},   {"T1 Flush", psT1Flush}, {"T1 Heat", psT1Heat},
    {"T1 Cool", psT1Cool},   {"T2 Flush", psT2Flush}, {"T2 Heat", psT2Heat},   {"T2 Cool", psT2Cool},
    {"Valve 1", psValve1},   {"Valve 2", psValve2}};
const QHash<QString, TOvControlGroup> ManualGroups = {
    {"Carrier", ocArgon},     {"Valve 6", ocBlockValve}, {"T1 Flush", ocFlush1}, {"T1 Heat", ocHeatTrap1},
    {"T1 Cool", ocCoolTrap1}, {"T2 Flush", ocFlush2},    {"T2 Heat", ocHeatTrap2}, {"T2 Cool", ocCoolTrap2},
    {"Valve 1", ocValve1},    {"Valve 2", ocValve2}};

// One operator step: "<control> on|off" or "Mode <position>" / "Gain <position>".
void Step(TControlPanelModel &panel, const QString &step)
{
    // The last word is the state and everything before it the control: "T1 Heat on" gives "T1
    // Heat" and "on", "Gain 1000" gives "Gain" and "1000".
    const QString what = step.section(' ', 0, -2), state = step.section(' ', -1);
    if (what == QLatin1String("Mode")) {
        // RotaryChanged takes both positions at once, so the switch that is not being turned is
        // passed as it stands. A word that is not in ModePositions would go in as -1.
        panel.RotaryChanged(int(TControlPanelModel::ModePositions.indexOf(state)), panel.GainPosition());
    } else if (what == QLatin1String("Gain")) {
        panel.RotaryChanged(panel.ModePosition(), int(TControlPanelModel::GainPositions.indexOf(state)));
    } else {
        // A failed check returns from Step only; the caller's loop still goes on with the next
        // step, in a case already marked as failed.
        const TPanelSwitch s = PanelSwitches.value(what);
        QVERIFY2(panel.Visible(s), qPrintable(step));
        if (panel.SwitchOn(s) != (state == QLatin1String("on")))
            panel.SwitchClicked(s);
        // Holds even when nothing could be sent: the inactive-instrument case runs the same steps
        // and expects the switch to follow the click.
        QCOMPARE(panel.SwitchOn(s), state == QLatin1String("on"));
    }
}

// The manual window selects an item by index instead of toggling, so no look at the present state
// is needed: 1 is on, 0 is off, and for Mode and Gain the index is the word's place in Items.
void Step(TOvControlModel &manual, const QString &step)
{
    const QString what = step.section(' ', 0, -2), state = step.section(' ', -1);
    if (what == QLatin1String("Mode") || what == QLatin1String("Gain")) {
        const TOvControlGroup g = what == QLatin1String("Mode") ? ocMode : ocGain;
        manual.GroupClicked(g, int(TOvControlModel::Items(g).indexOf(state)));
    } else {
        const TOvControlGroup g = ManualGroups.value(what);
        QVERIFY2(manual.Visible(g), qPrintable(step));
        manual.GroupClicked(g, state == QLatin1String("on") ? 1 : 0);
    }
}

} // namespace

class TestInstrumentControl : public QObject
{
    Q_OBJECT
    TManualClock clock;
    // The clock that was in force before the case. Qt Test calls init and cleanup around each data
    // row as well, so each row puts it back.
    TClock *previous = nullptr;

private slots:
    void init() { previous = SetClock(&clock); }
    void cleanup() { SetClock(previous); }

    // ---- the clock's timers

    void manualClockFiresTimersInOrder()
    {
        // Two periods that meet at 3000 show the order: fast ticks at 1000 and 2000 and stops
        // itself there, so the tick at 3000 is slow's alone.
        TClockTimer slow(3000), fast(1000);
        QStringList ticks;
        slow.OnTimer = [&](TClockTimer *) { ticks << QStringLiteral("slow %1").arg(MonotonicMs()); };
        // The limit is compared with the clock's own time, not with t0. The two expected ticks
        // need t0 below 1000: the first then comes before 2000 and the second at or after it.
        fast.OnTimer = [&](TClockTimer *t) {
            ticks << QStringLiteral("fast %1").arg(MonotonicMs());
            if (MonotonicMs() >= 2000)
                t->Stop();
        };
        const qint64 t0 = MonotonicMs();
        slow.Start();
        fast.Start();
        clock.Advance(2999);
        QCOMPARE(ticks, (QStringList{QString("fast %1").arg(t0 + 1000), QString("fast %1").arg(t0 + 2000)}));
        clock.Advance(1);
        QCOMPARE(ticks.last(), QString("slow %1").arg(t0 + 3000));
        // The timer repeats: right after its tick a whole period lies ahead. A stopped timer
        // reports -1.
        QCOMPARE(slow.RemainingMs(), 3000);
        QCOMPARE(fast.RemainingMs(), -1);
        // A new interval starts the period anew; a wait inside a tick moves the clock on.
        slow.OnTimer = [&](TClockTimer *) { Delay(500); ticks << QStringLiteral("waited %1").arg(MonotonicMs()); };
        // The tick comes at t0 + 3000 + 100, and the 500 ms wait inside it brings the clock to t0
        // + 3600 before the text is made.
        slow.SetInterval(100);
        clock.Advance(100);
        QCOMPARE(ticks.last(), QString("waited %1").arg(t0 + 3600));
        slow.Stop();
        // fast stopped itself inside its tick and slow was stopped just above, so a count other
        // than 0 would mean that a stopped timer is still registered with the clock.
        QCOMPARE(clock.TimersArmed(), 0);
    }

    // ---- the command table: both windows, both types

    void commandTable_data()
    {
        QTest::addColumn<TOrvaneType>("type");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("sent");
        // Adds one row for each window with identical steps and commands: "OV2 carrier" becomes
        // "panel OV2 carrier" and "manual OV2 carrier".
        auto both = [](const char *name, TOrvaneType type, const QStringList &steps, const QStringList &sent) {
            for (const char *window : {"panel", "manual"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(window, name))) << type << window << steps << sent;
        };
        // On this type the carrier line works inverted: on sends L and off sends H. The Vantrel
        // row below has another line number and the usual sense, so neither may be derived from
        // the other.
        both("OV2 carrier", gtOV2, {"Carrier on", "Carrier off"}, {"!G2L", "!G2H"});
        both("Vantrel carrier", gtDUDVantrel, {"Carrier on", "Carrier off"}, {"!G1H", "!G1L"});
        // Ends with the heat on. On the panel the 3 s lock has passed by then, still short of this
        // trap's 4 s limit, so no automatic "!G7L" appears in the list.
        both("Vantrel trap 1 heat", gtDUDVantrel, {"T1 Heat on"}, {"!G7H"});
        both("Vantrel trap 1 cool", gtDUDVantrel, {"T1 Cool on", "T1 Cool off"}, {"!G0H", "!G0L"});
        both("Vantrel trap 2 heat", gtDUDVantrel, {"T2 Heat on", "T2 Heat off"}, {"!H01", "!H00"});
        both("Vantrel trap 2 cool", gtDUDVantrel, {"T2 Cool on"}, {"!G6H"});
        both("Vantrel valves", gtDUDVantrel, {"Valve 1 on", "Valve 2 on", "Valve 2 off"}, {"!G4H", "!G5H", "!G5L"});
        both("OV2 valve 6", gtOV2, {"Valve 6 on", "Valve 6 off"}, {"!G6H", "!G6L"});
        // Cooling straight after the heat went off is allowed; the cool-down period refuses only a
        // new heating.
        both("OV2 trap 1", gtOV2, {"T1 Flush on", "T1 Heat on", "T1 Heat off", "T1 Cool on"}, {"!G3H", "!G0H", "!G0L", "!G5H"});
        both("OV2 trap 2", gtOV2, {"T2 Flush on", "T2 Heat on", "T2 Heat off", "T2 Cool on"}, {"!G4H", "!G7H", "!G7L", "!G1H"});
        // In the gain rows the digit after B is a sum: 0, 4, 8 or C for gain 1, 10, 100 or 1000,
        // plus 0 for Ratio, 2 for Emission and 3 for Ref. Gain 100 with Ref gives 8 + 3 = B. In
        // the manual window a mode not chosen yet adds 0, so "Gain 10" alone sends "!B40".
        QTest::newRow("manual gain 1000 Ratio") << gtOV2 << "manual" << QStringList{"Mode Ratio", "Gain 1000"}
                                                << QStringList{"!B00", "!BC0"};
        QTest::newRow("manual gain 10 Emission") << gtOV2 << "manual" << QStringList{"Gain 10", "Mode Emission"}
                                                 << QStringList{"!B40", "!B60"};
        QTest::newRow("manual Ref on a Vantrel") << gtDUDVantrel << "manual" << QStringList{"Gain 100", "Mode Ref"}
                                                 << QStringList{"!B80", "!BB0"};
        QTest::newRow("panel rotary 100 with Ratio") << gtOV2 << "panel" << QStringList{"Mode Ratio", "Gain 100"}
                                                     << QStringList{"!B00", "!B80"};
        // The panel always has a mode on show, and its starting one adds 2: "Gain 1000" sends C +
        // 2 = E, then Reference makes it C + 3 = F.
        QTest::newRow("panel rotary Reference 1000") << gtDUDVantrel << "panel" << QStringList{"Gain 1000", "Mode Reference"}
                                                     << QStringList{"!BE0", "!BF0"};
    }
    void commandTable()
    {
        QFETCH(TOrvaneType, type);
        QFETCH(QString, window);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, sent);
        TPromptsGuard prompts;
        Bench b(type);
        // Confirms that the link has taken over the row's type; otherwise the commands below would
        // be compared with the wrong instrument's table.
        QCOMPARE(b.line.Link.GType(), type);
        if (window == QLatin1String("panel")) {
            TControlPanelModel panel(&b.dm);
            for (const QString &s : steps)
                Step(panel, s);
            QCOMPARE(b.Sent(), sent);
            // Every change locked the panel for its 3 s.
            QVERIFY(!panel.Locked());
            // A rotary switch calls SetModeGain with the positions on show.
            if (steps.last().startsWith("Mode") || steps.last().startsWith("Gain"))
                QCOMPARE(TOVII::ModeGainCommand(panel.ModePosition(), panel.GainPosition()), sent.last());
            // Pins the numbers behind the words for one row: Ratio is mode position 1 and 100 is
            // gain position 2.
            if (QTest::currentDataTag() == QByteArray("panel rotary 100 with Ratio")) {
                QCOMPARE(panel.ModePosition(), 1);
                QCOMPARE(panel.GainPosition(), 2);
            }
        } else {
            TOvControlModel manual(&b.line.Link, &b.dm);
            for (const QString &s : steps)
                Step(manual, s);
            QCOMPARE(b.Sent(), sent);
        }
    }

    // The same steps with the instrument not active: the panel sends nothing; the manual window
    // has no line to send on and says the instrument does not respond.
    void nothingSentWhileInactive_data() { commandTable_data(); }
    void nothingSentWhileInactive()
    {
        QFETCH(TOrvaneType, type);
        QFETCH(QString, window);
        QFETCH(QStringList, steps);
        TPromptsGuard prompts;
        Bench b(type);
        if (window == QLatin1String("panel")) {
            // Cleared only after the Bench has opened the line, so the port is still there and it
            // is the link's state alone that keeps the commands back.
            b.line.Link.FActive = false; // e.g. during a reset
            TControlPanelModel panel(&b.dm);
            QStringList notConfirmed;
            // Set before the first step, because a heat-off that cannot be sent is reported from
            // within the click.
            b.line.Link.OnSafetyNotConfirmed = [&](TOVII *, const QString &c) { notConfirmed << c; };
            for (const QString &s : steps)
                Step(panel, s);
            QCOMPARE(b.Sent(), QStringList());
            // A heat switched off by hand goes by the safety path, which cannot go either: the
            // operator hears of it.
            for (const QString &c : notConfirmed)
                QVERIFY(c == HeatOffCommand(1, type) || c == HeatOffCommand(2, type));
            // One report for each "Heat off" step: the OV2 trap 1 row gives 1, the carrier rows
            // give 0. A heat left on adds none, since the steps end before its limit runs out.
            QCOMPARE(notConfirmed.size(), int(steps.filter(QRegularExpression("Heat off$")).size()));
        } else {
            b.line.Port->HangUp();
            TSimulatedLine::Settle();
            TOvControlModel manual(&b.line.Link, &b.dm);
            prompts->AlwaysAnswerMessage(TOvControlModel::NotRespondingText, mrOk);
            for (const QString &s : steps)
                Step(manual, s);
            QCOMPARE(b.Sent(), QStringList());
            // Each step must bring its own message. "T1 Heat on" followed by "T1 Heat off" gives
            // two, so the second click may not be swallowed as a click on the item already
            // selected.
            QCOMPARE(int(prompts->Texts().count(TOvControlModel::NotRespondingText)), int(steps.size()));
        }
    }

    void panelLayoutByType()
    {
        Bench ov2;
        TControlPanelModel p(&ov2.dm);
        QVERIFY(p.Visible(psT1Flush) && p.Visible(psT2Flush) && p.Visible(psBvalve));
        QVERIFY(!p.Visible(psValve1) && !p.Visible(psValve2));
        Bench vantrel(gtDUDVantrel);
        TControlPanelModel v(&vantrel.dm);
        QVERIFY(!v.Visible(psT1Flush) && !v.Visible(psT2Flush) && !v.Visible(psBvalve));
        QVERIFY(v.Visible(psValve1) && v.Visible(psValve2) && v.Visible(psT2Heat));
        TOvControlModel m(&vantrel.line.Link, &vantrel.dm);
        QVERIFY(!m.Visible(ocFlush1) && !m.Visible(ocFlush2) && !m.Visible(ocBlockValve));
        QVERIFY(m.Visible(ocValve1) && m.Visible(ocHeatTrap1) && m.Visible(ocMode));
        TOvControlModel o(&ov2.line.Link, &ov2.dm);
        QVERIFY(o.Visible(ocFlush1) && o.Visible(ocBlockValve) && !o.Visible(ocValve1));
        // Mode and Gain start with nothing selected, so the first click on whichever item counts
        // as a change and is sent. The two-position groups start at 0, their off item.
        QCOMPARE(o.Selection(ocMode), -1);
        QCOMPARE(o.Selection(ocGain), -1);
        QCOMPARE(o.Selection(ocBlockValve), 0);
        // The order matters as well as the words, since a click passes the index: "Ref" is item 1.
        QCOMPARE(TOvControlModel::Items(ocMode), (QStringList{"Ratio", "Ref", "Emission"}));
    }

    // ---- trap safety on the manual clock

    void ov2TrapHeatIsLimitedAndCoolsDown()
    {
        TPromptsGuard prompts;
        Bench b;
        TControlPanelModel panel(&b.dm);
        // Taken before the click, which itself uses up 3 s. The heat limit runs from the start of
        // the click, so the checks below advance to absolute times instead of adding to the
        // present one.
        const qint64 t0 = MonotonicMs();
        panel.SwitchClicked(psT1Heat);
        QCOMPARE(b.Sent(), QStringList{"!G0H"});
        QVERIFY(panel.SwitchOn(psT1Heat));
        QVERIFY(panel.LampBlinking(psT1Heat));
        clock.AdvanceTo(t0 + 29999);
        QCOMPARE(b.Count("!G0L"), 0);
        clock.AdvanceTo(t0 + 30000);
        QCOMPARE(b.Sent(), (QStringList{"!G0H", "!G0L"}));
        QVERIFY(!panel.SwitchOn(psT1Heat));
        QVERIFY(!panel.LampBlinking(psT1Heat));
        // The same timer now times the cool-down, another 30 s: heating is refused from t0 + 30000
        // until t0 + 60000.
        QVERIFY(b.dm.Trap1Cooling);
        QVERIFY(b.line.Link.SafetyCommands().isEmpty()); // the echo showed bit 0 clear

        // On again within the cool-down: refused, switch and lamp stay as they are.
        clock.AdvanceTo(t0 + 59000);
        // Has to be registered before the click, since the message is shown and answered inside
        // it.
        prompts->ExpectMessage("Please allow to cool", mtWarning, mrOk);
        panel.SwitchClicked(psT1Heat);
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(!panel.SwitchOn(psT1Heat));
        QVERIFY(!panel.LampBlinking(psT1Heat));
        QVERIFY(!panel.Locked());
        QCOMPARE(b.Count("!G0H"), 1);
        // After it: heating is allowed again, with the interval restored.
        clock.AdvanceTo(t0 + 60000);
        QVERIFY(!b.dm.Trap1Cooling);
        // The timer has served two purposes by now; heating again needs it back at the heat limit.
        QCOMPARE(b.dm.Trap1SafetyTimer->Interval(), 30000);
        panel.SwitchClicked(psT1Heat);
        QCOMPARE(b.Count("!G0H"), 2);
    }

    void heatSwitchedOffByHandStartsTheCoolDown()
    {
        TPromptsGuard prompts;
        Bench b;
        TControlPanelModel panel(&b.dm);
        panel.SwitchClicked(psT2Heat); // 3 s lock
        // The second click comes when the first lock is over, 3 s into the heating, and is taken
        // as off.
        panel.SwitchClicked(psT2Heat);
        QCOMPARE(b.Sent(), (QStringList{"!G7H", "!G7L"}));
        QVERIFY(b.dm.Trap2Cooling);
        // The cool-down starts with the off command, not at the end of that click's lock: of its
        // 30000 ms the lock has already used 3000, leaving 27000.
        QCOMPARE(b.dm.Trap2SafetyTimer->RemainingMs(), 30000 - TControlPanelModel::LockMs);
        prompts->ExpectMessage("Please allow to cool", mtWarning, mrOk);
        panel.SwitchClicked(psT2Heat);
        QCOMPARE(b.Count("!G7H"), 1);
        // More than the 27000 ms left, so the cool-down ends within this advance. The refused
        // click has not prolonged it.
        clock.Advance(30000);
        QVERIFY(!b.dm.Trap2Cooling);
        QCOMPARE(b.Count("!G7L"), 1); // the end of a cool-down sends nothing
    }

    void vantrelTrapLimits()
    {
        TPromptsGuard prompts;
        Bench b(gtDUDVantrel);
        QCOMPARE(b.dm.Trap1SafetyTimer->Interval(), 4000);
        QCOMPARE(b.dm.Trap2SafetyTimer->Interval(), 40000);
        TControlPanelModel panel(&b.dm);
        const qint64 t0 = MonotonicMs();
        // The lock takes 3 s of the 4 s limit, so the heat is still on when the click returns,
        // with 1 s to go.
        panel.SwitchClicked(psT1Heat);
        QCOMPARE(b.Sent(), QStringList{"!G7H"});
        clock.AdvanceTo(t0 + 3999);
        QCOMPARE(b.Count("!G7L"), 0);
        clock.AdvanceTo(t0 + 4000);
        QCOMPARE(b.Count("!G7L"), 1);
        QVERIFY(!panel.SwitchOn(psT1Heat));
        // Trap 1 has only just been switched off at this moment. That must not hold up trap 2,
        // which has its own timer and its own cooling flag.
        const qint64 t2 = MonotonicMs();
        panel.SwitchClicked(psT2Heat);
        clock.AdvanceTo(t2 + 39999);
        QCOMPARE(b.Count("!H00"), 0);
        clock.AdvanceTo(t2 + 40000);
        QCOMPARE(b.Sent(), (QStringList{"!G7H", "!G7L", "!H01", "!H00"}));
        QVERIFY(!panel.SwitchOn(psT2Heat));
        QVERIFY(b.dm.Trap2Cooling);
    }

    void intervalsBeforeTheTypeIsKnown()
    {
        // No instrument is attached: the timers exist from construction with preset intervals, and
        // none runs until a heat goes on.
        TDM dm;
        QCOMPARE(dm.Trap1SafetyTimer->Interval(), 10000);
        QCOMPARE(dm.Trap2SafetyTimer->Interval(), 15000);
        QVERIFY(!dm.Trap1SafetyTimer->Enabled());
        QVERIFY(!dm.Trap1Cooling && !dm.Trap2Cooling);
        dm.SetTrapSafetyIntervals(gtOV2);
        QCOMPARE(dm.Trap2SafetyTimer->Interval(), 30000);
    }

    void everyChangeLocksThePanelForThreeSeconds()
    {
        TPromptsGuard prompts;
        Bench b;
        TControlPanelModel panel(&b.dm);
        QList<QPair<bool, qint64>> locks;
        panel.OnLockChanged = [&](bool on) { locks.append({on, MonotonicMs()}); };
        // A click that comes during the lock (a timer's event here) does nothing.
        TClockTimer during(1000);
        // Fires 1 s into the lock, while SwitchClicked below is still waiting on the manual clock.
        // It has to be started before that click, which returns only once the lock is over.
        during.OnTimer = [&](TClockTimer *t) {
            t->Stop();
            panel.SwitchClicked(psArgon);
            panel.RotaryChanged(1, 3);
        };
        during.Start();
        const qint64 t0 = MonotonicMs();
        panel.SwitchClicked(psT1Flush);
        QCOMPARE(locks, (QList<QPair<bool, qint64>>{{true, t0}, {false, t0 + 3000}}));
        QCOMPARE(b.Sent(), QStringList{"!G3H"});
        QVERIFY(!panel.SwitchOn(psArgon));
        // The turn to gain 3 during the lock was dropped entirely, not stored for later; nor was
        // it sent.
        QCOMPARE(panel.GainPosition(), 0);
        // The lamps of the trap switches toggle with each click; the carrier has none.
        QVERIFY(panel.LampBlinking(psT1Flush));
        panel.SwitchClicked(psArgon);
        // Each accepted change adds two entries, lock on and lock off, so the second change makes
        // 4 and the third 6.
        QCOMPARE(locks.size(), 4);
        QVERIFY(!panel.LampBlinking(psArgon));
        panel.RotaryChanged(1, 2);
        QCOMPARE(locks.size(), 6);
        // Entry 4 is the third change's lock going on and the last entry is its release.
        QCOMPARE(locks.last().second - locks.at(4).second, 3000);
    }

    void closingThePanelWithAHeatOnSwitchesItOff()
    {
        TPromptsGuard prompts;
        Bench b;
        {
            TControlPanelModel panel(&b.dm);
            panel.SwitchClicked(psT2Heat);
            panel.Close();
            QVERIFY(!panel.SwitchOn(psT2Heat));
        }
        // A single "!G7L", although the panel is both closed and then destroyed: the heat is
        // switched off once.
        QCOMPARE(b.Sent(), (QStringList{"!G7H", "!G7L"}));
        QVERIFY(b.dm.Trap2Cooling);
        // dm and its running trap timer outlive the panel, so dm may hold no pointer to switches
        // by the time the timer fires.
        QVERIFY(b.dm.HeatSwitches() == nullptr);
        // The timer now times the cool-down: it sends nothing into whatever runs next.
        clock.Advance(30000);
        QVERIFY(!b.dm.Trap2Cooling);
        QCOMPARE(b.Count("!G7L"), 1);
    }

    void lostLinkKeepsTheSafetyState()
    {
        TPromptsGuard prompts;
        Bench b;
        QStringList notConfirmed;
        b.line.Link.OnSafetyNotConfirmed = [&](TOVII *, const QString &c) { notConfirmed << c; };
        TControlPanelModel panel(&b.dm);
        panel.SwitchClicked(psT1Heat);
        b.line.Port->HangUp();
        TSimulatedLine::Settle();
        // The click took 3 s, so this brings the clock to 33 s: past the 30 s limit, but well
        // inside the cool-down that follows it.
        clock.Advance(30000);
        // The timer's heat-off had no line: nothing sent, the operator told, the cool-down on.
        QCOMPARE(b.Sent(), QStringList{"!G0H"});
        QCOMPARE(notConfirmed, QStringList{"!G0L"});
        QVERIFY(!panel.SwitchOn(psT1Heat));
        QVERIFY(b.dm.Trap1Cooling);
        prompts->ExpectMessage("Please allow to cool", mtWarning, mrOk);
        panel.SwitchClicked(psT1Heat);
        // The cool-down counts from the attempt to switch off, even an unconfirmed one, so the
        // click is refused before anything is tried on the line.
        QCOMPARE(b.Sent(), QStringList{"!G0H"});
    }

    // ---- the manual window

    void manualHeatIsLimitedToFifteenSeconds_data()
    {
        QTest::addColumn<TOrvaneType>("type");
        QTest::addColumn<int>("trap");
        QTest::addColumn<QString>("on");
        QTest::addColumn<QString>("off");
        QTest::newRow("OV2 trap 1") << gtOV2 << 1 << "!G0H" << "!G0L";
        QTest::newRow("OV2 trap 2") << gtOV2 << 2 << "!G7H" << "!G7L";
        QTest::newRow("Vantrel collection trap") << gtDUDVantrel << 1 << "!G7H" << "!G7L";
        QTest::newRow("Vantrel remote trap") << gtDUDVantrel << 2 << "!H01" << "!H00";
    }
    // The window's own trap timers set this limit, the same for both traps and both types. It is
    // independent of the data module's intervals, which would be 4 s for the Vantrel's trap 1 and
    // 30 s on an OV2.
    void manualHeatIsLimitedToFifteenSeconds()
    {
        QFETCH(TOrvaneType, type);
        QFETCH(int, trap);
        QFETCH(QString, on);
        QFETCH(QString, off);
        TPromptsGuard prompts;
        Bench b(type);
        TOvControlModel manual(&b.line.Link, &b.dm);
        const TOvControlGroup heat = trap == 1 ? ocHeatTrap1 : ocHeatTrap2;
        QList<TOvControlGroup> shown;
        manual.OnSelectionChanged = [&](TOvControlGroup g) { shown << g; };
        const qint64 t0 = MonotonicMs();
        manual.GroupClicked(heat, 1);
        QCOMPARE(b.Sent(), QStringList{on});
        QVERIFY(manual.Timer1->Enabled());
        clock.AdvanceTo(t0 + 14990);
        QCOMPARE(manual.Selection(heat), 1);
        QCOMPARE(b.Count(off), 0);
        // Timer1 asked for the gas status meanwhile, every 2 s.
        QVERIFY(b.line.Received.count("?A") >= 6);
        clock.AdvanceTo(t0 + 15000);
        QCOMPARE(manual.Selection(heat), 0);
        QCOMPARE(b.Sent(), (QStringList{on, off}));
        // One notice for the click and one for the timer's switching off; without the second, the
        // window would go on showing the heat as on.
        QCOMPARE(shown.count(heat), 2);
        QVERIFY(b.line.Link.SafetyCommands().isEmpty());
        QCOMPARE(prompts->Texts(), QStringList());
    }

    void closingTheManualWindowWithAHeatOn()
    {
        TPromptsGuard prompts;
        Bench b;
        {
            TOvControlModel manual(&b.line.Link, &b.dm);
            manual.GroupClicked(ocHeatTrap1, 1);
            manual.GroupClicked(ocFlush2, 1);
            manual.Close();
            QVERIFY(!manual.Timer1->Enabled() && !manual.Trap1Timer->Enabled());
            TSimulatedLine::Settle();
        }
        // Closing switches off the heat only: the flush valve opened by "!G4H" gets no "!G4L".
        QCOMPARE(b.Sent(), (QStringList{"!G0H", "!G4H", "!G0L"}));
        // The cool-down is kept in the data module, so it goes on after the window is gone.
        QVERIFY(b.dm.Trap1Cooling);
        // Longer than both the window's 15 s limit and the cool-down, so a timer left running
        // would have sent a second "!G0L" by now.
        clock.Advance(60000);
        QCOMPARE(b.Count("!G0L"), 1);
    }

    // The window asks for the gas status every 2 s from its showing, before any click, and no
    // more once it is closed.
    void statusRequestsWhileTheWindowIsOpen()
    {
        TPromptsGuard prompts;
        Bench b;
        TOvControlModel manual(&b.line.Link, &b.dm);
        clock.Advance(4000);
        QCOMPARE(b.Count("?A"), 0); // not on show yet
        manual.Open();
        // The period starts at Open: the 4 s that passed before it do not bring the first request
        // forward.
        clock.Advance(1999);
        QCOMPARE(b.Count("?A"), 0);
        clock.Advance(1);
        QCOMPARE(b.Count("?A"), 1);
        clock.Advance(2000);
        QCOMPARE(b.Count("?A"), 2);
        manual.Close();
        clock.Advance(10000);
        QCOMPARE(b.Count("?A"), 2);
        manual.Open(); // a closed window stays closed
        clock.Advance(10000);
        QCOMPARE(b.Count("?A"), 2);
        QCOMPARE(prompts->Texts(), QStringList());
    }

    // Timer1's "?A" still waits for its packet: the click's command waits for it instead of
    // being dropped by the busy rule (and then reported as "Instrument not responding").
    void manualClickWaitsForTheLink()
    {
        TPromptsGuard prompts;
        Bench b;
        TOvControlModel manual(&b.line.Link, &b.dm);
        b.line.Hold = true;
        // With the answers held back this request stays unanswered, which keeps the link busy when
        // the click comes.
        b.line.Link.SetCommand("?A");
        TClockTimer answer(400);
        // Runs while GroupClicked is waiting: at 400 ms the held answer is let through, the link
        // becomes free and the click's command can go out.
        answer.OnTimer = [&](TClockTimer *t) {
            t->Stop();
            b.line.Release();
        };
        answer.Start();
        manual.GroupClicked(ocBlockValve, 1);
        // Compared with the raw list, since the order of "?A" and the click's command is the point
        // here.
        QCOMPARE(b.line.Received, (QStringList{"?A", "!G6H"}));
        QCOMPARE(prompts->Texts(), QStringList());
        QVERIFY(manual.Timer1->Enabled());
    }

    void manualClickWithoutAnEcho()
    {
        TPromptsGuard prompts;
        Bench b;
        TOvControlModel manual(&b.line.Link, &b.dm);
        // Never released in this case, so the command reaches the instrument but its echo does not
        // come back.
        b.line.Hold = true;
        prompts->ExpectMessage("Instrument not responding", mtError, mrOk);
        const qint64 t0 = MonotonicMs();
        manual.GroupClicked(ocCoolTrap1, 1);
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(MonotonicMs() - t0 >= 2900); // 54 port ticks
        // After a failed click the status requests stop too; otherwise "?A" would go on being sent
        // to an instrument that does not answer.
        QVERIFY(!manual.Timer1->Enabled());
        QCOMPARE(b.line.Received, QStringList{"!G5H"});
    }

    void clickingTheSelectedItemSendsNothing()
    {
        TPromptsGuard prompts;
        Bench b;
        TOvControlModel manual(&b.line.Link, &b.dm);
        manual.GroupClicked(ocBlockValve, 0); // "Close" is already selected
        manual.GroupClicked(ocHeatTrap2, 1);
        const qint64 remaining = manual.Trap2Timer->RemainingMs();
        clock.Advance(1000);
        manual.GroupClicked(ocHeatTrap2, 1); // must not restart the heat limit
        // A restarted timer would show the whole limit again. Otherwise repeated clicks could keep
        // the heat on beyond it.
        QCOMPARE(manual.Trap2Timer->RemainingMs(), remaining - 1000);
        QCOMPARE(b.Sent(), QStringList{"!G7H"});
    }

    // ---- the gas unit's picture rules

    void gasUnitPictureRules_data()
    {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<int>("picture");
        // The picture number adds 1 while valve 3 is open and 2 while valve 4 is: "3H 4H" gives 3,
        // and "3L" then takes 1 away and leaves 2. The order of opening does not matter.
        QTest::newRow("reset") << QStringList{} << 0;
        QTest::newRow("3H") << QStringList{"!G3H"} << 1;
        QTest::newRow("3H 4H") << QStringList{"!G3H", "!G4H"} << 3;
        QTest::newRow("3H 4H 3L") << QStringList{"!G3H", "!G4H", "!G3L"} << 2;
        QTest::newRow("3H 4H 3L 4L") << QStringList{"!G3H", "!G4H", "!G3L", "!G4L"} << 0;
        QTest::newRow("4H 3H") << QStringList{"!G4H", "!G3H"} << 3;
        QTest::newRow("4H 4L 3H") << QStringList{"!G4H", "!G4L", "!G3H"} << 1;
        QTest::newRow("3H 4H 4L") << QStringList{"!G3H", "!G4H", "!G4L"} << 1;
        // Starts from picture 2 so that a change would show; the commands for the other valves and
        // the heaters must leave it there.
        QTest::newRow("others keep it") << QStringList{"!G4H", "!G2H", "!G6L", "!G0H", "!G7H"} << 2;
        QTest::newRow("G40 resets") << QStringList{"!G3H", "!G4H", "!G40"} << 0;
        // A status request and a command that is not known are ignored: picture 1 from "!G3H"
        // stays.
        QTest::newRow("unknown") << QStringList{"!G3H", "?A", "!G99"} << 1;
    }
    void gasUnitPictureRules()
    {
        QFETCH(QStringList, commands);
        QFETCH(int, picture);
        TGasUnitState unit;
        for (const QString &c : commands)
            unit.SetCommand(c);
        QCOMPARE(unit.BitmapNo(), picture);
    }

    void gasUnitState()
    {
        TGasUnitState unit;
        QCOMPARE(unit.Command(), QString("!G3L"));
        unit.SetCommand("!G0H");
        unit.SetCommand("!G1H");
        // H means carrier off and "!G6L" means block on in this state, so neither flag may be read
        // as simply "H is on".
        unit.SetCommand("!G2H");
        unit.SetCommand("!G6L");
        QCOMPARE(unit.Trap1(), gtsHeat);
        QCOMPARE(unit.Trap2(), gtsCool);
        QVERIFY(!unit.ArgonOn());
        QVERIFY(unit.BlockOn());
        QCOMPARE(unit.Command(), QString("!G3L")); // only the flush valves change Command
        // Sent without a "!G0L" first: a trap has one state and the latest command replaces it.
        // Ending the cooling then leaves the trap idle; it does not return to the heating of
        // before.
        unit.SetCommand("!G5H");
        QCOMPARE(unit.Trap1(), gtsCool);
        unit.SetCommand("!G5L");
        QCOMPARE(unit.Trap1(), gtsIdle);
        // Resets everything, not just valve 4: trap 2 stops cooling, the carrier is on again and
        // the block off.
        unit.SetCommand("!G40");
        QCOMPARE(unit.Trap2(), gtsIdle);
        QVERIFY(unit.ArgonOn() && !unit.BlockOn());
        // The reset puts the starting command here, not the "!G40" that caused it.
        QCOMPARE(unit.LastCommand(), QString("!G3L"));
    }
};

QTEST_GUILESS_MAIN(TestInstrumentControl)
#include "tst_instrumentcontrol.moc"
