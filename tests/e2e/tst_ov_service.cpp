// The "Service" page's tests end to end: OV against orvane-sim.  The detector test with a
// baseline of 500 and no noise fills its row with the signal of each setting and writes its log;
// the spiking test analyses a remote trap as a blank, then with the injected standard collected
// on it, and logs the recovery; a cancelled spike prompt sends the idle byte and logs nothing, also
// on a Vantrel whose echoes lack bit 3.  The detector's log is on top again at the next start.
// Set OV_SCREENSHOT=<folder> to keep pictures of both Service tabs.

#include "../workstation/core/StubCalibration.h"
#include "OvSession.h"

#include "platform/core/StringGridModel.h"
#include "workstation/core/ServiceTests.h"
#include "workstation/ui/NewFileNameDlg.h"
#include "workstation/ui/SmallDialogs.h"
#include "workstation/ui/TempVolDlg.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>

namespace {

QString Shots()
{
    return qEnvironmentVariable("OV_SCREENSHOT");
}

// A CSV file's first record as Python's csv module reads it.
QStringList PythonCsvFirstRow(const QString &file)
{
    QProcess p;
    p.start("python3", {"-c", "import csv,sys; r=next(csv.reader(open(sys.argv[1], encoding='utf-8'))); print('\\x1f'.join(r))", file});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QChar(0x1f));
}

} // namespace

class TestOVService : public QObject, protected TOvSession
{
    Q_OBJECT
    TStubCalibration cal;

    TStringGridModel *Detector() const { return w->Workstation->sgDetectorTest; }
    TStringGridModel *Spiking() const { return w->Workstation->sgSpikingTest; }

    // The first spiking test asks for a result file.
    void NameResultFileWhenAsked()
    {
        if (!S().resultFile.isEmpty())
            return;
        WhenShown<TfrmNewFilename>([](TfrmNewFilename *d) {
            QTest::keyClicks(d->edtFileName, "Spikes");
            d->btnOK->click();
        });
    }

    // Starts a spiking test on trap `trap` and waits for the spike prompt; act answers it.
    bool RunToSpikePrompt(const QString &trap, std::function<void(TTempVolumeForm *)> act)
    {
        NameResultFileWhenAsked();
        QTimer::singleShot(0, [trap] {
            WhenShown<TfrmTrapID>([trap](TfrmTrapID *d) {
                QTest::keyClicks(d->edtTrapID, trap);
                d->btnOK->click();
            });
        });
        bool prompted = false;
        WhenShown<TTempVolumeForm>([&, act](TTempVolumeForm *d) {
            prompted = true;
            act(d);
        });
        w->actSpiking->trigger();
        if (!S().spk_Test)
            return false;
        return WaitFor([&] { return prompted; }, 15000);
    }

private slots:
    // OV_SERVICE_SIM=vantrel: a Vantrel that leaves bit 3 out of its G echoes, as one whose
    // firmware never drives that output would (the cancelled spike prompt's entry).
    static bool Vantrel() { return qEnvironmentVariable("OV_SERVICE_SIM") == "vantrel"; }

    void initTestCase()
    {
        if (Vantrel())
            StartOv("23", TOvOptions{{}, true, {"--drop-bits", "08"}});
        else
            StartOv("21");
        // A calibration that reads the simulator's peaks back as their mass: a peak of area
        // Sensitivity x mass and width 0.5 s is Sensitivity / (0.5 e) high per picogram.
        cal.slope = float(2.0 / (0.5 * std::exp(1.0)));
        cal.intercept = 0;
        w->Workstation->SetCalibration(&cal);
    }

    void cleanupTestCase() { StopOv(); }

