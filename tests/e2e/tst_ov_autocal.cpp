// The calibration kit end to end: OV against orvane-sim and modbus-sim's "accessories" profile
// (kit MFCs at 10 and 11, temperature controller at 20, sample MFC at 12).  "Calibrator Setup"
// shows the kit's readings and applies a new temperature; "Auto Cal" without a sample flow
// closes the valve it opened; an auto-calibration of a zero point and two standards meters each
// standard through the sample MFC, reads the metered volume from its counter and fills the
// calibration with three points; a sample MFC that stops answering aborts the standard in hand
// without a half-filled point.
// Set OV_SCREENSHOT=<folder> to keep pictures of the two windows and the calibration page.

#include "ModbusSimProcess.h"
#include "OvSession.h"

#include "modbus/ModbusConnection.h"
#include "platform/core/IniFile.h"
#include "platform/core/StringGridModel.h"
#include "platform/ui/LedNumber.h"
#include "widgets/ui/FloatSpinEdit.h"
#include "workstation/core/Accessories.h"
#include "workstation/core/CalibrationPage.h"
#include "workstation/ui/AutoCalDlg.h"
#include "workstation/ui/DorlinCalcDlg.h"
#include "workstation/ui/NewFileNameDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QtTest>

namespace {

QStringList Sent(const QStringList &requests)
{
    return TModbusSimProcess::Sent(requests);
}

QString Shots()
{
    return qEnvironmentVariable("OV_SCREENSHOT");
}

} // namespace

class TestOVAutoCal : public QObject, protected TOvSession
{
    Q_OBJECT
    QTemporaryDir busDir;
    std::unique_ptr<TModbusSimProcess> bus;

    TAccessories *Acc() const { return w->Workstation->Accessories; }
    QString Cal(int col, int row) const { return w->Workstation->sgCalibration->Cells(col, row); }
    int Resets(int from) const { return int(Sent(bus->Requests().mid(from)).filter("12 write-register hr:3329=0").size()); }

    // The dialog's standards: trap clean off, these masses, "Check", then "Start".
    struct TDialogSeen
    {
        QStringList Volumes, Times;
        bool StartEnabled = false;
    };
    void RunDialog(const QStringList &masses, TDialogSeen &seen, const QString &shot = {})
    {
        WhenShown<TfrmAutoCal>([&, masses, shot](TfrmAutoCal *d) {
            d->cbTrapClean->click();
            d->speNoStd->setValue(int(masses.size()));
            for (int r = 0; r < masses.size(); ++r)
                d->sgrStandards->item(r, 1)->setText(masses[r]);
            d->btnCheck->click();
            for (int r = 0; r < masses.size(); ++r) {
                seen.Volumes << d->sgrStandards->item(r, 2)->text();
                seen.Times << d->sgrStandards->item(r, 3)->text();
            }
            seen.StartEnabled = d->btnStart->isEnabled();
            if (!shot.isEmpty())
                d->grab().save(shot);
            if (seen.StartEnabled)
                d->btnStart->click();
            else
                d->btnCancel->click();
        });
    }

    // The sample MFC reads 0.2 l/min and "Set Flow" has put 0.2 to it.
    void SetSampleFlow()
    {
        QVERIFY(bus->Control("hold 12 flow 6400").startsWith("ok"));
        QVERIFY(WaitFor([&] { return std::abs(Acc()->A.SFFlow - 0.2f) < 1e-4f; }, 5000));
        if (Acc()->A.SFSetPoint == 0.2)
            return;
        const int before = int(bus->Requests().size());
        w->edtSampleFlow->setText("0.20");
        w->btnSetSFlow->click();
        QVERIFY(WaitFor([&] { return Sent(bus->Requests().mid(before)).contains("12 write-register hr:33=6400"); }, 5000));
        QVERIFY(WaitFor([&] { return Acc()->A.SFSetPoint == 0.2; }, 5000));
    }

