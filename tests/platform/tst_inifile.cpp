/*
 * Checks how TIniFile reads settings and, above all, that writing one value leaves the other bytes
 * of the file alone. Most tests put exact bytes on disk with write(), work on them through a
 * TIniFile, and compare the result with read(), past the class under test. The files share one
 * temporary folder, which goes away with the test object. Outside BeginUpdate() and EndUpdate() a
 * write is expected on disk at once, so several tests read the file while the TIniFile still
 * exists.
 */
#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

class TestIniFile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // The file is opened without the Text flag, so CR LF reaches the disk unchanged on every
    // platform. Opening for writing empties an older file, which lets the rows of a table reuse
    // one name. QFile closes as the function returns, so the bytes are written out before a caller
    // opens the path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Raw bytes again, so that a compare sees line ends and encoding too.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // A settings file of the kind the programs keep: CR LF, a comment, an unknown section,
    // UTF-8 "°C", a unit with parentheses and a value full of commas.
    const QByteArray sample = "; kept as written\r\n"
                              "[Communication]\r\n"
                              "Port=3\r\n"
                              "\r\n"
                              "[Units]\r\n"
                              "Temperature = \xC2\xB0""C\r\n"
                              "Pressure=mbar (hPa)\r\n"
                              "Columns=Type,Name,ID,,Method\r\n"
                              "\r\n"
                              "[SomethingNew]\r\n"
                              "Unknown=keep me\r\n"
                              "Quoted=\"  padded  \"\r\n";

