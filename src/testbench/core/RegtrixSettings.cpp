/*
 * Moves the connection settings between a TModbusConnection, a small INI-like text file and the
 * command line. Loading runs in two stages: ParseFile turns the bytes into a map of lower-case
 * "section/key" names to unescaped values, then TReader converts the known keys into a copy of the
 * caller's settings, which replaces them only if no fault was met. Saving builds the whole text in
 * memory and escapes values so that ReadValue gives them back. The command line reuses the same
 * rate and parity parsers, and its options are laid over settings already loaded.
 */
#include "testbench/core/RegtrixSettings.h"

#include "modbus/ModbusConnection.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringList>

#include <limits>

namespace {

const QString Connection = QStringLiteral("Connection");
const QString Tester = QStringLiteral("Tester");

// The position in each of these lists is the enum's value: Choice casts the index it finds to the
// enum, and saving looks the name up by the enum. Reordering a list would change what existing
// files mean.
const QStringList ParityNames{QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even")};
const QStringList FlowNames{QStringLiteral("None"), QStringLiteral("RTS Toggle"), QStringLiteral("RTS/CTS"),
                            QStringLiteral("DTR/DSR")};
const QStringList ModeNames{QStringLiteral("RTU"), QStringLiteral("ASCII")};
const QStringList PriorityNames{QStringLiteral("Idle"),   QStringLiteral("Lowest"),  QStringLiteral("Lower"),
                                QStringLiteral("Normal"), QStringLiteral("Higher"),  QStringLiteral("Highest"),
                                QStringLiteral("Time Critical")};

// Blanks around text are ignored, those inside count: " rts toggle " matches "RTS Toggle",
// "RTSToggle" gives -1.
int IndexOfName(const QStringList &names, const QString &text)
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(text.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A character that cannot stand as itself in a value's text: it would end the line (or look as if
// it did, or steer a terminal the warning is printed on), or not be written as UTF-8 (half of a
// surrogate pair; a whole pair is escaped as its two halves).
bool NeedsEscape(QChar c)
{
    // The control category takes in the tab, so a value with a tab inside is quoted too. The line
    // and paragraph separators have categories of their own and must be named.
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
           || c.isSurrogate();
}

// Takes either case and gives 0 to 15, or -1 for any other character, which ReadValue treats as a
// broken escape.
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'0' && u <= u'9' ? u - u'0' : u >= u'a' && u <= u'f' ? u - u'a' + 10 : u >= u'A' && u <= u'F' ? u - u'A' + 10 : -1;
}

// The value with every such character, and the backslash and the double quote, as an escape:
// \\, \", \n, \r, \t, \xNN or \uNNNN.
QString Escaped(const QString &value)
{
    QString out;
    for (QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\') + c;
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (NeedsEscape(c))
            out += c.unicode() < 0x80 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                      : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// A value as it goes on its line: as it is, unless reading would not give it back (blanks at an
// end, a line break or another control character, a leading double quote): then in double quotes,
// escaped.  Ports and folders may hold any of these.
QString StoredValue(const QString &value)
{
    // The empty test comes first because front() and back() need a character. A backslash, or a
    // quote after the start, does not force quoting: a\b is stored as it is, since ReadValue looks
    // for escapes only in text that begins with a quote.
    bool plain = value.isEmpty() || (!value.front().isSpace() && !value.back().isSpace() && value.front() != QLatin1Char('"'));
    for (QChar c : value)
        plain = plain && !NeedsEscape(c);
    return plain ? value : QLatin1Char('"') + Escaped(value) + QLatin1Char('"');
}

// The value a line's text stands for (see StoredValue); false for a quoted value that is not
// closed or holds an escape that is not one.
bool ReadValue(const QString &text, QString &value)
{
    // Text without a leading quote is taken literally, backslashes included, so a path typed by
    // hand needs no escaping.
    if (!text.startsWith(QLatin1Char('"'))) {
        value = text;
        return true;
    }
    // The size test refuses a lone quote, which would otherwise count as both the opening and the
    // closing one.
    if (text.size() < 2 || !text.endsWith(QLatin1Char('"')))
        return false;
    value.clear();
    // Index of the closing quote. The loop stops before it, and an escape may not reach into it.
    const qsizetype end = text.size() - 1;
    for (qsizetype i = 1; i < end; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"'))
            return false; // a quote inside is escaped
        if (c != QLatin1Char('\\')) {
            value += c;
            continue;
        }
        // A backslash right before the closing quote has nothing to escape, so "abc\" is refused.
        if (++i >= end)
            return false;
        const QChar e = text.at(i);
        if (e == QLatin1Char('\\') || e == QLatin1Char('"'))
            value += e;
        else if (e == QLatin1Char('n'))
            value += QLatin1Char('\n');
        else if (e == QLatin1Char('r'))
            value += QLatin1Char('\r');
        else if (e == QLatin1Char('t'))
            value += QLatin1Char('\t');
        else if (e == QLatin1Char('x') || e == QLatin1Char('u')) {
            const qsizetype digits = e == QLatin1Char('x') ? 2 : 4;
            // The last digit has to lie before the closing quote. In "\x41" the x is at 2 and the
            // closing quote at 5, so the digits at 3 and 4 fit and give 4 * 16 + 1 = 65, the
            // letter A; in "\x4" the quote is at 4 and the value is refused.
            if (i + digits >= end)
                return false;
            char16_t code = 0;
            for (qsizetype k = i + 1; k <= i + digits; ++k) {
                const int d = HexDigit(text.at(k));
                if (d < 0)
                    return false;
                code = char16_t(code * 16 + d);
            }
            value += QChar(code);
            // Leaves i on the last digit; the loop's own increment then steps past it.
            i += digits;
        } else {
            return false;
        }
    }
    return true;
}

// section/key (lower case) -> value, from a file of "[section]" and "key=value" lines; false with
// the reason for anything else.
bool ParseFile(const QByteArray &bytes, QHash<QString, QString> &values, QString &fault)
{
    // A zero byte is valid UTF-8, so the decoder below would let it through.
    if (bytes.contains('\0')) {
        fault = QStringLiteral("it is not a text file");
        return false;
    }
    // Only a byte sequence that is no UTF-8 counts: a replacement character written as such is text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError()) {
        fault = QStringLiteral("it is not UTF-8 text");
        return false;
    }
    QString section;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also removes the carriage return of a CR LF line end. Blanks that belong to a
        // value survive because StoredValue has put them inside quotes.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        // A section may come up more than once; its keys then go into the same group. Names that
        // no reader asks for are stored without a fault.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        // The first equals sign divides the line, so a value may contain more of them: "Port=a=b"
        // gives "a=b".
        const int eq = line.indexOf(QLatin1Char('='));
        // indexOf gives -1 without an equals sign and 0 when the key is empty; both are faults, as
        // is a setting above the first section header. The line number reported counts from 1.
        if (eq <= 0 || section.isEmpty()) {
            fault = QStringLiteral("line %1 is not a setting").arg(i + 1);
            return false;
        }
        QString value;
        if (!ReadValue(line.mid(eq + 1).trimmed(), value)) {
            fault = QStringLiteral("line %1 has a quoted value that is not one").arg(i + 1);
            return false;
        }
        const QString key = section + QLatin1Char('/') + line.left(eq).trimmed().toLower();
        if (!values.contains(key)) // the first of two wins, as in every INI file
            values.insert(key, value);
    }
    return true;
}

// Converts the map's texts to typed settings. A missing key or a bad value leaves the target as it
// was; a bad value is also noted in Fault, and reading goes on, so the caller has to test Fault
// after the last key. The map is held by reference and must outlive the reader.
class TReader
{
public:
    explicit TReader(const QHash<QString, QString> &values) : FValues(values) {}
    QString Fault;

    bool Has(const QString &section, const QString &key) const
    {
        return FValues.contains(Key(section, key));
    }
    QString Text(const QString &section, const QString &key) const { return FValues.value(Key(section, key)); }

    void Number(const QString &key, std::uint32_t &value, std::uint32_t minimum = 0)
    {
        if (!Has(Connection, key))
            return;
        bool ok = false;
        // Parsed wider than the target so that 4294967296 fails the range test below instead of
        // wrapping to 0. Signs of a negative number and trailing text make the conversion itself
        // fail.
        const qulonglong v = Text(Connection, key).toULongLong(&ok);
        if (!ok || v < minimum || v > std::numeric_limits<std::uint32_t>::max())
            return Bad(key);
        value = std::uint32_t(v);
    }
    void Flag(const QString &key, bool &value)
    {
        if (!Has(Connection, key))
            return;
        const QString t = Text(Connection, key);
        // Only the digits count: "true" or "yes" is a fault, not a guess.
        if (t != QLatin1String("0") && t != QLatin1String("1"))
            return Bad(key);
        value = t == QLatin1String("1");
    }
    template <typename E> void Choice(const QString &key, const QStringList &names, E &value)
    {
        if (!Has(Connection, key))
            return;
        const int i = IndexOfName(names, Text(Connection, key));
        if (i < 0)
            return Bad(key);
        value = E(i);
    }
    // For enums whose values 0 and 1 stand for the two texts in the order given: "8" for DataBits
    // yields TDataBits(1). The text must match exactly.
    template <typename E> void Digits(const QString &key, const QString &first, const QString &second, E &value)
    {
        if (!Has(Connection, key))
            return;
        const QString t = Text(Connection, key);
        if (t == first)
            value = E(0);
        else if (t == second)
            value = E(1);
        else
            Bad(key);
    }
    void Bad(const QString &key)
    {
        // Keeps the first fault only, so the warning names the earliest bad key in reading order,
        // which need not be the first in the file.
        if (Fault.isEmpty())
            // Escaped: the value may hold what would break the warning's one line (or a terminal's).
            Fault = QStringLiteral("%1=%2 is not a value it can take").arg(key, Escaped(Text(Connection, key)));
    }

private:
    // Lower-cases as ParseFile does when it fills the map; the two must agree or no key would be
    // found.
    static QString Key(const QString &section, const QString &key) { return section.toLower() + QLatin1Char('/') + key.toLower(); }
    const QHash<QString, QString> &FValues;
};

} // namespace

TRegtrixSettings TRegtrixSettings::FromConnection(const TModbusConnection &c)
{
    // TesterFolder is not part of a connection and stays empty here, so a caller that saves the
    // result must fill it in to keep the remembered folder.
    TRegtrixSettings s;
    s.Port = c.Port();
    s.BaudRate = c.BaudRate();
    s.CustomBaudRate = c.CustomBaudRate();
    s.DataBits = c.DataBits();
    s.Parity = c.Parity();
    s.StopBits = c.StopBits();
    s.FlowControl = c.FlowControl();
    s.TransmissionMode = c.TransmissionMode();
    s.SilentInterval = c.SilentInterval();
    s.DTREnabled = c.DTREnabled();
    s.RTSEnabled = c.RTSEnabled();
    s.EchoQueryBeforeReply = c.EchoQueryBeforeReply();
    s.FrameEndByLength = c.FrameEndByLength();
    s.RefetchDelay = c.RefetchDelay();
    s.SendTimeout = c.SendTimeout();
    s.ReceiveTimeout = c.ReceiveTimeout();
    s.MaxRetries = c.MaxRetries();
    s.TurnaroundDelay = c.TurnaroundDelay();
    s.ThreadPriority = c.ThreadPriority();
    return s;
}

void TRegtrixSettings::ApplyTo(TModbusConnection &c) const
{
    // In the connection dialog's order: the mode before the silent interval it is counted in.
    c.SetPort(Port);
    c.SetBaudRate(BaudRate);
    // With a listed rate the connection keeps whatever custom rate it already has.
    if (BaudRate == brCustom)
        c.SetCustomBaudRate(CustomBaudRate);
    c.SetEchoQueryBeforeReply(EchoQueryBeforeReply);
    c.SetDataBits(DataBits);
    c.SetParity(Parity);
    c.SetStopBits(StopBits);
    c.SetFlowControl(FlowControl);
    c.SetDTREnabled(DTREnabled);
    c.SetRTSEnabled(RTSEnabled);
    c.SetTransmissionMode(TransmissionMode);
    c.SetSilentInterval(SilentInterval);
    c.SetThreadPriority(ThreadPriority);
    c.SetRefetchDelay(RefetchDelay);
    c.SetSendTimeout(SendTimeout);
    c.SetReceiveTimeout(ReceiveTimeout);
    c.SetMaxRetries(MaxRetries);
    c.SetTurnaroundDelay(TurnaroundDelay);
    c.SetFrameEndByLength(FrameEndByLength);
}

QString RegtrixSettingsFile()
{
    // The generic location does not depend on the application's name, so the rest of the path is
    // spelled out. The folder may not exist yet; SaveRegtrixSettings makes it.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Orvane/Regtrix/Regtrix.ini");
}

bool LoadRegtrixSettings(const QString &fileName, TRegtrixSettings &settings, QString &warning)
{
    warning.clear();
    QFile f(fileName);
    // A first start has no file: this counts as success and the caller's defaults stand.
    if (!f.exists())
        return true;
    // Shared exit for each fault: sets the one-line warning and gives the false that the caller
    // returns.
    auto damaged = [&](const QString &fault) {
        warning = QStringLiteral("Regtrix settings: %1 is damaged (%2); the default connection settings are used.")
                      .arg(QDir::toNativeSeparators(fileName), fault);
        return false;
    };
    if (!f.open(QIODevice::ReadOnly))
        return damaged(QStringLiteral("it cannot be read: %1").arg(f.errorString()));
    QHash<QString, QString> values;
    QString fault;
    if (!ParseFile(f.readAll(), values, fault))
        return damaged(fault);

    // Values are read into a copy, so a fault in a late key cannot leave the caller with half of
    // the file's settings.
    TRegtrixSettings s = settings;
    TReader r(values);
    if (r.Has(Connection, QStringLiteral("Port")))
        s.Port = r.Text(Connection, QStringLiteral("Port"));
    // Bad is reached only for a key that is present, since the && skips the conversion of a
    // missing one. Port and Folder, by contrast, take any text.
    if (r.Has(Connection, QStringLiteral("BaudRate"))
        && !BaudFromText(r.Text(Connection, QStringLiteral("BaudRate")), s.BaudRate, s.CustomBaudRate))
        r.Bad(QStringLiteral("BaudRate"));
    r.Digits(QStringLiteral("DataBits"), QStringLiteral("7"), QStringLiteral("8"), s.DataBits);
    r.Choice(QStringLiteral("Parity"), ParityNames, s.Parity);
    r.Digits(QStringLiteral("StopBits"), QStringLiteral("1"), QStringLiteral("2"), s.StopBits);
    r.Choice(QStringLiteral("FlowControl"), FlowNames, s.FlowControl);
    r.Choice(QStringLiteral("TransmissionMode"), ModeNames, s.TransmissionMode);
    r.Number(QStringLiteral("SilentInterval"), s.SilentInterval);
    r.Flag(QStringLiteral("DTR"), s.DTREnabled);
    r.Flag(QStringLiteral("RTS"), s.RTSEnabled);
    r.Flag(QStringLiteral("EchoQueryBeforeReply"), s.EchoQueryBeforeReply);
    r.Flag(QStringLiteral("EndRepliesAtTheirLength"), s.FrameEndByLength);
    r.Number(QStringLiteral("RefetchDelay"), s.RefetchDelay);
    r.Number(QStringLiteral("SendTimeout"), s.SendTimeout);
    r.Number(QStringLiteral("ReceiveTimeout"), s.ReceiveTimeout);
    // Zero is refused here, unlike for the delays and timeouts.
    r.Number(QStringLiteral("MaxRetries"), s.MaxRetries, 1);
    r.Number(QStringLiteral("TurnaroundDelay"), s.TurnaroundDelay);
    r.Choice(QStringLiteral("ThreadPriority"), PriorityNames, s.ThreadPriority);
    if (r.Has(Tester, QStringLiteral("Folder")))
        s.TesterFolder = r.Text(Tester, QStringLiteral("Folder"));
    // Tested once after all keys; the assignment below is the only place where the caller's
    // settings change.
    if (!r.Fault.isEmpty())
        return damaged(r.Fault);
    settings = s;
    return true;
}

bool SaveRegtrixSettings(const QString &fileName, const TRegtrixSettings &s, QString &error)
{
    QString text;
    auto put = [&text](const QString &key, const QString &value) {
        text += key + QLatin1Char('=') + StoredValue(value) + QLatin1Char('\n');
    };
    auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    auto number = [](std::uint32_t v) { return QString::number(v); };
    text += QStringLiteral("; Regtrix remembers the last connection settings here.\n[Connection]\n");
    put(QStringLiteral("Port"), s.Port);
    // One number covers listed and custom rates alike; BaudFromText decides on reading which of
    // the two it is.
    put(QStringLiteral("BaudRate"), number(s.BaudRate == brCustom ? s.CustomBaudRate : BaudRateValue(s.BaudRate)));
    put(QStringLiteral("DataBits"), s.DataBits == db7 ? QStringLiteral("7") : QStringLiteral("8"));
    put(QStringLiteral("Parity"), ParityNames.value(int(s.Parity)));
    put(QStringLiteral("StopBits"), s.StopBits == sb2 ? QStringLiteral("2") : QStringLiteral("1"));
    put(QStringLiteral("FlowControl"), FlowNames.value(int(s.FlowControl)));
    put(QStringLiteral("TransmissionMode"), ModeNames.value(int(s.TransmissionMode)));
    put(QStringLiteral("SilentInterval"), number(s.SilentInterval));
    put(QStringLiteral("DTR"), flag(s.DTREnabled));
    put(QStringLiteral("RTS"), flag(s.RTSEnabled));
    put(QStringLiteral("EchoQueryBeforeReply"), flag(s.EchoQueryBeforeReply));
    put(QStringLiteral("EndRepliesAtTheirLength"), flag(s.FrameEndByLength));
    put(QStringLiteral("RefetchDelay"), number(s.RefetchDelay));
    put(QStringLiteral("SendTimeout"), number(s.SendTimeout));
    put(QStringLiteral("ReceiveTimeout"), number(s.ReceiveTimeout));
    put(QStringLiteral("MaxRetries"), number(s.MaxRetries));
    put(QStringLiteral("TurnaroundDelay"), number(s.TurnaroundDelay));
    put(QStringLiteral("ThreadPriority"), PriorityNames.value(int(s.ThreadPriority)));
    text += QStringLiteral("[Tester]\n");
    put(QStringLiteral("Folder"), s.TesterFolder);

    // QSaveFile does not create folders. mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) {
        error = QStringLiteral("cannot make the folder of %1").arg(fileName);
        return false;
    }
    QSaveFile f(fileName);
    // The old file is replaced only by commit(), which is not reached if opening or writing fails;
    // the temporary file is then discarded with f.
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}

