// Fuzz target: any bytes as one of the service and series logs ("DetectorTest.csv",
// "SpikingTest.csv", "SeriesTest.csv"; the first byte picks the grid's width), through what the
// workstation does with them: the log loaded below the grid's titles and numbered, a new entry
// put on top, the log saved, and loaded again at the next start.  The new entry comes back on
// top, every older row follows it unchanged and in order, and nothing is lost or invented.

#include "fuzz_support.h"
#include "platform/core/StringGridModel.h"

#include <QDir>
#include <QFile>

namespace {

void Load(TStringGridModel &grid, const QString &file)
{
    TCsvRange range;
    range.FromRow = 1;
    range.FromCol = 1;
    grid.LoadFromCSV(file, range);
    grid.NumberColumn(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const QString name = FuzzScratchFile(QStringLiteral("log.csv"));
    static const int widths[] = {12, 9, 9}; // detector, spiking, series
    const int cols = widths[data[0] % 3];
    {
        QFile f(name);
        FuzzCheck(f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                      f.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1)) == qint64(size - 1),
                  "scratch file");
    }
    TStringGridModel grid(cols, 50);
    grid.SetFixedRows(1);
    Load(grid, name);
    FuzzCheck(grid.RowCount() <= 51 + qsizetype(size), "no more rows than lines");

    // A new entry on top, as the tests and the series add theirs.
    TStringGridModel before(grid.ColCount(), grid.RowCount());
    for (int r = 0; r < grid.RowCount(); ++r)
        before.SetRow(r, grid.Row(r));
    grid.InsertRows(1, 1);
    for (int c = 1; c < cols; ++c)
        grid.SetCells(c, 1, QStringLiteral("new %1").arg(c));
    const int last = grid.RowCount() - 1;
    if (last > 1 && grid.Cells(1, last).isEmpty())
        grid.RemoveRows(last, 1);
    grid.NumberColumn(0);
    TCsvRange range;
    range.FromRow = 1;
    range.FromCol = 1;
    grid.SaveToCSV(name, range);

    TStringGridModel again(cols, 50);
    again.SetFixedRows(1);
    Load(again, name);
    for (int c = 1; c < cols; ++c)
        FuzzCheck(again.Cells(c, 1) == QStringLiteral("new %1").arg(c), "the new entry on top");
    FuzzCheck(again.RowCount() >= grid.RowCount(), "no row lost");
    for (int r = 1; r < grid.RowCount(); ++r)
        for (int c = 1; c < grid.ColCount(); ++c)
            FuzzCheck(again.Cells(c, r) == grid.Cells(c, r), "every row back as saved");
    for (int r = 2; r < grid.RowCount(); ++r)
        for (int c = 1; c < before.ColCount(); ++c)
            FuzzCheck(grid.Cells(c, r) == before.Cells(c, r - 1), "the older rows follow in order");
    for (int r = grid.RowCount(); r < again.RowCount(); ++r)
        for (int c = 1; c < again.ColCount(); ++c)
            FuzzCheck(again.Cells(c, r).isEmpty(), "nothing invented");
    return 0;
}
