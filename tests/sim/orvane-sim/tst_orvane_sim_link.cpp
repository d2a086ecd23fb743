// The instrument link on a real serial line: orvane-sim at the far end of a pseudo-terminal.

#include "OrvaneSimProcess.h"
#include "TestSupport.h"

#include "workstation/instrument/OVII.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Records what the link reports, in order of arrival. The handlers capture this object's address,
// so it must stay where it was built.
struct Link
{
    TOVII link;
    QList<QPair<TInstActions, bool>> actions;
    QStringList versions;
    QList<TOrvaneType> types;
    QList<int> gas;
    QStringList packets;
    int noData = 0;

    explicit Link(const QString &device)
    {
        // The handlers are in place before the port can be opened, because opening it already
        // reports an action before SetPortOpen returns.
        link.SetPortName(device);
        link.OnOVAction = [this](TOVII *, TInstActions a, bool ok) { actions.append({a, ok}); };
        link.OnVersionNumber = [this](TOVII *, const QString &v) { versions << v; };
        link.OnInstrumentType = [this](TOVII *, TOrvaneType t) { types << t; };
        link.OnGasCheck = [this](TOVII *, int g) { gas << g; };
        link.OnSignalReady = [this](TOVII *, const QString &p, float) { packets << p; };
        link.OnNoData = [this](TOVII *) { ++noData; };
    }
    // A reply's handler may run before the link is free again, so the tests wait for both before
    // sending the next command.
    bool WaitFree() { return WaitFor([this] { return !link.FBusy; }, 5000); }
};

} // namespace

class TestOrvaneSimLink : public QObject
{
    Q_OBJECT
private slots:
    void identifiesTheInstrumentAndNoticesItsLoss()
    {
        QTemporaryDir dir;
        TOrvaneSimProcess sim(dir.path());
        QVERIFY(sim.Start());
        Link l(sim.Link());
        l.link.SetPortOpen(true);
        QCOMPARE(l.actions, (QList<QPair<TInstActions, bool>>{{iaDeltaDSR, true}}));
        QVERIFY(l.link.FActive);
        // A pseudo-terminal has no modem lines. The port records that refusal, and the link
        // becomes active all the same.
        QVERIFY(l.link.Port()->Refused().contains("modem lines"));

        l.link.CheckVersion();
        QVERIFY(WaitFor([&] { return !l.versions.isEmpty(); }));
        QCOMPARE(l.versions.first(), QString("COAX"));
        QVERIFY(l.WaitFree());
        l.link.WhoAreYou();
        QVERIFY(WaitFor([&] { return !l.types.isEmpty(); }));
        QCOMPARE(l.types.first(), gtOV2);
        QVERIFY(l.WaitFree());
        l.link.Check();
        QVERIFY(WaitFor([&] { return !l.gas.isEmpty(); }));
        QCOMPARE(l.gas.first(), 0);
        QVERIFY(l.WaitFree());
        // Gain 3 fills the top two bits and mode 1 leaves the mode bits clear, which makes the C0
        // seen below.
        l.link.SetModeGain(1, 3);
        QVERIFY(l.WaitFree());
        // The exact list also shows that opening the port sent the reset and that no command had
        // to be repeated.
        QCOMPARE(sim.Received(), (QStringList{"!Z00", "?V", "?O", "?A", "!BC0"}));
        // Every packet handed on is a whole one.
        for (const QString &p : l.packets)
            QCOMPARE(p.size(), 8);

        // The instrument goes away: the line hangs up, and that is the loss of DSR.
        l.actions.clear();
        sim.Kill();
        QVERIFY(WaitFor([&] { return !l.actions.isEmpty(); }, 5000));
        QCOMPARE(l.actions, (QList<QPair<TInstActions, bool>>{{iaDeltaDSR, false}}));
        QVERIFY(!l.link.FActive);
        QVERIFY(!l.link.PortOpen());
        QVERIFY(!l.link.Light(olActive));

        // It comes back on the same link: the port opens and resets again.
        QVERIFY(sim.Start());
        l.actions.clear();
        l.link.SetPortOpen(true);
        QCOMPARE(l.actions, (QList<QPair<TInstActions, bool>>{{iaDeltaDSR, true}}));
    }

