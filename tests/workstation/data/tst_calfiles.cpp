// Calibration files: exact text, loading into the calibration grid, bounded counters, and
// saving that never loses the previous file.

#include "workstation/data/MyRecords.h"

#include "TestSupport.h"
#include "platform/core/StringGridModel.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A file that cannot be opened reads as empty bytes, just like an empty file, so a comparison with
// non-empty expected text fails instead of crashing.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Must stay void: by default QVERIFY and QCOMPARE leave the function with a plain return. A
// failure here is recorded, but only this helper stops, not the calling test.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The calibration grid: 10 columns, 25 rows, column 0 numbers the rows.
TStringGridModel *CalGrid()
{
    // The caller owns the grid; the tests wrap it in a unique_ptr.
    auto *g = new TStringGridModel(10, 25);
    return g;
}

// Nine cells for grid columns 1 to 9. The padding spaces are part of the values, since the tests
// compare them character for character.
const QStringList PointA{"YES", " 20.00", " 10.00", "  132.09800", "   14.21000", "  120.50000", "    0.12300", "   -0.16200", "05/03/24  10:00:00"};
const QStringList PointB{"NO", "N/A", "N/A", "  264.19600", "   27.00000", "  241.00000", "    0.00000", "    0.00000", "05/03/24  10:10:00"};
const QStringList PointC{"YES", " 21.00", "  5.00", "   70.00000", "    8.00000", "   60.00000", "    1.00000", "    0.70000", "05/03/24  10:20:00"};

void Fill(TStringGridModel &g, int row, const QStringList &cells)
{
    // List index 0 lands in column 1, so the row-number column is left alone.
    for (int c = 0; c < cells.size(); ++c)
        g.SetCells(c + 1, row, cells[c]);
}

QByteArray Line(const QStringList &cells)
{
    // Each cell is followed by a tab, the last one included, so nine cells give nine tabs before
    // the CR LF.
    return (cells.join('\t') + "\t\r\n").toLatin1();
}

} // namespace

// Qt Test runs the private slots as tests, calling initTestCase first and pairing a slot with the
// table from its _data namesake. Tests that touch the disk work in their own QTemporaryDir, which
// is removed when the test returns.
class TestCalFiles : public QObject
{
    Q_OBJECT
private slots:
    // Keeps conversions that use the default QLocale independent of the machine's regional
    // settings.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void saveWritesTheExactText()
    {
        QTemporaryDir dir;
        std::unique_ptr<TStringGridModel> g(CalGrid());
        Fill(*g, 1, PointA);
        Fill(*g, 2, PointB);
        Fill(*g, 3, PointC);
        // The counter names the next free row, so counter 4 saves rows 1 to 3. This cell sits in
        // row 4 itself and would show up in the file if the loop ran one row too far.
        g->SetCells(1, 4, "stray cell beyond the counter");
        const QString path = dir.filePath("c.cal");
        SaveCalibration(path, *g, 4, "pg", "Peak Height");
        QCOMPARE(ReadAll(path), "4\r\n" + Line(PointA) + Line(PointB) + Line(PointC) + "pg,Peak Height\r\n");
    }

    // Counter 1 means no points: the unit line follows the counter directly, and loading it back
    // still counts as complete.
    void counterOneHoldsOnlyCounterAndUnit()
    {
        QTemporaryDir dir;
        std::unique_ptr<TStringGridModel> g(CalGrid());
        const QString path = dir.filePath("empty.cal");
        SaveCalibration(path, *g, 1, "ng", "Peak Area");
        QCOMPARE(ReadAll(path), QByteArray("1\r\nng,Peak Area\r\n"));
        std::unique_ptr<TStringGridModel> back(CalGrid());
        const TCalibrationFile cal = LoadCalibration(path, *back);
        QVERIFY(cal.Complete);
        QCOMPARE(cal.NextCalRow, 1);
        QCOMPARE(cal.Unit, QString("ng"));
        QCOMPARE(cal.UnitIndex, 1);
        QCOMPARE(cal.MeasureModeIndex, 1);
        QCOMPARE(cal.MeasureFlag, QString("PA"));
        QCOMPARE(back->RowCount(), 25);
    }

