// The link's visible control follows the protocol state.

#include "platform/core/ScriptedComPort.h"
#include "platform/ui/StatusLight.h"
#include "workstation/ui/OVIIPanel.h"

#include "TestSupport.h"

#include <QLabel>
#include <QtTest>

// Runs a TOVII over a scripted port and checks that the panel's text and lights follow the link
// through opening, two replies, a hang-up, and the destruction of either side first.
class TestOVIIPanel : public QObject
{
    Q_OBJECT
private slots:
    void panelShowsSignalLightsAndType()
    {
        auto *port = new TScriptedComPort;
        TOVII link(nullptr, port);
        link.SetPortName("/dev/scripted");
        // FActive is checked straight after SetPortOpen with no waiting, so this answer to !Z00
        // has to arrive while the port is still being opened.
        port->OnWritten = [&](const QByteArray &b) {
            if (b == "!Z00\r")
                port->Feed("V\r");
        };
        TOVIIPanel panel;
        panel.SetLink(&link);
        QCOMPARE(panel.size(), QSize(185, 268));
        link.SetPortOpen(true);
        QVERIFY(link.FActive);

        link.SetCommand("?A");
        // 01F4 is hexadecimal for 500, which the panel shows in tenths as 50.0.
        port->Feed("01F4,A08\r"); // gas 2 absent on an OV2
        QVERIFY(WaitFor([&] { return !link.FBusy; }));
        QCOMPARE(panel.SignalPanel()->text(), QString("50.0"));
        QVERIFY(panel.StatusLight(olActive)->Lit());
        QVERIFY(panel.StatusLight(olGas1)->Lit());
        QVERIFY(!panel.StatusLight(olGas2)->Lit());

        link.SetCommand("!G4H");
        port->Feed("0000,G10\r");
        QVERIFY(WaitFor([&] { return !link.FBusy; }));
        QCOMPARE(panel.GasUnitCommandShown(), QString("!G4H"));

        port->HangUp();
        QVERIFY(WaitFor([&] { return !link.FActive; }));
        QVERIFY(panel.SignalPanel()->text().isEmpty());
        QVERIFY(!panel.StatusLight(olActive)->Lit());
        QVERIFY(!panel.StatusLight(olGas1)->Lit());

        // The panel may go first; the link must not call a dead view afterwards.
        {
            TOVIIPanel other;
            other.SetLink(&link);
        }
        link.SetGType(gtDUDVantrel);
        // Or the link goes first.
        auto *early = new TOVII(nullptr, new TScriptedComPort);
        {
            // p outlives its link here, so p's destructor runs with early already deleted and must
            // not reach back into it.
            TOVIIPanel p;
            p.SetLink(early);
            delete early;
        }
    }
};

QTEST_MAIN(TestOVIIPanel)
#include "tst_oviipanel.moc"
