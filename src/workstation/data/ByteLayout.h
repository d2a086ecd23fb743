#pragma once
// Little-endian field access for the packed record layouts.  Each record is written and read
// field by field at its documented offset, never through a C++ struct's memory image.

#include "platform/core/ShortString.h"

#include <QString>
#include <QtEndian>
#include <cstring>

namespace ByteLayout {

inline void PutInt32(char *buf, int offset, qint32 v) { qToLittleEndian<qint32>(v, buf + offset); }
inline qint32 GetInt32(const char *buf, int offset) { return qFromLittleEndian<qint32>(buf + offset); }

inline void PutDouble(char *buf, int offset, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian<quint64>(bits, buf + offset);
}
inline double GetDouble(const char *buf, int offset)
{
    const quint64 bits = qFromLittleEndian<quint64>(buf + offset);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

inline void PutSingle(char *buf, int offset, float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian<quint32>(bits, buf + offset);
}
inline float GetSingle(const char *buf, int offset)
{
    const quint32 bits = qFromLittleEndian<quint32>(buf + offset);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// string[n] occupies n + 1 bytes at offset.
inline void PutShort(char *buf, int offset, int n, const QString &text) { EncodeShortString(text, n, buf + offset); }
inline QString GetShort(const char *buf, int offset, int n) { return DecodeShortString(buf + offset, n); }

} // namespace ByteLayout
