// Result files byte for byte: the header, entries and traces, the older layout, damaged files,
// the text test, and the import of legacy text results with their day plots.

#include "workstation/data/MyRecords.h"

#include "TestSupport.h"
#include "platform/core/Formatting.h"
#include "platform/core/StringGridModel.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// Answers an empty array for a file that cannot be opened as well as for an empty one, so a
// comparison against empty bytes does not prove that the file exists.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content. A failed check leaves only this helper, not the calling test. The
// file is closed on return, so functions that open it by path see all the bytes.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Builds the 4-byte little-endian number that result files use for the record size in the header
// and for the point count after each record.
QByteArray Int32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(v, b.data());
    return b;
}

// Builds a trace as the file stores it: 8 bytes a point, X before Y, each a little-endian Single.
// The count is not included, so callers put Int32 in front of it.
QByteArray Points(const TPlotDataList &pts)
{
    QByteArray b;
    for (const TPlotData &p : pts) {
        char buf[8];
        qToLittleEndian<float>(p.XValues, buf);
        qToLittleEndian<float>(p.YValues, buf + 4);
        b.append(buf, 8);
    }
    return b;
}

// Fields not set here keep their defaults. R_Rsquared is 0.5 so that the two layouts can be told
// apart in a row: the current one shows "0.50000" in cell 22, the older one an empty cell.
TResultRec Rec(const QString &name, double conc)
{
    TResultRec r;
    r.R_Type = "Remote";
    r.R_Name = name;
    r.R_Id = "ID";
    r.R_units = "ng";
    r.R_concentration = conc;
    r.R_Rsquared = 0.5;
    r.R_DateTime = "05/03/24  10:00:00";
    r.R_Notes = "None";
    return r;
}

// A file in the older layout: any signature but "V04", then 514-byte records.
QByteArray V3File(int entries)
{
    // The size is given so that exactly the length byte and three characters are taken. The record
    // size 514 follows, which makes the header 8 bytes long, as in the current layout.
    QByteArray b("\x03V03", 4);
    b += Int32(514);
    for (int i = 0; i < entries; ++i) {
        // Names count from 1 and concentrations from 0.5, so entry 2 is "Old 2" with 1.5. Each
        // entry has one point and takes 514 + 4 + 8 = 526 bytes.
        b += TResultRecV3::FromCurrent(Rec(QString("Old %1").arg(i + 1), i + 0.5)).Encode();
        b += Int32(1);
        b += Points({{0.5f, 1.5f}});
    }
    return b;
}

// The current header is the length byte 3, the text V04 and the record size 522, 8 bytes in all.
// Tests use it both to build files and as the expected start of written ones.
QByteArray Header()
{
    return QByteArray("\x03V04", 4) + Int32(522);
}

// Used before and after a call to show that a file's content did not change; a failure then prints
// two short hashes instead of the whole file.
QString Sha(const QString &path)
{
    return QCryptographicHash::hash(ReadAll(path), QCryptographicHash::Sha1).toHex();
}

} // namespace

// Most tests write real files into a temporary folder of their own, which is deleted with its
// QTemporaryDir object, so no test depends on what another left behind.
class TestResultFiles : public QObject
{
    Q_OBJECT
private slots:
    // Rows hold numbers as text with the separator of the default locale, so the locale is fixed
    // before any other test runs.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void appendWritesHeaderEntryAndTraceGolden()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("r.res");
        const TResultRec a = Rec("A", 1.0);
        // The file does not exist yet: the append creates it, writes the header first and answers
        // the new entry's number, counted from 1.
        QCOMPARE(AppendResultRecord(path, a, {}), 1);
        QByteArray b = ReadAll(path);
        // The last four bytes are the record size, low byte first: 0A 02 is 0x020A = 522.
        QCOMPARE(b.left(8), Hex("03 56 30 34 0A 02 00 00"));
        // An entry without points: the record, the Integer 0, nothing more.
        QCOMPARE(b.size(), 8 + 522 + 4);
        QCOMPARE(b.mid(8, 522), a.Encode());
        QCOMPARE(b.mid(530), Hex("00 00 00 00"));

