// Fuzz target: any bytes as a delimited text file (the grids' CSV files, the service and series
// logs): DecodeText, then CsvParse with the delimiter the first byte picks.  The decoded text
// encodes back to the bytes it came from, every record has a field, the fields never outnumber
// the characters, and what was parsed joins and parses back to the same records.

#include "fuzz_support.h"
#include "platform/core/Csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const QChar delimiters[] = {QChar(','), QChar(';'), QChar('\t')};
    const QChar delimiter = delimiters[data[0] % 3];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const QString text = DecodeText(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        FuzzCheck(text == QString::fromUtf8(bytes.mid(3)), "a UTF-8 mark: the rest as UTF-8");
    else if (!bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF"))
        FuzzCheck(text.toUtf8() == bytes || text.toLatin1() == bytes, "no mark: UTF-8 or Latin-1, byte for byte");

    const QList<QStringList> rows = CsvParse(text, delimiter);
    qsizetype fields = 0;
    for (const QStringList &row : rows) {
        FuzzCheck(!row.isEmpty(), "every record has a field");
        fields += row.size();
    }
    FuzzCheck(fields <= text.size() + 1, "no more fields than characters");

    QString joined;
    for (const QStringList &row : rows)
        joined += CsvJoin(row, delimiter) + QStringLiteral("\r\n");
    FuzzCheck(CsvParse(joined, delimiter) == rows, "joined records parse back the same");
    return 0;
}
