// The fixed-size record stream over a file (or any random-access device).

#include "workstation/data/MyRecords.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unistd.h>

// Turns record-level calls into byte offsets on a QIODevice, with record numbers counted from 1
// and the device's own position as the cursor. Navigation, record reads and writes go through
// Seek, Read and Write, and the record length comes from RecordSize() through CheckedSize. A
// stream either opens and owns a file or borrows a device. ReadAt works beside the cursor and
// leaves it where it was. The method stream at the end adds conversion between TMethodRec and its
// bytes.
static QString Reason(const QFile &f)
{
    QString s = f.errorString();
    if (s.isEmpty())
        s = QStringLiteral("Unknown error");
    return s;
}

TRecordStream::TRecordStream(const QString &fileName, TFileMode mode) : FFileName(fileName)
{
    auto *f = new QFile(fileName);
    // Unbuffered: every read and write goes to the file at once, so a failure shows where it
    // happened and nothing waits in a buffer when an exception unwinds.
    bool ok = false;
    // A directory opens on Linux but is no data file.
    const bool isDir = QFileInfo(fileName).isDir();
    switch (mode) {
    case fmCreate:
        // Truncate empties an existing file as soon as it opens, so fmCreate never keeps old
        // records.
        ok = !isDir && f->open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered);
        break;
    case fmOpenRead:
        ok = !isDir && f->open(QIODevice::ReadOnly | QIODevice::ExistingOnly | QIODevice::Unbuffered);
        break;
    case fmOpenReadWrite:
        // A file without any write permission bit is a read-only file, even for a user the
        // system would let write it anyway (root): opening it for writing is refused.
        if (!isDir && QFileInfo::exists(fileName)
            && !(f->permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther))) {
            const QString why = QStringLiteral("Permission denied");
            delete f;
            throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, why));
        }
        // ExistingOnly makes a missing file an error; ReadWrite alone would create an empty one.
        ok = !isDir && f->open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered);
        break;
    }
    if (!ok) {
        // The reason is copied out before the delete, because the error text belongs to the QFile.
        const QString why = isDir ? QStringLiteral("Is a directory") : Reason(*f);
        delete f;
        throw EInOutError(QStringLiteral("%1 \"%2\". %3")
                              .arg(mode == fmCreate ? QStringLiteral("Cannot create file")
                                                    : QStringLiteral("Cannot open file"),
                                   fileName, why));
    }
    // The destructor does not run when a constructor throws, so each failure path above deletes
    // the file itself and the member takes it only on success.
    FDevice = f;
    FOwned = true;
}

// The caller keeps ownership, and the device must outlive the stream.
TRecordStream::TRecordStream(QIODevice *device) : FDevice(device), FOwned(false) {}

TRecordStream::~TRecordStream()
{
    if (FOwned)
        delete FDevice;
}

