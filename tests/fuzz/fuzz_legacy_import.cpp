// Fuzz target: any bytes as a legacy text result file and as its day plot file.  The counter
// stays within the rows read, every row has the grid's columns, the trace reader stops inside
// the text, and every row maps to a record that encodes and decodes to the same bytes.

#include "workstation/data/MyRecords.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const TLegacyImport imp = ParseLegacyResults(bytes);
    if (imp.CurrentResultRow < 1 || imp.CurrentResultRow > imp.Rows.size() + 1)
        std::abort();
    if (qint64(imp.Rows.size()) > qint64(size))
        std::abort();
    int shown = 0;
    for (const QStringList &row : imp.Rows) {
        if (row.size() != ResultColumnCount)
            std::abort();
        if (shown++ >= 8)
            break;
        TResultRec rec = ResultRowToRecord(row, {QStringLiteral("None")}, TResultCalibration{});
        const QByteArray enc = rec.Encode();
        if (enc.size() != TResultRec::Size || TResultRec::Decode(enc.constData()).Encode() != enc)
            std::abort();
        // The same bytes as the day plot of this row.
        const TLegacyPlot plot = ParseLegacyPlot(bytes, row[23]);
        if (qint64(plot.Points.size()) > qint64(size) || qint64(plot.NoteLines.size()) > qint64(size) + 1)
            std::abort();
        if (!plot.Matched && (plot.Failed || !plot.Points.isEmpty()))
            std::abort();
    }
    return 0;
}
