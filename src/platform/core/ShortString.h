#pragma once
// Fixed-size short strings of binary records (string[N]): one length byte, then N bytes of
// Latin-1 text, unused bytes zero.  A text longer than N is cut; a character outside Latin-1
// becomes '?'.

#include <QByteArray>
#include <QString>

// Writes N + 1 bytes at dest.
void EncodeShortString(const QString &text, int n, char *dest);
QByteArray EncodeShortString(const QString &text, int n);
// Reads N + 1 bytes at src; a length byte above N is clamped to N.
QString DecodeShortString(const char *src, int n);