    void detectorTest()
    {
        QCOMPARE(sim->Control("baseline 500"), QString("ok baseline 500"));
        QCOMPARE(sim->Control("noise 0"), QString("ok noise 0"));
        (*prompts)->ExpectInput("Lamp Serial Number: ", "LX-12");
        w->TabSet1->setCurrentIndex(1);
        w->actDetectorTest->trigger();
        QCOMPARE(w->TabSet1->currentIndex(), 0);
        QVERIFY(S().DetectorTestActive);
        QVERIFY(!w->ControlsIdle());
        QVERIFY(WaitFor([&] { return !S().DetectorTestActive; }, 20000));
        const QStringList row = {"LX-12", "0.5", "0.5", "5.0", "50.0", "500.0", "0.5", "5.0", "50.0", "500.0"};
        for (int c = 1; c <= 10; ++c)
            QCOMPARE(Detector()->Cells(c, 1), row[c - 1]);
        QVERIFY(!Detector()->Cells(11, 1).isEmpty());
        QCOMPARE(Detector()->RowCount(), 50);
        QVERIFY(w->ControlsIdle());
        const QStringList logged = row + QStringList{Detector()->Cells(11, 1)};
        QCOMPARE(PythonCsvFirstRow(dir.filePath("DetectorTest.csv")), logged);
        if (!Shots().isEmpty()) {
            w->Pager->setCurrentIndex(2);
            QTest::qWait(200);
            w->grab().save(Shots() + "/service-detector.png");
        }

        // The next start shows the logged test on top again.
        RestartOv();
        for (int c = 1; c <= 11; ++c)
            QCOMPARE(Detector()->Cells(c, 1), logged[c - 1]);
        QVERIFY(w->ControlsIdle());
        QCOMPARE(sim->Control("baseline 5"), QString("ok baseline 5"));
        QCOMPARE(sim->Control("noise 0.2"), QString("ok noise 0.2"));
        // The next run sends the method's gain again.
    }

    // The blank finds nothing; the standard's mass is collected on the remote trap before OK.
    void spikingRecovers()
    {
        QVERIFY(w->ControlsIdle());
        const int seen = int(sim->Received().size());
        double mass = 0;
        const bool ok = RunToSpikePrompt("TR-7", [&](TTempVolumeForm *d) {
            d->TemperatureEdit->setText("20");
            d->VolumeEdit->setText("10");
            QTest::keyClick(d->VolumeEdit, Qt::Key_Tab);
            mass = StrToFloat(d->CalculatedMass().trimmed());
            sim->Control(QString("collect %1 remote").arg(mass));
            d->btnOK->click();
        });
        QVERIFY(ok);
        QVERIFY(mass > 100 && mass < 200);
        QVERIFY(WaitFor([&] { return !S().spk_EndTest && !S().RunActive && Spiking()->Cells(2, 1) == "TR-7"; }, 20000));
        const QStringList rx = sim->Received().mid(seen);
        QVERIFY2(rx.filter(QRegularExpression("!G40$")).size() >= 1, qPrintable(rx.join(", ")));
        const double recovery = StrToFloat(Spiking()->Cells(6, 1));
        QVERIFY2(recovery >= 90 && recovery <= 110, qPrintable(Spiking()->Cells(6, 1)));
        QCOMPARE(Spiking()->Cells(8, 1), QString("1"));
        QCOMPARE(Spiking()->Cells(7, 1), QString("pg"));
        QCOMPARE(Spiking()->Cells(4, 1), FloatToStrF(float(mass), ffFixed, 15, 2));
        // The spike run's results row.
        const int row = S().CurrentResultRow - 1;
        TStringGridModel *results = w->Workstation->sgResults;
        QCOMPARE(results->Cells(ResultCol::Name, row), "Spk-" + F5(float(mass)));
        QCOMPARE(results->Cells(ResultCol::Temp, row), QString(" 20.00"));
        QCOMPARE(results->Cells(ResultCol::VolMass, row), QString(" 10.00 (µl)"));
        QVERIFY(QFile::exists(dir.filePath("SpikingTest.csv")));
        QCOMPARE(PythonCsvFirstRow(dir.filePath("SpikingTest.csv")).value(1), QString("TR-7"));
        if (!Shots().isEmpty()) {
            w->Pager->setCurrentIndex(2);
            QTest::qWait(200);
            w->grab().save(Shots() + "/service-spiking.png");
        }
    }

