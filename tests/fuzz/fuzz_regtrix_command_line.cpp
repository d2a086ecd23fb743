// Fuzz target: any words as Regtrix's command line (`--port PATH [--baud N] [--parity
// none|odd|even]`), read as the program reads them before it opens its window, and the line then
// put over the remembered settings and saved as the program saves them on opening it.  A command
// line is taken exactly when every --baud and --parity goes with a --port, the rate is a number
// of bits per second above 0 that fits 32 bits, and the parity is none, odd or even in any case;
// a refusal says why.  A line taken changes the port, rate and parity as given and nothing else,
// and the settings file saved with it reads back the same settings (the port included).
//
// Input: the words, separated by NUL bytes (invalid UTF-8 read as the local 8-bit text of argv).

#include "fuzz_regtrix_settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// The rate a text names: an optional plus, decimal digits, blanks around; 0 when none.
std::uint64_t RateOf(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = t.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (i >= t.size())
        return 0;
    std::uint64_t v = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        if (c < u'0' || c > u'9')
            return 0;
        v = v * 10 + (c - u'0');
        if (v > 0xFFFFFFFFull)
            return 0;
    }
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication();
    static const QString file = FuzzScratchFile(QStringLiteral("Regtrix-line.ini"));
    QStringList args{QStringLiteral("regtrix")};
    for (const QByteArray &word : QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0'))
        args << QString::fromLocal8Bit(word);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    AddRegtrixLineOptions(parser);
    // What Qt itself refuses (an unknown option, one without its value) and --help or --version
    // end the program before the line options are read.
    if (!parser.parse(args) || parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version")))
        return 0;

    const bool port = parser.isSet(QStringLiteral("port"));
    const bool baud = parser.isSet(QStringLiteral("baud"));
    const bool parity = parser.isSet(QStringLiteral("parity"));
    const std::uint64_t rate = baud ? RateOf(parser.value(QStringLiteral("baud"))) : 0;
    const QString parityWord = parser.value(QStringLiteral("parity")).trimmed().toLower();
    const int parityIndex = QStringList{QStringLiteral("none"), QStringLiteral("odd"), QStringLiteral("even")}.indexOf(parityWord);
    const bool fine = parser.positionalArguments().isEmpty() && (port || (!baud && !parity)) && (!baud || rate > 0)
                      && (!parity || parityIndex >= 0);

    TRegtrixLineOptions options;
    QString error;
    const bool taken = ReadRegtrixLineOptions(parser, options, error);
    FuzzCheck(taken == fine, "a command line is taken exactly when its words are sound");
    if (!taken) {
        FuzzCheck(!error.isEmpty(), "a refusal says why");
        return 0;
    }
    FuzzCheck(options.Open == port, "the line opens at start with a port given");

    const TRegtrixSettings remembered = FuzzRememberedSettings();
    TRegtrixSettings line = remembered;
    options.ApplyTo(line);
    TRegtrixSettings expected = remembered;
    if (port) {
        expected.Port = parser.value(QStringLiteral("port"));
        if (baud) {
            expected.BaudRate = BaudRateOf(std::uint32_t(rate));
            if (expected.BaudRate == brCustom)
                expected.CustomBaudRate = std::uint32_t(rate);
        }
        if (parity)
            expected.Parity = TParityScheme(parityIndex);
    }
    FuzzCheck(RegtrixSettingsFields(line) == RegtrixSettingsFields(expected), "the port, rate and parity as given, nothing else");
    FuzzCheckSettingsValid(line);
    FuzzCheckSaveReadsBack(line, file);
    return 0;
}
