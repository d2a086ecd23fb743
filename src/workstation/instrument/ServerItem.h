#pragma once
// The items the workstation serves to a plant PLC: one record per item (21 bytes, the layout of
// "ServerItems.dat"), the item map sorted by kind and address, and the file's reading and writing.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

enum TItemKind { ikCoil, ikDiscreteInput, ikHoldingRegister, ikInputRegister };

// "Coil", "Discrete Input", "Holding Register", "Input Register".
QString ItemKindName(TItemKind kind);
// The same in lower case, as the log lines name them ("holding register").
QString ItemKindText(TItemKind kind);
bool IsBitKind(TItemKind kind);

struct TServerItem
{
    static constexpr int Size = 21;

    QString TagName = QStringLiteral("Item"); // at most 10 Latin-1 characters
    quint16 Addr = 0;
    TItemKind Kind = ikCoil;
    quint16 Value = 0;       // 0 or 1 for coils and discrete inputs
    quint16 MinValue = 0;
    quint16 MaxValue = 65535;
    bool Writeable = true;   // coils and holding registers only

    // A new item of the kind: "Item", address 0, value 0, 0..65535, writeable.
    static TServerItem New(TItemKind kind);
    // The PLC may write it: a writeable coil or holding register.
    bool ReadWrite() const { return Writeable && (Kind == ikCoil || Kind == ikHoldingRegister); }

    // The record: short string[10] name, address, kind byte, value, min, max (16-bit little
    // endian), writeable byte.
    QByteArray Encode() const;
    static TServerItem Decode(const char *bytes);
    // Empty when the record's bytes are sound; else what is wrong ("kind 7 is not 0..3").
    static QString CheckRecord(const char *bytes);

    bool operator==(const TServerItem &) const = default;
};

// The item map: rows sorted by kind (in TItemKind order), then by address.
class TServerItemMap
{
public:
    const QList<TServerItem> &Items() const { return FItems; }
    int Count() const { return int(FItems.size()); }
    const TServerItem &At(int i) const { return FItems.at(i); }
    // The first row with the kind and address, or -1.
    int Find(TItemKind kind, quint16 addr) const;
    // Replaces the row of the same kind and address, or adds one; returns its row.
    int AddOrReplace(const TServerItem &item);
    // Replaces row i (its address and kind stay; the row keeps its place); returns its row.
    int Update(int i, const TServerItem &item);
    void SetValue(int i, quint16 value) { FItems[i].Value = value; }
    void Remove(int i) { FItems.removeAt(i); }
    void Clear() { FItems.clear(); }
    // Replaces every row (sorted as the map sorts).
    void Assign(const QList<TServerItem> &items);

    // The list's column texts of row i: "TagName", "Addr", "Kind", "Value", "Min", "Max", "Status".
    QStringList RowTexts(int i) const;
    static QStringList ColumnTitles();

    // The file: the records in list order, no header.
    QByteArray FileBytes() const;

private:
    void Sort();
    QList<TServerItem> FItems;
};

// What a file of records holds: the items, or (the first bad record found) the reason the file
// was refused, naming file, record and byte offset.  A trailing remainder under 21 bytes is
// ignored.
struct TServerItemsRead
{
    QList<TServerItem> Items;
    QString Error;
};
TServerItemsRead ParseServerItems(const QByteArray &data, const QString &fileName);
