/*
 * Checks the two replaceable services behind dialogs and time: scripted prompts that answer from a
 * list, and clocks that run scaled or by hand. SetPrompts and SetClock install a process-wide
 * object and return the previous one. The tests install objects living on their own stack, so the
 * previous one has to be put back before the test ends. Other tests call the scripted prompts
 * directly and need no installation.
 */
#include "platform/core/Clock.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScriptedPrompts.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

class TestPromptsClock : public QObject
{
    Q_OBJECT
private slots:
    void scriptAnswersInOrderAndRecords()
    {
        TScriptedPrompts p;
        QStringList unexpected;
        p.OnUnexpected = [&](const QString &d) { unexpected << d; };
        p.ExpectMessage("Exit OVv3", mtConfirmation, mrYes)
            .ExpectInput("Name:", "Sample 1")
            .ExpectPort("/tmp/ov-port")
            .ExpectMessage("Saved", mrOk);
        // From here until the restore below, Prompts() hands out p. A script left installed would
        // leave the global pointer aimed at a destroyed object.
        TPrompts *old = SetPrompts(&p);
        QCOMPARE(Prompts().MessageDlg("Exit OVv3", mtConfirmation, mbYesNo), mrYes);
        QString name = "old";
        QVERIFY(Prompts().InputQuery("New", "Name:", name));
        QCOMPARE(name, QString("Sample 1"));
        QString port;
        QVERIFY(Prompts().ChoosePort("Port", port));
        QCOMPARE(port, QString("/tmp/ov-port"));
        Prompts().Information("Saved");
        SetPrompts(old);
        QVERIFY(unexpected.isEmpty());
        QCOMPARE(p.PendingExpectations(), 0);
        // The recorded text is the message or the input label, but for the port choice it is the
        // caption, since that call passes no other text.
        QCOMPARE(p.Texts(), QStringList({"Exit OVv3", "Name:", "Port", "Saved"}));
        QCOMPARE(p.Records().at(0).Answer, QString("mrYes"));
    }

    void unexpectedPromptsAreReported()
    {
        TScriptedPrompts p;
        QStringList unexpected;
        p.OnUnexpected = [&](const QString &d) { unexpected << d; };
        // This entry stays in the script throughout: a prompt that does not match does not use it
        // up, which is why one expectation is still pending at the end.
        p.ExpectMessage("First", mtWarning, mrOk);
        // Wrong type: the script wanted a warning.
        QCOMPARE(p.MessageDlg("First", mtError, mbOKCancel), mrCancel);
        // Wrong text.
        QCOMPARE(p.MessageDlg("Other", mtWarning, mbYesNo), mrNo);
        p.ErrorBox("boom");
        QString v = "keep";
        QVERIFY(!p.InputQuery("c", "p", v));
        QCOMPARE(v, QString("keep"));
        // Four reports: the wrong type, the wrong text, the error box and the input query. Each
        // unmatched question still gets the declining answer of its button set, mrCancel or mrNo.
        QCOMPARE(unexpected.size(), 4);
        QVERIFY(unexpected[0].contains("message (Error): \"First\""));
        QVERIFY(unexpected[0].contains("next expected"));
        QCOMPARE(p.UnexpectedPrompts().size(), 4);
        QCOMPARE(p.PendingExpectations(), 1);
    }

    void standingAnswersRepeat()
    {
        TScriptedPrompts p;
        int unexpected = 0;
        p.OnUnexpected = [&](const QString &) { ++unexpected; };
        p.AlwaysAnswerMessage("Tick", mrYes);
        p.AlwaysAnswerPort("/dev/x");
        for (int i = 0; i < 3; ++i)
            QCOMPARE(p.MessageDlg("Tick", mtConfirmation, mbYesNo), mrYes);
        QString port;
        QVERIFY(p.ChoosePort("", port));
        QCOMPARE(port, QString("/dev/x"));
        QCOMPARE(unexpected, 0);
    }

    void cancelledChoices()
    {
        TScriptedPrompts p;
        p.ExpectOpenFile("", false).ExpectSaveFile("/tmp/x.res");
        QString f = "unchanged";
        QVERIFY(!p.OpenFileName("Open", "/", "*.res", f));
        QCOMPARE(f, QString("unchanged"));
        QVERIFY(p.SaveFileName("Save", "/", "*.res", f));
        QCOMPARE(f, QString("/tmp/x.res"));
        QCOMPARE(p.Records().at(0).Answer, QString("cancelled"));
    }

