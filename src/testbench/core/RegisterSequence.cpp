/*
 * Converts a text grid to a JSON document and back, and moves it to and from disk.
 * ReadSequenceTable loads the bytes and ParseSequenceDocument checks them against the shape of an
 * existing grid, filling a separate TSequenceTable that ApplySequenceTable can later copy into a
 * grid. A failed read returns false with a reason worded as a clause about the file, while a
 * failed save throws EInOutError.
 */
#include "testbench/core/RegisterSequence.h"

#include "platform/core/Exceptions.h"
#include "platform/core/StringGridModel.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

QByteArray SequenceDocument(const QString &table, const TStringGridModel &grid)
{
    QJsonArray widths;
    for (int c = 0; c < grid.ColCount(); ++c)
        widths.append(grid.ColWidth(c));
    QJsonArray rows;
    for (int r = 0; r < grid.RowCount(); ++r) {
        QJsonArray row;
        // The grid is addressed column first and the document row first, so the indexes swap here.
        for (int c = 0; c < grid.ColCount(); ++c)
            row.append(grid.Cells(c, r));
        rows.append(row);
    }
    QJsonObject doc{{"format", QLatin1String(RegisterSequence::Format)},
                    {"version", RegisterSequence::Version},
                    {"table", table},
                    {"columns", grid.ColCount()},
                    {"rows", grid.RowCount()},
                    {"columnWidths", widths},
                    {"cells", rows}};
    return QJsonDocument(doc).toJson(QJsonDocument::Indented);
}

void SaveSequenceTable(const QString &fileName, const QString &table, const TStringGridModel &grid)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a throw
    // before that leaves an existing file as it was.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()));
    const QByteArray data = SequenceDocument(table, grid);
    if (f.write(data) != data.size() || !f.commit())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, f.errorString()));
}

// The reason names the first check that fails, from the file kind down to the column widths. The
// result is moved to out only after the last check, so a failure leaves out unchanged.
bool ParseSequenceDocument(const QByteArray &data, const QString &table, const TStringGridModel &shape,
                           TSequenceTable &out, QString &error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        error = QStringLiteral("it is not a register sequence file");
        return false;
    }
    const QJsonObject o = doc.object();
    if (o.value("format").toString() != QLatin1String(RegisterSequence::Format)) {
        error = QStringLiteral("it is not a register sequence file");
        return false;
    }
    if (o.value("version").toInt(-1) != RegisterSequence::Version) {
        error = QStringLiteral("its version (%1) is not supported").arg(o.value("version").toVariant().toString());
        return false;
    }
    const QString kind = o.value("table").toString();
    if (kind != table) {
        error = QStringLiteral("it holds a %1 table instead of a %2 table").arg(kind.isEmpty() ? QStringLiteral("unknown") : kind, table);
        return false;
    }
    const int cols = shape.ColCount(), rows = shape.RowCount();
    if (o.value("columns").toInt(-1) != cols || o.value("rows").toInt(-1) != rows) {
        error = QStringLiteral("its table is not %1 columns by %2 rows").arg(cols).arg(rows);
        return false;
    }
    // A missing or wrongly typed value becomes an empty array, which the count test then reports
    // as 0 rows.
    const QJsonArray cells = o.value("cells").toArray();
    if (cells.size() != rows) {
        error = QStringLiteral("it holds %1 rows instead of %2").arg(cells.size()).arg(rows);
        return false;
    }
    TSequenceTable t;
    t.Cells.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        const QJsonValue rv = cells.at(r);
        const QJsonArray row = rv.toArray();
        if (!rv.isArray() || row.size() != cols) {
            error = QStringLiteral("row %1 does not hold %2 cells").arg(r).arg(cols);
            return false;
        }
        QStringList texts;
        for (int c = 0; c < cols; ++c) {
            // Numbers and other types are refused, not converted. Row and column in the message
            // count from 0, row 0 being the header.
            if (!row.at(c).isString()) {
                error = QStringLiteral("the cell in row %1, column %2 is not a text").arg(r).arg(c);
                return false;
            }
            texts << row.at(c).toString();
        }
        t.Cells << texts;
    }
    for (int c = 0; c < cols; ++c)
        if (t.Cells[0][c] != shape.Cells(c, 0)) {
            error = QStringLiteral("its header row does not match the %1 table").arg(table);
            return false;
        }
    // Widths are optional: without the key ColWidths stays empty and ApplySequenceTable leaves the
    // grid's widths alone. With the key there must be one per column.
    if (o.contains("columnWidths")) {
        const QJsonArray widths = o.value("columnWidths").toArray();
        if (widths.size() != cols) {
            error = QStringLiteral("it holds %1 column widths instead of %2").arg(widths.size()).arg(cols);
            return false;
        }
        for (const QJsonValue &w : widths) {
            // A fraction such as 110.5 or a value that is no number turns into -1 here and is
            // refused below.
            const int v = w.toInt(-1);
            if (!w.isDouble() || v < 0 || v > 10000) {
                error = QStringLiteral("a column width is not a number of pixels");
                return false;
            }
            t.ColWidths << v;
        }
    }
    out = std::move(t);
    return true;
}

bool ReadSequenceTable(const QString &fileName, const QString &table, const TStringGridModel &shape,
                       TSequenceTable &out, QString &error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("it cannot be read (%1)").arg(f.errorString());
        return false;
    }
    // Tested before readAll so that a huge file is not loaded into memory; exactly 1048576 bytes
    // still pass.
    if (f.size() > RegisterSequence::MaxFileSize) {
        error = QStringLiteral("it is not a register sequence file");
        return false;
    }
    const QByteArray data = f.readAll();
    // The array from readAll cannot tell a failed read from a short file, so the error state is
    // asked for separately.
    if (f.error() != QFileDevice::NoError) {
        error = QStringLiteral("it cannot be read (%1)").arg(f.errorString());
        return false;
    }
    return ParseSequenceDocument(data, table, shape, out, error);
}

void ApplySequenceTable(const TSequenceTable &table, TStringGridModel &grid)
{
    // Bounded by both the table and the grid, so neither is indexed out of range if their shapes
    // differ; surplus grid cells keep their text.
    for (int r = 0; r < table.Cells.size() && r < grid.RowCount(); ++r)
        for (int c = 0; c < table.Cells[r].size() && c < grid.ColCount(); ++c)
            grid.SetCells(c, r, table.Cells[r][c]);
    for (int c = 0; c < table.ColWidths.size() && c < grid.ColCount(); ++c)
        grid.SetColWidth(c, table.ColWidths[c]);
}

QString SequenceValuesFileName(const QString &rmrFileName)
{
    const QFileInfo fi(rmrFileName);
    const QString suffix = fi.suffix();
    if (suffix.isEmpty() || fi.fileName() == QLatin1Char('.') + suffix) // no extension, or a dot file
        return rmrFileName + QStringLiteral(".rmv");
    // Only the last extension goes: "pump.v2.rmr" loses 4 characters and becomes "pump.v2.rmv".
    return rmrFileName.left(rmrFileName.size() - suffix.size() - 1) + QStringLiteral(".rmv");
}
