/*
 * Reads an INI file once, at construction, into a list of lines that keep their exact bytes beside
 * the parsed name and value. Lookups search the parsed fields, while Contents joins just the
 * bytes, so an edit has to change both. Writes and deletions alter the list and then call Save.
 * Between BeginUpdate and EndUpdate, Save merely marks the list dirty, and the outermost EndUpdate
 * does the writing.
 */
#include "platform/core/IniFile.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"
#include "platform/core/SafeSave.h"

#include <QFile>
#include <QStringDecoder>

TIniFile::TIniFile(const QString &fileName) : FFileName(fileName)
{
    Load();
}

static QString Decode(const QByteArray &bytes, bool utf8)
{
    return utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

void TIniFile::Load()
{
    FLines.clear();
    QFile f(FFileName);
    // A file that cannot be opened, or does not exist yet, counts as empty: reads return their
    // defaults and the first write adds the section.
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = f.readAll();
    {
        // Stateless: a sequence cut short by the end of the file makes it Latin-1.
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder returns a lazy result; the assignment to a QString runs the conversion, and
        // hasError tells nothing before it.
        QString ignored = dec(data);
        FUtf8 = !dec.hasError();
    }
    bool endingSeen = false;
    int pos = 0;
    while (pos < data.size()) {
        int end = pos;
        while (end < data.size() && data[end] != '\n' && data[end] != '\r')
            ++end;
        Line line;
        line.raw = data.mid(pos, end - pos);
        if (end < data.size()) {
            // Tested before a lone CR, or CR LF would give two lines. For "[A]", CR LF, "x=1" the
            // first pass moves pos to 5 and the second stores "x=1" with an empty ending.
            if (data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n')
                line.ending = "\r\n";
            else
                line.ending = QByteArray(1, data[end]);
            if (!endingSeen) {
                // The first ending found is used for added lines; a file without one keeps the
                // default "\n".
                FNewLine = line.ending;
                endingSeen = true;
            }
        }
        pos = end + line.ending.size();
        const QString text = Decode(line.raw, FUtf8).trimmed();
        if (text.startsWith('[')) {
            int close = text.indexOf(']');
            line.kind = Section;
            // Text after the bracket is dropped and a missing bracket is tolerated: "[Main] x" and
            // "[Main" both give Main.
            line.name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
        } else if (!text.startsWith(';') && text.contains('=')) {
            int eq = text.indexOf('=');
            line.kind = Key;
            line.name = text.left(eq).trimmed();
            QString v = text.mid(eq + 1).trimmed();
            // Just one pair comes off, and a value that is a lone quote mark is kept; StoredText
            // counts on both.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.mid(1, v.size() - 2);
            line.value = v;
        }
        FLines.append(line);
    }
}

QByteArray TIniFile::Encode(const QString &s) const
{
    return FUtf8 ? s.toUtf8() : s.toLatin1();
}

QByteArray TIniFile::Contents() const
{
    QByteArray out;
    for (const auto &l : FLines)
        out += l.raw + l.ending;
    return out;
}

void TIniFile::Save()
{
    if (FUpdating > 0) {
        FDirty = true;
        return;
    }
    FDirty = false;
    // Through a temporary of our own naming, so that what a killed save leaves is removed by the
    // next one.
    const QByteArray contents = Contents();
    try {
        SaveThroughTemporary(FFileName, [&](const QString &temp) {
            QFile f(temp);
            // Writes are buffered, so a full disk may show only at the flush. Throwing here makes
            // SaveThroughTemporary remove its temporary and keep the old file.
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(contents) != contents.size() || !f.flush())
                throw EInOutError(f.errorString());
        });
    } catch (const Exception &) {
        throw EInOutError(QStringLiteral("Unable to write to %1").arg(FFileName));
    }
}

void TIniFile::EndUpdate()
{
    // Save tests the counter too, so it must reach 0 first. An EndUpdate without a BeginUpdate
    // changes nothing.
    if (FUpdating > 0 && --FUpdating == 0 && FDirty)
        Save();
}

int TIniFile::FindSection(const QString &section) const
{
    for (int i = 0; i < FLines.size(); ++i)
        if (FLines[i].kind == Section && FLines[i].name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TIniFile::SectionEnd(int sectionLine) const
{
    int i = sectionLine + 1;
    while (i < FLines.size() && FLines[i].kind != Section)
        ++i;
    return i;
}

int TIniFile::FindKey(int sectionLine, const QString &key) const
{
    // Takes the -1 of FindSection, so callers can chain the two. Keys above the first section
    // header are not found, nor are those in a second section of the same name.
    if (sectionLine < 0)
        return -1;
    const int end = SectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i)
        if (FLines[i].kind == Key && FLines[i].name.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const int k = FindKey(FindSection(section), key);
    // A key that is present with no value gives an empty string, not def; the numeric reads return
    // def for it.
    return k < 0 ? def : FLines[k].value;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const QString s = ReadString(section, key, QString());
    return s.isEmpty() ? def : StrToIntDef(s, def);
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString &section, const QString &key, double def) const
{
    const QString s = ReadString(section, key, QString());
    return s.isEmpty() ? def : StrToFloatDef(s, def);
}

// The text of a value on its line, so that reading gives the value back: a line break cannot be
// stored (it would start another line, even another section) and becomes a blank; blanks at either
// end, which reading trims, and a value in quotes, which reading unquotes, go in double quotes.
static QString StoredText(const QString &value)
{
    if (value.isEmpty())
        return value;
    const bool blanks = value.front().isSpace() || value.back().isSpace();
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return blanks || quoted ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &text)
{
    QString value = text;
    // Done before the comparison below, so that writing the same multi-line text again counts as
    // unchanged. CR LF becomes two blanks.
    value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    int s = FindSection(section);
    int k = FindKey(s, key);
    if (k >= 0) {
        Line &l = FLines[k];
        if (l.value == value)
            return; // unchanged: the line (and the file) stay exactly as they are
        l.value = value;
        // The name keeps the file's spelling, but blanks around '=' and old quotes are not carried
        // over: "Size = 1" set to 2 becomes "Size=2".
        l.raw = Encode(l.name + '=' + StoredText(value));
    } else {
        Line kl;
        kl.kind = Key;
        kl.name = key;
        kl.value = value;
        kl.raw = Encode(key + '=' + StoredText(value));
        kl.ending = FNewLine;
        if (s < 0) {
            // Without an ending, the old last line and the new header would run together.
            if (!FLines.isEmpty() && FLines.last().ending.isEmpty())
                FLines.last().ending = FNewLine;
            Line sl;
            sl.kind = Section;
            sl.name = section;
            sl.raw = Encode('[' + section + ']');
            sl.ending = FNewLine;
            FLines.append(sl);
            FLines.append(kl);
        } else {
            // After the section's last key, before the blank lines that separate it from the next.
            int at = SectionEnd(s);
            // Stops below the header at the latest. With the header at 0, a key at 1, a blank line
            // at 2 and the next header at 3, at goes from 3 to 2.
            while (at > s + 1 && FLines[at - 1].kind == Other && Decode(FLines[at - 1].raw, FUtf8).trimmed().isEmpty())
                --at;
            if (at > 0 && FLines[at - 1].ending.isEmpty())
                FLines[at - 1].ending = FNewLine;
            FLines.insert(at, kl);
        }
    }
    Save();
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString &section, const QString &key, double value)
{
    WriteString(section, key, FloatToStr(value));
}

bool TIniFile::SectionExists(const QString &section) const
{
    return FindSection(section) >= 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    return FindKey(FindSection(section), key) >= 0;
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    QStringList out;
    const int s = FindSection(section);
    if (s < 0)
        return out;
    const int end = SectionEnd(s);
    // A repeated key is listed once, in its first spelling.
    for (int i = s + 1; i < end; ++i)
        if (FLines[i].kind == Key && !out.contains(FLines[i].name, Qt::CaseInsensitive))
            out << FLines[i].name;
    return out;
}

QStringList TIniFile::ReadSections() const
{
    QStringList out;
    for (const auto &l : FLines)
        if (l.kind == Section && !out.contains(l.name, Qt::CaseInsensitive))
            out << l.name;
    return out;
}

void TIniFile::EraseSection(const QString &section)
{
    bool changed = false;
    // Erasing shifts the lines, so each pass searches again; this also removes further sections of
    // the same name, which would otherwise become the first match. Comments up to the next header
    // go too.
    for (int s = FindSection(section); s >= 0; s = FindSection(section)) {
        FLines.erase(FLines.begin() + s, FLines.begin() + SectionEnd(s));
        changed = true;
    }
    if (changed)
        Save();
}

void TIniFile::DeleteKey(const QString &section, const QString &key)
{
    const int k = FindKey(FindSection(section), key);
    if (k < 0)
        return;
    FLines.removeAt(k);
    Save();
}
