/*
 * Turns served items into fixed-size records and back, and keeps the item map in order. On the way
 * in, ParseServerItems has CheckRecord judge each record before Decode reads it, and Assign takes
 * such a list and sorts it. On the way out, FileBytes joins the Encode result of each row. The map
 * relies on its sort order after each change, so methods that could disturb it either sort again
 * or keep the row's kind and address.
 */
#include "workstation/instrument/ServerItem.h"

#include "platform/core/ShortString.h"

#include <QtEndian>
#include <algorithm>

QString ItemKindName(TItemKind kind)
{
    switch (kind) {
    case ikCoil: return QStringLiteral("Coil");
    case ikDiscreteInput: return QStringLiteral("Discrete Input");
    case ikHoldingRegister: return QStringLiteral("Holding Register");
    case ikInputRegister: return QStringLiteral("Input Register");
    }
    return QString();
}

QString ItemKindText(TItemKind kind)
{
    return ItemKindName(kind).toLower();
}

bool IsBitKind(TItemKind kind)
{
    return kind == ikCoil || kind == ikDiscreteInput;
}

TServerItem TServerItem::New(TItemKind kind)
{
    TServerItem i;
    i.Kind = kind;
    return i;
}

QByteArray TServerItem::Encode() const
{
    QByteArray b(Size, '\0');
    char *p = b.data();
    EncodeShortString(TagName, 10, p);
    // The name fills bytes 0 to 10, a length byte and ten characters, so the address starts at the
    // odd offset 11. The Qt conversion needs no alignment and gives the same bytes on any host:
    // address 258 is stored as 02 01.
    qToLittleEndian<quint16>(Addr, p + 11);
    p[13] = char(Kind);
    qToLittleEndian<quint16>(Value, p + 14);
    qToLittleEndian<quint16>(MinValue, p + 16);
    qToLittleEndian<quint16>(MaxValue, p + 18);
    p[20] = Writeable ? 1 : 0;
    return b;
}

TServerItem TServerItem::Decode(const char *p)
{
    TServerItem i;
    i.TagName = DecodeShortString(p, 10);
    i.Addr = qFromLittleEndian<quint16>(p + 11);
    const int kind = quint8(p[13]);
    // A kind byte above 3 becomes a coil, so the enum never holds a value outside its list.
    // ParseServerItems refuses such a record before it gets here.
    i.Kind = kind <= ikInputRegister ? TItemKind(kind) : ikCoil;
    i.Value = qFromLittleEndian<quint16>(p + 14);
    i.MinValue = qFromLittleEndian<quint16>(p + 16);
    i.MaxValue = qFromLittleEndian<quint16>(p + 18);
    i.Writeable = p[20] != 0;
    return i;
}

// Reports the first fault only, and needs all 21 bytes to be readable. The kind is tested before
// it is cast to TItemKind further down.
QString TServerItem::CheckRecord(const char *p)
{
    const int length = quint8(p[0]);
    if (length > 10)
        return QStringLiteral("name length %1 is more than 10").arg(length);
    const int kind = quint8(p[13]);
    if (kind > ikInputRegister)
        return QStringLiteral("kind %1 is not 0..3").arg(kind);
    const int writeable = quint8(p[20]);
    if (writeable > 1)
        return QStringLiteral("Writeable %1 is not 0 or 1").arg(writeable);
    const quint16 value = qFromLittleEndian<quint16>(p + 14);
    const quint16 min = qFromLittleEndian<quint16>(p + 16);
    const quint16 max = qFromLittleEndian<quint16>(p + 18);
    if (IsBitKind(TItemKind(kind)) && value > 1)
        return QStringLiteral("%1 value %2 is not 0 or 1").arg(ItemKindText(TItemKind(kind))).arg(value);
    // Tested before the value, because with min 10 and max 5 no value could pass and the message
    // would blame the wrong field.
    if (min > max)
        return QStringLiteral("MinValue %1 is more than MaxValue %2").arg(min).arg(max);
    if (value < min || value > max)
        return QStringLiteral("Value %1 is outside MinValue..MaxValue %2..%3").arg(value).arg(min).arg(max);
    return QString();
}

// ------------------------------------------------------------------------------------------
// The map

void TServerItemMap::Sort()
{
    // The sort is stable, so rows sharing a kind and address, which Assign lets in, keep their
    // given order and Find still returns the first.
    std::stable_sort(FItems.begin(), FItems.end(), [](const TServerItem &a, const TServerItem &b) {
        return a.Kind != b.Kind ? a.Kind < b.Kind : a.Addr < b.Addr;
    });
}

int TServerItemMap::Find(TItemKind kind, quint16 addr) const
{
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems[i].Kind == kind && FItems[i].Addr == addr)
            return i;
    return -1;
}

int TServerItemMap::AddOrReplace(const TServerItem &item)
{
    const int i = Find(item.Kind, item.Addr);
    if (i >= 0) {
        // The sort keys are equal, so replacing in place keeps the order.
        FItems[i] = item;
        return i;
    }
    FItems.append(item);
    Sort();
    // Sorting may have moved the new row: a holding register 5 appended as row 2 after coil 1 and
    // holding register 9 ends up as row 1.
    return Find(item.Kind, item.Addr);
}

int TServerItemMap::Update(int i, const TServerItem &item)
{
    TServerItem kept = item;
    kept.Kind = FItems[i].Kind;
    kept.Addr = FItems[i].Addr;
    FItems[i] = kept;
    return i;
}

void TServerItemMap::Assign(const QList<TServerItem> &items)
{
    FItems = items;
    Sort();
}

QStringList TServerItemMap::ColumnTitles()
{
    return {"TagName", "Addr", "Kind", "Value", "Min", "Max", "Status"};
}

QStringList TServerItemMap::RowTexts(int i) const
{
    const TServerItem &it = FItems.at(i);
    const bool bit = IsBitKind(it.Kind);
    return {it.TagName,
            QString::number(it.Addr),
            ItemKindName(it.Kind),
            bit ? (it.Value != 0 ? QStringLiteral("On") : QStringLiteral("Off")) : QString::number(it.Value),
            bit ? QStringLiteral("N/A") : QString::number(it.MinValue),
            bit ? QStringLiteral("N/A") : QString::number(it.MaxValue),
            it.ReadWrite() ? QStringLiteral("Read/Write") : QStringLiteral("Read-Only")};
}

QByteArray TServerItemMap::FileBytes() const
{
    QByteArray b;
    b.reserve(int(FItems.size()) * TServerItem::Size);
    for (const TServerItem &i : FItems)
        b += i.Encode();
    return b;
}

TServerItemsRead ParseServerItems(const QByteArray &data, const QString &fileName)
{
    TServerItemsRead r;
    const int records = int(data.size()) / TServerItem::Size;
    for (int n = 0; n < records; ++n) {
        const char *p = data.constData() + n * TServerItem::Size;
        const QString bad = TServerItem::CheckRecord(p);
        if (!bad.isEmpty()) {
            // One bad record refuses the whole file, so a caller never gets a partial list. For
            // the third record, n is 2 and the message says record 3, byte 42.
            r.Items.clear();
            r.Error = QStringLiteral("%1: record %2 (byte %3): %4").arg(fileName).arg(n + 1).arg(n * TServerItem::Size).arg(bad);
            return r;
        }
        r.Items << TServerItem::Decode(p);
    }
    return r;
}
