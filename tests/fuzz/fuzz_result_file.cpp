// Fuzz target: any bytes as a result file.  The row reader and the entry reader must agree,
// never read past the end (TStrictFile stops the run), and only report whole entries.

#include "fuzz_data_device.h"
#include "workstation/data/MyRecords.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TStrictFile file(bytes);
    const TResultFileRows rows = ReadResultRows(&file);
    if (rows.WholeSize > qint64(size) || (!rows.Damaged && size >= 8 && rows.WholeSize != qint64(size)))
        std::abort();
    for (int i = 0; i < rows.Rows.size(); ++i)
        if (rows.Rows[i].size() != ResultColumnCount || rows.Rows[i][0] != QString::number(i + 1))
            std::abort();
    const int n = int(rows.Rows.size());
    if (n > 0) {
        const TResultEntry last = ReadResultEntryFrom(&file, n);
        if (!last.Found || last.Layout != rows.Layout)
            std::abort();
        if (ResultRecordToRow(last.Rec, last.Layout, n) != rows.Rows[n - 1])
            std::abort();
        if (qint64(last.Points.size()) * TPlotData::Size > qint64(size))
            std::abort();
    }
    if (ReadResultEntryFrom(&file, n + 1).Found || ReadResultEntryFrom(&file, 0).Found)
        std::abort();
    return 0;
}
