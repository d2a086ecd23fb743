// The PLC link without its window: the item record byte for byte, the item file and its checks,
// the settings file, the workstation's register updates, opening the line (and failing to), the
// serial settings applied to an open line, the server address, and the transaction log file.
// The line is a pseudo-terminal whose master the test holds.

#include "TestSupport.h"

#include "platform/core/Clock.h"
#include "platform/core/IniFile.h"
#include "workstation/core/PlcLink.h"
#include "workstation/core/WorkstationState.h"

#include "modbus/ModbusConnection.h"
#include "modbus/ModbusServer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

QByteArray Read(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TServerItem Alarms()
{
    TServerItem i = TServerItem::New(ikHoldingRegister);
    i.TagName = "Alarms";
    i.Addr = 31;
    i.Value = 34;
    i.Writeable = false;
    return i;
}

// Appends the RTU CRC of address + PDU.
QByteArray Crc(QByteArray f)
{
    quint16 crc = 0xFFFF;
    for (char c : f) {
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    f.append(char(crc & 0xFF));
    f.append(char(crc >> 8));
    return f;
}

// A pseudo-terminal: the link opens the slave through a link in the test's folder; the test
// plays the PLC on the master.
struct TPty
{
    int master = -1, slave = -1;
    QString link;
    bool Create(const QString &path)
    {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return false;
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        link = path;
        return QFile::link(QString::fromLatin1(name), path);
    }
    ~TPty()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
    // Sends a request and collects the reply while the event loop turns (the server runs on it).
    QByteArray Ask(const QByteArray &request, int expect)
    {
        [[maybe_unused]] ssize_t n = ::write(master, request.constData(), size_t(request.size()));
        QByteArray reply;
        WaitFor([&] {
            char buf[256];
            const ssize_t got = ::read(master, buf, sizeof buf);
            if (got > 0)
                reply.append(buf, int(got));
            return reply.size() >= expect;
        }, 5000);
        return reply;
    }
    speed_t Speed() const
    {
        termios t{};
        tcgetattr(master, &t);
        return cfgetospeed(&t);
    }
};

} // namespace

class TestPlcLink : public QObject
{
    Q_OBJECT
    TManualClock clock;

    // A link over a fresh folder whose settings name port (parity none) and whose map holds
    // items.
    std::unique_ptr<TPlcLink> NewLink(TWorkstationState &state, const QString &folder, const QString &port,
                                      const QList<TServerItem> &items = {})
    {
        TIniFile ini(QDir(folder).filePath("ovRodEvad.ini"));
        ini.WriteString("ModbusConnection1", "Port", port);
        ini.WriteInteger("ModbusConnection1", "Parity", 0);
        TServerItemMap map;
        map.Assign(items);
        Write(QDir(folder).filePath("ServerItems.dat"), map.FileBytes());
        return std::make_unique<TPlcLink>(state, folder);
    }

private slots:
    void init() { SetClock(&clock); }
    void cleanup() { SetClock(nullptr); }

    void goldenRecord()
    {
        const QByteArray golden = QByteArray::fromHex("06416C61726D73000000001F000222000000FFFF00");
        QCOMPARE(Alarms().Encode(), golden);
        QCOMPARE(TServerItem::Decode(golden.constData()), Alarms());
        // Two records and a remainder that is ignored; the list sorts by kind, then address.
        TServerItem coil = TServerItem::New(ikCoil);
        coil.Addr = 9;
        const TServerItemsRead r = ParseServerItems(Alarms().Encode() + coil.Encode() + QByteArray(1, 'x'), "ServerItems.dat");
        QVERIFY(r.Error.isEmpty());
        QCOMPARE(r.Items.size(), 2);
        TServerItemMap map;
        map.Assign(r.Items);
        QCOMPARE(map.At(0).Kind, ikCoil);
        QCOMPARE(map.RowTexts(0), QStringList({"Item", "9", "Coil", "Off", "N/A", "N/A", "Read/Write"}));
        QCOMPARE(map.RowTexts(1), QStringList({"Alarms", "31", "Holding Register", "34", "0", "65535", "Read-Only"}));
        // Latin-1 names: "µ" is one byte, what Latin-1 lacks becomes '?'.
        TServerItem n = TServerItem::New(ikInputRegister);
        n.TagName = QStringLiteral("µg→m³");
        QCOMPARE(TServerItem::Decode(n.Encode().constData()).TagName, QStringLiteral("µg?m³"));
    }

    // A record that cannot be sound refuses the whole file, with the file, record, byte and field.
    void badItemFiles_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("name 11") << 0 << 11 << "name length 11 is more than 10";
        QTest::newRow("kind 4") << 13 << 4 << "kind 4 is not 0..3";
        QTest::newRow("writeable 2") << 20 << 2 << "Writeable 2 is not 0 or 1";
        QTest::newRow("coil value 2") << -1 << 2 << "coil value 2 is not 0 or 1";
        QTest::newRow("min > max") << -2 << 0 << "MinValue 60 is more than MaxValue 50";
        QTest::newRow("value outside") << -3 << 0 << "Value 70 is outside MinValue..MaxValue 0..50";
    }
    void badItemFiles()
    {
        QFETCH(int, offset);
        QFETCH(int, value);
        QFETCH(QString, message);
        QTemporaryDir dir;
        TWorkstationState state;
        TPlcLink link(state, dir.path());
        QByteArray file = Alarms().Encode() + Alarms().Encode() + Alarms().Encode();
        char *third = file.data() + 42;
        if (offset >= 0) {
            third[offset] = char(value);
        } else if (offset == -1) {
            third[13] = char(ikCoil);
            third[14] = char(value);
        } else {
            // min 60 max 50, or value 70 with 0..50
            const QByteArray limits = offset == -2 ? QByteArray::fromHex("00003C003200") : QByteArray::fromHex("460000003200");
            memcpy(third + 14, limits.constData(), 6);
        }
        const QString items = dir.filePath("ServerItems.dat");
        Write(items, file);
        TPromptsGuard prompts;
        const QString text = "ServerItems.dat: record 3 (byte 42): " + message;
        prompts->ExpectMessage(text, mtError, mrOk);
        link.LoadServerItems();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(link.Map.Count(), 0);
        QVERIFY(link.LogLines().last().endsWith("*** " + text));
        // Kept aside before anything rewrites the name.
        QCOMPARE(Read(items + ".bad"), file);
        link.UpdateModbusItems(0, "Alarms"); // nothing to update, nothing written
        QVERIFY(!QFileInfo::exists(items));
    }

    void settingsAndFallbacks()
    {
        QTemporaryDir dir;
        TWorkstationState state;
        {
            // No file: the defaults.
            TPlcLink link(state, dir.path());
            link.LoadSettings();
            const TModbusConnection *c = link.ModbusConnection1;
            QCOMPARE(c->BaudRate(), br19200);
            QCOMPARE(c->Parity(), psEven);
            QCOMPARE(c->Port(), QString("COM1"));
            QCOMPARE(c->TransmissionMode(), tmRTU);
            QCOMPARE(c->ConnectionMode(), cmServer);
            QCOMPARE(link.ModbusServer1->Address(), Byte(1));
            QCOMPARE(link.Limits.SlopeMax, 2.5);
            QVERIFY(!link.AllowAdd);
        }
        TIniFile ini(dir.filePath("ovRodEvad.ini"));
        ini.WriteInteger("ModbusConnection1", "BaudRate", 15);
        ini.WriteString("ModbusConnection1", "CustomBaudRate", "31250");
        ini.WriteInteger("ModbusConnection1", "Parity", 7);
        ini.WriteInteger("ModbusConnection1", "ThreadPriority", 2);
        ini.WriteInteger("ModbusServer1", "Address", 0);
        ini.WriteFloat("Calibration Alarms", "SlopeMin", 0.5);
        ini.WriteBool("Allow", "Add", true);
        TPlcLink link(state, dir.path());
        link.LoadSettings();
        QCOMPARE(link.ModbusConnection1->BaudRate(), brCustom);
        QCOMPARE(link.ModbusConnection1->CustomBaudRate(), 31250u);
        QCOMPARE(link.ModbusConnection1->Parity(), psEven); // 7 is out of range
        QCOMPARE(link.ModbusConnection1->ThreadPriority(), tpLower);
        QCOMPARE(link.ModbusServer1->Address(), Byte(1)); // 0 would raise
        QCOMPARE(link.Limits.SlopeMin, 0.5);
        QVERIFY(link.AllowAdd);
        const QString log = link.LogLines().join('\n');
        QVERIFY2(log.contains("ovRodEvad.ini [ModbusConnection1] Parity=7 is out of range; 2 is used."), qPrintable(log));
        QVERIFY2(log.contains("ovRodEvad.ini [ModbusServer1] Address=0 is out of range; 1 is used."), qPrintable(log));
        // Saved and read back; [Allow] is only read.
        link.ModbusServer1->SetAddress(17);
        link.SaveSettings();
        TPlcLink again(state, dir.path());
        again.LoadSettings();
        QCOMPARE(again.ModbusServer1->Address(), Byte(17));
        QCOMPARE(again.ModbusConnection1->CustomBaudRate(), 31250u);
    }

    void registerUpdates()
    {
        QTemporaryDir dir;
        TWorkstationState state;
        QList<TServerItem> items;
        for (quint16 a : {1, 2, 3, 4}) {
            TServerItem i = TServerItem::New(ikHoldingRegister);
            i.Addr = a;
            items << i;
        }
        auto link = NewLink(state, dir.path(), "/nonexistent", items);
        link->LoadServerItems();
        const QString file = dir.filePath("ServerItems.dat");
        auto value = [&](quint16 a) { return link->Map.At(link->Map.Find(ikHoldingRegister, a)).Value; };
        link->UpdateModbusItems(1.0f, "Sample 1");
        QCOMPARE(value(1), quint16(0x3F80));
        QCOMPARE(value(2), quint16(0x0000));
        link->UpdateModbusItems(-2.5f, "Sample 2");
        QCOMPARE(value(3), quint16(0xC020));
        link->UpdateModbusItems(5.0f, "sample 1"); // another name
        link->UpdateModbusItems(5.0f, "Sample 3");
        QCOMPARE(value(1), quint16(0x3F80));
        // The file holds what the workstation wrote.
        TServerItemsRead r = ParseServerItems(Read(file), "x");
        QCOMPARE(r.Items[2].Value, quint16(0xC020));
        // No item at 31: the alarm update is dropped and the file not rewritten.
        const QDateTime before = QFileInfo(file).lastModified();
        QTest::qSleep(20);
        state.PlcGas1Alarm = true;
        link->UpdateModbusItems(0, "Alarms");
        QCOMPARE(QFileInfo(file).lastModified(), before);
        // An unchanged value does not rewrite the file either.
        link->UpdateModbusItems(1.0f, "Sample 1");
        QCOMPARE(QFileInfo(file).lastModified(), before);

        // The alarm bits: gas 2 and the slope give 34; NaN is outside its limits.
        link->Map.AddOrReplace(Alarms());
        state.PlcGas1Alarm = false;
        state.PlcGas2Alarm = true;
        link->CheckCalibration(3.0f, 0.0f, 1.0f);
        QCOMPARE(link->AlarmBits(), 34);
        QCOMPARE(value(31), quint16(34));
        link->CheckCalibration(1.5f, std::nanf(""), 0.995f);
        QCOMPARE(value(31), quint16(2 + 16));
        state.PlcCommAlarm = true;
        link->CheckCalibration(1.5f, 0.0f, 0.995f);
        QCOMPARE(value(31), quint16(2 + 4));
    }

    // The line cannot be opened: logged with the reason, raised as "Failed to open Modbus
    // connection"; the map is loaded all the same.
    void openFailures_data()
    {
        QTest::addColumn<bool>("pty");
        QTest::newRow("missing device") << false;
        QTest::newRow("even parity on a pseudo-terminal") << true;
    }
    void openFailures()
    {
        QFETCH(bool, pty);
        QTemporaryDir dir;
        TPty line;
        QString port = "/nonexistent";
        if (pty) {
            QVERIFY(line.Create(dir.filePath("plc")));
            port = line.link;
        }
        TWorkstationState state;
        auto link = NewLink(state, dir.path(), port, {Alarms()});
        if (pty) {
            TIniFile ini(link->SettingsFile());
            ini.WriteInteger("ModbusConnection1", "Parity", 2);
        }
        QString error;
        try {
            link->MbusInitialise();
        } catch (const EPlcLinkError &e) {
            error = QString::fromUtf8(e.what());
        }
        QCOMPARE(error, QString("Failed to open Modbus connection"));
        QVERIFY(!link->ModbusConnection1->Active());
        QCOMPARE(link->Map.Count(), 1);
        const QString log = link->LogLines().join('\n');
        QVERIFY2(log.contains("] Failed to open Modbus connection. "), qPrintable(log));
        QVERIFY2(log.contains(pty ? "Failed to update device control block" : "Could not open serial port"), qPrintable(log));
        QVERIFY(log.contains("*** Transactions are now being logged to screen only."));
        if (pty) {
            // "None" and OK: it serves.
            TPlcSerialSettings s = link->SerialSettings();
            s.Parity = psNone;
            link->ApplySerialSettings(s);
            QVERIFY(link->ModbusConnection1->Active());
            QCOMPARE(line.Ask(Crc(QByteArray::fromHex("0103001F0001")), 7), Crc(QByteArray::fromHex("0103020022")));
        }
    }

    // The baud rate of an open line is reprogrammed without closing it; another port closes and
    // reopens it; a setting the device refuses leaves line and settings as they were.
    void serialSettingsOnAnOpenLine()
    {
        QTemporaryDir dir;
        TPty one, two;
        QVERIFY(one.Create(dir.filePath("one")));
        QVERIFY(two.Create(dir.filePath("two")));
        TWorkstationState state;
        auto link = NewLink(state, dir.path(), one.link, {Alarms()});
        link->MbusInitialise();
        QVERIFY(link->ModbusConnection1->Active());
        // The initialisation served the alarms: none.
        QCOMPARE(one.Speed(), speed_t(B19200));
        const int lines = link->LogLines().size();
        TPlcSerialSettings s = link->SerialSettings();
        s.BaudRate = br38400;
        link->ApplySerialSettings(s);
        const QString after = link->LogLines().mid(lines).join('\n');
        QVERIFY2(!after.contains("Closing Modbus connection..."), qPrintable(after));
        QCOMPARE(one.Speed(), speed_t(B38400));
        QCOMPARE(one.Ask(Crc(QByteArray::fromHex("0103001F0001")), 7), Crc(QByteArray::fromHex("0103020000")));
        TIniFile saved(link->SettingsFile());
        QCOMPARE(saved.ReadInteger("ModbusConnection1", "BaudRate", -1), int(br38400));

        // Parity the pseudo-terminal refuses: the line is left as it was.
        s.Parity = psOdd;
        QVERIFY_THROWS_EXCEPTION(EPlcLinkError, link->ApplySerialSettings(s));
        QVERIFY(link->ModbusConnection1->Active());
        QCOMPARE(link->ModbusConnection1->Parity(), psNone);
        QCOMPARE(one.Ask(Crc(QByteArray::fromHex("0103001F0001")), 7), Crc(QByteArray::fromHex("0103020000")));

        // Another port: closed and reopened there.
        s.Parity = psNone;
        s.Port = two.link;
        const int before = link->LogLines().size();
        link->ApplySerialSettings(s);
        const QString moved = link->LogLines().mid(before).join('\n');
        QVERIFY(moved.contains("Closing Modbus connection..."));
        QVERIFY(moved.contains("Opening Modbus connection on " + two.link + "..."));
        QVERIFY(moved.contains("Modbus connection: Opened [" + two.link + "]"));
        QCOMPARE(two.Ask(Crc(QByteArray::fromHex("0103001F0001")), 7), Crc(QByteArray::fromHex("0103020000")));
    }

    // A line that hangs up while serving: said in the log with the status lines; OK on the
    // serial page opens it again.
    void lineHangsUpWhileServing()
    {
        QTemporaryDir dir;
        auto one = std::make_unique<TPty>();
        QVERIFY(one->Create(dir.filePath("one")));
        TWorkstationState state;
        auto link = NewLink(state, dir.path(), one->link, {Alarms()});
        link->MbusInitialise();
        QVERIFY(link->ModbusConnection1->Active());
        one.reset(); // the far end goes away
        QVERIFY(WaitFor([&] { return !link->ModbusConnection1->Active(); }, 5000));
        QVERIFY(WaitFor([&] { return link->LogLines().last().endsWith("Local server address: 1"); }, 2000));
        const QString log = link->LogLines().join('\n');
        QVERIFY2(log.contains("*** The Modbus line failed: "), qPrintable(log));
        QVERIFY(log.contains("Modbus connection: Closed"));
        TPty two;
        QVERIFY(two.Create(dir.filePath("two")));
        TPlcSerialSettings s = link->SerialSettings();
        s.Port = two.link;
        link->ApplySerialSettings(s);
        QVERIFY(link->ModbusConnection1->Active());
        QCOMPARE(two.Ask(Crc(QByteArray::fromHex("0103001F0001")), 7), Crc(QByteArray::fromHex("0103020000")));
    }

    void serverAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("abc") << "abc" << "'abc' is not a valid server address.";
        QTest::newRow("0") << "0" << "Value must be between 1 and 247";
        QTest::newRow("248") << "248" << "Value must be between 1 and 247";
        QTest::newRow("12") << "12" << "";
    }
    void serverAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QTemporaryDir dir;
        TWorkstationState state;
        TPlcLink link(state, dir.path());
        QString got;
        QCOMPARE(link.SetServerAddressText(text, got), message.isEmpty());
        QCOMPARE(got, message);
        if (message.isEmpty()) {
            QCOMPARE(link.ModbusServer1->Address(), Byte(12));
            QVERIFY(link.LogLines().last().endsWith("Local server address: 12"));
        }
    }

    void transactionLogFile()
    {
        QTemporaryDir dir;
        TWorkstationState state;
        TPlcLink link(state, dir.path());
        link.SetLogToFile(true);
        link.Log("µ line");
        link.Log("two\r\n");
        const QByteArray file = Read(link.LogFile());
        QVERIFY(file.contains("*** Transactions are now being logged to both screen and file.\r\n"));
        QVERIFY(file.contains("] \xB5 line\r\n")); // one byte per character
        QVERIFY(file.endsWith("] two\r\n\r\n"));
        QVERIFY(file.startsWith("\r\n[")); // the empty line before the notice
        QVERIFY(QRegularExpression("\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] two").match(QString::fromLatin1(file)).hasMatch());
        link.ClearLog();
        QVERIFY(link.LogLines().isEmpty());
        QCOMPARE(Read(link.LogFile()), QByteArray());
        // A log file that cannot be written turns file logging off, with one line.
        QFile::remove(link.LogFile());
        QVERIFY(QDir(dir.path()).mkdir("TransactionLog.txt"));
        link.Log("lost");
        QVERIFY(!link.LogToFile());
        QVERIFY(link.LogLines().last().contains("*** TransactionLog.txt could not be written: "));
        link.Log("screen only");
        QCOMPARE(link.LogLines().filter("could not be written").size(), 1);
    }
};

QTEST_MAIN(TestPlcLink)
#include "tst_plclink.moc"
