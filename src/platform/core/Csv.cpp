#include "platform/core/Csv.h"

#include <QStringDecoder>

QString CsvQuote(const QString &field, QChar delimiter)
{
    // Blanks at either end also force quotes, so a reader that trims bare fields keeps them.
    const bool needs = field.contains(delimiter) || field.contains('"') || field.contains('\n') ||
                       field.contains('\r') || field.startsWith(' ') || field.endsWith(' ');
    if (!needs)
        return field;
    QString q = field;
    q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return '"' + q + '"';
}

QString CsvJoin(const QStringList &fields, QChar delimiter)
{
    QString out;
    for (int i = 0; i < fields.size(); ++i) {
        if (i)
            out += delimiter;
        out += CsvQuote(fields[i], delimiter);
    }
    return out;
}

QList<QStringList> CsvParse(const QString &text, QChar delimiter)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    // fieldStarted makes a quote special only at the start of a field, so ab"c stays literal;
    // rowStarted remembers a delimiter even when the field after it is empty.
    bool quoted = false, fieldStarted = false, rowStarted = false;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == '"') {
                if (i + 1 < n && text.at(i + 1) == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"' && !fieldStarted) {
            quoted = true;
            fieldStarted = rowStarted = true;
        } else if (c == delimiter) {
            row << field;
            field.clear();
            fieldStarted = false;
            rowStarted = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && text.at(i + 1) == '\n')
                ++i;
            row << field;
            rows << row;
            row.clear();
            field.clear();
            fieldStarted = rowStarted = false;
        } else {
            field += c;
            fieldStarted = rowStarted = true;
        }
    }
    // Emits a last record without a line break. Text ending in a break adds no extra row, while
    // "a," still yields two fields.
    if (rowStarted || fieldStarted) {
        row << field;
        rows << row;
    }
    return rows;
}

namespace {

// UTF-16 text may hold halves of surrogate pairs on their own; they stand for no character and
// would not survive being written again, so they read as U+FFFD.
QString WithoutLoneSurrogates(QString s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            s[i] = QChar::ReplacementCharacter;
    }
    return s;
}

} // namespace

QString DecodeText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                           QStringDecoder::Flag::Stateless);
        return WithoutLoneSurrogates(dec(bytes.mid(2)));
    }
    // Stateless: a sequence cut short by the end of the file is an error, not input held back for
    // more (a Latin-1 file ending in an accented letter would lose it).
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = dec(bytes);
    return dec.hasError() ? QString::fromLatin1(bytes) : s;
}