    // The first "Auto Cal" asks for a result file and a calibration file.
    void NameFilesWhenAsked()
    {
        if (!S().resultFile.isEmpty())
            return;
        WhenShown<TfrmNewFilename>([](TfrmNewFilename *d) {
            QTest::keyClicks(d->edtFileName, "Auto");
            d->btnOK->click();
            WhenShown<TfrmNewFilename>([](TfrmNewFilename *d2) {
                QTest::keyClicks(d2->edtFileName, "KitCal");
                d2->btnOK->click();
            });
        });
    }

private slots:
    void initTestCase()
    {
        bus = std::make_unique<TModbusSimProcess>(busDir.path());
        QVERIFY2(bus->Start({"--profile", "accessories"}), qPrintable(bus->Error()));
        const QByteArray ini = "[Communication]\nMbusPort=" + bus->Link().toUtf8()
                               + "\nMbusParity=None\n[Options]\nMBusDorlin=1\nMBusMFC=1\n";
        StartOv("13", ini);
        QVERIFY(WaitFor([&] { return Acc()->A.ModbusPollReady; }, 5000));
        // The line keeps real time while the dispatcher ticks eight times as often (see
        // tst_ov_accessories).
        dm->mbConnection->SetMinimumSilentInterval(10);
        for (const char *c : {"hold 10 flow 3520", "hold 11 flow 24000", "hold 20 temperature 402", "hold 12 flow 0"})
            QVERIFY(bus->Control(c).startsWith("ok"));
        QVERIFY(WaitFor([&] { return Acc()->A.RFFlow > 2.1f && Acc()->A.DFFlow > 14.9f && Acc()->A.SFFlow == 0; }, 8000));
    }

    void cleanupTestCase()
    {
        StopOv();
        bus.reset();
    }

    // No sample flow: the set-up is confirmed, then refused, and the valve it opened is closed.
    void noSampleFlowClosesTheValve()
    {
        NameFilesWhenAsked();
        (*prompts)->ExpectMessage(TCalibrationPage::AutoCalSetUp, mtConfirmation, mrOk);
        (*prompts)->ExpectMessage(TCalibrationPage::AutoCalAborted, mtWarning, mrOk);
        const int before = int(sim->Received().size());
        w->actAutoCal->trigger();
        QCOMPARE((*prompts)->PendingExpectations(), 0);
        QVERIFY(sim->WaitReceived("!G44", 3000));
        const QStringList rx = sim->Received().mid(before);
        const int open = int(rx.indexOf(QRegularExpression(".*!G48$")));
        const int close = int(rx.lastIndexOf(QRegularExpression(".*!G44$")));
        QVERIFY2(open >= 0 && close > open, qPrintable(rx.join(", ")));
        QVERIFY(S().calFile.endsWith("/KitCal.cal"));
        QVERIFY(!S().autoCalibrating);
    }