    // The detector answers 80 % of what the calibration expects: the recovery is about 80 and
    // the test fails (its cross shown).
    void spikingFailsAtLowSensitivity()
    {
        const bool ok = RunToSpikePrompt("TR-9", [&](TTempVolumeForm *d) {
            d->TemperatureEdit->setText("20");
            d->VolumeEdit->setText("10");
            QTest::keyClick(d->VolumeEdit, Qt::Key_Tab);
            sim->Control(QString("collect %1 remote").arg(StrToFloat(d->CalculatedMass().trimmed())));
            sim->Control("sensitivity 1.6");
            d->btnOK->click();
        });
        QVERIFY(ok);
        QVERIFY(WaitFor([&] { return !S().spk_EndTest && !S().RunActive && Spiking()->Cells(2, 1) == "TR-9"; }, 20000));
        QCOMPARE(sim->Control("sensitivity 2"), QString("ok sensitivity 2"));
        const double recovery = StrToFloat(Spiking()->Cells(6, 1));
        QVERIFY2(recovery > 75 && recovery < 85, qPrintable(Spiking()->Cells(6, 1)));
        QCOMPARE(Spiking()->Cells(8, 1), QString("0"));
        QCOMPARE(Spiking()->Cells(2, 2), QString("TR-7"));
        if (!Shots().isEmpty()) {
            w->Pager->setCurrentIndex(2);
            QTest::qWait(200);
            w->grab().save(Shots() + "/service-spiking-fail.png");
        }
    }

    // Cancel at the spike prompt: the idle byte, no spiking row; the blank's row stays; a later
    // remote sample does not open the prompt again.
    void spikePromptCancelled()
    {
        const QString first = Spiking()->Cells(2, 1);
        const int results = S().CurrentResultRow;
        int seen = 0;
        const bool ok = RunToSpikePrompt("TR-8", [&](TTempVolumeForm *d) {
            seen = int(sim->Received().size());
            d->btnCancel->click();
        });
        QVERIFY(ok);
        QVERIFY(sim->WaitReceived("!G40", 3000));
        QTest::qWait(300);
        QVERIFY(!S().spk_Test && !S().spk_EndTest);
        QCOMPARE(Spiking()->Cells(2, 1), first);
        QCOMPARE(S().CurrentResultRow, results + 1); // the blank's row
        QVERIFY(sim->Received().mid(seen).filter(QRegularExpression("!G4C$")).isEmpty());
    }

    // On a Vantrel the cancelled prompt sends its idle byte once: the echo carries every bit it
    // commands, so nothing is resent and no communication error follows (an unexpected message
    // would fail the test).
    void spikePromptCancelledOnVantrel()
    {
        if (!Vantrel())
            QSKIP("needs OV_SERVICE_SIM=vantrel");
        QCOMPARE(w->OVIIinstrument->GType(), gtDUDVantrel);
        int seen = 0;
        const bool ok = RunToSpikePrompt("TR-V", [&](TTempVolumeForm *d) {
            seen = int(sim->Received().size());
            d->btnCancel->click();
        });
        QVERIFY(ok);
        // Taken once its echo showed every commanded bit; a resend would have come before that.
        QVERIFY(WaitFor([&] { return w->OVIIinstrument->FLastCommand == "!G02"; }, 5000));
        const QStringList rx = sim->Received().mid(seen);
        QCOMPARE(rx.filter(QRegularExpression("!G02$")).size(), 1);
        QVERIFY2(rx.filter(QRegularExpression("!G0E$")).isEmpty(), qPrintable(rx.join(", ")));
        QVERIFY(!S().spk_Test && !S().spk_EndTest);
        QVERIFY(Spiking()->Cells(2, 1).isEmpty());
        QVERIFY(S().InstrumentActive);
    }
};

QTEST_MAIN(TestOVService)
#include "tst_ov_service.moc"
