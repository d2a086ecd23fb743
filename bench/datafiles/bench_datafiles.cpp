// bench_datafiles [ENTRIES [POINTS...]] [--dir FOLDER]
//
// Writes a result file of ENTRIES entries (default 10000) with POINTS trace points each
// (default 2000, then 100 for comparison) through AppendResultRecord, then opens it as the
// workstation does (OpenResultFile: every record, traces skipped) and reads the same file
// plainly from start to end.  Prints the median of five runs of each, the time to fetch the last
// entry with its trace, and the peak memory added while opening (each configuration in its own
// process).  Figures only; no limits.

#include "workstation/data/MyRecords.h"

#include "platform/core/Prompts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Peak resident memory of this process (kB), and a reset of that peak (Linux clear_refs 5).
long ProcStatusKb(const char *key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

bool ResetPeak()
{
    QFile f("/proc/self/clear_refs");
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double PlainRead(const QString &path, qint64 &bytes)
{
    QElapsedTimer t;
    t.start();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    std::vector<char> buf(1 << 20);
    bytes = 0;
    ssize_t n;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0)
        bytes += n;
    ::close(fd);
    return t.nsecsElapsed() / 1e6;
}

TResultRec SampleRecord(int i)
{
    TResultRec r;
    r.R_Type = "Remote";
    r.R_Name = QString("Sample %1").arg(i);
    r.R_Id = "B-17";
    r.R_Method = "Default.msf";
    r.R_Time = "10";
    r.R_Flow = "0.50";
    r.R_temp = "N/A";
    r.R_volume = "5.00 (l)";
    r.R_units = QString::fromUtf8("µg/m³");
    r.R_concentration = 0.048 * i;
    r.R_p_Height = 12.5;
    r.R_mass = 480.0;
    r.R_blank = "N/A";
    r.R_Rep = "1 of 1";
    r.R_Flag = "PH";
    r.R_DateTime = "05/03/24  10:00:00";
    r.R_Notes = "None";
    return r;
}

void Run(const QString &folder, int entries, int points)
{
    const QString path = QString("%1/bench-%2x%3.res").arg(folder).arg(entries).arg(points);
    QFile::remove(path);
    TPlotDataList trace(points);
    for (int k = 0; k < points; ++k)
        trace[k] = TPlotData{k / 60.0f, 100.0f + (k % 50)};

    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= entries; ++i)
        AppendResultRecord(path, SampleRecord(i), trace);
    const double writeMs = t.nsecsElapsed() / 1e6;
    const qint64 size = QFileInfo(path).size();

    // Warm the page cache once so both readers see the same storage.
    qint64 bytes = 0;
    PlainRead(path, bytes);

    std::vector<double> open, plain, last;
    long peakAddedKb = -1;
    for (int run = 0; run < 5; ++run) {
        const long before = ProcStatusKb("VmRSS:");
        const bool reset = ResetPeak();
        t.restart();
        TResultFileRows rows = OpenResultFile(path);
        open.push_back(t.nsecsElapsed() / 1e6);
        if (rows.Rows.size() != entries)
            std::fprintf(stderr, "read %lld rows of %d\n", (long long)rows.Rows.size(), entries);
        const long peak = ProcStatusKb("VmHWM:");
        if (reset && before >= 0 && peak >= 0)
            peakAddedKb = std::max(peakAddedKb, peak - before);
        rows = {};
        plain.push_back(PlainRead(path, bytes));
        t.restart();
        const TResultEntry e = ReadResultEntry(path, entries);
        last.push_back(t.nsecsElapsed() / 1e6);
        if (!e.Found || e.Points.size() != points)
            std::fprintf(stderr, "last entry not read\n");
    }
    const double o = Median(open), p = Median(plain);
    std::printf("%8d entries x %5d points  file %8.1f MB  write %9.1f ms  open %8.1f ms  plain read %8.1f ms"
                "  open/plain %5.2f  last entry %7.1f ms  open peak +%ld kB\n",
                entries, points, size / 1048576.0, writeMs, o, p, o / p, Median(last), peakAddedKb);
    std::fflush(stdout);
    QFile::remove(path);
}

class TQuietPrompts : public TPrompts
{
public:
    TModalResult MessageDlg(const QString &text, TMsgDlgType, TMsgDlgButtons, const QString &) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return mrOk;
    }
    void ErrorBox(const QString &m) override { std::fprintf(stderr, "%s\n", qPrintable(m)); }
    bool InputQuery(const QString &, const QString &, QString &) override { return false; }
    bool OpenFileName(const QString &, const QString &, const QString &, QString &) override { return false; }
    bool SaveFileName(const QString &, const QString &, const QString &, QString &, bool) override { return false; }
    bool ChoosePort(const QString &, QString &) override { return false; }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TQuietPrompts prompts;
    SetPrompts(&prompts);
    QStringList args = app.arguments().mid(1);
    QString folder;
    const int dirAt = int(args.indexOf("--dir"));
    if (dirAt >= 0 && dirAt + 1 < args.size()) {
        folder = args.at(dirAt + 1);
        args.remove(dirAt, 2);
    }
    QTemporaryDir temp;
    if (folder.isEmpty())
        folder = temp.path();
    const int entries = args.isEmpty() ? 10000 : args.takeFirst().toInt();
    QList<int> points;
    for (const QString &a : args)
        points << a.toInt();
    if (points.isEmpty())
        points = {2000, 100};
    std::printf("result files in %s\n", qPrintable(folder));
    // Each configuration runs in its own process, so its peak memory is its own.
    for (int p : points) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            Run(folder, entries, p);
            std::fflush(stdout);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    SetPrompts(nullptr);
    return 0;
}
