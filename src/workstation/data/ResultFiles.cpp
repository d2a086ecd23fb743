// Binary result files: an 8-byte header ("V04", 522), then entries of one record, an Integer
// point count and that many 8-byte points.  Every reader walks the entries from the start and
// never asks for a byte past the end of the file; an entry that does not fit is the start of a
// damaged tail.

#include "workstation/data/ByteLayout.h"
#include "workstation/data/MyRecords.h"

#include "platform/core/Prompts.h"

#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

using namespace ByteLayout;

namespace {

constexpr int HeaderSize = 8;
constexpr char Signature[4] = {'\x03', 'V', '0', '4'};

// A new file's name is in its folder's entry, which needs its own flush to survive a lost
// machine.  Best effort: a folder that cannot be opened or flushed does not undo the entry.
void SyncFolderOf(const QString &fileName)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool IsCurrentSignature(const char *header)
{
    return std::memcmp(header, Signature, 4) == 0;
}

QByteArray Header()
{
    QByteArray h(HeaderSize, '\0');
    std::memcpy(h.data(), Signature, 4);
    PutInt32(h.data(), 4, TResultRec::Size);
    return h;
}

int RecordSizeOf(TResultLayout layout)
{
    return layout == rlCurrent ? TResultRec::Size : TResultRecV3::Size;
}

// One whole entry met during a walk.  record is null when the walk was asked not to read
// records; pointsAt is the offset of its first point.
struct TEntryInfo
{
    int Number;
    const char *Record;
    qint32 Count;
    qint64 PointsAt;
};

struct TWalk
{
    int Entries = 0;
    qint64 WholeEnd = 0; // end of the last whole entry (or of the header)
    bool Damaged = false;
};

// Walks the entries of s (positioned anywhere) from offset 8.  visit returns false to stop.
TWalk WalkEntries(TRecordStream &s, TResultLayout layout, bool readRecords,
                  const std::function<bool(const TEntryInfo &)> &visit)
{
    TWalk w;
    const qint64 size = s.Size();
    if (size < HeaderSize)
        return w; // no header at all: nothing to read, nothing to call damaged
    w.WholeEnd = HeaderSize;
    const qint64 recSize = RecordSizeOf(layout);
    // The record and its point count come in one read; the points are passed over.
    QByteArray head(int(recSize + 4), '\0');
    qint64 pos = HeaderSize;
    while (pos < size) {
        if (size - pos < recSize + 4) {
            w.Damaged = true;
            break;
        }
        const char *countBytes = nullptr;
        if (readRecords) {
            if (s.ReadAt(pos, head.data(), recSize + 4) != recSize + 4) {
                w.Damaged = true;
                break;
            }
            countBytes = head.constData() + recSize;
        } else {
            if (s.ReadAt(pos + recSize, head.data(), 4) != 4) {
                w.Damaged = true;
                break;
            }
            countBytes = head.constData();
        }
        const qint32 count = GetInt32(countBytes, 0);
        const qint64 pointsAt = pos + recSize + 4;
        if (count < 0 || qint64(count) * TPlotData::Size > size - pointsAt) {
            w.Damaged = true;
            break;
        }
        pos = pointsAt + qint64(count) * TPlotData::Size;
        ++w.Entries;
        w.WholeEnd = pos;
        if (visit && !visit(TEntryInfo{w.Entries, readRecords ? head.constData() : nullptr, count, pointsAt}))
            break;
    }
    return w;
}

// Reads the header of s and tells the layout; false when the file has no whole header.
bool ReadHeader(TRecordStream &s, TResultLayout &layout)
{
    char h[HeaderSize] = {};
    s.First();
    const qint64 n = s.Read(h, std::min<qint64>(HeaderSize, s.Size()));
    layout = (n >= 4 && IsCurrentSignature(h)) ? rlCurrent : rlV3;
    return n == HeaderSize;
}

TResultRec DecodeEntryRecord(const char *bytes, TResultLayout layout)
{
    return layout == rlCurrent ? TResultRec::Decode(bytes) : TResultRecV3::Decode(bytes).ToCurrent();
}

TPlotDataList ReadPoints(TRecordStream &s, qint64 at, qint32 count)
{
    TPlotDataList pts;
    if (count <= 0 || qint64(count) * TPlotData::Size > std::numeric_limits<int>::max())
        return pts;
    QByteArray raw(int(qint64(count) * TPlotData::Size), '\0');
    if (s.ReadAt(at, raw.data(), raw.size()) != raw.size())
        return pts;
    pts.resize(count);
    const char *p = raw.constData();
    for (qint32 i = 0; i < count; ++i) {
        pts[i].XValues = GetSingle(p, i * 8);
        pts[i].YValues = GetSingle(p, i * 8 + 4);
    }
    return pts;
}

TResultFileRows RowsFrom(TRecordStream &s, TResultLayout layout)
{
    TResultFileRows out;
    out.Exists = true;
    out.Layout = layout;
    if (s.NumRecs() < 1) {
        // Shorter than one record: no rows.  Bytes after a whole header are a cut first entry.
        out.WholeSize = std::min<qint64>(s.Size(), s.Size() >= HeaderSize ? HeaderSize : 0);
        out.Damaged = s.Size() > HeaderSize;
        return out;
    }
    const TWalk w = WalkEntries(s, layout, true, [&](const TEntryInfo &e) {
        out.Rows << ResultRecordToRow(DecodeEntryRecord(e.Record, layout), layout, e.Number);
        return true;
    });
    out.Damaged = w.Damaged;
    out.WholeSize = w.WholeEnd;
    return out;
}

TResultEntry EntryFrom(TRecordStream &s, TResultLayout layout, int n)
{
    TResultEntry out;
    out.Layout = layout;
    if (n < 1 || s.NumRecs() < 1) {
        out.Damaged = s.Size() > HeaderSize && s.NumRecs() < 1;
        return out;
    }
    // Entries before n are passed over without decoding their records or holding their points.
    QByteArray wanted;
    qint64 pointsAt = 0;
    qint32 count = 0;
    const TWalk w = WalkEntries(s, layout, false, [&](const TEntryInfo &e) {
        if (e.Number < n)
            return true;
        pointsAt = e.PointsAt;
        count = e.Count;
        out.Found = true;
        return false;
    });
    if (!out.Found) {
        out.Damaged = w.Damaged;
        return out;
    }
    const int recSize = RecordSizeOf(layout);
    wanted.resize(recSize);
    const qint64 recAt = pointsAt - 4 - recSize;
    if (s.ReadAt(recAt, wanted.data(), recSize) != recSize) {
        out.Found = false;
        out.Damaged = true;
        return out;
    }
    out.Rec = DecodeEntryRecord(wanted.constData(), layout);
    out.Points = ReadPoints(s, pointsAt, count);
    return out;
}

std::unique_ptr<TRecordStream> StreamFor(TResultLayout layout, QIODevice *device)
{
    if (layout == rlCurrent)
        return std::make_unique<TRecordResultStream>(device);
    return std::make_unique<TRecordResultStreamV3>(device);
}

// Opens a result file for reading the way the program always has: the current-layout stream
// first; when the signature is not "V04" the file is reopened with the older layout's stream.
std::unique_ptr<TRecordStream> OpenForReading(const QString &fileName, TResultLayout &layout)
{
    std::unique_ptr<TRecordStream> s = std::make_unique<TRecordResultStream>(fileName, fmOpenRead);
    ReadHeader(*s, layout);
    if (layout != rlCurrent) {
        s.reset();
        s = std::make_unique<TRecordResultStreamV3>(fileName, fmOpenRead);
        ReadHeader(*s, layout);
        layout = rlV3;
    }
    return s;
}

QString OlderLayoutText(const QString &fileName)
{
    return QStringLiteral("The result file \"%1\" is of an older layout (or is no result file); "
                          "new results cannot be added to it. Please start a new result file.")
        .arg(fileName);
}

QString FreeSideName(const QString &fileName)
{
    QString name = fileName + QStringLiteral(".damaged");
    for (int i = 2; QFileInfo::exists(name); ++i)
        name = fileName + QStringLiteral(".damaged-%1").arg(i);
    return name;
}

// Copies bytes [from, end) of s into a new side file; returns its name.
QString SetAside(TRecordStream &s, qint64 from, const QString &fileName)
{
    const QString side = FreeSideName(fileName);
    QFile out(side);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(side, out.errorString()));
    QByteArray chunk(1 << 20, '\0');
    qint64 pos = from;
    const qint64 end = s.Size();
    s.Seek(pos, soFromBeginning);
    while (pos < end) {
        const qint64 want = std::min<qint64>(chunk.size(), end - pos);
        const qint64 got = s.Read(chunk.data(), want);
        if (got != want || out.write(chunk.constData(), got) != got) {
            out.close();
            out.remove();
            throw EInOutError(QStringLiteral("Cannot write to file \"%1\". %2").arg(side, out.errorString()));
        }
        pos += got;
    }
    if (!out.flush()) {
        out.close();
        out.remove();
        throw EInOutError(QStringLiteral("Cannot write to file \"%1\". %2").arg(side, out.errorString()));
    }
    return side;
}

