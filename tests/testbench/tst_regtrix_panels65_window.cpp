// The 70.318 and 70.318 MK2 windows offscreen against a scripted register device on a
// pseudo-terminal: their captions and controls, the lamps and texts from the replies, the writes
// their controls make and the MK2 gas grid's editing.  With OV_SHOW_SECONDS set, showPanels keeps
// both windows up that long for a screen capture.

#include "OutputDevice66.h"
#include "platform/core/ScriptedPrompts.h"
#include "platform/ui/PlainEdit.h"
#include "platform/ui/SpinNumberEdit.h"
#include "platform/ui/StatusLight.h"
#include "testbench/ui/TarvekDlg.h"
#include "widgets/ui/antMovablePanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

// Drives the windows one poll at a time, so results do not depend on real time. SetUp switches the
// poll, phase and edit-lock timers to manual before it binds the connection, since a running timer
// could otherwise send requests of its own. A test then loads registers into the scripted device,
// fires polls through Tick and checks what the window shows. For the other direction it clicks
// controls and compares the log that Requests collects. Taking that log empties it, so tests
// discard the poll reads before they check writes.
static void SetUp(TfrmTarvek &w, TModbusConnection &c, int id)
{
    w.Model()->PollTimer().SetManual(true);
    w.Tarvek()->PhaseTimer().SetManual(true);
    w.Tarvek()->EditLockTimer().SetManual(true);
    w.BindConnection(&c);
    w.ApplySetup(w.windowTitle(), id);
}

// Fires one poll and waits up to 3 s until the poll count has grown by exactly the given number of
// requests. The count is read before firing, so a quick reply is not missed. If the timer refuses
// to fire, the result is false without a wait.
static bool Tick(TfrmTarvek &w, int requests = 1)
{
    const int polls = w.Model()->PollsCounter();
    return w.Model()->PollTimer().Fire()
           && WaitFor([&] { return w.Model()->PollsCounter() == polls + requests; }, 3000);
}

// Gathers requests until there are n or 3 s have passed. A timeout is not reported here: the short
// list comes back and fails the caller's comparison.
static QStringList Requests(TLine &line, int n)
{
    QStringList all;
    WaitFor([&] {
        all << line.Device.TakeRequests();
        return all.size() >= n;
    }, 3000);
    // Without this extra wait, a surplus request arriving just after the nth would go unnoticed.
    QTest::qWait(20);
    all << line.Device.TakeRequests();
    return all;
}

static QStringList LabelTexts(const QWidget &w)
{
    QStringList texts;
    // isVisibleTo asks whether a label would appear if the window were shown, so this works on a
    // window never shown and still leaves out hidden labels.
    for (auto *l : w.findChildren<QLabel *>())
        if (l->isVisibleTo(&w))
            texts << l->text();
    return texts;
}

class TestRegtrixPanels65Window : public QObject
{
    Q_OBJECT
private slots:
    // Number texts are compared literally, so the machine's own locale must not affect them.
    void init() { QLocale::setDefault(QLocale::c()); }

    void captions_data()
    {
        QTest::addColumn<bool>("mk2");
        QTest::newRow("70.318") << false;
        QTest::newRow("MK2") << true;
    }
    void captions()
    {
        QFETCH(bool, mk2);
        std::unique_ptr<TfrmTarvek> w(mk2 ? new TfrmTarvek2 : new TfrmTarvek);
        QCOMPARE(w->windowTitle(), QString(mk2 ? "70.318 MK2" : "70.318"));
        QCOMPARE(w->Model()->DefaultDeviceID(), 247);
        QCOMPARE(w->RxSpinEdit1->value(), 400);
        QCOMPARE(w->RxSpinEdit1->maximum(), 30000);
        QVERIFY(w->OptionsPanel->isAncestorOf(w->RxSpinEdit1));
        const QStringList labels = LabelTexts(*w);
        for (const char *t : {"Valid Responses:", "IN", "OUT", "15", "Flush (sec)", "Desorp (sec)", "Cool (sec)",
                              "Vap (min)", "Running", "Ovens at Temp", "Status of Argon", "Scan rate:", "(msec)"})
            QVERIFY2(labels.contains(QString(t)), t);
        QCOMPARE(w->LEDCaption[1]->text(), QString(mk2 ? "Gas 2 Present" : "Air Present"));
        QCOMPARE(w->LEDCaption[2]->text(), QString(mk2 ? "Gas 1 Present" : "Argon Present"));
        QCOMPARE(w->speFlushTime->value(), 45);
        QCOMPARE(w->speDesTime->minimum(), 10);
        QCOMPARE(w->speDesTime->maximum(), 15);
        QCOMPARE(w->speVapTime->value(), 5);
        QCOMPARE(w->speCoolTime->value(), 60);
        QCOMPARE(w->btnStartStop->text(), QString("Start Auto Mode"));
        QCOMPARE(w->CheckListBox1->count(), 16);
        // The sixth scan item exists in both windows but is hidden in the plain one, so it can be
        // read here without a null check.
        QCOMPARE(w->CheckBox[5]->isVisibleTo(w.get()), mk2);
        QCOMPARE(w->CheckBox[4]->text(), QString("Oven Protection Temp"));
        QCOMPARE(w->OptionsPanel->toolTip(), QString("Click to show more settings"));
        QCOMPARE(w->OptionsPanel->MoveLength(), 115);
        QCOMPARE(w->OptionsPanel->MoveFullTime(), quint32(500));
        // The plain window has no grid at all; the pointer is null there, and the grid checks
        // below must stay under mk2.
        QCOMPARE(bool(w->GasGrid), mk2);
        // Manual controls wait for manual mode.
        QVERIFY(!w->Button2->isEnabled());
        QVERIFY(!w->rgState->button(0)->isEnabled());
        if (mk2) {
            QCOMPARE(w->GasGrid->item(0, 0)->text(), QString("GAS1 PRESSURE THRESHOLD"));
            QCOMPARE(w->GasGrid->item(3, 0)->text(), QString("GAS2 PRESSURE READING"));
            QCOMPARE(w->GasGrid->horizontalHeaderItem(1)->text(), QString("Value"));
            QVERIFY(w->GasApply[0] && w->GasApply[1]);
            QVERIFY(!(w->GasGrid->item(2, 1)->flags() & Qt::ItemIsEditable));
            QVERIFY(!(w->GasGrid->item(2, 1)->flags() & Qt::ItemIsEnabled));
        }
    }

