/*
 * Packs text into counted fields and back: with n = 5, "abc" becomes 3, 'a', 'b', 'c', 0, 0. The
 * length is one byte, so n must lie within 0 to 255.
 */
#include "platform/core/ShortString.h"

#include <cstring>

void EncodeShortString(const QString &text, int n, char *dest)
{
    const QByteArray bytes = text.toLatin1().left(n);
    std::memset(dest, 0, size_t(n) + 1);
    dest[0] = char(quint8(bytes.size()));
    std::memcpy(dest + 1, bytes.constData(), size_t(bytes.size()));
}

QByteArray EncodeShortString(const QString &text, int n)
{
    QByteArray out(n + 1, '\0');
    EncodeShortString(text, n, out.data());
    return out;
}

QString DecodeShortString(const char *src, int n)
{
    // Taken as unsigned, since with a signed char a length of 200 would read as -56.
    int len = quint8(src[0]);
    if (len > n)
        len = n;
    return QString::fromLatin1(src + 1, len);
}
