// Fuzz target: any bytes as an INI file.  Loading and writing nothing gives the same bytes back;
// every key that reads is found again under the names that list it; writing each key its own
// value changes nothing; writing every key a new value and reading the file afresh gives the same
// sections and keys, with the new values, and the untouched keys keep theirs.

#include "fuzz_support.h"
#include "platform/core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace {

QString ScratchFile()
{
    static const QString name = FuzzScratchFile(QStringLiteral("Orvane.ini"));
    return name;
}

void WriteFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    FuzzCheck(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(), "scratch file");
}

QByteArray ReadFile(const QString &name)
{
    QFile f(name);
    FuzzCheck(f.open(QIODevice::ReadOnly), "scratch file reads");
    return f.readAll();
}

// What a file says: for each section (as listed), its keys (as listed) and their values.
using TContents = QList<QPair<QString, QList<QPair<QString, QString>>>>;

TContents Read(const TIniFile &ini)
{
    TContents out;
    for (const QString &s : ini.ReadSections()) {
        FuzzCheck(ini.SectionExists(s), "a listed section exists");
        QList<QPair<QString, QString>> keys;
        for (const QString &k : ini.ReadSection(s)) {
            FuzzCheck(ini.ValueExists(s, k), "a listed key exists");
            keys.append({k, ini.ReadString(s, k, QStringLiteral("\x01missing"))});
        }
        out.append({s, keys});
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString name = ScratchFile();
    WriteFile(name, bytes);

    TIniFile ini(name);
    FuzzCheck(ini.Contents() == bytes, "nothing written: the same bytes");
    const TContents before = Read(ini);
    for (const auto &[s, keys] : before)
        for (const auto &[k, v] : keys)
            ini.WriteString(s, k, v);
    FuzzCheck(ini.Contents() == bytes, "each key written its own value: the same bytes");

    // A new value for every key: the old one with a marker that no trimming or unquoting touches.
    ini.BeginUpdate();
    int n = 0;
    QHash<QString, QString> written;
    for (const auto &[s, keys] : before)
        for (const auto &[k, v] : keys) {
            if (++n % 2)
                continue; // every other key keeps its value
            const QString value = v + QStringLiteral("x%1").arg(n);
            ini.WriteString(s, k, value);
            written.insert(s.toLower() + QLatin1Char('\n') + k.toLower(), value);
        }
    ini.EndUpdate();

    const TIniFile again(name);
    const TContents after = Read(again);
    FuzzCheck(after.size() == before.size(), "the same sections");
    for (int i = 0; i < before.size(); ++i) {
        FuzzCheck(after[i].first == before[i].first && after[i].second.size() == before[i].second.size(),
                  "the same section names and key counts");
        for (int j = 0; j < before[i].second.size(); ++j) {
            const auto &[k, v] = before[i].second[j];
            FuzzCheck(after[i].second[j].first == k, "the same key names");
            const QString expected = written.value(before[i].first.toLower() + QLatin1Char('\n') + k.toLower(), v);
            FuzzCheck(after[i].second[j].second == expected, "the value written, or the old one");
        }
    }
    FuzzCheck(ReadFile(name) == again.Contents(), "the file holds what was written");
    return 0;
}
