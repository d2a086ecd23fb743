// Regtrix's settings file: the connection settings and the tester's folder round-trip, a missing
// file or key keeps the defaults, and a damaged file keeps every default and says so in one line;
// the status bar's text of a line; the command line's words for rates and parities.

#include "PtyPeer.h"
#include "modbus/ModbusConnection.h"
#include "testbench/core/RegtrixSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every field, so that a comparison names the one that differs.
QStringList Fields(const TRegtrixSettings &s)
{
    return {s.Port,
            QString::number(s.BaudRate),
            QString::number(s.CustomBaudRate),
            QString::number(s.DataBits),
            QString::number(s.Parity),
            QString::number(s.StopBits),
            QString::number(s.FlowControl),
            QString::number(s.TransmissionMode),
            QString::number(s.SilentInterval),
            QString::number(s.DTREnabled),
            QString::number(s.RTSEnabled),
            QString::number(s.EchoQueryBeforeReply),
            QString::number(s.FrameEndByLength),
            QString::number(s.RefetchDelay),
            QString::number(s.SendTimeout),
            QString::number(s.ReceiveTimeout),
            QString::number(s.MaxRetries),
            QString::number(s.TurnaroundDelay),
            QString::number(s.ThreadPriority),
            s.TesterFolder};
}

void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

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
        s.ReceiveTimeout = 4294967295u;
        s.MaxRetries = 3;
        s.TurnaroundDelay = 15;
        s.ThreadPriority = tpTimeCritical;
        s.TesterFolder = dir.filePath("sequences");
        const QString file = dir.filePath("deep/er/Regtrix.ini");
        QString error;
        QVERIFY2(SaveRegtrixSettings(file, s, error), qPrintable(error));

        TRegtrixSettings back;
        QString warning;
        QVERIFY(LoadRegtrixSettings(file, back, warning));
        QVERIFY(warning.isEmpty());
        QCOMPARE(Fields(back), Fields(s));

        TModbusConnection c;
        back.ApplyTo(c);
        QCOMPARE(Fields(TRegtrixSettings::FromConnection(c)).mid(0, 19), Fields(s).mid(0, 19));

        // Readable for a person: rates and choices in the dialog's words.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        for (const char *line : {"\nPort=/dev/ttyUSB0\n", "\nBaudRate=31250\n", "\nParity=Odd\n", "\nFlowControl=RTS/CTS\n",
                                 "\nTransmissionMode=ASCII\n", "\nThreadPriority=Time Critical\n"})
            QVERIFY2(text.contains(line), line);
    }

    // No file, or keys missing from it: the defaults stand, without a word.
    void missingFileAndKeys()
    {
        TRegtrixSettings s;
        s.Port = "COM1";
        s.ReceiveTimeout = 1000;
        QString warning;
        QVERIFY(LoadRegtrixSettings(dir.filePath("none.ini"), s, warning));
        QVERIFY(warning.isEmpty());
        QCOMPARE(s.Port, QString("COM1"));
        Write(dir.filePath("part.ini"), "[Connection]\nPort=/tmp/line\nbaudrate = 115200\n");
        QVERIFY(LoadRegtrixSettings(dir.filePath("part.ini"), s, warning));
        QCOMPARE(s.Port, QString("/tmp/line"));
        QCOMPARE(s.BaudRate, br115200);
        QCOMPARE(s.ReceiveTimeout, 1000u);
        QCOMPARE(s.Parity, psEven);
    }

    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("fault");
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
        QTest::newRow("too large") << QByteArray("[Connection]\nSendTimeout=4294967296\n") << "SendTimeout=4294967296";
        QTest::newRow("flag") << QByteArray("[Connection]\nDTR=yes\n") << "DTR=yes";
    }
    // A damaged file: every default stands (also for the keys that did read) and the warning is
    // one line with the file and the fault.
    void damagedFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, fault);
        const QString file = dir.filePath(QStringLiteral("bad-%1.ini").arg(QTest::currentDataTag()).replace(' ', '_'));
        Write(file, content);
        TRegtrixSettings s;
        s.Port = "COM1";
        const QStringList before = Fields(s);
        QString warning;
        QVERIFY(!LoadRegtrixSettings(file, s, warning));
        QCOMPARE(Fields(s), before);
        QVERIFY2(warning.contains(fault), qPrintable(warning));
        QVERIFY(warning.contains(file));
        QVERIFY(warning.endsWith("the default connection settings are used."));
        QVERIFY(!warning.contains('\n'));
    }

    // What the status bar says of a line.
    void statusText()
    {
        TModbusConnection c;
        QCOMPARE(ConnectionStatusText(c), QString("No connection"));
        TPtyPeer peer;
        c.SetPort(peer.Path());
        c.SetBaudRate(br19200);
        c.SetParity(psNone);
        c.Open();
        QCOMPARE(ConnectionStatusText(c), peer.Path() + " 19200 8N1");
        c.SetStopBits(sb2);
        c.SetCustomBaudRate(31250);
        QCOMPARE(ConnectionStatusText(c), peer.Path() + " 31250 8N2");
        c.Close();
        c.SetTransmissionMode(tmASCII);
        c.Open();
        QCOMPARE(ConnectionStatusText(c), peer.Path() + " 31250 8N2 ASCII");
        c.Close();
        QCOMPARE(ConnectionStatusText(c), QString("No connection"));
    }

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
        for (const char *bad : {"", "0", "-9600", "96OO", "4294967296"})
            QVERIFY2(!BaudFromText(bad, r, custom), bad);
    }
};

QTEST_GUILESS_MAIN(TestRegtrixSettings)
#include "tst_regtrix_settings.moc"