        const TPlotDataList pts{{0.0f, 1.0f}, {0.25f, -2.5f}, {0.5f, 1e6f}};
        QCOMPARE(AppendResultRecord(path, Rec("B", 2.0), pts), 2);
        b = ReadAll(path);
        // The second entry starts at 534, where the first ended. It adds a record of 522 bytes, a
        // count of 4 and three points of 8, so the file ends at 1084; the points start at 534 +
        // 526 = 1060.
        QCOMPARE(b.size(), 534 + 522 + 4 + 24);
        QCOMPARE(b.mid(534 + 522, 4), Hex("03 00 00 00"));
        QCOMPARE(b.mid(534 + 526), Points(pts));
        // The first point is 0.0 and 1.0; as a little-endian Single, 1.0 is 00 00 80 3F.
        QCOMPARE(b.mid(534 + 526, 8), Hex("00 00 00 00 00 00 80 3F"));
    }

    void openResultFileGivesRowsInFileOrder()
    {
        TPromptsGuard prompts;
        QTemporaryDir dir;
        const QString path = dir.filePath("r.res");
        AppendResultRecord(path, Rec("A", 1.0), {{0.1f, 0.2f}});
        AppendResultRecord(path, Rec("B", 2.125), {});
        // The traces have 1, 0 and 500 points, so the entries take 534, 526 and 4526 bytes. A
        // reader can find the next record only by skipping as many points as each count says.
        AppendResultRecord(path, Rec("C", 3.0), TPlotDataList(500, TPlotData{1, 2}));
        const TResultFileRows rows = OpenResultFile(path);
        QVERIFY(rows.Exists);
        QVERIFY(!rows.Damaged);
        QCOMPARE(rows.Layout, rlCurrent);
        QCOMPARE(rows.Rows.size(), 3);
        QCOMPARE(rows.Rows[1][0], QString("2"));
        QCOMPARE(rows.Rows[1][2], QString("B"));
        QCOMPARE(rows.Rows[1][10], QString("2.12500"));
        QCOMPARE(rows.Rows[1][22], QString("0.50000"));
        QCOMPARE(rows.Rows[2][2], QString("C"));
        // WholeSize is the offset behind the last complete entry. In an undamaged file that is the
        // file's size.
        QCOMPARE(rows.WholeSize, QFileInfo(path).size());

        const TResultEntry e = ReadResultEntry(path, 3);
        QVERIFY(e.Found);
        QCOMPARE(e.Rec, Rec("C", 3.0));
        QCOMPARE(e.Points.size(), 500);
        QCOMPARE(e.Points[499], (TPlotData{1, 2}));
        const TResultEntry first = ReadResultEntry(path, 1);
        QCOMPARE(first.Points, (TPlotDataList{{0.1f, 0.2f}}));
        // Entry numbers run from 1 to the number of entries. A number outside that range is
        // answered with Found false and raises nothing.
        QVERIFY(!ReadResultEntry(path, 4).Found);
        QVERIFY(!ReadResultEntry(path, 0).Found);
    }

    void olderLayoutReadsWithEmptyRSquared()
    {
        TPromptsGuard prompts;
        QTemporaryDir dir;
        const QString path = dir.filePath("old.res");
        WriteAll(path, V3File(2));
        const TResultFileRows rows = OpenResultFile(path);
        QCOMPARE(rows.Layout, rlV3);
        QCOMPARE(rows.Rows.size(), 2);
        QVERIFY(!rows.Damaged);
        QCOMPARE(rows.Rows[1][2], QString("Old 2"));
        QCOMPARE(rows.Rows[1][10], QString("1.50000"));
        // The older record stores no R squared. The 0.5 that Rec set was lost when the entry was
        // written, and the cell stays empty instead of showing a zero.
        QCOMPARE(rows.Rows[1][22], QString());
        QCOMPARE(rows.Rows[1][23], QString("05/03/24  10:00:00"));
        const TResultEntry e = ReadResultEntry(path, 2);
        QVERIFY(e.Found);
        QCOMPARE(e.Layout, rlV3);
        QCOMPARE(e.Rec.R_Name, QString("Old 2"));
        QCOMPARE(e.Rec.R_Notes, QString("None"));
        QCOMPARE(e.Points, (TPlotDataList{{0.5f, 1.5f}}));
    }

    // The whole signature counts, including its length byte and the case of the letter, so even
    // "V04" with length 4 is read as the older layout. No signature is refused as unknown.
    void anySignatureButV04IsTheOlderLayout_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("V03") << QByteArray("\x03V03", 4);
        QTest::newRow("zeros") << QByteArray(4, '\0');
        QTest::newRow("length 4") << QByteArray("\x04V04", 4);
        QTest::newRow("v04 lower") << QByteArray("\x03v04", 4);
    }
    void anySignatureButV04IsTheOlderLayout()
    {
        QFETCH(QByteArray, signature);
        QByteArray b = V3File(1);
        // Only the first four bytes change. The record size 514 and the entry behind it stay, so
        // the rows differ in nothing but the signature.
        b.replace(0, 4, signature);
        // QBuffer works on the array itself without copying it, so the array has to outlive the
        // buffer. ReadResultRows takes any device, which spares the test a file.
        QBuffer buf(&b);
        buf.open(QIODevice::ReadOnly);
        const TResultFileRows rows = ReadResultRows(&buf);
        QCOMPARE(rows.Layout, rlV3);
        QCOMPARE(rows.Rows.size(), 1);
        QCOMPARE(rows.Rows[0][22], QString());
    }

    void shortFileShowsNoRowsAndAppendWritesAFreshHeader()
    {
        TPromptsGuard prompts;
        QTemporaryDir dir;
        const QString path = dir.filePath("short.res");
        WriteAll(path, Header());
        QVERIFY(OpenResultFile(path).Rows.isEmpty()); // a header alone: no rows, no notice
        WriteAll(path, QByteArray());
        QVERIFY(OpenResultFile(path).Rows.isEmpty());

        // A hundred bytes cannot hold a header and one record in either layout. Their first four
        // bytes are not V04 either, yet the append does not refuse them as an older file; it
        // starts afresh and answers entry 1.
        WriteAll(path, QByteArray(100, 'x'));
        QCOMPARE(AppendResultRecord(path, Rec("A", 1), {}), 1);
        const QByteArray b = ReadAll(path);
        QCOMPARE(b.left(8), Header());
        QCOMPARE(b.size(), 534);
        // What was there is kept beside the file, not lost.
        QCOMPARE(ReadAll(path + ".damaged"), QByteArray(100, 'x'));
    }

    void appendingToTheOlderLayoutIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("old.res");
        WriteAll(path, V3File(1));
        const QString before = Sha(path);
        // The question can be asked without trying an append. A path where no file exists yet is
        // no problem and gives an empty text, since the append would create the file.
        QVERIFY(ResultFileAppendProblem(path).contains("older layout"));
        QVERIFY(ResultFileAppendProblem(dir.filePath("new.res")).isEmpty());
        try {
            AppendResultRecord(path, Rec("A", 1), {});
            QFAIL("appended to an older-layout file");
        } catch (const EInOutError &e) {
            // The exception carries the same text that ResultFileAppendProblem answers, so an
            // operator reads the same reason whether it was asked for beforehand or not.
            QCOMPARE(e.Message(), ResultFileAppendProblem(path));
        }
        QCOMPARE(Sha(path), before);
    }

    // Damaged files are read up to the last whole entry; the operator hears how many were kept.
    void damagedFilesAreReadUpToTheLastWholeEntry_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("whole");
        const QByteArray rec = Rec("T", 9).Encode();
        QTest::newRow("record cut") << rec.left(300) << 2;
        QTest::newRow("count cut") << rec + Int32(0).left(2) << 2;
        // Three points need 24 bytes and only 20 follow, so the entry is not whole, although its
        // record and count are complete.
        QTest::newRow("points cut") << rec + Int32(3) + QByteArray(20, 'p') << 2;
        QTest::newRow("negative count") << rec + Int32(-1) + QByteArray(64, 'p') << 2;
        // The count times 8 bytes is 0x80000000, one more than a signed 32-bit integer can hold.
        // The length has to be compared with the rest of the file in a wider type, or it would
        // wrap to a negative number and seem to fit.
        QTest::newRow("count past end") << rec + Int32(0x10000000) + QByteArray(64, 'p') << 2;
        QTest::newRow("whole") << rec + Int32(1) + QByteArray(8, '\0') << 3;
    }
    void damagedFilesAreReadUpToTheLastWholeEntry()
    {
        QFETCH(QByteArray, tail);
        QFETCH(int, whole);
        TPromptsGuard prompts;
        QTemporaryDir dir;
        const QString path = dir.filePath("d.res");
        AppendResultRecord(path, Rec("A", 1), {{1, 1}});
        AppendResultRecord(path, Rec("B", 2), {});
        // The end of the second entry, at 8 + 534 + 526 = 1068. WholeSize has to stop here
        // whatever the tail contains.
        const qint64 good = QFileInfo(path).size();
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            f.write(tail);
        }
        const QString before = Sha(path);
        const bool damaged = whole == 2;
        // The message is expected only for damaged rows. The check for zero pending expectations
        // below then shows that it really appeared.
        if (damaged)
            prompts->ExpectMessage(QString("The result file \"%1\" is damaged after its last whole entry; "
                                           "entries recovered: 2.").arg(path),
                                   mtWarning, mrOk);
        const TResultFileRows rows = OpenResultFile(path);
        QCOMPARE(rows.Rows.size(), whole);
        QCOMPARE(rows.Damaged, damaged);
        QCOMPARE(prompts->PendingExpectations(), 0);
        if (damaged)
            QCOMPARE(rows.WholeSize, good);
        // Entry 3 is where the tail begins, so asking for it runs into the damage and reports it.
        // Entry 2 lies before the tail and is still found.
        const TResultEntry e = ReadResultEntry(path, 3);
        QCOMPARE(e.Found, !damaged);
        QCOMPARE(e.Damaged, damaged);
        QVERIFY(ReadResultEntry(path, 2).Found);
        QCOMPARE(Sha(path), before); // reading never changes the file

        if (damaged) {
            // The next append puts the unreadable tail aside and follows the last whole entry.
            QCOMPARE(AppendResultRecord(path, Rec("C", 3), {{2, 2}}), 3);
            // The side file receives exactly the removed bytes, without the good entries before
            // them. Afterwards the result file reads as undamaged and the new entry is number 3.
            QCOMPARE(ReadAll(path + ".damaged"), tail);
            const TResultFileRows after = OpenResultFile(path);
            QVERIFY(!after.Damaged);
            QCOMPARE(after.Rows.size(), 3);
            QCOMPARE(after.Rows[2][2], QString("C"));
            QCOMPARE(ReadResultEntry(path, 3).Points, (TPlotDataList{{2, 2}}));
        }
    }

    void damagedTailsGetDistinctSideFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("d.res");
        AppendResultRecord(path, Rec("A", 1), {});
        // The tails are 10 and 11 bytes long so that the side files can be told apart. Each round
        // damages the file and lets the next append repair it.
        for (int i = 0; i < 2; ++i) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            f.write(QByteArray(10 + i, 'z'));
            // Closing writes out what QFile has buffered. Without it the append, which opens the
            // file by its path, could miss the tail.
            f.close();
            AppendResultRecord(path, Rec("B", 2), {});
        }
        QCOMPARE(ReadAll(path + ".damaged"), QByteArray(10, 'z'));
        // The name ".damaged" is taken by then, so the second tail gets a number instead of
        // overwriting the first.
        QCOMPARE(ReadAll(path + ".damaged-2"), QByteArray(11, 'z'));
        QByteArray bytes = ReadAll(path);
        QBuffer buf(&bytes);
        QVERIFY(buf.open(QIODevice::ReadOnly));
        const TResultFileRows rows = ReadResultRows(&buf);
        QVERIFY(!rows.Damaged);
        QCOMPARE(rows.Rows.size(), 3);
    }

    // Appends remember where the file ended; a file changed behind the program's back (even
    // with the same size and time stamp) is walked again, so the new entry is still readable.
    void appendNoticesAFileChangedOutside()
    {
        TPromptsGuard prompts;
        QTemporaryDir dir;
        const QString path = dir.filePath("r.res");
        AppendResultRecord(path, Rec("A", 1), {});
        AppendResultRecord(path, Rec("B", 2), {{1, 1}});
        const QDateTime stamp = QFileInfo(path).lastModified();
        const qint64 size = QFileInfo(path).size();
        // Same size: entry A with two points, then bytes that are no entry.
        QByteArray other = Header() + Rec("A", 1).Encode() + Hex("02 00 00 00") + QByteArray(16, '\0');
        other += QByteArray(int(size - other.size()), 'g');
        QCOMPARE(qint64(other.size()), size);
        WriteAll(path, other);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Writing the file has changed its time stamp, so the old one is set again. Size and
            // time then both look untouched, and only the content can give the change away.
            QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
        QCOMPARE(QFileInfo(path).lastModified(), stamp);
        // Entry 2 is right because the changed file holds a single whole entry. Trusting the
        // remembered end would have answered 3 and put the record behind bytes that no reader can
        // pass.
        QCOMPARE(AppendResultRecord(path, Rec("C", 3), {}), 2);
        const TResultFileRows rows = OpenResultFile(path);
        QVERIFY(!rows.Damaged);
        QCOMPARE(rows.Rows.size(), 2);
        QCOMPARE(rows.Rows[1][2], QString("C"));
    }

    void missingFileSaysSo()
    {
        TPromptsGuard prompts;
        QTemporaryDir dir;
        // Two messages are expected, one from each call below. Neither call may create the file,
        // which the last check confirms.
        prompts->ExpectMessage("File does not Exist").ExpectMessage("File does not Exist");
        QVERIFY(!OpenResultFile(dir.filePath("none.res")).Exists);
        QVERIFY(!ReadResultEntry(dir.filePath("none.res"), 1).Found);
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(!QFileInfo::exists(dir.filePath("none.res")));
    }

    void unopenableFileShowsTheFileError()
    {
        TPromptsGuard prompts;
        QTemporaryDir dir;
        const QString path = dir.filePath("folder.res");
        // A folder with a result file's name exists but cannot be opened as a file, which makes
        // the open fail without touching any permissions.
        QVERIFY(QDir(dir.path()).mkdir("folder.res"));
        const QString text = QString("Cannot open file \"%1\". Is a directory").arg(path);
        prompts->ExpectError(text).ExpectError(text);
        const TResultFileRows rows = OpenResultFile(path);
        QVERIFY(rows.Rows.isEmpty());
        // The error is shown to the operator and also returned in Error, with no rows, so a caller
        // can tell a failed open from an empty file.
        QCOMPARE(rows.Error, text);
        QCOMPARE(ReadResultEntry(path, 1).Error, text);
        QCOMPARE(prompts->PendingExpectations(), 0);
    }

    // Tabs, line ends and the end mark 1A count as text, as do bytes above 127, which older files
    // need for their units. NUL and other control bytes such as 01 or 03 make a file binary.
    void isTextFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("text");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("tabs and line ends") << QByteArray("3\r\nRemote\tA\t\n\x1a") << true;
        QTest::newRow("latin-1") << QByteArray("\xb5g/m\xb3\t") << true;
        QTest::newRow("NUL") << QByteArray("abc\0def", 7) << false;
        QTest::newRow("result header") << Header() << false;
        // The control byte comes after 3000 letters, so looking at just the start of the file
        // would give the wrong answer.
        QTest::newRow("control late") << QByteArray(3000, 'a') + '\x01' << false;
        QTest::newRow("two blocks of text") << QByteArray(5000, 'a') << true;
    }
    void isTextFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, text);
        QTemporaryDir dir;
        const QString path = dir.filePath("f.res");
        WriteAll(path, bytes);
        QCOMPARE(IsTextFile(path), text);
    }

    void isTextFileCountsUnreadableAsBinary()
    {
        QTemporaryDir dir;
        // A missing file and a folder both answer false, although an empty file answers true. A
        // file that cannot be read is thus not taken for a text import.
        QVERIFY(!IsTextFile(dir.filePath("none.res")));
        QVERIFY(!IsTextFile(dir.path()));
    }

    // A cell counts only once its tab has been read, so "second" without a tab is dropped. The
    // result has one cell more than asked for: cell 0 stays empty for the row number. Cells beyond
    // the wanted number are ignored.
    void splitTabbedRow_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("text TAB text") << "first\tsecond" << QStringList{"", "first", "", ""};
        QTest::newRow("all terminated") << "a\tb\tc\t" << QStringList{"", "a", "b", "c"};
        QTest::newRow("empty cells") << "\t\tc\t" << QStringList{"", "", "", "c"};
        QTest::newRow("more than wanted") << "a\tb\tc\td\te\t" << QStringList{"", "a", "b", "c"};
        QTest::newRow("empty line") << "" << QStringList{"", "", "", ""};
    }
    void splitTabbedRow()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, cells);
        QCOMPARE(SplitTabbedRow(line, 3), cells);
    }

    void legacyColumnsMoveAndCounterIsBounded()
    {
        QString line1 = "Remote\tA\t";
        for (int c = 3; c <= 16; ++c)
            line1 += QString("c%1\t").arg(c);
        line1 += "05/03/24  10:00:00\t3\tPH\t"; // date in 17, runs in 18, nothing after
        // The first line is the counter of the next row to fill, and the rows follow. Two rows are
        // read, so the counter 1000000 is cut to 3, the row right behind them.
        const QByteArray text = ("1000000\r\n" + line1 + "\r\nfirst\tsecond\r\n").toLatin1();
        const TLegacyImport imp = ParseLegacyResults(text);
        QVERIFY(imp.Read);
        QCOMPARE(imp.Rows.size(), 2);
        QCOMPARE(imp.CurrentResultRow, 3);
        const QStringList &r = imp.Rows[0];
        QCOMPARE(r.size(), 24);
        // The older rows have the date in column 17 and the run text in 18. Reading moves them to
        // the places the current grid uses, 23 and 17.
        QCOMPARE(r[23], QString("05/03/24  10:00:00"));
        QCOMPARE(r[17], QString("3"));
        QCOMPARE(r[18], QString());
        QCOMPARE(r[16], QString("c16"));
        QCOMPARE(imp.Rows[1][1], QString("first"));
        QCOMPARE(imp.Rows[1][2], QString());
        // A counter below the rows read stays as the file says.
        QCOMPARE(ParseLegacyResults("2\r\na\t\r\nb\t\r\nc\t\r\n").CurrentResultRow, 2);
        // A counter below 1 is raised to 1. A first line that is no number at all makes the whole
        // parse fail, as the next check shows.
        QCOMPARE(ParseLegacyResults("-5\r\na\t\r\n").CurrentResultRow, 1);
        QVERIFY(!ParseLegacyResults("abc\r\na\t\r\n").Read);
    }

    void emptyLegacyFileMovesAsideWithoutBinary()
    {
        TPromptsGuard prompts;
        QTemporaryDir dir;
        const QString path = dir.filePath("empty.res");
        WriteAll(path, QByteArray());
        QVERIFY(IsTextFile(path));
        // An empty file counts as text, so the import accepts it and moves it to the backup name.
        // There are no rows to convert, so no binary file takes its place.
        const TLegacyImport imp = LoadResult(path, dir.path(), {"None"});
        QVERIFY(imp.Read);
        QVERIFY(imp.MovedToBackup);
        QCOMPARE(imp.BackupFileName, dir.filePath("empty.~res"));
        QVERIFY(!imp.Converted);
        QVERIFY(imp.Rows.isEmpty());
        QCOMPARE(imp.CurrentResultRow, 1);
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(QFileInfo::exists(dir.filePath("empty.~res")));
    }

    void legacyImportConvertsWithDayPlots()
    {
        TPromptsGuard prompts;
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("Plots"));
        QVERIFY(QDir(dir.path()).mkpath("Results"));
        // Cell 0 of the list becomes column 1 of the row, so index 9 is the concentration in
        // column 10 and index 22 the date in column 23. The closing tab matters, since an
        // unterminated last cell would be lost.
        auto row = [](const QString &name, const QString &conc, const QString &date) {
            QStringList cells;
            for (int c = 1; c <= 23; ++c)
                cells << QString();
            cells[0] = "Remote";
            cells[1] = name;
            cells[8] = QString::fromUtf8("µg/m³");
            cells[9] = conc;
            cells[17] = "PH";
            cells[22] = date;
            return cells.join('\t') + '\t';
        };
        const QString text = "3\r\n" + row("S1", "   12.50000", "05/03/24  10:00:00") + "\r\n"
                             + row("S2", "    0.25000", "06/03/24  11:30:00") + "\r\n"
                             + row("S3", "    1.00000", "05/03/24  09:00:00") + "\r\n";
        const QString res = dir.filePath("Results/old.res");
        // The older text files are Latin-1, one byte for each character, so the units must not be
        // written as UTF-8.
        WriteAll(res, text.toLatin1());
        const QByteArray original = ReadAll(res);
        // The day plot of 5 March holds another sample first, then S1 with two note lines.
        WriteAll(dir.filePath("Plots/05Mar24.rec"),
                 "05/03/24  09:00:00\r\nNotes: 0\r\n0.1 1.0 End\r\n"
                 "05/03/24  10:00:00\r\nNumber of notes: 2\r\nfirst note\r\n second\r\n"
                 "0.0\t1.5\r\n0.5   2.25\r\n1.0 3.0  End  \r\n9.9 9.9\r\n");
        // No plot for 6 March: the operator is told, the conversion goes on.
        prompts->ExpectMessage("06Mar24 File Plot does not exist", mtInformation, mrOk);
        // The day in the date column names the plot file: 05/03/24 leads to 05Mar24.rec in the
        // Plots folder. S1 and S3 share that file, while S2 of 6 March finds none.
        const TLegacyImport imp = LoadResult(res, dir.path(), {"None", "Tank 4"});
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(imp.Read);
        QVERIFY(imp.MovedToBackup);
        QVERIFY(imp.Converted);
        QCOMPARE(imp.EntriesWritten, 3);
        QCOMPARE(imp.CurrentResultRow, 3);
        // The original text lives on unchanged under the backup name, and the binary file takes
        // over the old name.
        QCOMPARE(ReadAll(dir.filePath("Results/old.~res")), original);
        QVERIFY(!IsTextFile(res));

        const QByteArray bin = ReadAll(res);
        QCOMPARE(bin.left(8), Header());
        const TResultEntry e1 = ReadResultEntry(res, 1);
        QVERIFY(e1.Found);
        QCOMPARE(e1.Rec.R_Name, QString("S1"));
        QCOMPARE(e1.Rec.R_units, QString::fromUtf8("µg/m³"));
        QCOMPARE(e1.Rec.R_concentration, 12.5);
        // The given lines come first as comma text, then the plot's note lines are joined on as
        // they are, without a separator. The blank before "second" is the note line's own leading
        // blank.
        QCOMPARE(e1.Rec.R_Notes, QString("None,\"Tank 4\"first note second"));
        // The import passes on no calibration for these rows, so its numbers and both modes are
        // stored as 0.
        QCOMPARE(e1.Rec.R_Slope, 0.0);
        QCOMPARE(e1.Rec.R_Rsquared, 0.0);
        QCOMPARE(e1.Rec.R_MMode, 0);
        QCOMPARE(e1.Rec.R_FType, 0);
        // Tabs and runs of blanks both separate the numbers. The word End closes the trace even
        // with blanks behind it, so the 9.9 pair that follows is not read.
        QCOMPARE(e1.Points, (TPlotDataList{{0.0f, 1.5f}, {0.5f, 2.25f}, {1.0f, 3.0f}}));
        const TResultEntry e2 = ReadResultEntry(res, 2);
        QCOMPARE(e2.Rec.R_Name, QString("S2"));
        QVERIFY(e2.Points.isEmpty());
        // A second sample of the same day reads the same plot file.
        const TResultEntry e3 = ReadResultEntry(res, 3);
        QCOMPARE(e3.Rec.R_Notes, QString("None,\"Tank 4\""));
        // The sample is found by its date and time text. S3 matches the first block of the file
        // and S1 the second, though their rows stand in the other order.
        QCOMPARE(e3.Points, (TPlotDataList{{0.1f, 1.0f}}));
        // Three entries of 526 bytes with four points in total, three for S1 and one for S3, make
        // 8 + 1578 + 32 = 1618 bytes.
        QCOMPARE(bin.size(), 8 + 3 * 526 + 4 * 8);
    }

    void legacyBackupNameTakenLeavesTheTextInPlace()
    {
        TPromptsGuard prompts;
        QTemporaryDir dir;
        const QString res = dir.filePath("x.res");
        WriteAll(res, "2\r\nRemote\tA\t\r\n");
        // An existing backup is never overwritten. The rows are still read and returned for
        // display, but without a backup there is no conversion, and both files keep their bytes.
        WriteAll(dir.filePath("x.~res"), "older backup");
        const TLegacyImport imp = LoadResult(res, dir.path(), {"None"});
        QVERIFY(imp.Read);
        QVERIFY(!imp.MovedToBackup);
        QVERIFY(!imp.Converted);
        QCOMPARE(imp.Rows.size(), 1);
        QCOMPARE(ReadAll(res), QByteArray("2\r\nRemote\tA\t\r\n"));
        QCOMPARE(ReadAll(dir.filePath("x.~res")), QByteArray("older backup"));
    }

    // Matched tells whether the sample's date line was found, Failed whether its block could not
    // be read to the end. Points read before a bad line are kept, so "bad number" has one point
    // and Failed set.
    void legacyPlotParsing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("matched");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("notes");
        const QByteArray head = "05/03/24  10:00:00\r\nNotes: 1\r\nnote\r\n";
        QTest::newRow("no such sample") << QByteArray("other\r\n1 2 End\r\n") << false << false << 0 << 0;
        QTest::newRow("ends at End") << head + "1 2\r\n3 4 End\r\n5 6\r\n" << true << false << 2 << 1;
        QTest::newRow("ends at file end") << head + "1 2\r\n3 4\r\n" << true << false << 2 << 1;
        QTest::newRow("bad number") << head + "1 2\r\nx 4\r\n" << true << true << 1 << 1;
        QTest::newRow("one number") << head + "1\r\n" << true << true << 0 << 1;
        QTest::newRow("bad count") << QByteArray("05/03/24  10:00:00\r\nNotes: many\r\n") << true << true << 0 << 0;
        // The count is only an upper limit: the notes end with the file and this is no failure.
        // Reserving space by the count alone would ask for a billion lines.
        QTest::newRow("count past end") << QByteArray("05/03/24  10:00:00\r\nNotes: 999999999\r\na\r\n") << true << false << 0 << 1;
        QTest::newRow("no count line") << QByteArray("05/03/24  10:00:00\r\n") << true << true << 0 << 0;
        QTest::newRow("exponent") << head + "1e-1 -2.5E+2 End\r\n" << true << false << 1 << 1;
    }
    void legacyPlotParsing()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, matched);
        QFETCH(bool, failed);
        QFETCH(int, points);
        QFETCH(int, notes);
        const TLegacyPlot p = ParseLegacyPlot(text, "05/03/24  10:00:00");
        QCOMPARE(p.Matched, matched);
        QCOMPARE(p.Failed, failed);
        QCOMPARE(p.Points.size(), points);
        QCOMPARE(p.NoteLines.size(), notes);
    }

    void rowsGoIntoTheResultsGrid()
    {
        TStringGridModel grid(24, 3);
        grid.NumberColumn(0);
        QList<QStringList> rows;
        for (int i = 1; i <= 4; ++i) {
            QStringList r(24);
            r[0] = QString::number(i);
            r[1] = QString("T%1").arg(i);
            r[23] = "05/03/24  10:00:00";
            rows << r;
        }
        // The last argument is the next row to fill. The heading is row 0, the four results are
        // rows 1 to 4 and row 5 stays free, so the grid grows from 3 rows to 6.
        FillResultGrid(grid, rows, 5);
        QCOMPARE(grid.RowCount(), 6); // four rows and the next one to fill
        QCOMPARE(grid.Cells(1, 4), QString("T4"));
        QCOMPARE(grid.Cells(23, 1), QString("05/03/24  10:00:00"));
        QCOMPARE(grid.Cells(0, 2), QString("2"));
        // Without rows and with row 1 as the next, two rows would be enough, yet the grid keeps
        // its six.
        FillResultGrid(grid, {}, 1);
        QCOMPARE(grid.RowCount(), 6); // never shrinks
    }

    void rowRoundTripThroughTheFile()
    {
        TPromptsGuard prompts;
        QTemporaryDir dir;
        const QString path = dir.filePath("r.res");
        QStringList row(24);
        row[1] = "Flow Time";
        row[2] = "Stack";
        row[9] = QString::fromUtf8("ng/m³");
        row[10] = "   48.00000";
        row[11] = "    1.23456";
        row[15] = "  500.00000";
        row[16] = "20 (pg)";
        row[17] = "1 of 1";
        row[18] = "PH";
        row[23] = "05/03/24  10:00:00";
        // The calibration goes in as an argument and comes back in cells 19 to 22, although the
        // row left them empty.
        const TResultRec rec = ResultRowToRecord(row, {"None"}, {0.1f, 1.0f, 1.0f, 1.0f, 0, 0});
        AppendResultRecord(path, rec, {});
        const TResultFileRows rows = OpenResultFile(path);
        QCOMPARE(rows.Rows.size(), 1);
        const QStringList &got = rows.Rows[0];
        for (int c : {1, 2, 9, 16, 17, 18, 23})
            QCOMPARE(got[c], row[c]);
        QCOMPARE(got[10], QString("48.00000"));
        QCOMPARE(got[11], QString("1.23456"));
        // Cell 12 was empty in the row. The record can only hold a number there, so it returns as
        // a formatted zero and not as an empty text.
        QCOMPARE(got[12], QString("0.00000"));
        QCOMPARE(got[15], QString("500.00000"));
        QCOMPARE(got[19], QString("0.10000"));
        QCOMPARE(got[22], QString("1.00000"));
    }
};

// The guiless variant starts only a core application, so the tests also run on a machine without a
// display.
QTEST_GUILESS_MAIN(TestResultFiles)
#include "tst_resultfiles.moc"