    void loadFillsTheGridAndRoundTrips()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("c.cal");
        WriteAll(path, "4\r\n" + Line(PointA) + Line(PointB) + Line(PointC) + "pg,Peak Height\r\n");
        std::unique_ptr<TStringGridModel> g(CalGrid());
        // Row 10 is past the three loaded points, so the load must leave it as it was.
        g->SetCells(1, 10, "untouched");
        const TCalibrationFile cal = LoadCalibration(path, *g);
        QVERIFY(cal.Complete);
        QCOMPARE(cal.NextCalRow, 4);
        QCOMPARE(cal.Points.size(), 3);
        QCOMPARE(cal.Unit, QString("pg"));
        QCOMPARE(cal.UnitIndex, 0);
        QCOMPARE(cal.MeasureModeIndex, 0);
        QCOMPARE(cal.MeasureModeText, QString("Peak Height"));
        QCOMPARE(cal.MeasureFlag, QString("PH"));
        for (int c = 1; c <= 9; ++c) {
            QCOMPARE(g->Cells(c, 1), PointA[c - 1]);
            QCOMPARE(g->Cells(c, 3), PointC[c - 1]);
        }
        QCOMPARE(g->Cells(1, 10), QString("untouched"));
        // Saving from the loaded values alone must reproduce the input byte for byte, padding and
        // line ends included.
        const QString again = dir.filePath("again.cal");
        SaveCalibration(again, *g, cal.NextCalRow, cal.Unit, cal.MeasureModeText);
        QCOMPARE(ReadAll(again), ReadAll(path));
    }

    void gridGrowsToTheCounterPlusOne()
    {
        QTemporaryDir dir;
        QByteArray text = "26\r\n";
        for (int i = 0; i < 25; ++i)
            text += Line(PointA);
        text += "pg,Peak Height\r\n";
        const QString path = dir.filePath("big.cal");
        WriteAll(path, text);
        std::unique_ptr<TStringGridModel> g(CalGrid());
        const TCalibrationFile cal = LoadCalibration(path, *g);
        QCOMPARE(cal.NextCalRow, 26);
        // Counter 26 brings 25 points in rows 1 to 25 and leaves row 26 free, which with row 0
        // makes 27 rows. The initial 25 rows end at index 24, so without growth the last point
        // would have no row.
        QCOMPARE(g->RowCount(), 27);
        QCOMPARE(g->Cells(1, 25), QString("YES"));
    }

    // Counters read from the file are bounded by the point lines present.
    void counterIsBoundedByTheLinesPresent_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("nextCalRow");
        QTest::addColumn<bool>("unitRead");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("complete");
        // Two point lines are present, so the counter drops from 1000000 to 3. The unit line after
        // them is still recognised, but the file is not complete because the promised points are
        // missing.
        QTest::newRow("huge counter, unit kept") << "1000000\r\n" + Line(PointA) + Line(PointB) + "ng,Peak Area\r\n" << 3 << true << "ng" << false;
        // The largest 32-bit int: adding one to it unbounded would overflow.
        QTest::newRow("huge counter, cut after points") << "2147483647\r\n" + Line(PointA) + Line(PointB) << 3 << false << "" << false;
        // Counters below 1 are raised to 1, and the file still counts as complete.
        QTest::newRow("zero counter") << QByteArray("0\r\npg,Peak Height\r\n") << 1 << true << "pg" << true;
        QTest::newRow("negative counter") << QByteArray("-7\r\nng,Peak Height\r\n") << 1 << true << "ng" << true;
        QTest::newRow("counter not a number") << QByteArray("four\r\n") + Line(PointA) << 1 << false << "" << false;
        QTest::newRow("empty file") << QByteArray() << 1 << false << "" << false;
        QTest::newRow("empty unit is pg") << QByteArray("1\r\n,Peak Area\r\n") << 1 << true << "pg" << true;
        // Bare LF line ends are accepted, and a unit line without a measure mode is enough for a
        // complete file.
        QTest::newRow("LF line ends") << QByteArray("2\n") + Line(PointA).replace("\r\n", "\n") + "ng\n" << 2 << true << "ng" << true;
    }
    void counterIsBoundedByTheLinesPresent()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, nextCalRow);
        QFETCH(bool, unitRead);
        QFETCH(QString, unit);
        QFETCH(bool, complete);
        QTemporaryDir dir;
        const QString path = dir.filePath("c.cal");
        WriteAll(path, text);
        std::unique_ptr<TStringGridModel> g(CalGrid());
        const TCalibrationFile cal = LoadCalibration(path, *g);
        QCOMPARE(cal.NextCalRow, nextCalRow);
        // Holds for every row of the table: the points fill rows 1 to nextCalRow - 1.
        QCOMPARE(cal.Points.size(), nextCalRow - 1);
        QCOMPARE(cal.UnitRead, unitRead);
        if (unitRead)
            QCOMPARE(cal.Unit, unit);
        QCOMPARE(cal.Complete, complete);
        // The grid must not grow to the size the file claims, only to what its lines support.
        QCOMPARE(g->RowCount(), 25);
        // Each data row that yields points starts with PointA, hence YES in the first cell.
        if (nextCalRow > 1)
            QCOMPARE(g->Cells(1, 1), QString("YES"));
    }

    void unknownModeSelectsNothing()
    {
        const TCalibrationFile cal = ParseCalibrationText("1\r\npg,Peak Width\r\n");
        QVERIFY(cal.UnitRead);
        // An unknown mode gives index -1 and an empty flag, yet the unit on the same line is still
        // read.
        QCOMPARE(cal.MeasureModeIndex, -1);
        QVERIFY(cal.MeasureFlag.isEmpty());
        // Unit line fields match regardless of surrounding spaces and letter case.
        QCOMPARE(ParseCalibrationText("1\r\n pg , peak area \r\n").MeasureModeIndex, 1);
    }

    void missingFileLoadsNothingSilently()
    {
        TPromptsGuard prompts;
        QTemporaryDir dir;
        std::unique_ptr<TStringGridModel> g(CalGrid());
        const TCalibrationFile cal = LoadCalibration(dir.filePath("none.cal"), *g);
        QVERIFY(!cal.Complete);
        QCOMPARE(cal.NextCalRow, 1);
        QVERIFY(!cal.UnitRead);
    }

    void saveErrorsReachTheCallerAndKeepTheOldFile()
    {
        QTemporaryDir dir;
        std::unique_ptr<TStringGridModel> g(CalGrid());
        Fill(*g, 1, PointA);
        QVERIFY_THROWS_EXCEPTION(EInOutError, SaveCalibration(dir.filePath("no/such/folder/c.cal"), *g, 2, "pg", "Peak Height"));
        const QString ro = dir.filePath("ro.cal");
        // Differs from what the save below would write (counter 2 and a point), so any overwrite
        // shows in the final comparison.
        WriteAll(ro, "1\r\npg,Peak Height\r\n");
        QVERIFY(QFile::setPermissions(ro, QFileDevice::ReadOwner));
        QVERIFY_THROWS_EXCEPTION(EInOutError, SaveCalibration(ro, *g, 2, "pg", "Peak Height"));
        QCOMPARE(ReadAll(ro), QByteArray("1\r\npg,Peak Height\r\n"));
    }

    void nonLatin1TextIsWrittenAsQuestionMark()
    {
        std::unique_ptr<TStringGridModel> g(CalGrid());
        g->SetCells(1, 1, QString::fromUtf8("YES€"));
        // The euro sign has no Latin-1 code and becomes a question mark, while the degree sign has
        // one and is kept as the single byte B0.
        g->SetCells(2, 1, QString::fromUtf8("20 °C"));
        const QByteArray text = CalibrationFileText(*g, 2, "pg", "Peak Height");
        // The literal is split because C is a hex digit and would otherwise be read as part of the
        // \xb0 escape.
        QVERIFY(text.startsWith("2\r\nYES?\t20 \xb0" "C\t"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCalFiles)
#include "tst_calfiles.moc"