// Where the last append of this program left each result file.  When the file still has that
// size and time stamp nobody else touched it, so the next append need not walk every entry
// again (a file of thousands of entries is appended to in constant time).
struct TKnownEnd
{
    qint64 Size = 0;
    QDateTime Modified;
    int Entries = 0;
    qint64 LastEntryAt = 0; // where the last entry starts; its count must still end the file
};

QMutex KnownEndsLock;
QHash<QString, TKnownEnd> KnownEnds;

bool LookUpKnownEnd(TRecordStream &s, const QString &fileName, qint64 size, int &entries)
{
    const QFileInfo fi(fileName);
    TKnownEnd known;
    {
        QMutexLocker lock(&KnownEndsLock);
        const auto it = KnownEnds.constFind(fi.absoluteFilePath());
        if (it == KnownEnds.cend())
            return false;
        known = *it;
    }
    if (known.Size != size || known.Modified != fi.lastModified())
        return false;
    const qint64 countAt = known.LastEntryAt + TResultRec::Size;
    char countBytes[4];
    if (countAt + 4 > size || s.ReadAt(countAt, countBytes, 4) != 4)
        return false;
    if (countAt + 4 + qint64(GetInt32(countBytes, 0)) * TPlotData::Size != size)
        return false;
    entries = known.Entries;
    return true;
}