    // The kit calculator shows the kit's readings and applies a new reservoir temperature.
    void calibratorSetupAppliesTheKit()
    {
        QString caption, satConc, outputBefore, outputAfter;
        bool leds = false, applyBefore = true, applyAfterCalc = false;
        const int seen = int(bus->Requests().size());
        WhenShown<TfrmDorlinCalc>([&](TfrmDorlinCalc *d) {
            caption = d->windowTitle();
            satConc = d->edtSatConc->text();
            outputBefore = d->edtDilutedOput->text();
            applyBefore = d->btnApply->isEnabled();
            leds = WaitFor([&] {
                return d->ledFlowMfc->Text() == "2.20" && d->ledDilutionMfc->Text() == "15.00" && d->ledTemperatureC->Text() == "40.2";
            }, 8000);
            if (!Shots().isEmpty())
                d->grab().save(Shots() + "/dorlin-calc.png");
            d->edtTemp->setFocus();
            d->edtTemp->selectAll();
            QTest::keyClicks(d->edtTemp, "40.3");
            QTest::keyClick(d->edtTemp, Qt::Key_Return);
            d->btnCalculate->click();
            applyAfterCalc = d->btnApply->isEnabled();
            outputAfter = d->edtDilutedOput->text();
            d->btnApply->click();
            d->btnClose->click();
        });
        w->actCalibratorSetup->trigger();
        QCOMPARE(caption, QString("Dorlin  Hg vapor pressure concentration"));
        QCOMPARE(satConc, QString("6.25E+01"));
        QCOMPARE(outputBefore, QString("9.79"));
        QVERIFY(!applyBefore);
        QVERIFY(leds);
        QVERIFY(applyAfterCalc);
        QVERIFY(outputAfter != outputBefore);
        QCOMPARE(FloatToStrF(Acc()->A.DilutedOutput, ffFixed, 15, 2), outputAfter);
        QVERIFY(WaitFor([&] { return Sent(bus->Requests().mid(seen)).contains("20 write-register hr:127=403"); }, 5000));
        const QStringList sent = Sent(bus->Requests().mid(seen));
        QVERIFY(sent.contains("10 write-register hr:33=3520"));
        QVERIFY(sent.contains("11 write-register hr:33=24000"));
        QCOMPARE(bus->Control("get 20 setpoint"), QString("ok 403"));
        const TIniFile ini(dir.filePath("Orvane.ini"));
        QCOMPARE(ini.ReadString("Dorlin", "Temp", ""), QString("40.3"));
        QCOMPARE(ini.ReadString("Dorlin", "DilutedOput", ""), outputAfter);
    }

    // A zero point and two standards: each standard's volume is metered for its time, the
    // counter read after it gives the point's volume and mass, three points end the calibration.
    void autoCalibration()
    {
        SetSampleFlow();
        NameFilesWhenAsked();
        const double D = Acc()->A.DilutedOutput; // ng/l
        const int first = S().NextCalRow;
        TDialogSeen seen;
        RunDialog({"0", "600", "1200"}, seen, Shots().isEmpty() ? QString() : Shots() + "/auto-cal.png");
        (*prompts)->ExpectMessage(TCalibrationPage::AutoCalSetUp, mtConfirmation, mrOk);
        const int from = int(bus->Requests().size());
        w->actAutoCal->trigger();
        QCOMPARE(seen.Volumes, QStringList({"0", "0.06", "0.12"}));
        QCOMPARE(seen.Times, QStringList({"0", "18", "36"}));
        QVERIFY(seen.StartEnabled);
        QVERIFY(S().autoCalibrating);
        QCOMPARE(S().acTotal, 3);
        // The zero point runs at once, with nothing metered.
        QVERIFY(bus->Control("hold 12 counter 0").startsWith("ok"));
        (*prompts)->ExpectMessage(TCalibrationPage::AutoCalComplete, mtConfirmation, mrOk);
        const double counters[] = {61, 122}; // ml metered for the two standards
        for (int i = 0; i < 2; ++i) {
            QVERIFY2(WaitFor([&] { return Resets(from) == 2 * (i + 1); }, 15000), qPrintable(QString::number(Resets(from))));
            QCOMPARE(w->PanelStatus->text(), QString("Flow Time Countdown In Progress"));
            QVERIFY(bus->Control(QString("hold 12 counter %1").arg(counters[i])).startsWith("ok"));
            QVERIFY(sim->Control(QString("collect %1").arg(counters[i] * D)).startsWith("ok"));
        }
        QVERIFY(WaitFor([&] { return !S().autoCalibrating && (*prompts)->PendingExpectations() == 0; }, 15000));
        QCOMPARE(Sent(bus->Requests().mid(from)).filter("12 read-holding hr:3329x1").size(), 2);
        // Three points, at the kit's temperature; the metered volume in µl and its mass in pg.
        const QStringList volumes = {"  0.00", Format("%6.2f", {counters[0] * 1000}), Format("%6.2f", {counters[1] * 1000})};
        const QStringList masses = {"    0.00000", F5(counters[0] * D), F5(counters[1] * D)};
        QStringList names;
        for (int r = 1; r < w->Workstation->sgResults->RowCount(); ++r)
            names << w->Workstation->sgResults->Cells(ResultCol::Name, r) + "/" + w->Workstation->sgResults->Cells(ResultCol::ID, r);
        for (int i = 0; i < 3; ++i) {
            const int row = first + i;
            QCOMPARE(Cal(CalCol::Include, row), QString("YES"));
            QCOMPARE(Cal(CalCol::Temperature, row), QString(" 40.20"));
            QCOMPARE(Cal(CalCol::Volume, row), volumes[i]);
            QCOMPARE(Cal(CalCol::Mass, row), masses[i]);
            QVERIFY(!Cal(CalCol::PeakHeight, row).trimmed().isEmpty());
            QVERIFY2(names.contains(QString("Standard%1/Cal%1").arg(row)), qPrintable(names.join(", ")));
        }
        QVERIFY(w->CalibrationPage->Calibrated());
        QVERIFY(Cal(CalCol::Include, first + 3).isEmpty());
        QVERIFY(QFile::exists(S().calFile));
        if (!Shots().isEmpty()) {
            w->Pager->setCurrentIndex(1);
            QTest::qWait(300);
            w->grab().save(Shots() + "/calibration-page.png");
            w->Pager->setCurrentIndex(0);
        }
    }

