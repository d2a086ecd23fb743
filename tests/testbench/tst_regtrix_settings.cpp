// Regtrix's settings file: the connection settings and the tester's folder round-trip, a missing
// file or key keeps the defaults, and a damaged file keeps every default and says so in one line;
// the status bar's text of a line; the command line's words for rates and parities.

#include "PtyPeer.h"
#include "RegtrixSettingsFields.h"
#include "modbus/ModbusConnection.h"
#include "testbench/core/RegtrixSettings.h"

#include <QCommandLineParser>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Replaces the file's whole content, and the file is closed on return, so the bytes are there for
// the load that follows. A failing QVERIFY in here leaves only this helper: the test is marked as
// failed but its slot runs on.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

// The tests go through the same calls as the program: save a settings object, load it into a fresh
// one and compare the two as lists of field texts from RegtrixSettingsFields. Loading reports in
// two ways, a result that is false for a damaged file and a warning text that stays empty
// otherwise. The temporary folder lives as long as the test object and is shared, so each test
// uses file names of its own.
class TestRegtrixSettings : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Everything the dialog edits comes back as it was saved, into a connection too.
    void roundTrip()
    {
        TRegtrixSettings s;
        s.Port = "/dev/ttyUSB0";
        // The rate takes two fields here but one key in the file: brCustom with 31250 is written
        // as BaudRate=31250 and must come back as both.
        s.BaudRate = brCustom;
        s.CustomBaudRate = 31250;
        s.DataBits = db7;
        s.Parity = psOdd;
        s.StopBits = sb2;
        s.FlowControl = fcRtsCts;
        s.TransmissionMode = tmASCII;
        s.SilentInterval = 1000;
        s.DTREnabled = false;
        s.RTSEnabled = false;
        s.EchoQueryBeforeReply = true;
        s.FrameEndByLength = false;
        s.RefetchDelay = 7;
        s.SendTimeout = 2000;
        // The largest value 32 bits can hold. It must survive, while one more is refused in the
        // damaged files below.
        s.ReceiveTimeout = 4294967295u;
        s.MaxRetries = 3;
        s.TurnaroundDelay = 15;
        s.ThreadPriority = tpTimeCritical;
        s.TesterFolder = dir.filePath("sequences");
        // Neither of the two folders exists in the fresh temporary folder, so saving has to create
        // them.
        const QString file = dir.filePath("deep/er/Regtrix.ini");
        QString error;
        QVERIFY2(SaveRegtrixSettings(file, s, error), qPrintable(error));

        TRegtrixSettings back;
        QString warning;
        QVERIFY(LoadRegtrixSettings(file, back, warning));
        QVERIFY(warning.isEmpty());
        QCOMPARE(RegtrixSettingsFields(back), RegtrixSettingsFields(s));

        TModbusConnection c;
        back.ApplyTo(c);
        // The comparison stops after 19 fields: the settings from Port to ThreadPriority are 19
        // and belong to the line, while the tester's folder has no place in a connection.
        QCOMPARE(RegtrixSettingsFields(TRegtrixSettings::FromConnection(c)).mid(0, 19), RegtrixSettingsFields(s).mid(0, 19));

        // Readable for a person: rates and choices in the dialog's words.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // The line breaks around each text make it match a whole line, so a longer value or a key
        // with something in front does not pass.
        for (const char *line : {"\nPort=/dev/ttyUSB0\n", "\nBaudRate=31250\n", "\nParity=Odd\n", "\nFlowControl=RTS/CTS\n",
                                 "\nTransmissionMode=ASCII\n", "\nThreadPriority=Time Critical\n"})
            QVERIFY2(text.contains(line), line);
    }

    // A port or folder that plain "key=value" would not give back (blanks at an end, a line break,
    // a control character, a leading quote; found by the fuzz targets) goes in double quotes,
    // escaped, and reads back as it was; every other value is written as it is.
    void awkwardValuesRoundTrip_data()
    {
        // The second column is the exact line expected in the file. The first four rows stay
        // unquoted and the others need quotes.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << "/dev/ttyUSB0" << "Port=/dev/ttyUSB0";
        QTest::newRow("blanks inside") << "/home/op/my sequences" << "Port=/home/op/my sequences";
        // A quote or backslash further in needs no escape, because only a quote at the start of a
        // value opens a quoted one.
        QTest::newRow("quote inside") << "a\"b\\c" << "Port=a\"b\\c";
        QTest::newRow("replacement character") << "/dev/\uFFFDx" << "Port=/dev/\uFFFDx";
        QTest::newRow("blank at the end") << "/dev/x " << "Port=\"/dev/x \"";
        QTest::newRow("blank at the start") << "\t/dev/x" << "Port=\"\\t/dev/x\"";
        QTest::newRow("line break") << "/tmp/a\nb\r\nc" << "Port=\"/tmp/a\\nb\\r\\nc\"";
        QTest::newRow("leading quote") << "\"x\"" << "Port=\"\\\"x\\\"\"";
        QTest::newRow("escape and backspace") << "a\x1b[2J\x08" << "Port=\"a\\x1b[2J\\x08\"";
        QTest::newRow("C1 and separators") << "a\u009b\u2028b\u2029" << "Port=\"a\\u009b\\u2028b\\u2029\"";
        // A character beyond 16 bits is escaped as its two UTF-16 halves: U+1F600 becomes d83d and
        // de00, and reading has to join them again.
        QTest::newRow("a pair of surrogates") << "seq \U0001F600" << "Port=\"seq \\ud83d\\ude00\"";
        QTest::newRow("only blanks") << "  " << "Port=\"  \"";
    }
    void awkwardValuesRoundTrip()
    {
        QFETCH(QString, value);
        QFETCH(QString, line);
        TRegtrixSettings s;
        s.Port = value;
        // The same awkward value goes into a key of each kind, port and folder, and both are
        // checked after loading.
        s.TesterFolder = value;
        const QString file = dir.filePath("awkward.ini");
        QString error, warning;
        QVERIFY2(SaveRegtrixSettings(file, s, error), qPrintable(error));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        QVERIFY2(lines.contains(line), qPrintable(lines.join(" | ")));
        // A line break from either value written unescaped would raise this number.
        QCOMPARE(lines.size(), 23); // one line each, and the empty one after the last break
        TRegtrixSettings back;
        QVERIFY2(LoadRegtrixSettings(file, back, warning), qPrintable(warning));
        QCOMPARE(back.Port, value);
        QCOMPARE(back.TesterFolder, value);
    }

    // No file, or keys missing from it: the defaults stand, without a word.
    void missingFileAndKeys()
    {
        TRegtrixSettings s;
        // What the caller put in before loading counts as the defaults, so these two values are
        // what must still stand afterwards.
        s.Port = "COM1";
        s.ReceiveTimeout = 1000;
        QString warning;
        QVERIFY(LoadRegtrixSettings(dir.filePath("none.ini"), s, warning));
        QVERIFY(warning.isEmpty());
        QCOMPARE(s.Port, QString("COM1"));
        // The second key is in small letters with blanks around the equals sign, and is still
        // taken as BaudRate.
        Write(dir.filePath("part.ini"), "[Connection]\nPort=/tmp/line\nbaudrate = 115200\n");
        // The settings object is used again, so ReceiveTimeout still holds the 1000 from above,
        // which the file does not mention.
        QVERIFY(LoadRegtrixSettings(dir.filePath("part.ini"), s, warning));
        QCOMPARE(s.Port, QString("/tmp/line"));
        QCOMPARE(s.BaudRate, br115200);
        QCOMPARE(s.ReceiveTimeout, 1000u);
        QCOMPARE(s.Parity, psEven);
    }

    // Each row has a file's bytes and a piece of the warning they must lead to. Line numbers in
    // the warnings count from 1, with the section's line included.
    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("fault");
        // The length is given because a plain C string would end at the NUL: 13 characters for the
        // section's line, 5 for the key with its equals sign and the NUL itself make 19.
        QTest::newRow("binary") << QByteArray("[Connection]\nPort=\0\x01\x02", 19) << "it is not a text file";
        QTest::newRow("not UTF-8") << QByteArray("[Connection]\nPort=\xff\xfe\n") << "it is not UTF-8 text";
        QTest::newRow("stray line") << QByteArray("[Connection]\nPort=/tmp/x\ngarbage here\n") << "line 3 is not a setting";
        QTest::newRow("key before a section") << QByteArray("Port=/tmp/x\n") << "line 1 is not a setting";
        QTest::newRow("rate") << QByteArray("[Connection]\nPort=/tmp/x\nBaudRate=fast\n") << "BaudRate=fast";
        QTest::newRow("rate 0") << QByteArray("[Connection]\nBaudRate=0\n") << "BaudRate=0";
        QTest::newRow("parity") << QByteArray("[Connection]\nParity=Purple\n") << "Parity=Purple";
        QTest::newRow("data bits") << QByteArray("[Connection]\nDataBits=9\n") << "DataBits=9";
        QTest::newRow("retries 0") << QByteArray("[Connection]\nMaxRetries=0\n") << "MaxRetries=0";
        QTest::newRow("negative time-out") << QByteArray("[Connection]\nReceiveTimeout=-5\n") << "ReceiveTimeout=-5";
        // 4294967296 is 2 to the power of 32, one more than the field can hold, so it has to be
        // refused and not wrapped to 0.
        QTest::newRow("too large") << QByteArray("[Connection]\nSendTimeout=4294967296\n") << "SendTimeout=4294967296";
        QTest::newRow("flag") << QByteArray("[Connection]\nDTR=yes\n") << "DTR=yes";
        QTest::newRow("quote not closed") << QByteArray("[Connection]\nPort=\"/dev/x\n") << "line 2 has a quoted value that is not one";
        QTest::newRow("quote inside quotes") << QByteArray("[Connection]\nPort=\"a\"b\"\n") << "line 2 has a quoted value";
        QTest::newRow("unknown escape") << QByteArray("[Connection]\nPort=\"a\\qb\"\n") << "line 2 has a quoted value";
        // The \x escape wants two hex digits and finds the closing quote after one.
        QTest::newRow("short escape") << QByteArray("[Tester]\nFolder=\"a\\x4\"\n") << "line 2 has a quoted value";
        // What a damaged value holds is shown escaped: the warning stays one line, and a terminal
        // it is printed on is not steered by it (found by the fuzz target).
        QTest::newRow("control characters shown escaped")
            << QByteArray("[Connection]\nThreadPriority=id[tester]\vfolder=\x1b[2J\"\n") << "ThreadPriority=id[tester]\\x0bfolder=\\x1b[2J\\\"";
    }
    // A damaged file: every default stands (also for the keys that did read) and the warning is
    // one line with the file and the fault.
    void damagedFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, fault);
        // Each row gets a file named after its tag, with blanks turned into underscores.
        const QString file = dir.filePath(QStringLiteral("bad-%1.ini").arg(QTest::currentDataTag()).replace(' ', '_'));
        Write(file, content);
        TRegtrixSettings s;
        s.Port = "COM1";
        // Taken after Port is set to COM1. The "stray line" row has a good Port line before the
        // bad one, so equal lists prove that nothing read before the fault is kept.
        const QStringList before = RegtrixSettingsFields(s);
        QString warning;
        QVERIFY(!LoadRegtrixSettings(file, s, warning));
        QCOMPARE(RegtrixSettingsFields(s), before);
        QVERIFY2(warning.contains(fault), qPrintable(warning));
        QVERIFY(warning.contains(file));
        QVERIFY(warning.endsWith("the default connection settings are used."));
        QVERIFY(!warning.contains('\n'));
        // The escape character, the tab and the C1 codes all belong to this category, so the check
        // covers more than line breaks.
        for (QChar c : warning)
            QVERIFY2(c.category() != QChar::Other_Control, qPrintable(warning));
    }

    // What the status bar says of a line.
    void statusText()
    {
        TModbusConnection c;
        QCOMPARE(ConnectionStatusText(c), QString("No connection"));
        // The peer is never started: opening the connection needs only the path of a terminal that
        // exists, and nothing is sent.
        TPtyPeer peer;
        c.SetPort(peer.Path());
        c.SetBaudRate(br19200);
        c.SetParity(psNone);
        c.Open();
        QCOMPARE(ConnectionStatusText(c), peer.Path() + " 19200 8N1");
        // The text is made from the connection's present settings, so changes on an open line show
        // at once. Setting a custom rate also takes the place of the 19200 chosen before.
        c.SetStopBits(sb2);
        c.SetCustomBaudRate(31250);
        QCOMPARE(ConnectionStatusText(c), peer.Path() + " 31250 8N2");
        c.Close();
        c.SetTransmissionMode(tmASCII);
        c.Open();
        QCOMPARE(ConnectionStatusText(c), peer.Path() + " 31250 8N2 ASCII");
        c.Close();
        // The settings are all still there, but a closed connection is reported as none.
        QCOMPARE(ConnectionStatusText(c), QString("No connection"));
    }

    // The command line's line options, read as the program reads them before it opens its window.
    void commandLine_data()
    {
        // A row with an error has an empty last column, since the test stops after comparing the
        // message.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error"); // empty: taken
        QTest::addColumn<QStringList>("line"); // port, rate, custom rate, parity after the remembered
        const QString remembered = QString::number(br9600), even = QString::number(psEven);
        QTest::newRow("nothing") << QStringList{} << "" << QStringList{"COM1", remembered, "", even};
        QTest::newRow("port") << QStringList{"--port", "/dev/ttyUSB0"} << "" << QStringList{"/dev/ttyUSB0", remembered, "", even};
        QTest::newRow("all three") << QStringList{"--port", "/tmp/l", "--baud", "19200", "--parity", "NONE"} << ""
                                   << QStringList{"/tmp/l", QString::number(br19200), "", QString::number(psNone)};
        // Blanks around the number are dropped, and as 250000 has no entry of its own in the list
        // of rates it comes out as brCustom with the number beside it.
        QTest::newRow("custom rate") << QStringList{"--port=/tmp/l", "--baud= 250000 "} << ""
                                     << QStringList{"/tmp/l", QString::number(brCustom), "250000", even};
        // A port keeps its blank at the end, unlike a rate, because it may be part of the path.
        QTest::newRow("a port with a blank") << QStringList{"--port", "/dev/my line "} << ""
                                             << QStringList{"/dev/my line ", remembered, "", even};
        QTest::newRow("baud alone") << QStringList{"--baud", "9600"} << "--baud and --parity go with --port" << QStringList{};
        QTest::newRow("parity alone") << QStringList{"--parity", "odd"} << "--baud and --parity go with --port" << QStringList{};
        QTest::newRow("rate 0") << QStringList{"--port", "x", "--baud", "0"} << "--baud 0 is not a rate in bits per second"
                                << QStringList{};
        // As with the time-outs in the file, the number is one above the largest 32-bit value and
        // must be refused.
        QTest::newRow("rate too large") << QStringList{"--port", "x", "--baud", "4294967296"}
                                        << "--baud 4294967296 is not a rate in bits per second" << QStringList{};
        QTest::newRow("parity mark") << QStringList{"--port", "x", "--parity", "mark"} << "--parity mark is not none, odd or even"
                                     << QStringList{};
        QTest::newRow("positional") << QStringList{"--port", "x", "extra"}
                                    << "unexpected argument 'extra' (regtrix --help lists the options)" << QStringList{};
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        QFETCH(QStringList, line);
        QCommandLineParser parser;
        AddRegtrixLineOptions(parser);
        // parse only reports whether the options are well formed, while process would end the
        // program on a bad one. The first entry is taken as the program's name.
        QVERIFY(parser.parse(QStringList{"regtrix"} + args));
        TRegtrixLineOptions options;
        QString told;
        // The result is true exactly when the row expects no error, and the message is compared as
        // a whole afterwards.
        QCOMPARE(ReadRegtrixLineOptions(parser, options, told), error.isEmpty());
        QCOMPARE(told, error);
        if (!error.isEmpty())
            return;
        // With no arguments the remembered line is kept and not opened. An accepted argument asks
        // for it to be opened.
        QCOMPARE(options.Open, args.size() > 0);
        TRegtrixSettings s;
        s.Port = "COM1";
        TRegtrixSettings before = s;
        options.ApplyTo(s);
        // The custom rate is looked at only when the rate is brCustom, because otherwise the field
        // has no bearing on the line.
        QCOMPARE((QStringList{s.Port, QString::number(s.BaudRate), s.BaudRate == brCustom ? QString::number(s.CustomBaudRate) : "",
                              QString::number(s.Parity)}),
                 line);
        // Nothing else changes, and the line saved as it opens reads back the same.
        before.Port = s.Port;
        // The four fields the options may change are carried over into the earlier copy, so a
        // difference in the comparison below can come only from some other field.
        before.BaudRate = s.BaudRate;
        before.CustomBaudRate = s.CustomBaudRate;
        before.Parity = s.Parity;
        QCOMPARE(RegtrixSettingsFields(s), RegtrixSettingsFields(before));
        const QString file = dir.filePath("line.ini");
        QString e, warning;
        QVERIFY(SaveRegtrixSettings(file, s, e));
        TRegtrixSettings back;
        QVERIFY2(LoadRegtrixSettings(file, back, warning), qPrintable(warning));
        QCOMPARE(RegtrixSettingsFields(back), RegtrixSettingsFields(s));
    }

    // The words are read in any mix of capitals, and the result is written only on success: after
    // "mark" is refused, p still holds the psOdd from the call before.
    void commandLineWords()
    {
        TParityScheme p = psEven;
        QVERIFY(ParityFromText("none", p));
        QCOMPARE(p, psNone);
        QVERIFY(ParityFromText("ODD", p));
        QCOMPARE(p, psOdd);
        QVERIFY(!ParityFromText("mark", p));
        QCOMPARE(p, psOdd);
        TBaudRate r = br9600;
        std::uint32_t custom = 0;
        QVERIFY(BaudFromText("19200", r, custom));
        QCOMPARE(r, br19200);
        QVERIFY(BaudFromText("250000", r, custom));
        QCOMPARE(r, brCustom);
        QCOMPARE(custom, 250000u);
        // The fourth text has two letters O in place of zeros, so a reader that stopped at the
        // first wrong character would take it as 96.
        for (const char *bad : {"", "0", "-9600", "96OO", "4294967296"})
            QVERIFY2(!BaudFromText(bad, r, custom), bad);
    }
};

// Settings and connection need no widgets, so a QCoreApplication is enough and the test runs
// without a display.
QTEST_GUILESS_MAIN(TestRegtrixSettings)
#include "tst_regtrix_settings.moc"
