// A client alternating two reads of the same shape (registers 0-9 and 50-59 of modbus-sim's
// register bank, holding i = 1000 + i) against a station that answers a tenth of the requests
// after the client's time-out.  RTU has no transaction ID, so a late reply taken for the next
// request's would pass every check and carry the other read's values: with the late-reply guard
// none may, and without it (the fault it mends) some do.

#include "ModbusSimProcess.h"
#include "TestSupport.h"
#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

struct TTally
{
    int Right = 0; // normal replies with the values of their own request
    int Wrong = 0; // normal replies with another request's values
    int Failed = 0;
};

TTally Alternate(const QString &link, bool byLength, std::uint32_t guard, int transactions)
{
    TModbusConnection conn;
    conn.SetPort(link);
    conn.SetParity(psNone);
    conn.SetReceiveTimeout(100);
    conn.SetMinimumSilentInterval(10);
    conn.SetFrameEndByLength(byLength);
    conn.SetLateReplyGuard(guard);
    TModbusClient client;
    client.SetConnection(&conn);
    client.SetServerAddress(1);
    TTally tally;
    int done = 0;
    auto issue = [&] { client.ReadHoldingRegisters(done % 2 == 0 ? 0 : 50, 10); };
    client.OnHoldingRegistersRead = [&](TModbusClient *, const TTransactionInfo &i, Word start, Word, const TRegValues &v) {
        if (i.Reply != srNormalReply) {
            ++tally.Failed;
        } else {
            bool own = v.size() == 10;
            for (int k = 0; own && k < 10; ++k)
                own = v[k] == Word(1000 + start + k);
            ++(own ? tally.Right : tally.Wrong);
        }
        if (++done < transactions)
            issue();
    };
    conn.Open();
    issue();
    WaitFor([&] { return done >= transactions; }, 60000);
    return tally;
}

} // namespace

class TestModbusLateReplies : public QObject
{
    Q_OBJECT
private slots:
    void lateRepliesAreNeverTakenForTheNext_data()
    {
        QTest::addColumn<bool>("byLength");
        QTest::newRow("frame end by length") << true;
        QTest::newRow("frame end by silence") << false;
    }
    void lateRepliesAreNeverTakenForTheNext()
    {
        QFETCH(bool, byLength);
        QTemporaryDir dir;
        TModbusSimProcess sim(dir.path());
        QVERIFY2(sim.Start({"--profile", "bank", "--fault", "1:late:150@0.1", "--seed", "7"}), qPrintable(sim.Error()));
        const TTally t = Alternate(sim.Link(), byLength, TModbusConnection::FollowReceiveTimeout, 80);
        const QString figures = QStringLiteral("right %1, wrong %2, failed %3").arg(t.Right).arg(t.Wrong).arg(t.Failed);
        qInfo("%s", qPrintable(figures));
        QCOMPARE(t.Right + t.Wrong + t.Failed, 80);
        QVERIFY2(t.Failed >= 3, qPrintable(figures)); // the late replies did happen
        QVERIFY2(t.Wrong == 0, qPrintable(figures));
    }

    // The same line without the guard: the late replies are taken for the next request's.
    void withoutTheGuardTheyAre()
    {
        QTemporaryDir dir;
        TModbusSimProcess sim(dir.path());
        QVERIFY2(sim.Start({"--profile", "bank", "--fault", "1:late:150@0.1", "--seed", "7"}), qPrintable(sim.Error()));
        const TTally t = Alternate(sim.Link(), true, 0, 80);
        const QString figures = QStringLiteral("right %1, wrong %2, failed %3").arg(t.Right).arg(t.Wrong).arg(t.Failed);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(t.Wrong > 0, qPrintable(figures));
    }
};

QTEST_MAIN(TestModbusLateReplies)
#include "tst_modbus_late_replies.moc"
