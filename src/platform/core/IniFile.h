#pragma once
// INI files with Windows semantics: section and key names are case-insensitive, the first of
// duplicated names wins, values are trimmed and may be quoted, nothing is escaped.  Every line
// the program does not change is written back byte for byte (unknown sections, comments, order,
// line ends and the file's encoding: UTF-8 when the file is valid UTF-8, else Latin-1).
// Each Write goes to disk at once, as the Windows profile functions do.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TIniFile
{
public:
    explicit TIniFile(const QString &fileName);

    const QString &FileName() const { return FFileName; }

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    double ReadFloat(const QString &section, const QString &key, double def) const;

    // Raise EInOutError "Unable to write to <file>" when the file cannot be written.  A value reads
    // back as written (in double quotes when it has blanks at an end or is itself in quotes), but
    // for line breaks, which cannot be stored and become blanks.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void WriteFloat(const QString &section, const QString &key, double value);

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSection(const QString &section) const; // key names in file order
    QStringList ReadSections() const;
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &key);

    // Defer disk writes while several values change; EndUpdate writes once.
    void BeginUpdate() { ++FUpdating; }
    void EndUpdate();

    // The text as it would be written now.
    QByteArray Contents() const;

private:
    enum Kind { Other, Section, Key };
    struct Line
    {
        Kind kind = Other;
        QByteArray raw;     // the line without its end
        QByteArray ending;  // "\r\n", "\n", "\r" or "" for a last line without one
        QString name;       // section or key name
        QString value;      // key value, trimmed and unquoted
    };

    void Load();
    void Save();
    int FindSection(const QString &section) const;
    int FindKey(int sectionLine, const QString &key) const;
    int SectionEnd(int sectionLine) const;
    QByteArray Encode(const QString &s) const;

    QString FFileName;
    QList<Line> FLines;
    bool FUtf8 = true;
    QByteArray FNewLine = "\n";
    int FUpdating = 0;
    bool FDirty = false;
};