// Clamps instead of wrapping: a byte offset of 3000000000 comes back as 2147483647, not as a
// negative number.
static qint32 ToInteger(qint64 v)
{
    if (v > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (v < std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    return qint32(v);
}

// Guards the divisions and offsets below against a record size of zero or less.
static qint32 CheckedSize(const TRecordStream &s)
{
    const qint32 n = s.RecordSize();
    if (n <= 0)
        throw Exception(QStringLiteral("Division by zero"));
    return n;
}

qint32 TRecordStream::NumRecs() const
{
    // Integer division leaves a partial record at the end uncounted: 25 bytes with 10-byte records
    // give 2.
    return ToInteger(Size() / CheckedSize(*this));
}

qint32 TRecordStream::CurRec() const
{
    // With 10-byte records, position 20 is record 3. At the end of a three-record file the answer
    // is 4, the place of the next append.
    return ToInteger(Position() / CheckedSize(*this) + 1);
}

void TRecordStream::SetCurRec(qint32 value)
{
    const qint32 n = CheckedSize(*this);
    if (value <= 0)
        throw Exception(QStringLiteral("Cannot go beyond beginning of file."));
    // Widened to 64 bits before multiplying, so large files do not overflow the offset.
    Seek(qint64(n) * (value - 1), soFromBeginning);
}

// Here recNo is a distance in records from origin, not a record number: 2 from the beginning lands
// on record 3. The result is the new byte offset, or -1 if the seek was refused.
qint32 TRecordStream::SeekRec(qint32 recNo, TSeekOrigin origin)
{
    const qint32 n = CheckedSize(*this);
    return ToInteger(Seek(qint64(recNo) * n, origin));
}

qint32 TRecordStream::WriteRec(const char *rec)
{
    return ToInteger(Write(rec, CheckedSize(*this)));
}

qint32 TRecordStream::AppendRec(const char *rec)
{
    // The size is checked before the seek, so a bad record size throws with the position
    // unchanged.
    const qint32 n = CheckedSize(*this);
    Seek(0, soFromEnd);
    return ToInteger(Write(rec, n));
}

qint32 TRecordStream::ReadRec(char *rec)
{
    return ToInteger(Read(rec, CheckedSize(*this)));
}

void TRecordStream::First()
{
    Seek(0, soFromBeginning);
}

void TRecordStream::Last()
{
    const qint32 n = CheckedSize(*this);
    Seek(0, soFromEnd);
    // On an empty file this target is negative, so Seek refuses it and the position stays at 0.
    Seek(-qint64(n), soFromCurrent);
}

void TRecordStream::NextRec()
{
    const qint32 n = CheckedSize(*this);
    // The left side is the current record number: with three 10-byte records, position 20 gives 30
    // / 10 = 3, the last one, so there is no next record.
    if ((Position() + n) / n == qint64(NumRecs()))
        throw Exception(QStringLiteral("Cannot read beyond end of file"));
    Seek(n, soFromCurrent);
}

void TRecordStream::PreviousRec()
{
    const qint32 n = CheckedSize(*this);
    // Tested before seeking because Seek reports a negative target only by its result, which would
    // go unnoticed here.
    if (Position() - n < 0)
        throw Exception(QStringLiteral("Cannot read beyond beginning of the  file."));
    Seek(-qint64(n), soFromCurrent);
}

qint64 TRecordStream::Size() const
{
    return FDevice->size();
}

qint64 TRecordStream::Position() const
{
    return FDevice->pos();
}

// A target before the start of the file leaves the position alone and answers -1, as the
// platform's file seek does.
qint64 TRecordStream::Seek(qint64 offset, TSeekOrigin origin)
{
    qint64 base = 0;
    if (origin == soFromCurrent)
        base = Position();
    else if (origin == soFromEnd)
        base = Size();
    const qint64 target = base + offset;
    if (target < 0 || !FDevice->seek(target))
        return -1;
    return target;
}

qint64 TRecordStream::Read(char *data, qint64 count)
{
    if (count <= 0)
        return 0;
    const qint64 n = FDevice->read(data, count);
    // A device error becomes 0, so callers cannot tell it from the end of the data.
    return n < 0 ? 0 : n;
}

qint64 TRecordStream::Write(const char *data, qint64 count)
{
    if (count <= 0)
        return 0;
    const qint64 n = FDevice->write(data, count);
    // A short write counts as failure too; the bytes already accepted are not rolled back.
    if (n != count) {
        const QString why = FDevice->errorString().isEmpty() ? QStringLiteral("Disk full")
                                                             : FDevice->errorString();
        throw EInOutError(QStringLiteral("Cannot write to file \"%1\". %2").arg(FFileName, why));
    }
    return n;
}

qint64 TRecordStream::ReadAt(qint64 offset, char *data, qint64 count)
{
    if (count <= 0 || offset < 0)
        return 0;
    // pread goes straight to the descriptor and does not move the file position. It bypasses any
    // QFile buffer, hence the condition that the file is unbuffered.
    if (auto *f = qobject_cast<QFile *>(FDevice); f && f->handle() >= 0 && (f->openMode() & QIODevice::Unbuffered)) {
        qint64 done = 0;
        while (done < count) {
            const ssize_t n = ::pread(f->handle(), data + done, size_t(count - done), off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            // End of file or an error ends the loop, and the caller gets the count read so far.
            if (n <= 0)
                break;
            done += n;
        }
        return done;
    }
    // Other devices have no positioned read, so the cursor is moved and then put back.
    const qint64 keep = Position();
    qint64 n = 0;
    if (Seek(offset, soFromBeginning) == offset)
        n = Read(data, count);
    Seek(keep, soFromBeginning);
    return n;
}

void TRecordStream::Sync()
{
    auto *f = qobject_cast<QFile *>(FDevice);
    if (!f || f->handle() < 0)
        return; // an in-memory device has nothing to flush
    int r;
    // A signal can interrupt the flush, which is then simply repeated; other errors throw.
    do
        r = ::fdatasync(f->handle());
    while (r != 0 && errno == EINTR);
    if (r != 0)
        throw EInOutError(QStringLiteral("Cannot write to file \"%1\". %2").arg(FFileName, QString::fromLocal8Bit(std::strerror(errno))));
}

bool TRecordStream::Resize(qint64 size)
{
    if (auto *f = qobject_cast<QFile *>(FDevice))
        return f->resize(size);
    if (auto *b = qobject_cast<QBuffer *>(FDevice)) {
        // A QBuffer has no resize of its own, so its byte array is resized directly.
        b->buffer().resize(size);
        return true;
    }
    return false;
}

// ------------------------------------------------------------------------------ method stream

qint32 TRecordMethodStream::ReadRec(TMethodRec &rec)
{
    // The base call transfers RecordSize() bytes, so that must equal TMethodRec::Size for this
    // buffer to fit.
    QByteArray buf(TMethodRec::Size, '\0');
    const qint32 n = TRecordStream::ReadRec(buf.data());
    // After a short read rec keeps its old contents, so callers must check the returned count.
    if (n == TMethodRec::Size)
        rec = TMethodRec::Decode(buf.constData());
    return n;
}

qint32 TRecordMethodStream::WriteRec(const TMethodRec &rec)
{
    const QByteArray buf = rec.Encode();
    return TRecordStream::WriteRec(buf.constData());
}