private slots:
    void init() { QLocale::setDefault(QLocale::c()); }

    void readsWindowsSemantics()
    {
        // Section and key names match in any case, blanks around the equals sign are dropped, and
        // one pair of enclosing quotes is taken off while the blanks inside it stay.
        TIniFile ini(write("a.ini", sample));
        QCOMPARE(ini.ReadInteger("communication", "PORT", 1), 3);
        QCOMPARE(ini.ReadString("Units", "Temperature", ""), QString::fromUtf8("°C"));
        QCOMPARE(ini.ReadString("Units", "Pressure", ""), QString("mbar (hPa)"));
        QCOMPARE(ini.ReadString("Units", "Columns", ""), QString("Type,Name,ID,,Method"));
        QCOMPARE(ini.ReadString("SomethingNew", "Quoted", ""), QString("  padded  "));
        QCOMPARE(ini.ReadString("Units", "Missing", "dflt"), QString("dflt"));
        // Names come back in the order and spelling of the file, not sorted or folded to one case.
        QCOMPARE(ini.ReadSection("Units"), QStringList({"Temperature", "Pressure", "Columns"}));
        QCOMPARE(ini.ReadSections(), QStringList({"Communication", "Units", "SomethingNew"}));
        QVERIFY(ini.ValueExists("UNITS", "pressure"));
        QVERIFY(!ini.SectionExists("Nope"));
    }

    void roundTripsByteForByte()
    {
        const QString path = write("b.ini", sample);
        {
            // The inner block destroys the object before the last compare, so a write on
            // destruction would be caught as well.
            TIniFile ini(path);
            // Writing the values a file already holds changes nothing on disk.
            ini.WriteInteger("Communication", "Port", 3);
            ini.WriteString("Units", "Pressure", "mbar (hPa)");
            ini.WriteString("Units", "Columns", "Type,Name,ID,,Method");
            QCOMPARE(ini.Contents(), sample);
        }
        QCOMPARE(read(path), sample);
    }

    void changesOnlyTheLinesWritten()
    {
        const QString path = write("c.ini", sample);
        TIniFile ini(path);
        ini.WriteInteger("Communication", "Port", 7);
        ini.WriteString("Units", "Flow", "l/min, at 20 \u00B0C");
        ini.WriteString("Brand New", "Key", "v");
        // The expected file is made from the sample by the three changes alone, so any other byte
        // that moves fails the compare.
        QByteArray expected = sample;
        expected.replace("Port=3", "Port=7");
        // A new key goes right after the last key of its section, before the blank line that parts
        // it from the next. The literal is cut before C because a \x escape takes in every hex
        // digit after it, and C is one.
        expected.replace("Columns=Type,Name,ID,,Method\r\n",
                         "Columns=Type,Name,ID,,Method\r\nFlow=l/min, at 20 \xC2\xB0""C\r\n");
        // A new section goes at the end of the file, with no blank line before it and with the CR
        // LF the file already uses.
        expected += "[Brand New]\r\nKey=v\r\n";
        QCOMPARE(read(path), expected);
        // A second object reads from disk, so the value cannot come from what the first one holds
        // in memory.
        TIniFile again(path);
        QCOMPARE(again.ReadString("units", "flow", ""), QString::fromUtf8("l/min, at 20 °C"));
    }

    // A file that is not UTF-8 reads and writes as Latin-1, also when it ends in a byte that
    // would start a UTF-8 sequence (no sequence can follow it).
    void latin1FileStaysLatin1_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("written");
        // A lone B0 byte is not valid UTF-8, so the whole file counts as Latin-1, and the micro
        // sign is added as the one byte B5, not as C2 B5.
        QTest::newRow("degree sign") << QByteArray("[Units]\nTemperature=\xB0""C\n") << QString::fromUtf8("°C")
                                     << QByteArray("[Units]\nTemperature=\xB0""C\nMass=\xB5g\n");
        // This file also lacks a final line end, so one has to be added before the new Mass line;
        // otherwise both would run together.
        QTest::newRow("accent at the end") << QByteArray("[Units]\nTemperature=caf\xE9") << QString::fromUtf8("café")
                                           << QByteArray("[Units]\nTemperature=caf\xE9\nMass=\xB5g\n");
    }
    void latin1FileStaysLatin1()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, value);
        QFETCH(QByteArray, written);
        const QString path = write("d.ini", file);
        TIniFile ini(path);
        QCOMPARE(ini.ReadString("Units", "Temperature", ""), value);
        ini.WriteString("Units", "Mass", "\u00B5g");
        QCOMPARE(read(path), written);
    }

    // What is written reads back the same, whatever blanks or quotes it has; only a line break,
    // which no INI line can hold, does not (it would have started a line of its own).
    void valuesReadBackAsWritten_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("reads");
        QTest::newRow("plain") << "C:\\OV\\Data" << QByteArray("V=C:\\OV\\Data") << "C:\\OV\\Data";
        // Blanks at the ends would be lost on reading, so the value is put in double quotes. The
        // form feed in the next row counts as such a blank.
        QTest::newRow("blanks around") << " padded " << QByteArray("V=\" padded \"") << " padded ";
        QTest::newRow("form feed first") << "\f\x10q'q" << QByteArray("V=\"\f\x10q'q\"") << "\f\x10q'q";
        // Reading takes off a pair of single quotes too, so a value that has its own needs an
        // outer pair to lose.
        QTest::newRow("in single quotes") << "'q'" << QByteArray("V=\"'q'\"") << "'q'";
        // Only the outer pair comes off and inner quotes are not escaped: ""dq"" on the line reads
        // as "dq" with its quotes.
        QTest::newRow("in double quotes") << "\"dq\"" << QByteArray("V=\"\"dq\"\"") << "\"dq\"";
        // One quote alone is no pair, so it is neither wrapped nor taken off.
        QTest::newRow("one quote") << "\"" << QByteArray("V=\"") << "\"";
        // Each line-break character turns into one blank: \n gives one, \r\n gives two.
        QTest::newRow("line break") << "a\n[Other]\r\nk=1" << QByteArray("V=a [Other]  k=1") << "a [Other]  k=1";
    }
    void valuesReadBackAsWritten()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, line);
        QFETCH(QString, reads);
        const QString path = write("v.ini", "[S]\nV=old\n");
        // The temporary object is gone at the end of this statement, so what follows sees only the
        // file.
        TIniFile(path).WriteString("S", "V", value);
        QCOMPARE(read(path), QByteArray("[S]\n") + line + "\n");
        const TIniFile again(path);
        QCOMPARE(again.ReadString("S", "V", "missing"), reads);
        // Shows that the "[Other]" in the line-break row stayed part of a value and did not open a
        // section.
        QCOMPARE(again.ReadSections(), QStringList{"S"});
    }

    void numbersAndBooleans()
    {
        TIniFile ini(write("e.ini", "[S]\nHex=$1F\nBad=12abc\nEmpty=\nBool=1\nZero=0\nF=2.5\nFBad=x\n"));
        QCOMPARE(ini.ReadInteger("S", "Hex", 0), 31);
        // Text that is a number only in part counts as none: "12abc" gives the fallback, not 12.
        // An empty value does the same.
        QCOMPARE(ini.ReadInteger("S", "Bad", -5), -5);
        QCOMPARE(ini.ReadInteger("S", "Empty", 9), 9);
        QCOMPARE(ini.ReadBool("S", "Bool", false), true);
        QCOMPARE(ini.ReadBool("S", "Zero", true), false);
        QCOMPARE(ini.ReadBool("S", "Missing", true), true);
        QCOMPARE(ini.ReadFloat("S", "F", 0), 2.5);
        QCOMPARE(ini.ReadFloat("S", "FBad", 1.25), 1.25);
        ini.WriteBool("S", "New", true);
        ini.WriteFloat("S", "NewF", 0.1);
        QCOMPARE(ini.ReadString("S", "New", ""), QString("1"));
        // The shortest text that stands for the value is written, not the long binary expansion of
        // 0.1.
        QCOMPARE(ini.ReadString("S", "NewF", ""), QString("0.1"));
    }

    void firstDuplicateWinsAndEraseRemovesAll()
    {
        const QString path = write("f.ini", "[A]\nk=1\nk=2\n[B]\nx=1\n[a]\nk=3\n");
        TIniFile ini(path);
        QCOMPARE(ini.ReadString("A", "k", ""), QString("1"));
        // Takes out only the first matching line, so the second k comes to light with its 2.
        ini.DeleteKey("A", "K");
        QCOMPARE(ini.ReadString("A", "k", ""), QString("2"));
        // [A] and [a] are one section by name, so both blocks go, the k=2 left in the first and
        // the k=3 in the second.
        ini.EraseSection("a");
        QCOMPARE(read(path), QByteArray("[B]\nx=1\n"));
    }

    void newFileAndMissingNewline()
    {
        const QString path = write("g.ini", "[A]\nk=1"); // no final line end
        TIniFile ini(path);
        // The missing line end after k=1 has to be written first, or the file would hold "k=1m=2".
        ini.WriteString("A", "m", "2");
        QCOMPARE(read(path), QByteArray("[A]\nk=1\nm=2\n"));

        const QString fresh = dir.filePath("fresh.ini");
        // A file that does not exist is no error: it reads as empty, and only a write creates it.
        TIniFile n(fresh);
        QCOMPARE(n.ReadString("X", "y", "d"), QString("d"));
        n.BeginUpdate();
        n.WriteString("X", "y", "1");
        n.WriteString("X", "z", "2");
        QVERIFY(!QFile::exists(fresh)); // deferred
        // Both values held back since BeginUpdate() reach the disk here.
        n.EndUpdate();
        QCOMPARE(read(fresh), QByteArray("[X]\ny=1\nz=2\n"));
    }

    void unwritableFileRaises()
    {
        // The constructor accepts a path whose folder is missing; the error comes with the write,
        // which does not create folders.
        TIniFile ini(dir.filePath("no/such/folder/x.ini"));
        try {
            ini.WriteString("A", "b", "c");
            QFAIL("no exception");
        } catch (const EInOutError &e) {
            QVERIFY(e.Message().startsWith("Unable to write to "));
        }
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
