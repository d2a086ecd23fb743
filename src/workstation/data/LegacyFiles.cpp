// Legacy text result files and their day plot files: read once, converted to the binary form.
//
// Text reading follows the old program's text files: lines end with CR LF, LF or CR, a Ctrl-Z
// ends the file, and the bytes are the PC's ANSI code page (read as Latin-1 unless the file is
// valid UTF-8).  Every count read from a file is bounded by the lines actually present.

#include "workstation/data/MyRecords.h"
#include "workstation/data/TextLines.h"

#include "platform/core/Csv.h"
#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

QStringList ReadTextLines(const QByteArray &bytes)
{
    QByteArray b = bytes;
    const int eof = int(b.indexOf('\x1a'));
    if (eof >= 0)
        b.truncate(eof);
    const QString text = DecodeText(b);
    QStringList lines;
    const int n = int(text.size());
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == '\r' || c == '\n') {
            lines << text.mid(start, i - start);
            if (c == '\r' && i + 1 < n && text.at(i + 1) == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

namespace {

// Reads one decimal number (the text file reader's real syntax) after blanks and tabs; pos moves
// past it.
bool ReadNumber(const QString &line, int &pos, double &value)
{
    const int n = int(line.size());
    while (pos < n && (line.at(pos) == ' ' || line.at(pos) == '\t'))
        ++pos;
    const int start = pos;
    while (pos < n && line.at(pos) != ' ' && line.at(pos) != '\t')
        ++pos;
    const QString token = line.mid(start, pos - start);
    if (token.isEmpty())
        return false;
    for (QChar c : token)
        if (!(c.isDigit() || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'))
            return false;
    bool ok = false;
    value = token.toDouble(&ok);
    return ok && std::isfinite(value);
}

bool ParseDateTimeText(const QString &text, TDateTime &dt)
{
    const QString t = text.trimmed();
    for (const char *pattern : {"dd/mm/yy hh:nn:ss", "dd/mm/yyyy hh:nn:ss", "dd/mm/yy hh:nn", "dd/mm/yy"})
        if (TryParseDateTime(QString::fromLatin1(pattern), t, dt))
            return true;
    return false;
}

// The file under dir, matching its name without regard to letter case when the exact name is
// absent (files copied from the original platform, where case does not matter).
QString FindNoCase(const QString &dir, const QString &name)
{
    const QString exact = QDir(dir).filePath(name);
    if (QFileInfo::exists(exact))
        return exact;
    const QStringList entries = QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return QDir(dir).filePath(e);
    return exact;
}

} // namespace

QStringList SplitTabbedRow(const QString &line, int maxCells)
{
    QStringList row;
    row.reserve(maxCells + 1);
    row << QString();
    int start = 0;
    for (int i = 0; i < line.size() && row.size() <= maxCells; ++i) {
        if (line.at(i) == '\t') {
            row << line.mid(start, i - start);
            start = i + 1;
        }
    }
    while (row.size() <= maxCells)
        row << QString();
    return row;
}

TLegacyImport ParseLegacyResults(const QByteArray &bytes)
{
    TLegacyImport out;
    const QStringList lines = ReadTextLines(bytes);
    int counter = 0;
    if (!lines.isEmpty()) {
        const QString first = lines.first().trimmed();
        // An empty first line reads as 0, as the old text reader did at the end of a file.
        if (!first.isEmpty() && !TryStrToInt(first, counter)) {
            out.ReadError = QStringLiteral("Line 1 is not a row counter: \"%1\"").arg(first.left(40));
            out.CurrentResultRow = 1;
            return out;
        }
    }
    for (int i = 1; i < lines.size(); ++i) {
        QStringList row = SplitTabbedRow(lines.at(i), ResultColumnCount - 1);
        row[0] = QString::number(i);
        if (row[23].isEmpty()) {
            row[23] = row[17];
            row[17] = row[18];
            row[18].clear();
        }
        out.Rows << row;
    }
    // The counter may not grow the grid beyond the rows the file holds.
    out.CurrentResultRow = std::clamp<qint64>(counter, 1, qint64(out.Rows.size()) + 1);
    out.Read = true;
    return out;
}

namespace {

TLegacyPlot ParsePlotLines(const QStringList &lines, const QString &dateTimeText)
{
    TLegacyPlot out;
    int i = 0;
    const int n = int(lines.size());
    while (i < n && lines.at(i) != dateTimeText)
        ++i;
    if (i >= n)
        return out;
    out.Matched = true;
    ++i;
    if (i >= n) {
        out.Failed = true;
        return out;
    }
    const QString countLine = lines.at(i++);
    const int colon = int(countLine.lastIndexOf(':'));
    int m = 0;
    if (!TryStrToInt(countLine.mid(colon + 2).trimmed(), m)) {
        out.Failed = true;
        return out;
    }
    for (int k = 0; k < m && i < n; ++k)
        out.NoteLines << lines.at(i++);
    for (; i < n; ++i) {
        const QString &line = lines.at(i);
        if (line.trimmed().isEmpty())
            continue;
        int pos = 0;
        double x = 0, y = 0;
        if (!ReadNumber(line, pos, x) || !ReadNumber(line, pos, y)) {
            out.Failed = true;
            return out;
        }
        out.Points.append(TPlotData{float(x), float(y)});
        if (line.mid(pos).trimmed() == QLatin1String("End"))
            break;
    }
    return out;
}

} // namespace

TLegacyPlot ParseLegacyPlot(const QByteArray &bytes, const QString &dateTimeText)
{
    return ParsePlotLines(ReadTextLines(bytes), dateTimeText);
}

namespace {

// The lines of the day plot file read last: the rows of one day share one file, which a
// conversion would otherwise read again for every row.
struct TPlotFileCache
{
    QString FileName;
    QStringList Lines;
};

TLegacyPlot LoadPlot(const QStringList &row, const QString &dataFolder, TResultRec &rec, TPlotFileCache *cache)
{
    const QString dateText = row.size() > 23 ? row.at(23) : QString();
    TDateTime dt = 0;
    TLegacyPlot out;
    QString dayText = dateText.trimmed();
    bool ok = ParseDateTimeText(dateText, dt);
    if (ok) {
        dayText = FormatDateTime(QStringLiteral("ddmmmyy"), dt);
        out.PlotFileName = FindNoCase(FindNoCase(dataFolder, QStringLiteral("Plots")), dayText + QStringLiteral(".rec"));
        QStringList lines;
        if (cache && cache->FileName == out.PlotFileName) {
            lines = cache->Lines;
        } else {
            QFile f(out.PlotFileName);
            if (QFileInfo(out.PlotFileName).isFile() && f.open(QIODevice::ReadOnly)) {
                lines = ReadTextLines(f.readAll());
                if (cache)
                    *cache = TPlotFileCache{out.PlotFileName, lines};
            } else {
                ok = false;
                if (cache)
                    *cache = TPlotFileCache{};
            }
        }
        if (ok) {
            const TLegacyPlot parsed = ParsePlotLines(lines, dateText);
            out.Matched = parsed.Matched;
            out.NoteLines = parsed.NoteLines;
            out.Points = parsed.Points;
            ok = !parsed.Failed;
        }
    }
    QString notes = rec.R_Notes;
    for (const QString &l : out.NoteLines)
        notes += l;
    rec.R_Notes = notes.left(255);
    if (!ok) {
        out.Failed = true;
        Prompts().MessageDlg(dayText + QStringLiteral(" File Plot does not exist"), mtInformation, mbOK);
    }
    return out;
}

} // namespace

TLegacyPlot LoadLegacyPlot(const QStringList &row, const QString &dataFolder, TResultRec &rec)
{
    return LoadPlot(row, dataFolder, rec, nullptr);
}

int ConvertLegacyResults(const QString &resFileName, const QList<QStringList> &rows, const QString &dataFolder,
                         const QStringList &sampleNotes)
{
    // Built in a side file and put in place whole: a failure leaves no half-converted file.
    const QString temp = resFileName + QStringLiteral(".converting");
    QFile::remove(temp);
    int written = 0;
    TPlotFileCache cache;
    try {
        for (const QStringList &row : rows) {
            if (row.size() < 2 || row.at(1).isEmpty())
                break;
            TResultRec rec = ResultRowToRecord(row, sampleNotes, TResultCalibration{});
            const TLegacyPlot plot = LoadPlot(row, dataFolder, rec, &cache);
            AppendResultRecord(temp, rec, plot.Points, false);
            ++written;
        }
        if (written > 0)
            TRecordStream(temp, fmOpenReadWrite).Sync(); // once for the whole file, before it goes in place
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    if (written == 0) {
        QFile::remove(temp);
        return 0;
    }
    if (!QFile::rename(temp, resFileName)) {
        QFile::remove(temp);
        throw EInOutError(QStringLiteral("Cannot create file \"%1\".").arg(resFileName));
    }
    return written;
}

TLegacyImport LoadResult(const QString &resFileName, const QString &dataFolder, const QStringList &sampleNotes)
{
    QFile f(resFileName);
    if (QFileInfo(resFileName).isDir() || !f.open(QIODevice::ReadOnly)) {
        TLegacyImport out;
        out.ReadError = QStringLiteral("Cannot open file \"%1\". %2").arg(resFileName, f.errorString());
        return out;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    TLegacyImport out = ParseLegacyResults(bytes);
    if (!out.Read)
        return out;

    const QFileInfo fi(resFileName);
    out.BackupFileName = QDir(fi.path()).filePath(fi.completeBaseName() + QStringLiteral(".~res"));
    out.MovedToBackup = QFile::rename(resFileName, out.BackupFileName);

    if (!QFileInfo::exists(resFileName) && !out.Rows.isEmpty() && !out.Rows.first().at(1).isEmpty()) {
        try {
            out.EntriesWritten = ConvertLegacyResults(resFileName, out.Rows, dataFolder, sampleNotes);
            out.Converted = out.EntriesWritten > 0;
        } catch (...) {
            // Put the text back under its own name: the import can be tried again.
            if (out.MovedToBackup && QFile::rename(out.BackupFileName, resFileName))
                out.MovedToBackup = false;
            throw;
        }
    }
    return out;
}
