#pragma once
// Delimited text as spreadsheets read it: a field holding the delimiter, a quote or a line
// break is quoted, quotes inside doubled.  Parsing accepts CR LF, LF or CR between records and
// line breaks inside quoted fields.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

QString CsvQuote(const QString &field, QChar delimiter = QChar(','));
QString CsvJoin(const QStringList &fields, QChar delimiter = QChar(','));
QList<QStringList> CsvParse(const QString &text, QChar delimiter = QChar(','));

// Text files of unknown origin: a UTF-8 or UTF-16 byte-order mark decides, else UTF-8 when
// the bytes are valid UTF-8, else Latin-1.
QString DecodeText(const QByteArray &bytes);