    void guardedCallShowsTheMessage()
    {
        TScriptedPrompts p;
        p.ExpectError("Could not open serial port");
        TPrompts *old = SetPrompts(&p);
        // The exception must not leave GuardedCall. Its message goes to the installed prompts and
        // the call returns false.
        const bool ok = GuardedCall([] { throw Exception("Could not open serial port"); });
        SetPrompts(old);
        QVERIFY(!ok);
        QCOMPARE(p.PendingExpectations(), 0);
    }

    void delayKeepsTheEventLoopRunning()
    {
        int fired = 0;
        QTimer t;
        t.setInterval(10);
        QObject::connect(&t, &QTimer::timeout, [&] { ++fired; });
        t.start();
        QElapsedTimer e;
        e.start();
        Delay(120);
        const qint64 took = e.elapsed();
        QVERIFY2(took >= 115, qPrintable(QString::number(took)));
        // A 10 ms timer could fire about twelve times in 120 ms; three is enough to prove the loop
        // ran and leaves room for a busy machine.
        QVERIFY2(fired >= 3, qPrintable(QString::number(fired))); // timers fired during the wait
    }

    // An accelerated clock: Delay and the timers shrink, a wall-clock wait does not.
    void scaledClockAndWallDelay()
    {
        // Factor 10: a 1000 ms timer is set to 100 ms, and 60 ms of wall time count as about 600
        // ms on the clock. The bound of 580 matches the 58 ms accepted for the wall wait.
        TScaledClock clock(10);
        TClock *old = SetClock(&clock);
        QCOMPARE(TimerInterval(1000), 100);
        QElapsedTimer e;
        e.start();
        qint64 m0 = MonotonicMs();
        WallDelay(60);
        const qint64 wall = e.elapsed();
        const qint64 onClock = MonotonicMs() - m0;
        QVERIFY2(wall >= 58, qPrintable(QString::number(wall)));
        QVERIFY2(onClock >= 580, qPrintable(QString::number(onClock)));
        m0 = MonotonicMs();
        Delay(600);
        QVERIFY2(MonotonicMs() - m0 >= 600, qPrintable(QString::number(MonotonicMs() - m0)));
        SetClock(old);
        // On a clock at its natural pace the two are the same.
        TManualClock manual;
        SetClock(&manual);
        WallDelay(250);
        QCOMPARE(manual.WaitedMs(), qint64(250));
        SetClock(old);
    }

    void manualClockDrivesDelayAndSurvivesWallJumps()
    {
        // One second before midnight, so the 170 s wait below ends at 00:02:49 on the 15th.
        TManualClock clock(EncodeDateTime(2026, 12, 14, 23, 59, 59));
        TClock *old = SetClock(&clock);
        bool posted = false;
        // A queued call runs only when events are processed, so the flag proves that Delay pumps
        // the loop even though a manual clock does not really wait.
        QMetaObject::invokeMethod(this, [&] { posted = true; }, Qt::QueuedConnection);
        const qint64 m0 = MonotonicMs();
        QElapsedTimer e;
        e.start();
        Delay(170000); // a whole run's length
        QVERIFY(e.elapsed() < 1000);
        QVERIFY(posted); // events were processed during the wait
        QCOMPARE(MonotonicMs() - m0, qint64(170000));
        int y, mo, d;
        DecodeDate(Now(), y, mo, d);
        QCOMPARE(d, 15); // past midnight
        // Moving the date must leave the monotonic time alone, otherwise running intervals would
        // jump with it.
        clock.SetNow(EncodeDate(2020, 1, 1)); // the wall clock jumps back
        QCOMPARE(MonotonicMs() - m0, qint64(170000));
        QCOMPARE(Date(), EncodeDate(2020, 1, 1));
        SetClock(old);
        // TDateTime counts days, so 1 / 86400 is one second and the tolerance is five seconds. It
        // shows that the real clock is back.
        QVERIFY(std::abs(Now() - QDateTimeToDateTime(QDateTime::currentDateTime())) < 1.0 / 86400.0 * 5);
    }

    void qDateTimeConversions()
    {
        // The 250 ms check that the fraction of a day keeps milliseconds through both conversions.
        const QDateTime q(QDate(2026, 12, 14), QTime(13, 17, 16, 250));
        const TDateTime dt = QDateTimeToDateTime(q);
        QCOMPARE(DateTimeToQDateTime(dt), q);
        QCOMPARE(DateOf(dt), EncodeDate(2026, 12, 14));
    }
};

QTEST_GUILESS_MAIN(TestPromptsClock)
#include "tst_prompts_clock.moc"
