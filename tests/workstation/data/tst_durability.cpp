// Files that a program killed at any moment (kill -9) must leave sound.  This program plays both
// parts: run with a child word it appends result entries (or saves an INI file) in a loop and
// reports each one that returned on standard output; the test cases start it, kill it at random
// moments, and check what it left.
//
// - Result files: the file always opens, and the entries recovered are the appends that
//   returned (the one under way when the kill came may be there whole, or not at all), each
//   exactly as appended; the next child goes on appending behind them.
// - INI files: the file always opens with a value that was saved; a temporary a killed save left
//   behind is removed by the next save, and one a live save still writes is left alone.

#include "workstation/data/MyRecords.h"

#include "platform/core/IniFile.h"
#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Entry n of the appending child, the same every time it is made.
TResultRec EntryRecord(int n)
{
    TResultRec r;
    r.R_Type = QStringLiteral("Sample");
    r.R_Name = QStringLiteral("entry %1").arg(n);
    r.R_Id = QString::number(n * 7);
    r.R_concentration = n * 1.5;
    r.R_p_Height = n;
    return r;
}

TPlotDataList EntryPoints(int n)
{
    // Large enough that a kill often lands inside the write.
    TPlotDataList points;
    const int count = 4000 + (n % 5) * 3000;
    points.reserve(count);
    for (int j = 0; j < count; ++j)
        points.append(TPlotData{float(j), float(n) + float(j) * 0.5f});
    return points;
}

void Report(long n)
{
    // Straight to the descriptor: what is reported has returned, nothing is held in a buffer.
    char line[32];
    const int len = std::snprintf(line, sizeof line, "%ld\n", n);
    [[maybe_unused]] ssize_t w = ::write(STDOUT_FILENO, line, size_t(len));
}

int AppendChild(const QString &file)
{
    int n = 0; // entries already there: the numbering goes on behind them
    {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            n = int(ReadResultRows(&f).Rows.size());
    }
    for (;;) {
        ++n;
        AppendResultRecord(file, EntryRecord(n), EntryPoints(n));
        Report(n);
    }
}

int IniChild(const QString &file)
{
    TIniFile ini(file);
    // Enough text that a save takes a while.
    ini.BeginUpdate();
    for (int k = 0; k < 2000; ++k)
        ini.WriteString(QStringLiteral("Padding"), QStringLiteral("Key%1").arg(k), QString(200, QLatin1Char('p')));
    ini.EndUpdate();
    for (long n = ini.ReadString(QStringLiteral("Run"), QStringLiteral("Counter"), QStringLiteral("0")).toLong() + 1;; ++n) {
        ini.WriteString(QStringLiteral("Run"), QStringLiteral("Counter"), QString::number(n));
        Report(n);
    }
}

// Begins a save of file and stops inside it (its temporary half written), saying "writing".
int HangingSaveChild(const QString &file)
{
    SaveThroughTemporary(file, [](const QString &temp) {
        QFile f(temp);
        if (f.open(QIODevice::WriteOnly))
            f.write("[Run]\nCounter=half");
        f.close();
        Report(-1);
        for (;;)
            ::pause();
    });
    return 0;
}

// The child's reports so far (the last line whole).
long LastReport(const QByteArray &out)
{
    const QList<QByteArray> lines = out.split('\n');
    for (int i = int(lines.size()) - 1; i >= 0; --i)
        if (!lines[i].isEmpty() && (i < lines.size() - 1))
            return lines[i].toLong();
    return 0;
}