    void droppedEchoBitsEndInNoData()
    {
        QTemporaryDir dir;
        TOrvaneSimProcess sim(dir.path());
        QVERIFY(sim.Start({"--drop-bits", "08"}));
        Link l(sim.Link());
        l.link.SetPortOpen(true);
        QVERIFY(l.link.FActive);
        // The echo comes back as G00, without the bit asked for, so the link cannot accept it and
        // repeats the command.
        l.link.SetCommand("!G3H");
        QVERIFY(WaitFor([&] { return l.noData > 0; }, 10000));
        // Leaves time for a second report, so that the count below proves there is just one.
        QTest::qWait(300);
        QCOMPARE(l.noData, 1);
        // The first attempt and five repeats.
        QCOMPARE(sim.Received().count("!G3H"), 6);
        // A bit the instrument does echo is accepted at once.
        QCOMPARE(sim.Control("drop-bits 00"), QString("ok drop-bits 00"));
        // Cleared by hand after the failed command, so that the next one starts on a free link.
        l.link.FBusy = false;
        l.link.SetCommand("!G4H");
        QVERIFY(l.WaitFree());
        // One transmission means the first echo was accepted.
        QCOMPARE(sim.Received().count("!G4H"), 1);
    }

    void optionsChooseTypeVersionAndGases()
    {
        QTemporaryDir dir;
        TOrvaneSimProcess sim(dir.path());
        QVERIFY(sim.Start({"--type", "vantrel", "--version", "spinoff", "--gas-absent", "2"}));
        Link l(sim.Link());
        l.link.SetPortOpen(true);
        l.link.CheckVersion();
        QVERIFY(WaitFor([&] { return !l.versions.isEmpty(); }));
        QCOMPARE(l.versions.first(), QString("SPINOFF"));
        QVERIFY(l.WaitFree());
        // The type has to be known before the gas reply is read. With gas 2 absent a Vantrel sends
        // 04, which under the OV2 masks would mean that gas 1 is absent.
        l.link.WhoAreYou();
        QVERIFY(WaitFor([&] { return !l.types.isEmpty(); }));
        QCOMPARE(l.types.first(), gtDUDVantrel);
        QVERIFY(l.WaitFree());
        l.link.SetCommand("?A");
        QVERIFY(WaitFor([&] { return !l.gas.isEmpty(); }));
        QCOMPARE(l.gas.first(), 2); // the gas masks follow the Vantrel type
    }

    void malformedAndSilentFaults()
    {
        QTemporaryDir dir;
        TOrvaneSimProcess sim(dir.path());
        QVERIFY(sim.Start({"--rate", "50"}));
        Link l(sim.Link());
        l.link.SetPortOpen(true);
        QVERIFY(l.link.FActive);
        QCOMPARE(sim.Control("malformed 0.5"), QString("ok malformed 0.5"));
        QTest::qWait(600);
        // About half the packets are malformed, and enough whole ones still have to get through.
        QVERIFY(l.packets.size() > 3);
        for (const QString &p : l.packets)
            QCOMPARE(p.size(), 8);
        // Silent: a reset finds no "V" and closes the line.
        QCOMPARE(sim.Control("silent on"), QString("ok silent on"));
        // Drops the action recorded at opening, so that only the outcome of the reset is compared.
        l.actions.clear();
        l.link.SetResetCommunications(true);
        QCOMPARE(l.actions, (QList<QPair<TInstActions, bool>>{{iaDeltaDSR, false}}));
        QVERIFY(!l.link.PortOpen());
    }
};

// The waits need an event loop but no display, so a main without a GUI is enough.
QTEST_GUILESS_MAIN(TestOrvaneSimLink)
#include "tst_orvane_sim_link.moc"