QString ConnectionStatusText(const TModbusConnection &c)
{
    if (!c.Active())
        return QStringLiteral("No connection");
    const std::uint32_t rate = c.BaudRate() == brCustom ? c.CustomBaudRate() : BaudRateValue(c.BaudRate());
    // Indexed by the enum like ParityNames, so the letters must keep the same order: None, Odd,
    // Even.
    const QChar parity = QLatin1Char("NOE"[int(c.Parity())]);
    QString text = QStringLiteral("%1 %2 %3%4%5")
                       .arg(c.Port())
                       .arg(rate)
                       .arg(c.DataBits() == db7 ? 7 : 8)
                       .arg(parity)
                       .arg(c.StopBits() == sb2 ? 2 : 1);
    if (c.TransmissionMode() == tmASCII)
        text += QStringLiteral(" ASCII");
    return text;
}

bool ParityFromText(const QString &text, TParityScheme &parity)
{
    // parity is written only on success, so a caller's default survives a word that is not in the
    // list.
    const int i = IndexOfName(ParityNames, text);
    if (i < 0)
        return false;
    parity = TParityScheme(i);
    return true;
}

bool BaudFromText(const QString &text, TBaudRate &rate, std::uint32_t &custom)
{
    bool ok = false;
    const qulonglong v = text.trimmed().toULongLong(&ok);
    // Zero is refused along with text that is no number and rates beyond 32 bits; both outputs are
    // then untouched.
    if (!ok || v == 0 || v > std::numeric_limits<std::uint32_t>::max())
        return false;
    rate = BaudRateOf(std::uint32_t(v));
    // For a listed rate custom keeps its old value, so a remembered custom rate is not lost.
    if (rate == brCustom)
        custom = std::uint32_t(v);
    return true;
}

