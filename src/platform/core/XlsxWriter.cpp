/*
 * Turns a table of variants into one worksheet, row and column positions taken straight from the
 * list indexes. The workbook is built under a temporary name supplied by SaveThroughTemporary,
 * while error messages quote the name the caller asked for.
 */
#include "platform/core/XlsxWriter.h"

#include "platform/core/Exceptions.h"
#include "platform/core/SafeSave.h"

#include <xlsxwriter.h>

static void WriteWorkbook(const QString &fileName, const QString &path8, const QList<QList<QVariant>> &rows,
                          const QString &sheetName)
{
    // The library takes a narrow path, so the name goes in the local 8-bit encoding; cell texts
    // and the sheet name go in UTF-8.
    const QByteArray path = path8.toLocal8Bit();
    lxw_workbook *wb = workbook_new(path.constData());
    if (!wb)
        throw EInOutError(QStringLiteral("Cannot create file \"%1\".").arg(fileName));
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheetName.toUtf8().constData());
    for (int r = 0; r < rows.size(); ++r) {
        const auto &row = rows[r];
        for (int c = 0; c < row.size(); ++c) {
            const QVariant &v = row[c];
            if (v.isNull() || !v.isValid())
                continue;
            // The stored type decides, not the content: the string "12" stays text, and a bool is
            // written as "true" or "false".
            const int t = v.typeId();
            if (t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Float ||
                t == QMetaType::UInt || t == QMetaType::ULongLong)
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
            else
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
        }
    }
    // Closing writes the file and frees the workbook, even when it reports an error.
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2")
                              .arg(fileName, QString::fromUtf8(lxw_strerror(err))));
}

void WriteXlsx(const QString &fileName, const QList<QList<QVariant>> &rows, const QString &sheetName)
{
    // Never half a workbook under the target's name: libxlsxwriter writes the file at the end.
    SaveThroughTemporary(fileName, [&](const QString &temp) { WriteWorkbook(fileName, temp, rows, sheetName); });
}
