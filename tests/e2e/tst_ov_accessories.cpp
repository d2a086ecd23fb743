// The accessories end to end: OV against orvane-sim and against modbus-sim's "accessories"
// profile (kit MFCs at 10 and 11, temperature controller at 20, sample MFC at 12), both on their
// pseudo-terminals, "Orvane.ini" naming the Modbus line with the kit and the sample MFC in use.
// The start-up initialises the line, the LED displays follow the simulated devices, "Set Flow"
// writes the set point, and a "Flow Time MFC" sample resets the MFC's counter, counts down a
// minute, reads the counter once and puts the volume into the results grid.
// Set OV_SCREENSHOT=<file.png> to keep a picture of the Results page after the sample.

#include "../workstation/core/StubCalibration.h"
#include "ModbusSimProcess.h"
#include "OvSession.h"

#include "platform/core/StringGridModel.h"
#include "platform/ui/LedNumber.h"
#include "widgets/ui/ELflowMfc.h"
#include "widgets/ui/FloatSpinEdit.h"
#include "modbus/ModbusConnection.h"
#include "workstation/core/Accessories.h"
#include "workstation/ui/NewFileNameDlg.h"
#include "workstation/ui/SequenceDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

QStringList Sent(const QStringList &requests)
{
    return TModbusSimProcess::Sent(requests);
}

} // namespace

class TestOVAccessories : public QObject, protected TOvSession
{
    Q_OBJECT
    TStubCalibration cal;
    QTemporaryDir busDir;
    std::unique_ptr<TModbusSimProcess> bus;

    TAccessories *Acc() const { return w->Workstation->Accessories; }
    QString Cell(int col, int row) const { return w->Workstation->sgResults->Cells(col, row); }

private slots:
    void initTestCase()
    {
        bus = std::make_unique<TModbusSimProcess>(busDir.path());
        QVERIFY2(bus->Start({"--profile", "accessories"}), qPrintable(bus->Error()));
        const QByteArray ini = "[Communication]\nMbusPort=" + bus->Link().toUtf8()
                               + "\nMbusParity=None\n[Options]\nMBusDorlin=1\nMBusMFC=1\n";
        StartOv("11", ini);
    }

    void cleanupTestCase()
    {
        StopOv();
        bus.reset();
    }

    void startUpInitialisesTheLine()
    {
        QVERIFY(Acc()->LineOpen());
        QVERIFY(WaitFor([&] { return Acc()->A.ModbusPollReady; }, 5000));
        const QStringList sent = Sent(bus->Requests());
        const QStringList first = {"12 write-register hr:3336=1", "12 write-register hr:3330=9", "12 read-holding hr:33128x2",
                                   "12 read-holding hr:33x1",     "10 read-holding hr:33128x2",  "11 read-holding hr:33128x2",
                                   "20 read-holding hr:148x1",    "20 read-holding hr:150x1",    "10 read-holding hr:33x1",
                                   "11 read-holding hr:33x1",     "20 read-holding hr:127x1",    "10 write-register hr:34=400",
                                   "11 write-register hr:34=400"};
        QCOMPARE(sent.mid(0, first.size()), first);
        QVERIFY(w->miEnableCalibrator->isChecked());
        QVERIFY(w->miEnableSampleMFC->isChecked());
        QVERIFY(w->gbDigitalDorlin->isVisible());
        QVERIFY(w->gbSampleMFC->isVisible());
        QCOMPARE(Acc()->A.TCSetPoint, 40.0);
    }

    // The polls bring the simulated readings to the LED displays, in their colours.
    void ledsFollowTheDevices()
    {
        // The Modbus line keeps real time while the dispatcher ticks eight times as often: the
        // kit's three reads must fit into one tick, or the next tick's flush drops the last.
        dm->mbConnection->SetMinimumSilentInterval(10);
        QVERIFY(bus->Control("hold 10 flow 16000").startsWith("ok"));
        QVERIFY(bus->Control("hold 11 flow 160").startsWith("ok"));
        QVERIFY(bus->Control("hold 20 temperature 402").startsWith("ok"));
        QVERIFY(bus->Control("hold 12 flow 6400").startsWith("ok"));
        QVERIFY2(WaitFor([&] {
            return w->ledReservoirFlow->Text() == "10.00" && w->ledDilutionFlow->Text() == "0.10"
                   && w->ledTemperature->Text() == "40.2" && w->ledDilutionFlow->LitColor() == QColor(255, 0, 0)
                   && w->ledReservoirFlow->LitColor() == QColor(0, 255, 0)
                   && std::abs(w->ELflowMfcSF->Value() - 0.2f) < 1e-6f;
        }, 8000), qPrintable(QString("%1 %2 %3 %4 %5").arg(w->ledReservoirFlow->Text(), w->ledDilutionFlow->Text(), w->ledTemperature->Text(),
                                                              w->ledDilutionFlow->LitColor().name()).arg(w->ELflowMfcSF->Value())));
        QVERIFY(!w->ELflowMfcSF->Alarmed);
    }

