#pragma once
// Spreadsheet files (.xlsx) of plain tables: numbers are written as numbers, everything else
// as text, null variants as empty cells.

#include <QList>
#include <QString>
#include <QVariant>

// Raises EInOutError when the workbook cannot be written; the file is replaced only once the
// whole workbook is written.
void WriteXlsx(const QString &fileName, const QList<QList<QVariant>> &rows,
               const QString &sheetName = QStringLiteral("Sheet1"));
