#pragma once
// Lines of the old program's text files: CR LF, LF or CR end a line, a Ctrl-Z ends the file,
// bytes are the PC's ANSI code page (Latin-1 unless the file is valid UTF-8).  A line end at
// the end of the file does not start another line.

#include <QByteArray>
#include <QStringList>

QStringList ReadTextLines(const QByteArray &bytes);