    // Lamps and LED text from replies; the TTL Out list, auto and manual mode through the
    // window's controls; the options drawer slides out and back.
    void controls()
    {
        TPromptsGuard prompts;
        TLine line;
        // Bits 0 and 3 are set, so lamps 0 and 3 must light and the others stay dark. In the same
        // way, 0x0004 in register 1048 lights TTLin[2].
        line.Device.SetInput(1002, 0x0009);
        line.Device.SetHolding(1005, 2);
        line.Device.SetInput(1048, 0x0004);
        // The window shows this raw 147 as 231, so the text is a converted value and not the
        // register itself.
        line.Device.SetInput(1004, 147);
        TfrmTarvek w;
        w.show();
        SetUp(w, line.Conn, 247);
        // Each tick reads one scan item, so five are needed to cover them. The temperature comes
        // last, which is why its text is the one left on the display.
        for (int i = 0; i < 5; ++i)
            QVERIFY(Tick(w));
        for (int b = 0; b < TTarvekModel::StatusLamps; ++b)
            QCOMPARE(w.LED[b]->Lit(), b == 0 || b == 3);
        QVERIFY(w.TTLin[2]->Lit() && !w.TTLin[0]->Lit());
        QCOMPARE(w.VpLEDLabel1->text(), QString("Oven Protection Temp: 231"));
        QCOMPARE(w.edtNumResponse->text(), QString("5"));
        line.Device.TakeRequests();

        w.CheckListBox1->item(0)->setCheckState(Qt::Checked);
        w.CheckListBox1->item(15)->setCheckState(Qt::Checked);
        w.Button1->click();
        // Each list item stands for the bit of its index: item 0 gives 1 and item 15 gives 32768,
        // together 32769 in a single write. The boxes are cleared afterwards.
        QCOMPARE(Requests(line, 1), QStringList{"6 1049 32769"});
        for (int i = 0; i < 16; ++i)
            QCOMPARE(w.CheckListBox1->item(i)->checkState(), Qt::Unchecked);

        // Auto and manual mode lock each other out: while one is on, the other's control is
        // disabled.
        w.btnStartStop->click();
        QVERIFY(w.btnStartStop->isChecked());
        QCOMPARE(w.btnStartStop->text(), QString("Stop Auto Mode"));
        QVERIFY(!w.btnApplyTVKtime->isEnabled());
        QVERIFY(!w.cbxManualMode->isEnabled());
        w.btnStartStop->click();
        QVERIFY(!w.btnStartStop->isChecked());
        QVERIFY(w.cbxManualMode->isEnabled());
        QCOMPARE(Requests(line, 2), QStringList({"6 1006 1", "6 1006 0"}));

        w.cbxManualMode->click();
        QVERIFY(!w.btnStartStop->isEnabled());
        QVERIFY(w.Button2->isEnabled());
        w.rgSwitchValve->button(1)->click();
        // The phase time has to be in place before the state is chosen, as the click starts the
        // timer: 2 s gives 2000 ms.
        w.speFlushTime->setValue(2);
        w.rgState->button(TTarvekModel::StateFlush)->click();
        QCOMPARE(w.Tarvek()->PhaseTimer().Interval(), 2000);
        QVERIFY(w.Tarvek()->PhaseTimer().Fire());
        QVERIFY(w.rgState->button(TTarvekModel::StateFinish)->isChecked());
        // The valve's button 1 writes 2, not its index. The final 7 comes from the fired phase
        // timer, with no click on the finish button.
        QCOMPARE(Requests(line, 4), QStringList({"6 1001 1", "6 1032 2", "6 1005 4", "6 1005 7"}));

        QVERIFY(!w.OptionsPanel->ToDirection());
        // Only the direction is checked, which flips with the click itself, so there is no wait
        // for the slide to end.
        w.OptionsArrow->click();
        QVERIFY(w.OptionsPanel->ToDirection());
        w.OptionsArrow->click();
        QVERIFY(!w.OptionsPanel->ToDirection());
        QCOMPARE(prompts->Records().size(), 0);
    }