    void setFlowWritesTheSetPoint()
    {
        QCOMPARE(w->edtSampleFlow->text(), QString("0.20"));
        const int seen = int(bus->Requests().size());
        QTest::mouseClick(w->btnSetSFlow, Qt::LeftButton);
        QVERIFY(WaitFor([&] { return Sent(bus->Requests().mid(seen)).contains("12 write-register hr:33=6400"); }, 5000));
        QVERIFY(WaitFor([&] { return Acc()->A.SFSetPoint == 0.2; }, 5000));
    }

    // A one-minute "Flow Time MFC" sample: the counter reset twice before the count-down, read
    // once at its end; 200 ml make "  0.20 (l)"; the MFC's polls go on afterwards.
    void flowTimeMfcSample()
    {
        w->Workstation->SetCalibration(&cal);
        QVERIFY(sim->Control("collect 50").startsWith("ok collection-trap"));
        const int seen = int(bus->Requests().size());
        int types = 0;
        QString eighth;
        bool entered = false;
        WhenShown<TfrmNewFilename>([](TfrmNewFilename *d) {
            QTest::keyClicks(d->edtFileName, "Meter");
            d->btnOK->click();
        });
        QTimer::singleShot(0, [&] {
            WhenShown<TSequenceInputDlg>([&](TSequenceInputDlg *d) {
                types = d->SampleMethodCB->count();
                eighth = d->SampleMethodCB->itemText(7);
                d->SampleNameEdit->clear();
                QTest::keyClicks(d->SampleNameEdit, "Stack air");
                d->SampleIDEdit->clear();
                QTest::keyClicks(d->SampleIDEdit, "M1");
                d->SampleMethodCB->setCurrentIndex(7);
                emit d->SampleMethodCB->activated(7);
                d->UnitCB->setCurrentIndex(0);
                emit d->UnitCB->activated(0);
                d->SampleTimeEdit->clear();
                QTest::keyClicks(d->SampleTimeEdit, "1");
                // "Analyse" is enabled once the entries are checked.
                auto *poll = new QTimer(d);
                poll->setInterval(50);
                QObject::connect(poll, &QTimer::timeout, d, [d, poll, &entered] {
                    if (d->BtnAnalyse->isEnabled()) {
                        poll->stop();
                        entered = true;
                        d->BtnAnalyse->click();
                    }
                });
                poll->start();
            });
        });
        w->actAnalyse->trigger();
        QCOMPARE(types, 8);
        QCOMPARE(eighth, QString("Flow Time MFC"));
        QVERIFY(entered);
        // The two resets went out before the count-down began; the counter then runs.
        QVERIFY(WaitFor([&] { return Sent(bus->Requests().mid(seen)).filter("hr:3329=0").size() == 2; }, 5000));
        QCOMPARE(w->PanelStatus->text(), QString("Flow Time Countdown In Progress"));
        QVERIFY(bus->Control("hold 12 counter 200").startsWith("ok"));
        QCOMPARE(Sent(bus->Requests().mid(seen)).filter("hr:3329x1").size(), 0);
        QVERIFY(WaitFor([&] { return Cell(ResultCol::VolMass, 1) == "  0.20 (l)"; }, 15000));
        QVERIFY(WaitFor([&] { return !S().RunActive; }, 10000));
        QCOMPARE(Sent(bus->Requests().mid(seen)).filter("12 read-holding hr:3329x1").size(), 1);
        QCOMPARE(Cell(ResultCol::Type, 1), QString("Flow Time MFC"));
        QCOMPARE(S().SampleVolume, QString("  0.20"));
        // Polling resumes.
        const int after = int(bus->Requests().size());
        QVERIFY(WaitFor([&] { return Sent(bus->Requests().mid(after)).contains("12 read-holding hr:32x1"); }, 5000));
        const QString shot = qEnvironmentVariable("OV_SCREENSHOT");
        if (!shot.isEmpty()) {
            QTest::qWait(300);
            QVERIFY(w->grab().save(shot));
        }
    }
};

QTEST_MAIN(TestOVAccessories)
#include "tst_ov_accessories.moc"
