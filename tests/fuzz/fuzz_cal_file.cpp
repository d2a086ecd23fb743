// Fuzz target: any bytes as a ".cal" file.  The counter never exceeds the point lines read + 1,
// every point row has the grid's columns, and what was read writes back to a file that reads
// the same.

#include "workstation/data/MyRecords.h"

#include "platform/core/StringGridModel.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const TCalibrationFile cal = ParseCalibrationText(bytes);
    if (cal.NextCalRow < 1 || cal.NextCalRow != cal.Points.size() + 1)
        std::abort();
    for (const QStringList &row : cal.Points)
        if (row.size() != 10)
            std::abort();
    if (cal.UnitRead && (cal.Unit.isEmpty() || cal.Unit.contains(',')))
        std::abort();

    TStringGridModel grid(10, 25);
    if (cal.NextCalRow >= grid.RowCount())
        grid.SetRowCount(cal.NextCalRow + 1);
    for (int r = 0; r < cal.Points.size(); ++r)
        for (int c = 1; c < 10; ++c)
            grid.SetCells(c, r + 1, cal.Points[r][c]);
    const QString unit = cal.UnitRead ? cal.Unit : QStringLiteral("pg");
    const QByteArray written = CalibrationFileText(grid, cal.NextCalRow, unit, cal.MeasureModeText);
    const TCalibrationFile again = ParseCalibrationText(written);
    if (!again.Complete || again.NextCalRow != cal.NextCalRow || again.Points.size() != cal.Points.size())
        std::abort();
    // Texts come back the same when nothing had to be narrowed to the ANSI code page.
    bool ascii = true;
    for (char ch : bytes)
        if (quint8(ch) >= 0x80 || ch == '\x1a')
            ascii = false;
    if (ascii && (again.Points != cal.Points || again.Unit != unit))
        std::abort();
    return 0;
}
