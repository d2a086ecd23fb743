// The instrument control panel and the manual-control window end to end: OV against orvane-sim,
// an OV2 and a DUD Vantrel.  "Instrument" opens the panel, whose LED follows the live signal; a
// switch's command reaches the instrument and sets its output; a Vantrel's collection trap heated
// from the panel is switched off by the trap safety about 4 s later; the schematic's "Manual
// Control..." opens the manual window, whose "Block Valve" "Open" reaches the instrument.
// One CTest entry per test function.

#include "OvSession.h"

#include "platform/core/ClockTimer.h"
#include "platform/ui/LedNumber.h"
#include "workstation/core/LiveSignal.h"
#include "workstation/ui/ControlPanelDlg.h"
#include "workstation/ui/OVIIPanel.h"
#include "workstation/ui/OvControlDlg.h"
#include "workstation/ui/PanelControls.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The simulator's output bytes, from its "status" reply ("... G 48 H 00 B c0 ...").
int OutputByte(const QString &status, const char *name)
{
    const QRegularExpression re(QStringLiteral("\\b%1 ([0-9a-fA-F]{2})\\b").arg(QLatin1String(name)));
    const QRegularExpressionMatch m = re.match(status);
    return m.hasMatch() ? m.captured(1).toInt(nullptr, 16) : -1;
}

// The journal's time (wall seconds) of the first "RX command" line after `after` seconds.
double ReceivedAt(const QString &journal, const QString &command, double after = 0)
{
    QFile f(journal);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 3 && parts[1] == "RX" && QString::fromLatin1(parts[2]) == command) {
            const double t = parts[0].toDouble();
            if (t > after)
                return t;
        }
    }
    return -1;
}

} // namespace

class TestOVInstrument : public QObject, protected TOvSession
{
    Q_OBJECT

    int SimOutput(const char *name)
    {
        return OutputByte(sim->Control("status"), name);
    }

private slots:
    void init()
    {
        // A fresh data folder for each start (the whole executable may run them in one go).
        QFile::remove(dir.filePath("Orvane.ini"));
        QFile::remove(dir.filePath("Methods/Default.msf"));
        QFile::remove(dir.filePath("Methods/Default.ssf"));
    }
    void cleanup() { StopOv(); }

    void controlPanelOv2()
    {
        StartOv("31");
        QCOMPARE(w->OVIIinstrument->GType(), gtOV2);
        bool done = false;
        WhenShown<TfrmControlPanel>([&](TfrmControlPanel *d) {
            QCOMPARE(d->windowTitle(), QString("Instrument Control Panel"));
            // The LED follows the signal: each packet's raw value, with one decimal.
            QSet<QString> seen;
            const bool follows = WaitFor(
                [&] {
                    const QString led = d->VpLEDNumber1->Text();
                    if (!led.isEmpty() && led == Format("%.1f", {S().RawSignal}))
                        seen.insert(led);
                    return seen.size() >= 3;
                },
                10000);
            QVERIFY2(follows, qPrintable(QStringList(seen.values()).join(' ')));
            QVERIFY(d->edtPacket->text().contains(','));
            // Gold trap 1 "Flush": the instrument gets "!G3H" and sets its output 3.
            d->RxSwitchT1Flush->Click();
            QVERIFY(sim->WaitReceived("!G3H"));
            QVERIFY(WaitFor([&] { return (SimOutput("G") & 0x08) != 0; }));
            QVERIFY(d->pnlMain->isEnabled()); // the click returns after its 3 s lock
            QVERIFY(d->RxSwitchT1Flush->On());
            done = true;
            d->OkBitBtn->click();
        });
        w->actInstrument->trigger();
        QVERIFY(done);
        QVERIFY(!w->Workstation->LiveSignal->OnControlPanelSignal);
    }

    void manualWindowOv2()
    {
        StartOv("32");
        TOVIIPanel *schematic = w->OVIIinstrumentPanel;
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(90, 120), schematic->mapToGlobal(QPoint(90, 120)));
        QApplication::sendEvent(schematic, &e);
        QVERIFY(schematic->actManualControl->isEnabled());
        schematic->ContextMenu->hide();
        bool done = false;
        WhenShown<TfrmOvControl>([&](TfrmOvControl *d) {
            QCOMPARE(d->windowTitle(), QString("Orvane II"));
            d->Item(ocBlockValve, 1)->click(); // "Open": waits for the echo
            QVERIFY(sim->WaitReceived("!G6H"));
            QVERIFY(WaitFor([&] { return (SimOutput("G") & 0x40) != 0; }));
            QVERIFY(d->Model->Timer1->Enabled()); // the echo came: status requests again
            QVERIFY(sim->WaitReceived("?A"));
            done = true;
            d->accept();
        });
        schematic->actManualControl->trigger();
        QVERIFY(done);
        QVERIFY(!w->OVIIinstrument->OvControlOpen());
    }

    void controlPanelVantrel()
    {
        TOvOptions options;
        options.Vantrel = true;
        StartOv("33", options);
        QCOMPARE(w->OVIIinstrument->GType(), gtDUDVantrel);
        QVERIFY(S().VantrelFlag);
        bool done = false;
        WhenShown<TfrmControlPanel>([&](TfrmControlPanel *d) {
            QVERIFY(d->pnlVantrelValves->isVisible());
            QVERIFY(!d->RxSwitchT1Flush->isVisible());
            QVERIFY(WaitFor([&] { return !d->VpLEDNumber1->Text().isEmpty(); }));
            d->RxSwitchValve1->Click();
            QVERIFY(sim->WaitReceived("!G4H"));
            QVERIFY(WaitFor([&] { return (SimOutput("G") & 0x10) != 0; }));
            // Gold trap 1 (the collection trap): heated, then switched off by the trap safety.
            d->RxSwitchT1Heat->Click();
            QVERIFY(sim->WaitReceived("!G7H"));
            QVERIFY(sim->WaitReceived("!G7L", 20000));
            QVERIFY(WaitFor([&] { return !d->RxSwitchT1Heat->On(); }));
            const double on = ReceivedAt(sim->JournalPath(), "!G7H");
            const double off = ReceivedAt(sim->JournalPath(), "!G7L", on);
            const double seconds = (off - on) * TimeScale(); // instrument seconds
            qInfo("trap 1 heated for %.2f instrument seconds", seconds);
            QVERIFY2(seconds >= 3.5 && seconds <= 8.0, qPrintable(QString::number(seconds)));
            QVERIFY(WaitFor([&] { return (SimOutput("G") & 0x80) == 0; }));
            QVERIFY(w->OVIIinstrument->SafetyCommands().isEmpty());
            QVERIFY(dm->Trap1Cooling);
            done = true;
            d->OkBitBtn->click();
        });
        w->actInstrument->trigger();
        QVERIFY(done);
    }
};

QTEST_MAIN(TestOVInstrument)
#include "tst_ov_instrument.moc"