void TRegtrixLineOptions::ApplyTo(TRegtrixSettings &settings) const
{
    // Without a port the remembered settings stay exactly as they are.
    if (!Open)
        return;
    settings.Port = Port;
    // Only what was given is laid over: a port and "--baud 19200" change the port and the rate,
    // while the parity stays as remembered.
    if (RateGiven) {
        settings.BaudRate = BaudRate;
        if (BaudRate == brCustom)
            settings.CustomBaudRate = CustomBaudRate;
    }
    if (ParityGiven)
        settings.Parity = Parity;
}

void AddRegtrixLineOptions(QCommandLineParser &parser)
{
    // The names must match those ReadRegtrixLineOptions asks for. The third text of each entry
    // makes the option take a value.
    parser.addOptions({{QStringLiteral("port"), QStringLiteral("Open this serial port at start."), QStringLiteral("path")},
                       {QStringLiteral("baud"), QStringLiteral("Its rate in bits per second."), QStringLiteral("rate")},
                       {QStringLiteral("parity"), QStringLiteral("Its parity: none, odd or even."), QStringLiteral("parity")}});
}

bool ReadRegtrixLineOptions(const QCommandLineParser &parser, TRegtrixLineOptions &options, QString &error)
{
    const QString port = QStringLiteral("port"), baud = QStringLiteral("baud"), parity = QStringLiteral("parity");
    // Filled in step by step and handed over at the end, so options is unchanged when false is
    // returned.
    TRegtrixLineOptions o;
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument '%1' (regtrix --help lists the options)").arg(parser.positionalArguments().first());
        return false;
    }
    if ((parser.isSet(baud) || parser.isSet(parity)) && !parser.isSet(port)) {
        error = QStringLiteral("--baud and --parity go with --port");
        return false;
    }
    o.Open = parser.isSet(port);
    o.Port = parser.value(port);
    o.RateGiven = parser.isSet(baud);
    // The test for a given option comes first: an option left out has an empty value, which
    // BaudFromText would refuse.
    if (o.RateGiven && !BaudFromText(parser.value(baud), o.BaudRate, o.CustomBaudRate)) {
        error = QStringLiteral("--baud %1 is not a rate in bits per second").arg(parser.value(baud));
        return false;
    }
    o.ParityGiven = parser.isSet(parity);
    if (o.ParityGiven && !ParityFromText(parser.value(parity), o.Parity)) {
        error = QStringLiteral("--parity %1 is not none, odd or even").arg(parser.value(parity));
        return false;
    }
    options = o;
    return true;
}