QStringList Temporaries(const QString &folder, const QString &base)
{
    return QDir(folder).entryList({QLatin1Char('.') + base + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestDurability : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // Starts this program as a child; waits for its first report.
    bool StartChild(QProcess &child, const QString &word, const QString &file)
    {
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {word, file});
        if (!child.waitForStarted(10000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!child.bytesAvailable() && t.elapsed() < 15000)
            child.waitForReadyRead(100);
        return child.bytesAvailable() > 0;
    }

    // Kills the child (SIGKILL, no chance to finish anything) and returns all it reported.
    QByteArray Kill(QProcess &child, QByteArray out)
    {
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(10000);
        out += child.readAllStandardOutput();
        return out;
    }

    // One round: the child works on file for a random moment once it has begun, then is killed;
    // the number of its last report (-1 when it did not start).
    long KillAtRandom(const QString &word, const QString &file, QRandomGenerator &random, int maxMs)
    {
        QProcess child;
        if (!StartChild(child, word, file))
            return -1;
        const QByteArray out = child.readAllStandardOutput();
        QTest::qWait(int(random.bounded(5, maxMs)));
        return LastReport(Kill(child, out));
    }

private slots:
    void killedAppendsLoseNothing()
    {
        const QString file = dir.filePath("killed.res");
        QRandomGenerator random(20270102);
        long returned = 0;
        int rounds = 0, inFlightKept = 0, tailsSetAside = 0;
        for (; rounds < 12; ++rounds) {
            const long reported = KillAtRandom("--append-child", file, random, 60);
            QVERIFY2(reported >= 0, "the appending child did not start");
            QVERIFY(reported > returned);
            returned = reported;

            // The file opens, and holds the appends that returned and at most the one under way.
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const TResultFileRows rows = ReadResultRows(&f);
            QVERIFY(rows.Exists || !rows.Rows.isEmpty());
            const int n = int(rows.Rows.size());
            QVERIFY2(n == returned || n == returned + 1,
                     qPrintable(QStringLiteral("round %1: %2 entries, %3 appends returned").arg(rounds).arg(n).arg(returned)));
            if (n == returned + 1)
                ++inFlightKept;
            if (rows.Damaged)
                ++tailsSetAside;
            for (int i = std::max(1, n - 3); i <= n; ++i) {
                const TResultEntry e = ReadResultEntryFrom(&f, i);
                QVERIFY(e.Found);
                QCOMPARE(e.Rec.R_Name, EntryRecord(i).R_Name);
                QCOMPARE(e.Rec.R_concentration, EntryRecord(i).R_concentration);
                QCOMPARE(e.Points, EntryPoints(i));
            }
            returned = n; // the next child goes on behind what is there
        }
        // Every entry, start to end, is the one appended under its number.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const int n = int(ReadResultRows(&f).Rows.size());
        QCOMPARE(n, int(returned));
        for (int i = 1; i <= n; ++i) {
            const TResultEntry e = ReadResultEntryFrom(&f, i);
            QVERIFY(e.Found);
            QCOMPARE(e.Rec.R_Name, EntryRecord(i).R_Name);
            QCOMPARE(e.Rec.R_Id, EntryRecord(i).R_Id);
            QCOMPARE(e.Rec.R_p_Height, EntryRecord(i).R_p_Height);
            QCOMPARE(e.Points, EntryPoints(i));
        }
        qInfo("%d kills, %ld entries; the append under way was kept whole %d times, a cut entry was found %d times",
              rounds, returned, inFlightKept, tailsSetAside);
    }

    void killedIniSavesKeepAValueSaved()
    {
        const QString file = dir.filePath("Orvane.ini");
        QRandomGenerator random(7);
        long last = 0;
        for (int round = 0; round < 8; ++round) {
            const long reported = KillAtRandom("--ini-child", file, random, 40);
            QVERIFY2(reported >= 0, "the saving child did not start");
            const TIniFile ini(file);
            const long value = ini.ReadString("Run", "Counter", "0").toLong();
            QVERIFY2(value == reported || value == reported + 1,
                     qPrintable(QStringLiteral("round %1: Counter=%2, saves returned %3").arg(round).arg(value).arg(reported)));
            QCOMPARE(ini.ReadSection("Padding").size(), 2000);
            QVERIFY(value >= last);
            last = value;
            // Whatever the kill left beside the file goes with the next save.
            TIniFile next(file);
            next.WriteString("Run", "Checked", QString::number(round));
            QCOMPARE(Temporaries(dir.path(), "Orvane"), QStringList());
        }
    }

    // The temporary a save killed inside its writer left is removed by the next save; one whose
    // save is still under way (another program writing the same file) is not.
    void staleTemporaryRemovedLiveOneKept()
    {
        const QString file = dir.filePath("Stale.ini");
        {
            TIniFile ini(file);
            ini.WriteString("Run", "Counter", "1");
        }
        QProcess hanging;
        QVERIFY2(StartChild(hanging, "--hanging-save", file), "the hanging save did not start");
        QCOMPARE(Temporaries(dir.path(), "Stale").size(), 1);

        // Alive: its temporary stays, the save beside it goes through.
        {
            TIniFile ini(file);
            ini.WriteString("Run", "Counter", "2");
        }
        QCOMPARE(Temporaries(dir.path(), "Stale").size(), 1);
        QCOMPARE(TIniFile(file).ReadString("Run", "Counter", ""), QString("2"));

        // Killed: the next save removes it, and the file is the saved one, not the half one.
        Kill(hanging, {});
        QCOMPARE(Temporaries(dir.path(), "Stale").size(), 1);
        QCOMPARE(TIniFile(file).ReadString("Run", "Counter", ""), QString("2"));
        {
            TIniFile ini(file);
            ini.WriteString("Run", "Counter", "3");
        }
        QCOMPARE(Temporaries(dir.path(), "Stale"), QStringList());
        QCOMPARE(TIniFile(file).ReadString("Run", "Counter", ""), QString("3"));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--append-child") == 0)
        return AppendChild(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--ini-child") == 0)
        return IniChild(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--hanging-save") == 0)
        return HangingSaveChild(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestDurability t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_durability.moc"
