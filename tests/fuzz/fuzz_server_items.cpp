// Fuzz target: any bytes as the PLC link's item file ("ServerItems.dat").  A file is refused at
// its first bad record, naming it and its byte offset; a file taken holds one item per whole
// record, every item within its own limits (bits 0 or 1, the value between MinValue and
// MaxValue, a name of at most 10 characters), each item's record reads back as itself, and the
// map sorted by kind and address saves to a file that reads back to the same map.

#include "fuzz_support.h"
#include "workstation/instrument/ServerItem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const TServerItemsRead read = ParseServerItems(bytes, QStringLiteral("ServerItems.dat"));
    if (!read.Error.isEmpty()) {
        FuzzCheck(read.Items.isEmpty(), "a refused file gives no items");
        FuzzCheck(read.Error.startsWith(QStringLiteral("ServerItems.dat: record ")) && read.Error.contains(QStringLiteral("(byte ")),
                  "the refusal names the record and its byte");
        return 0;
    }
    FuzzCheck(read.Items.size() == qsizetype(size) / TServerItem::Size, "one item per whole record");
    for (const TServerItem &item : read.Items) {
        FuzzCheck(item.TagName.size() <= 10, "a name of at most 10 characters");
        FuzzCheck(item.MinValue <= item.Value && item.Value <= item.MaxValue, "the value within its limits");
        FuzzCheck(!IsBitKind(item.Kind) || item.Value <= 1, "a bit is 0 or 1");
        const QByteArray record = item.Encode();
        FuzzCheck(record.size() == TServerItem::Size && TServerItem::CheckRecord(record.constData()).isEmpty(),
                  "an item's record is sound");
        FuzzCheck(TServerItem::Decode(record.constData()) == item, "and reads back as the item");
    }
    TServerItemMap map;
    map.Assign(read.Items);
    FuzzCheck(map.Count() == read.Items.size(), "the map keeps every item");
    for (int i = 0; i < map.Count(); ++i) {
        if (i > 0) {
            const TServerItem &a = map.At(i - 1), &b = map.At(i);
            FuzzCheck(a.Kind < b.Kind || (a.Kind == b.Kind && a.Addr <= b.Addr), "sorted by kind and address");
        }
        const int found = map.Find(map.At(i).Kind, map.At(i).Addr);
        FuzzCheck(found >= 0 && found <= i && map.At(found).Addr == map.At(i).Addr, "every item is found");
        FuzzCheck(map.RowTexts(i).size() == TServerItemMap::ColumnTitles().size(), "a text per column");
    }
    const TServerItemsRead again = ParseServerItems(map.FileBytes(), QStringLiteral("ServerItems.dat"));
    FuzzCheck(again.Error.isEmpty() && again.Items == map.Items(), "the saved map reads back the same");
    return 0;
}
