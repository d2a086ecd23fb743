// The preconcentrator setup in Regtrix against modbus-sim's bench: the oven controller at 29, the
// monitor at 8 and the 70.318 at 247.  A set point taken and one refused by the handshake, PL.1
// and the protection temperature written, and the over-temperature trip retried while the oven
// refuses the handshake.

#include "BenchSession.h"
#include "TestSupport.h"
#include "platform/ui/LedNumber.h"
#include "platform/ui/PlainEdit.h"
#include "platform/ui/SpinNumberEdit.h"
#include "testbench/core/PreconcentratorModel.h"
#include "testbench/ui/InputSpinValue.h"
#include "testbench/ui/PreconcentratorSetupDlg.h"
#include "widgets/ui/Cal3300rs485.h"
#include "widgets/ui/CustomButtons.h"

#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

class TestRegtrixPanels67E2E : public QObject, protected TBenchSession
{
    Q_OBJECT

    TfrmPreconcentrator *Open()
    {
        auto *w = NewWindow<TfrmPreconcentrator>(main->actPreconcentratorSetup, 8);
        if (!w)
            return nullptr;
        w->RxSpinEdit1->setValue(100);
        // The oven's limits (0..300) read.
        if (!WaitFor([&] { return w->Cal3300rs4851->SetPointMax() == 300; }, 8000))
            return nullptr;
        return w;
    }
    // With OV_SCREENSHOT_DIR set, a picture of the bench for a person to look at.
    static void Picture(QWidget *w, const char *name)
    {
        const QString dir = qEnvironmentVariable("OV_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            QVERIFY(w->window()->grab().save(dir + QLatin1Char('/') + QLatin1String(name)));
    }
    int Count(const QString &text) const { return int(sim->Requests().filter(text).size()); }

private slots:
    void init() { StartBench(); }
    void cleanup() { StopBench(); }

    void setPointAndLimits()
    {
        TPromptsGuard prompts;
        auto *w = Open();
        QVERIFY(w);
        QCOMPARE(w->edtID->text(), QString("8,29 & 247"));
        QVERIFY(WaitFor([&] { return !w->VpLED_OET->Text().isEmpty() && !w->VpLED_OPT->Text().isEmpty(); }, 8000));
        QCOMPARE(w->VpLED_OPT->Text(), QString("450"));

        w->Cal3300rs4851->SetSetPoint(180);
        w->Cal3300rs4851SetTemp();
        QCOMPARE(sim->Control("get 29 setpoint"), QString("ok 1800"));
        QVERIFY(w->StartButton1->isEnabled());

        QCOMPARE(sim->Control("refuse 29 open-confirm 3"), QString("ok"));
        w->Cal3300rs4851->SetSetPoint(190);
        w->Cal3300rs4851SetTemp();
        QVERIFY(WaitFor([&] { return w->Cal3300rs4851->SetPoint() == 180.0f; }, 8000));
        QCOMPARE(sim->Control("get 29 setpoint"), QString("ok 1800"));
        QCOMPARE(sim->Control("refuse 29 open-confirm 0"), QString("ok"));

        OnNextModal<TInputSpinDlg>([](TInputSpinDlg *d) {
            Picture(d, "preconcentrator-pl1.png");
            d->Edit->setValue(60);
            d->OK->click();
        });
        w->btnSetPL1->click();
        QVERIFY(sim->WaitRequest("REQ 29 write-register hr:400=60"));
        QVERIFY(WaitFor([&] { return w->VpLED_PL1->Text() == "60"; }, 8000));
        OnNextModal<TInputSpinDlg>([](TInputSpinDlg *d) {
            d->Edit->setValue(400);
            d->OK->click();
        });
        w->btnSetOPT->click();
        QVERIFY(sim->WaitRequest("REQ 247 write-register hr:1004=400"));
        QVERIFY(WaitFor([&] { return w->VpLED_OPT->Text() == "400"; }, 8000));
        QCOMPARE(sim->Control("get 247 protection-limit"), QString("ok 400"));
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    // The monitor at 325.0 while the oven refuses the handshake: the opening is retried at each
    // monitor reading; once released the set point goes to 0 and nothing more is tried.
    void tripRetried()
    {
        auto *w = Open();
        QVERIFY(w);
        QCOMPARE(sim->Control("refuse 29 open-confirm 3"), QString("ok"));
        QCOMPARE(sim->Control("hold 8 temperature 3250"), QString("ok"));
        QVERIFY(WaitFor([&] { return Count("REQ 29 write-register hr:768=5") >= 2; }, 12000));
        QCOMPARE(Count("REQ 29 write-register hr:127="), 0);
        QVERIFY(w->Precon()->MonitorRed());
        Picture(w, "preconcentrator-trip.png");
        QCOMPARE(sim->Control("refuse 29 open-confirm 0"), QString("ok"));
        QVERIFY(sim->WaitRequest("REQ 29 write-register hr:127=0", 12000));
        QCOMPARE(sim->Control("get 29 setpoint"), QString("ok 0"));
        QVERIFY(WaitFor([&] { return w->Cal3300rs4851->SetPoint() == 0.0f && !w->Precon()->Handshake().TcLocked(); },
                        8000));
        const int opens = Count("REQ 29 write-register hr:768=5");
        // Several more monitor readings: no further opening.
        const int polls = w->Model()->PollsCounter();
        QVERIFY(WaitFor([&] { return w->Model()->PollsCounter() >= polls + 12; }, 8000));
        QCOMPARE(Count("REQ 29 write-register hr:768=5"), opens);
    }
};

QTEST_MAIN(TestRegtrixPanels67E2E)
#include "tst_regtrix_panels67_e2e.moc"