    // The sample MFC stops answering while a standard is metered: the auto-calibration
    // stops, the operator is told, and no half point is left, whether the counter's reads give
    // up while the run is on or only after it ended (a slow line: the run's point then goes).
    void silentMfcAbortsTheStandard_data()
    {
        QTest::addColumn<int>("receiveTimeout");
        QTest::newRow("duringRun") << 250;  // two reads given up in about 0.7 s, the run takes 1.6
        QTest::newRow("afterRun") << 1500; // about 3.2 s
    }
    void silentMfcAbortsTheStandard()
    {
        QFETCH(int, receiveTimeout);
        SetSampleFlow();
        NameFilesWhenAsked();
        const int first = S().NextCalRow;
        const int timeout = dm->mbConnection->ReceiveTimeout();
        dm->mbConnection->SetReceiveTimeout(receiveTimeout);
        TDialogSeen seen;
        RunDialog({"600"}, seen);
        (*prompts)->ExpectMessage(TCalibrationPage::AutoCalSetUp, mtConfirmation, mrOk);
        const int from = int(bus->Requests().size());
        w->actAutoCal->trigger();
        QVERIFY(seen.StartEnabled);
        (*prompts)->ExpectMessage(TCalibrationPage::AutoCalAborted, mtWarning, mrOk);
        QVERIFY(WaitFor([&] { return Resets(from) == 2; }, 15000));
        QVERIFY(bus->Control("fault 12 silent").startsWith("ok"));
        QVERIFY(WaitFor([&] { return !S().autoCalibrating && (*prompts)->PendingExpectations() == 0; }, 15000));
        QVERIFY(WaitFor([&] { return !S().RunActive && w->ControlsIdle(); }, 5000));
        for (int col : {int(CalCol::Include), int(CalCol::Volume), int(CalCol::Mass), int(CalCol::PeakHeight)})
            QVERIFY2(Cal(col, first).trimmed().isEmpty(), qPrintable(Cal(col, first)));
        QCOMPARE(S().NextCalRow, first);
        // The reads were made, and nothing after them is taken for the standard.
        QVERIFY2(WaitFor([&] { return Sent(bus->Requests().mid(from)).filter("12 read-holding hr:3329x1").size() == 2; }, 8000),
                 qPrintable(Sent(bus->Requests().mid(from)).filter("12 ").join(", ")));
        QVERIFY(bus->Control("fault 12 none").startsWith("ok"));
        QVERIFY(WaitFor([&] { return Acc()->A.ModbusPollReady; }, 8000));
        QCOMPARE(Cal(CalCol::Mass, first), QString());
        dm->mbConnection->SetReceiveTimeout(timeout);
    }
};

QTEST_MAIN(TestOVAutoCal)
#include "tst_ov_autocal.moc"
