// The 70.318 and 70.318 MK2 windows in Regtrix against modbus-sim's bench units (247 and 245):
// what they show, the automatic cycle under frozen device time, a manual phase timed by the
// window, the MK2 threshold write and a silent unit.

#include "BenchSession.h"
#include "TestSupport.h"
#include "platform/ui/PlainEdit.h"
#include "platform/ui/SpinNumberEdit.h"
#include "platform/ui/StatusLight.h"
#include "testbench/core/TarvekModel.h"
#include "testbench/ui/TarvekDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <algorithm>

class TestRegtrixPanels65E2E : public QObject, protected TBenchSession
{
    Q_OBJECT

    // The scan list to the given items at 100 ms (the tick after still reads the item chosen before).
    static void ScanFast(TfrmTarvek *w, std::initializer_list<int> items)
    {
        w->RxSpinEdit1->setValue(100);
        for (int j = 0; j < w->Tarvek()->ItemCount(); ++j)
            w->CheckBox[j]->setChecked(std::find(items.begin(), items.end(), j) != items.end());
        w->btnApply->click();
    }
    // With OV_SCREENSHOT_DIR set, a picture of the window for a person to look at.
    static void Picture(QWidget *w, const char *name)
    {
        const QString dir = qEnvironmentVariable("OV_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            QVERIFY(w->window()->grab().save(dir + QLatin1Char('/') + QLatin1String(name)));
    }
    bool Shows(TfrmTarvek *w, const QString &text, int ms = 8000)
    {
        return WaitFor([&] { return w->VpLEDLabel1->text() == text; }, ms);
    }

private slots:
    void init() { StartBench(); }
    void cleanup() { StopBench(); }

    // The unit at 247: READY and its protection temperature; a silent unit shows the read
    // errors with the lamps off and recovers; then the automatic cycle with the default phase
    // times runs to READY at 7:02 and the window ends auto mode.
    void tarvek()
    {
        QCOMPARE(sim->Control("freeze on"), QString("ok"));
        QCOMPARE(sim->Control("advance 3"), QString("ok"));
        auto *w = NewWindow<TfrmTarvek>(main->actNew70318, 247);
        QVERIFY(w);
        QCOMPARE(w->edtID->text(), QString("247"));
        ScanFast(w, {0, 1, 2, 3, 4});
        QVERIFY(Shows(w, "READY"));
        QVERIFY(Shows(w, "Oven Protection Temp: 231"));
        QVERIFY(WaitFor([&] { return w->LED[3]->Lit(); }, 5000)); // ovens at temperature

        QCOMPARE(sim->Control("fault 247 silent"), QString("ok silent"));
        for (const char *t : {"STATUS READ ERROR", "STATE READ ERROR", "TTL IN READ ERROR", "TTL OUT READ ERR"})
            QVERIFY2(Shows(w, t, 10000), t);
        QVERIFY(!w->LED[3]->Lit());
        const int replies = w->Model()->RepliesCounter();
        const int polls = w->Model()->PollsCounter();
        QVERIFY(WaitFor([&] { return w->Model()->PollsCounter() >= polls + 2; }, 5000));
        QCOMPARE(w->Model()->RepliesCounter(), replies);
        QCOMPARE(sim->Control("fault 247 none"), QString("ok none"));
        QVERIFY(WaitFor([&] { return w->LED[3]->Lit(); }, 10000));

        ScanFast(w, {0, 1});
        w->btnApplyTVKtime->click();
        QVERIFY(sim->WaitRequest("REQ 247 write-register hr:1019=60"));
        QCOMPARE(sim->Control("get 247 vaporisation-time"), QString("ok 300"));
        QCOMPARE(sim->Control("get 247 flush-time"), QString("ok 45"));
        w->btnStartStop->click();
        QVERIFY(sim->WaitRequest("REQ 247 write-register hr:1006=1"));
        QVERIFY(!w->btnApplyTVKtime->isEnabled());
        // Frozen, the unit is still READY: the window stays in auto mode.
        QVERIFY(Shows(w, "READY"));
        QTest::qWait(300);
        QVERIFY(w->btnStartStop->isChecked());
        QCOMPARE(sim->Control("advance 299.5"), QString("ok"));
        QVERIFY(Shows(w, "VAPORISATION"));
        QCOMPARE(sim->Control("advance 1"), QString("ok"));   // 300.5 s
        QVERIFY(Shows(w, "FLUSH"));
        QVERIFY(WaitFor([&] { return w->LED[0]->Lit() && w->LED[13]->Lit(); }, 5000)); // running, argon
        Picture(w, "70318-flush.png");
        QCOMPARE(sim->Control("advance 119"), QString("ok")); // 419.5 s
        QVERIFY(Shows(w, "COOL"));
        QCOMPARE(sim->Control("advance 1"), QString("ok"));   // 420.5 s
        QVERIFY(Shows(w, "FINISHED"));
        QVERIFY(w->btnStartStop->isChecked());
        QCOMPARE(sim->Control("advance 2"), QString("ok"));   // 422.5 s
        QVERIFY(Shows(w, "READY"));
        QVERIFY(WaitFor([&] { return !w->btnStartStop->isChecked(); }, 5000));
        QCOMPARE(w->btnStartStop->text(), QString("Start Auto Mode"));
        QVERIFY(w->btnApplyTVKtime->isEnabled());
        QCOMPARE(sim->Control("get 247 auto"), QString("ok 0"));
        QVERIFY(!sim->Requests().filter("hr:1006=0").size());
    }

    // A manual Flush of 2 s: the window writes 4, then 7 when its phase timer fires.
    void manualPhase()
    {
        auto *w = NewWindow<TfrmTarvek>(main->actNew70318, 247);
        QVERIFY(w);
        w->cbxManualMode->click();
        QVERIFY(sim->WaitRequest("REQ 247 write-register hr:1001=1"));
        w->speFlushTime->setValue(2);
        w->rgState->button(TTarvekModel::StateFlush)->click();
        QVERIFY(sim->WaitRequest("REQ 247 write-register hr:1005=4"));
        QVERIFY(sim->WaitRequest("REQ 247 write-register hr:1005=7", 8000));
        const QStringList states = sim->Requests().filter("hr:1005=");
        QCOMPARE(states.size(), 2);
        QVERIFY(states[0].contains("hr:1005=4") && states[1].contains("hr:1005=7"));
        QVERIFY(w->rgState->button(TTarvekModel::StateFinish)->isChecked());
    }

    // The MK2 at 245: its protection temperature in degrees, the thresholds read, one changed.
    void tarvek2()
    {
        TPromptsGuard prompts;
        QCOMPARE(sim->Control("freeze on"), QString("ok"));
        QCOMPARE(sim->Control("advance 3"), QString("ok"));
        auto *w = NewWindow<TfrmTarvek2>(main->actNew70318MK2, 245);
        QVERIFY(w);
        ScanFast(w, {4, 5});
        QVERIFY(Shows(w, "Oven Protection Temp: 230"));
        QVERIFY(WaitFor([&] { return w->GasGrid->item(0, 1)->text() == "300"; }, 5000));
        QVERIFY(WaitFor([&] { return !w->GasGrid->item(2, 1)->text().isEmpty(); }, 5000));
        QCOMPARE(w->GasGrid->item(1, 1)->text(), QString("300"));
        prompts->ExpectMessage("Invalid or Out of Range value entered");
        w->GasGrid->item(0, 1)->setText("70000");
        QCOMPARE(w->GasGrid->item(0, 1)->text(), QString("300"));
        w->GasGrid->item(0, 1)->setText("250");
        w->GasApply[0]->click();
        QVERIFY(sim->WaitRequest("REQ 245 write-register hr:1058=250"));
        QCOMPARE(sim->Control("get 245 gas1-threshold"), QString("ok 250"));
        QVERIFY(sim->Requests().filter("hr:1058=4464").isEmpty());
        // The thresholds are read again after the write.
        QVERIFY(WaitFor([&] { return sim->Requests().filter("REQ 245 read-holding hr:1058x1").size() >= 2; }, 5000));
        QCOMPARE(w->GasGrid->item(0, 1)->text(), QString("250"));
        Picture(w, "70318mk2-threshold.png");
        QCOMPARE(prompts->PendingExpectations(), 0);
    }
};

QTEST_MAIN(TestRegtrixPanels65E2E)
#include "tst_regtrix_panels65_e2e.moc"