void RememberEnd(const QString &fileName, int entries, qint64 lastEntryAt)
{
    const QFileInfo fi(fileName);
    QMutexLocker lock(&KnownEndsLock);
    KnownEnds.insert(fi.absoluteFilePath(), TKnownEnd{fi.size(), fi.lastModified(), entries, lastEntryAt});
}

void ForgetEnd(const QString &fileName)
{
    QMutexLocker lock(&KnownEndsLock);
    KnownEnds.remove(QFileInfo(fileName).absoluteFilePath());
}

void ShowFileDoesNotExist()
{
    Prompts().ShowMessage(QStringLiteral("File does not Exist"));
}

} // namespace

// ------------------------------------------------------------------------------ appending

QString ResultFileAppendProblem(const QString &fileName)
{
    if (!QFileInfo::exists(fileName))
        return QString();
    try {
        TRecordResultStream s(fileName, fmOpenRead);
        TResultLayout layout;
        ReadHeader(s, layout);
        if (layout != rlCurrent && s.NumRecs() >= 1)
            return OlderLayoutText(fileName);
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

int AppendResultRecord(const QString &fileName, const TResultRec &rec, const TPlotDataList &points, bool durable)
{
    const bool exists = QFileInfo::exists(fileName);
    TRecordResultStream s(fileName, exists ? fmOpenReadWrite : fmCreate);
    TResultLayout layout = rlCurrent;
    ReadHeader(s, layout);
    const qint64 size = s.Size();
    qint64 keep = 0;   // bytes of the file that stay as they are
    int entries = 0;
    if (s.NumRecs() >= 1) {
        // A whole record's worth of bytes under another signature: older entries (or no
        // result file at all).  Appending would make every reader misread the new entry.
        if (layout != rlCurrent)
            throw EInOutError(OlderLayoutText(fileName));
        if (LookUpKnownEnd(s, fileName, size, entries)) {
            keep = size;
        } else {
            const TWalk w = WalkEntries(s, rlCurrent, false, {});
            keep = w.WholeEnd;
            entries = w.Entries;
        }
    } else if (size >= HeaderSize && layout == rlCurrent) {
        keep = HeaderSize; // a header, perhaps a first entry cut short
    }
    if (keep < size) {
        // Bytes no reader can use: kept beside the file, then cut off so the new entry follows
        // the last whole one.
        SetAside(s, keep, fileName);
        if (!s.Resize(keep))
            throw EInOutError(QStringLiteral("Cannot write to file \"%1\". Cannot shorten the damaged tail.").arg(fileName));
    }

    QByteArray entry;
    const qint64 pointBytes = qint64(points.size()) * TPlotData::Size;
    entry.reserve(int((keep < HeaderSize ? HeaderSize : 0) + TResultRec::Size + 4 + pointBytes));
    if (keep < HeaderSize)
        entry += Header();
    entry += rec.Encode();
    char buf[8];
    PutInt32(buf, 0, qint32(points.size()));
    entry.append(buf, 4);
    for (const TPlotData &p : points) {
        PutSingle(buf, 0, p.XValues);
        PutSingle(buf, 4, p.YValues);
        entry.append(buf, 8);
    }
    const qint64 start = keep < HeaderSize ? 0 : keep;
    try {
        if (s.Seek(start, soFromBeginning) != start)
            throw EInOutError(QStringLiteral("Cannot write to file \"%1\".").arg(fileName));
        s.Write(entry.constData(), entry.size());
        // The entry is on the disk before the caller counts it stored (a lost machine keeps it).
        if (durable) {
            s.Sync();
            if (!exists)
                SyncFolderOf(fileName);
        }
    } catch (...) {
        // Leave no half entry behind: the file goes back to what it held.
        s.Resize(start);
        ForgetEnd(fileName);
        throw;
    }
    RememberEnd(fileName, entries + 1, keep < HeaderSize ? HeaderSize : keep);
    return entries + 1;
}

// ------------------------------------------------------------------------------ reading

bool IsTextFile(const QString &fileName)
{
    QFile f(fileName);
    if (QFileInfo(fileName).isDir() || !f.open(QIODevice::ReadOnly))
        return false;
    char block[2048];
    while (true) {
        const qint64 n = f.read(block, sizeof block);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        for (qint64 i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(block[i]);
            if (c < 32 && c != 9 && c != 10 && c != 13 && c != 26)
                return false;
        }
    }
    return true;
}

TResultFileRows ReadResultRows(QIODevice *device)
{
    TResultLayout layout;
    {
        TRecordResultStream probe(device);
        ReadHeader(probe, layout);
    }
    auto s = StreamFor(layout, device);
    return RowsFrom(*s, layout);
}

TResultEntry ReadResultEntryFrom(QIODevice *device, int n)
{
    TResultLayout layout;
    {
        TRecordResultStream probe(device);
        ReadHeader(probe, layout);
    }
    auto s = StreamFor(layout, device);
    return EntryFrom(*s, layout, n);
}

TResultFileRows OpenResultFile(const QString &fileName)
{
    if (!QFileInfo::exists(fileName)) {
        ShowFileDoesNotExist();
        return {};
    }
    TResultLayout layout;
    std::unique_ptr<TRecordStream> s;
    try {
        s = OpenForReading(fileName, layout);
    } catch (const Exception &e) {
        // Shown as the application's error box would show it; nothing is loaded.
        Prompts().ErrorBox(e.Message());
        TResultFileRows out;
        out.Exists = true;
        out.Error = e.Message();
        return out;
    }
    TResultFileRows out = RowsFrom(*s, layout);
    if (out.Damaged)
        Prompts().MessageDlg(QStringLiteral("The result file \"%1\" is damaged after its last whole entry; "
                                            "entries recovered: %2.")
                                 .arg(fileName)
                                 .arg(out.Rows.size()),
                             mtWarning, mbOK);
    return out;
}

TResultEntry ReadResultEntry(const QString &fileName, int n)
{
    if (!QFileInfo::exists(fileName)) {
        ShowFileDoesNotExist();
        return {};
    }
    TResultLayout layout;
    std::unique_ptr<TRecordStream> s;
    try {
        s = OpenForReading(fileName, layout);
    } catch (const Exception &e) {
        Prompts().ErrorBox(e.Message());
        TResultEntry out;
        out.Error = e.Message();
        return out;
    }
    return EntryFrom(*s, layout, n);
}
