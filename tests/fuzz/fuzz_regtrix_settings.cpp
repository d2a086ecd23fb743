// Fuzz target: any bytes as Regtrix's per-user settings file, read at start over the settings
// the program has.  A damaged file leaves every setting as it was and says so in one line that
// names the file; a file taken gives settings a connection takes as they are (every choice one
// of its list, a rate above 0, at least one attempt), a key the file lacks keeping its setting;
// and what was read saves to a file that reads back the same and saves to the same bytes again.

#include "fuzz_regtrix_settings.h"

namespace {

bool OneLine(const QString &text)
{
    for (QChar c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\v') || c == QLatin1Char('\f')
            || c == QChar(0x85) || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString file = FuzzScratchFile(QStringLiteral("Regtrix.ini"));
    static const QString saved = FuzzScratchFile(QStringLiteral("Regtrix-saved.ini"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile f(file);
        FuzzCheck(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(), "scratch file");
    }
    const TRegtrixSettings remembered = FuzzRememberedSettings();
    TRegtrixSettings s = remembered;
    QString warning = QStringLiteral("left from before");
    if (!LoadRegtrixSettings(file, s, warning)) {
        FuzzCheck(RegtrixSettingsFields(s) == RegtrixSettingsFields(remembered), "a damaged file changes no setting");
        FuzzCheck(warning.startsWith(QStringLiteral("Regtrix settings: ") + file + QStringLiteral(" is damaged (")),
                  "the warning names the file");
        FuzzCheck(warning.endsWith(QStringLiteral("); the default connection settings are used.")), "and what happens");
        FuzzCheck(OneLine(warning), "the warning is one line");
        return 0;
    }
    FuzzCheck(warning.isEmpty(), "a file taken gives no warning");
    FuzzCheckSettingsValid(s);
    // Without a section of its own (the name in any case, blanks around it), a field keeps its setting.
    const QString text = QString::fromUtf8(bytes).toLower();
    if (!text.contains(QStringLiteral("connection")))
        FuzzCheck(RegtrixSettingsFields(s).mid(0, 19) == RegtrixSettingsFields(remembered).mid(0, 19), "no connection section, no connection setting changed");
    if (!text.contains(QStringLiteral("tester")))
        FuzzCheck(s.TesterFolder == remembered.TesterFolder, "no tester section, the tester's folder kept");
    FuzzCheckSaveReadsBack(s, saved);
    return 0;
}
