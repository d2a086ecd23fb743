// Fuzz target: any bytes as a register sequence file of the generic tester, read (".rmr") or
// write (".rmv") table as the first byte says.  A file is taken only whole: every row of the
// table's shape, its header row, cells a cycle can send; a table taken goes into the grid,
// saves to a document that reads back to the same cells and widths, and passes the same checks.

#include "fuzz_support.h"
#include "platform/core/StringGridModel.h"
#include "testbench/core/ModAdvanced.h"
#include "testbench/core/RegisterSequence.h"
#include "testbench/core/RegtrixBench.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static TRegtrixBench *bench = new TRegtrixBench;
    static TRodEvadAdvanced *tester = new TRodEvadAdvanced(*bench);
    const bool read = data[0] & 1;
    const QString kind = read ? QStringLiteral("read") : QStringLiteral("write");
    const TStringGridModel &shape = read ? tester->ReadTable() : tester->WriteTable();
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    TSequenceTable table;
    QString error;
    if (!ParseSequenceDocument(bytes, kind, shape, table, error)) {
        FuzzCheck(!error.isEmpty(), "a refusal says why");
        return 0;
    }
    FuzzCheck(table.Cells.size() == shape.RowCount(), "every row");
    for (const QStringList &row : table.Cells)
        FuzzCheck(row.size() == shape.ColCount(), "every column");
    for (int c = 0; c < shape.ColCount(); ++c)
        FuzzCheck(table.Cells[0][c] == shape.Cells(c, 0), "the table's header row");
    FuzzCheck(table.ColWidths.isEmpty() || table.ColWidths.size() == shape.ColCount(), "a width per column");
    if (!TRodEvadAdvanced::CheckSequenceCells(table, read, error)) {
        FuzzCheck(error.contains(QStringLiteral(" in row ")) && error.contains(QStringLiteral(", column ")),
                  "a refused cell is named by row and column");
        return 0;
    }

    TStringGridModel grid(shape.ColCount(), shape.RowCount());
    for (int c = 0; c < shape.ColCount(); ++c)
        grid.SetCells(c, 0, shape.Cells(c, 0));
    ApplySequenceTable(table, grid);
    TSequenceTable again;
    FuzzCheck(ParseSequenceDocument(SequenceDocument(kind, grid), kind, shape, again, error), "a saved table reads");
    FuzzCheck(again.Cells == table.Cells, "with the same cells");
    if (!table.ColWidths.isEmpty())
        FuzzCheck(again.ColWidths == table.ColWidths, "and the same widths");
    FuzzCheck(TRodEvadAdvanced::CheckSequenceCells(again, read, error), "and passes the same checks");
    return 0;
}
