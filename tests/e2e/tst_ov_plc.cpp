// The program ov with its PLC link in use, against orvane-sim with gas 2 absent: its settings in
// $XDG_CONFIG_HOME/Orvane/OVv3, its line one end of a serial-bus line, mbpoll the PLC on the
// other end.  Register 31 carries the gas 2 alarm (bit 1).  Accelerated time (E2ETimeScale()),
// so the link's 10 s of initialisation pass quickly.

#include "InteropSupport.h"
#include "OrvaneSimProcess.h"
#include "TestSupport.h"

#include "platform/core/Clock.h"
#include "platform/core/IniFile.h"
#include "workstation/data/MyRecords.h"
#include "workstation/instrument/ServerItem.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestOVPlc : public QObject
{
    Q_OBJECT
private slots:
    void mbpollReadsTheAlarms()
    {
        QVERIFY2(QFileInfo::exists("/usr/bin/mbpoll"), "mbpoll is missing (scripts/setup installs it)");
        QTemporaryDir dir;
        const QString data = dir.filePath("data"), config = dir.filePath("config"), plc = config + "/Orvane/OVv3";
        QVERIFY(QDir().mkpath(data + "/Methods"));
        QVERIFY(QDir().mkpath(plc));

        TOrvaneSimProcess sim(dir.path());
        QVERIFY(sim.Start({"--gas-absent", "2", "--time-scale", QString::number(E2ETimeScale())}));
        TBusLine line;
        QVERIFY(line.Start({"plc", "peer"}, {"-b", "19200"}));

        SaveMethodFile(data + "/Methods/Default.msf", DefaultMethod(false, Now()));
        {
            TIniFile ini(data + "/Orvane.ini");
            ini.WriteString("Communication", "PortDevice", sim.Link());
            ini.WriteBool("Options", "UsePlcLink", true);
            TIniFile link(plc + "/ovRodEvad.ini");
            link.WriteString("ModbusConnection1", "Port", line.Path("plc"));
            link.WriteInteger("ModbusConnection1", "Parity", 0);
            TServerItemMap map;
            TServerItem alarms = TServerItem::New(ikHoldingRegister);
            alarms.TagName = "Alarms";
            alarms.Addr = 31;
            alarms.Writeable = false;
            map.AddOrReplace(alarms);
            QFile items(plc + "/ServerItems.dat");
            QVERIFY(items.open(QIODevice::WriteOnly));
            items.write(map.FileBytes());
        }

        QProcess ov;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config);
        env.insert("OV_TIME_SCALE", QString::number(E2ETimeScale()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        ov.setProcessEnvironment(env);
        ov.setWorkingDirectory(data);
        ov.setProcessChannelMode(QProcess::MergedChannels);
        ov.start(BinDir() + "/ov", {});
        QVERIFY(ov.waitForStarted(10000));

        // The PLC polls register 31 until the link answers (after the splash, the instrument and
        // the link's initialisation).
        QString answer;
        const bool read = WaitFor([&] {
            QProcess poll;
            poll.start("/usr/bin/mbpoll", {"-m", "rtu", "-b", "19200", "-P", "none", "-0", "-1", "-o", "1", "-a", "1",
                                           "-t", "4", "-r", "31", "-c", "1", line.Path("peer")});
            poll.waitForFinished(5000);
            answer = QString::fromUtf8(poll.readAllStandardOutput());
            return answer.contains(QRegularExpression("\\[31\\]:\\s+2\\b"));
        }, 15000);
        ov.terminate();
        if (!ov.waitForFinished(3000)) {
            ov.kill();
            ov.waitForFinished();
        }
        QVERIFY2(read, qPrintable(answer + "\n--- ov said:\n" + QString::fromUtf8(ov.readAll())));
        // The instrument was reached too, and the gas query made.
        QVERIFY(sim.Received().contains("?A"));
        // The link's files stayed where the settings folder is.
        QVERIFY(QFileInfo::exists(plc + "/ServerItems.dat"));
        QVERIFY(!QFileInfo::exists(BinDir() + "/ServerItems.dat"));
    }
};

QTEST_MAIN(TestOVPlc)
#include "tst_ov_plc.moc"
