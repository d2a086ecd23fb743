// Calibration files: the row counter K, K - 1 point lines of nine tab-terminated cells, and the
// line "unit,measure mode".  Text, CR LF, the PC's ANSI code page.

#include "workstation/data/MyRecords.h"
#include "workstation/data/TextLines.h"

#include "platform/core/Formatting.h"
#include "platform/core/StringGridModel.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr int CalColumns = 9;

void ReadUnitLine(const QString &line, TCalibrationFile &out)
{
    const int comma = int(line.indexOf(','));
    out.Unit = (comma < 0 ? line : line.left(comma)).trimmed();
    if (out.Unit.isEmpty())
        out.Unit = QStringLiteral("pg");
    out.UnitIndex = out.Unit == QLatin1String("pg") ? 0 : 1;
    out.UnitRead = true;
    if (comma < 0)
        return;
    const int next = int(line.indexOf(',', comma + 1));
    const QString mode = line.mid(comma + 1, next < 0 ? -1 : next - comma - 1).trimmed();
    static const char *const Modes[2] = {"Peak Height", "Peak Area"};
    for (int i = 0; i < 2; ++i) {
        if (mode.compare(QLatin1String(Modes[i]), Qt::CaseInsensitive) == 0) {
            out.MeasureModeIndex = i;
            out.MeasureModeText = QLatin1String(Modes[i]);
            out.MeasureFlag = i == 0 ? QStringLiteral("PH") : QStringLiteral("PA");
        }
    }
}

} // namespace

TCalibrationFile ParseCalibrationText(const QByteArray &bytes)
{
    TCalibrationFile out;
    const QStringList lines = ReadTextLines(bytes);
    if (lines.isEmpty())
        return out;
    int k = 0;
    if (!TryStrToInt(lines.first().trimmed(), k))
        return out; // a counter that is no number ends the load before anything is read
    const qint64 wanted = std::max<qint64>(qint64(k) - 1, 0);
    const qint64 available = lines.size() - 1; // lines after the counter
    qint64 points = 0;
    int unitLine = -1;
    bool complete = false;
    if (wanted < available) {
        points = wanted;
        unitLine = int(1 + points);
        complete = true;
    } else {
        // Fewer lines than the counter announces: the counter is bounded by the point lines
        // present, and a last line without a tab is still read as the unit line.
        points = available;
        if (available > 0 && !lines.last().contains('\t')) {
            --points;
            unitLine = int(lines.size() - 1);
        }
    }
    for (qint64 i = 0; i < points; ++i) {
        QStringList row = SplitTabbedRow(lines.at(int(1 + i)), CalColumns);
        row[0] = QString::number(i + 1);
        out.Points << row;
    }
    out.NextCalRow = int(points + 1);
    if (unitLine >= 0)
        ReadUnitLine(lines.at(unitLine), out);
    out.Complete = complete;
    return out;
}

TCalibrationFile LoadCalibration(const QString &fileName, TStringGridModel &grid)
{
    QFile f(fileName);
    if (QFileInfo(fileName).isDir() || !f.open(QIODevice::ReadOnly))
        return TCalibrationFile{};
    const TCalibrationFile cal = ParseCalibrationText(f.readAll());
    if (cal.NextCalRow >= grid.RowCount())
        grid.SetRowCount(cal.NextCalRow + 1);
    for (int r = 0; r < cal.Points.size(); ++r)
        for (int c = 1; c <= CalColumns; ++c)
            grid.SetCells(c, r + 1, cal.Points.at(r).at(c));
    return cal;
}

QByteArray CalibrationFileText(const TStringGridModel &grid, int nextCalRow, const QString &unit,
                               const QString &measureModeText)
{
    QString text = QString::number(nextCalRow) + QStringLiteral("\r\n");
    for (int r = 1; r <= nextCalRow - 1; ++r) {
        for (int c = 1; c <= CalColumns; ++c)
            text += grid.Cells(c, r) + '\t';
        text += QStringLiteral("\r\n");
    }
    text += unit + ',' + measureModeText + QStringLiteral("\r\n");
    // The PC's ANSI code page: Latin-1, '?' for what it cannot hold.
    QByteArray out;
    out.reserve(text.size());
    for (QChar ch : text)
        out.append(ch.unicode() < 256 ? char(ch.unicode()) : '?');
    return out;
}

void SaveCalibration(const QString &fileName, const TStringGridModel &grid, int nextCalRow, const QString &unit,
                     const QString &measureModeText)
{
    const QByteArray bytes = CalibrationFileText(grid, nextCalRow, unit, measureModeText);
    const QFileInfo fi(fileName);
    if (fi.exists()
        && (fi.isDir() || !(fi.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther))))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2")
                              .arg(fileName, fi.isDir() ? QStringLiteral("Is a directory") : QStringLiteral("Permission denied")));
    // Written beside and put in place whole: a failed save leaves the previous calibration.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()));
    if (f.write(bytes) != bytes.size()) {
        const QString why = f.errorString();
        f.cancelWriting();
        throw EInOutError(QStringLiteral("Cannot write to file \"%1\". %2").arg(fileName, why));
    }
    if (!f.commit())
        throw EInOutError(QStringLiteral("Cannot write to file \"%1\". %2").arg(fileName, f.errorString()));
}