    // The gas grid: readings and thresholds shown; an out-of-range or non-numeric threshold is
    // refused with the message and the old value, nothing written; a good one applied locks both
    // threshold rows until the lock timer fires.
    void gasGrid()
    {
        TPromptsGuard prompts;
        TLine line;
        line.Device.SetHolding(1058, 300);
        line.Device.SetHolding(1059, 310);
        line.Device.SetInput(1060, 451);
        line.Device.SetInput(1061, 429);
        TfrmTarvek2 w;
        w.show();
        SetUp(w, line.Conn, 245);
        for (int i = 0; i < 5; ++i)
            QVERIFY(Tick(w));
        // The sixth tick reaches the gas item, which sends four requests, one for each grid row,
        // so the poll count rises by 4.
        QVERIFY(Tick(w, 4));
        QCOMPARE(w.GasGrid->item(0, 1)->text(), QString("300"));
        QCOMPARE(w.GasGrid->item(1, 1)->text(), QString("310"));
        QCOMPARE(w.GasGrid->item(2, 1)->text(), QString("451"));
        QCOMPARE(w.GasGrid->item(3, 1)->text(), QString("429"));
        line.Device.TakeRequests();

        // 70000 does not fit a 16-bit register, 150 fits but is still refused, and "abc" is no
        // number. The message appears while setText runs, so it must be expected beforehand.
        for (const char *bad : {"70000", "150", "abc"}) {
            prompts->ExpectMessage("Invalid or Out of Range value entered");
            w.GasGrid->item(0, 1)->setText(QLatin1String(bad));
            QCOMPARE(w.GasGrid->item(0, 1)->text(), QString("300"));
        }
        QCOMPARE(w.GasGrid->currentRow(), 0);
        w.GasGrid->item(0, 1)->setText("250");
        QCOMPARE(w.GasGrid->item(0, 1)->text(), QString("250"));
        w.GasApply[0]->click();
        // The log was emptied before the edits, so a list of exactly one entry also proves that
        // neither the refused values nor typing 250 wrote anything; only the apply button does.
        QCOMPARE(Requests(line, 1), QStringList{"6 1058 250"});
        QVERIFY(!(w.GasGrid->item(0, 1)->flags() & Qt::ItemIsEditable));
        QVERIFY(!(w.GasGrid->item(1, 1)->flags() & Qt::ItemIsEditable));
        // The lock timer is manual, so the rows stay locked until it is fired here.
        QVERIFY(w.Tarvek()->EditLockTimer().Fire());
        QVERIFY(w.GasGrid->item(0, 1)->flags() & Qt::ItemIsEditable);
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    void showPanels()
    {
        const int seconds = qEnvironmentVariableIntValue("OV_SHOW_SECONDS");
        // An unset or non-numeric variable reads as 0 and skips the test as well.
        if (seconds <= 0)
            QSKIP("OV_SHOW_SECONDS not set");
        TLine line;
        line.Device.SetInput(1002, 0x0209);
        line.Device.SetHolding(1005, 3);
        line.Device.SetInput(1048, 0x0005);
        line.Device.SetHolding(1049, 0x8001);
        line.Device.SetInput(1004, 230);
        line.Device.SetHolding(1058, 300);
        line.Device.SetHolding(1059, 300);
        line.Device.SetInput(1060, 451);
        line.Device.SetInput(1061, 429);
        TfrmTarvek w1;
        TfrmTarvek2 w2;
        // SetUp is left out on purpose: the timers stay automatic, so both windows poll by
        // themselves over the one shared connection.
        for (TfrmTarvek *w : std::initializer_list<TfrmTarvek *>{&w1, &w2}) {
            w->BindConnection(&line.Conn);
            w->ApplySetup(w->windowTitle(), 247);
            w->show();
        }
        // Shifted so that the second window does not cover the first completely.
        w2.move(40, 40);
        // qWait keeps handling events, so the windows go on polling and repainting; a plain sleep
        // would freeze them.
        QTest::qWait(seconds * 1000);
    }
};

// Widgets need a full QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(TestRegtrixPanels65Window)
#include "tst_regtrix_panels65_window.moc"
