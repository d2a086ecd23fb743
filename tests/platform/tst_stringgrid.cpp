/*
 * Checks a string grid model on its own, together with the CSV, XML, ini, text-decoding and
 * fixed-length string code around it. Grid methods take the column first, while Qt model indexes
 * take the row first, so g.Cells(2, 1) and g.index(1, 2) name the same cell. The cases that write
 * files share one temporary directory and keep apart by using different file names in it. Expected
 * CSV and XML are compared as exact text or bytes, so a change of separator, line ending or naming
 * shows up here.
 */
#include "platform/core/Csv.h"
#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "platform/core/ShortString.h"
#include "platform/core/StringGridModel.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestStringGrid : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void cellsAndBounds()
    {
        TStringGridModel g(3, 2);
        g.SetCells(2, 1, "x");
        QCOMPARE(g.Cells(2, 1), QString("x"));
        g.SetCells(5, 1, "out of range");  // ignored, no growth
        g.SetCells(1, 9, "out of range");
        QCOMPARE(g.ColCount(), 3);
        QCOMPARE(g.RowCount(), 2);
        QCOMPARE(g.Cells(5, 1), QString());
        g.SetRowCount(4);
        QCOMPARE(g.Cells(2, 1), QString("x"));
        // Going down to two columns and back to three shows that the text is discarded, not just
        // out of sight.
        g.SetColCount(2);
        g.SetColCount(3);
        QCOMPARE(g.Cells(2, 1), QString()); // cut columns are gone
    }

    void csvRoundTripsAwkwardTexts()
    {
        TStringGridModel g(4, 3);
        // A comma, a quote or a line break written bare would be read back as structure, splitting
        // the cell or the row.
        const QStringList row1 = {"1", "a,b", "say \"hi\"", "two\nlines"};
        const QStringList row2 = {"2", " padded ", "", QString::fromUtf8("µg/m³")};
        g.SetRow(0, {"#", "Name", "Note", "Unit"});
        g.SetRow(1, row1);
        g.SetRow(2, row2);
        const QString path = dir.filePath("grid.csv");
        g.SaveToCSV(path);
        // The reader starts at 1 x 1, so the three rows and four columns checked below can come
        // from the file alone: loading resizes the grid.
        TStringGridModel h(1, 1);
        h.LoadFromCSV(path);
        QCOMPARE(h.RowCount(), 3);
        QCOMPARE(h.ColCount(), 4);
        QCOMPARE(h.Row(1), row1);
        QCOMPARE(h.Row(2), row2);
        // The round trip would pass with any format the writer and reader agree on, so the bytes
        // are checked too. The header takes 16 bytes, CR LF two more, and "1," makes 20; no byte
        // order mark comes first.
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QCOMPARE(f.readAll().left(20), QByteArray("#,Name,Note,Unit\r\n1,"));
    }

    void csvWithoutFixedCells()
    {
        // Logs keep only the non-fixed cells: neither the header row nor the number column.
        TStringGridModel g(3, 3);
        g.SetRow(0, {"No", "A", "B"});
        g.SetRow(1, {"1", "a1", "b1"});
        g.SetRow(2, {"2", "a2", "b2"});
        const TCsvRange body{1, 1};
        QCOMPARE(g.ToCSV(body), QString("a1,b1\r\na2,b2\r\n"));
        TStringGridModel h(3, 2);
        h.SetRow(0, {"No", "A", "B"});
        // Reading with the same range puts the first text at column 1, row 1. The header row
        // survives and the grid grows from two rows to three.
        h.FromCSV(g.ToCSV(body), body);
        QCOMPARE(h.RowCount(), 3);
        QCOMPARE(h.Row(0), QStringList({"No", "A", "B"}));
        // The number column was not in the text, so its cell in the added row is empty.
        QCOMPARE(h.Row(2), QStringList({"", "a2", "b2"}));
    }

    void hiddenColumnsKeepTheirIndex()
    {
        TStringGridModel g(4, 2);
        g.SetRow(0, {"0", "A", "B", "C"});
        g.SetRow(1, {"1", "a", "b", "c"});
        g.HideColumn(2);
        QCOMPARE(g.Cells(3, 1), QString("c"));
        // Row 0, column 1, hidden columns skipped: of A, B and C the hidden B drops out, and so
        // does the number column.
        TCsvRange export_{0, 1, true};
        QCOMPARE(g.ToCSV(export_), QString("A,C\r\na,c\r\n"));
        const QString xml = dir.filePath("g.xml");
        // Elements are named by their column, whatever is hidden before them; empty cells and
        // empty rows are left out.
        g.SetRowCount(4);
        g.SetRow(3, {"3", "", "b3", "c3"});
        // The names belong to columns 1 to 3 in turn, and the hidden column 2 still uses up "B",
        // so column 3 stays "C". A blank cannot stand in an XML name, hence Type_name.
        g.SaveToXML(xml, "results", "result", {"Type name", "B", "C"});
        QFile f(xml);
        f.open(QIODevice::ReadOnly);
        const QByteArray x = f.readAll();
        QVERIFY(x.contains("<Type_name>a</Type_name>"));
        QVERIFY(x.contains("<C>c</C>"));
        QVERIFY(x.contains("<C>c3</C>"));
        QVERIFY(!x.contains(">b<"));
        QVERIFY(!x.contains(">A<")); // fixed row left out
        QVERIFY(!x.contains("<Type_name/>"));
        QCOMPARE(x.count("<result>"), 2); // row 2 is empty
        g.UnHideColumnsAll();
        QVERIFY(!g.IsHiddenColumn(2));
    }

    void rowsMoveWithTheirColours()
    {
        TStringGridModel g(2, 4);
        g.SetCells(1, 2, "red row");
        g.SetCellColor(1, 2, 0xFFFF0000);
        // One row goes in at row 1, so the red row moves from 2 to 3, and the cell it left must
        // not keep the colour.
        g.InsertRows(1, 1);
        QCOMPARE(g.Cells(1, 3), QString("red row"));
        QCOMPARE(g.CellColor(1, 3), 0xFFFF0000u);
        QCOMPARE(g.CellColor(1, 2), 0u);
        // Rows 1 and 2 go, which brings the red row from 3 to 1 and leaves 4 + 1 - 2 = 3 rows.
        g.RemoveRows(1, 2);
        QCOMPARE(g.Cells(1, 1), QString("red row"));
        QCOMPARE(g.CellColor(1, 1), 0xFFFF0000u);
        QCOMPARE(g.RowCount(), 3);
    }

    void columnWidthsInIni()
    {
        TStringGridModel g(3, 1);
        g.SetColWidth(1, 120);
        TIniFile ini(dir.filePath("w.ini"));
        g.SaveColSizes(ini, "ResGrigColumnSize");
        // The first ini object is still alive while a second one reads the same path, so the saved
        // widths must be visible without closing the first.
        TStringGridModel h(3, 1);
        h.LoadColSizes(TIniFile(dir.filePath("w.ini")), "ResGrigColumnSize");
        QCOMPARE(h.ColWidth(1), 120);
        QCOMPARE(h.ColWidth(0), g.ColWidth(0));
    }

    void editsThroughTheViewAreReported()
    {
        TStringGridModel g(3, 3);
        g.SetColumnEditable(2, true);
        int edited = -1;
        // Column and row are packed into one number: 21 means column 2, row 1. The start value -1
        // means no call.
        g.OnCellEdited = [&](int c, int r) { edited = c * 10 + r; };
        QVERIFY(!(g.flags(g.index(0, 2)) & Qt::ItemIsEditable)); // fixed row
        QVERIFY(!(g.flags(g.index(1, 1)) & Qt::ItemIsEditable));
        QVERIFY(g.flags(g.index(1, 2)) & Qt::ItemIsEditable);
        QVERIFY(g.setData(g.index(1, 2), "v"));
        QCOMPARE(edited, 21);
        QCOMPARE(g.Cells(2, 1), QString("v"));
    }

    // Text files of unknown origin: the mark decides, else UTF-8 when the bytes are UTF-8, else
    // Latin-1, a file ending inside what would be a UTF-8 sequence included (it loses nothing).
    void decodeText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9,1") << QString::fromUtf8("café,1");
        QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF\xC2\xB5g") << QString::fromUtf8("µg");
        // The length is given because the literal contains zero bytes, at the first of which the
        // array would otherwise end.
        QTest::newRow("UTF-16 mark") << QByteArray("\xFF\xFEx\0,\0", 6) << QString("x,");
        // Big-endian units: D83D DE00 is a valid pair, DC00 a low half alone, then y, then a high
        // half D800 at the end. Each lone half becomes U+FFFD.
        QTest::newRow("UTF-16 pair and halves") << QByteArray("\xFE\xFF\xD8\x3D\xDE\x00\xDC\x00\x00y\xD8\x00", 12)
                                                << QString::fromUtf8("\xF0\x9F\x98\x80\xEF\xBF\xBDy\xEF\xBF\xBD");
        QTest::newRow("Latin-1") << QByteArray("\xB5g,caf\xE9\r\n") << QString::fromUtf8("µg,café\r\n");
        QTest::newRow("Latin-1 ending in a lead byte") << QByteArray("1,caf\xE9") << QString::fromUtf8("1,café");
        QTest::newRow("Latin-1 ending in a cut sequence") << QByteArray("x\xE2\x82") << QString::fromLatin1("x\xE2\x82");
    }
    void decodeText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(DecodeText(bytes), text);
    }

    void missingCsvRaises()
    {
        TStringGridModel g(2, 2);
        QVERIFY_THROWS_EXCEPTION(EInOutError, g.LoadFromCSV(dir.filePath("missing.csv")));
    }

    void shortStrings()
    {
        // Capacity 10 gives 11 bytes: the length byte, five bytes of text and five zeros of
        // padding.
        const QByteArray units = EncodeShortString(QString::fromUtf8("µg/m³"), 10);
        QCOMPARE(units.size(), 11);
        QCOMPARE(quint8(units[0]), quint8(5)); // five Latin-1 bytes
        QCOMPARE(units.mid(1, 5), QByteArray("\xB5g/m\xB3"));
        QCOMPARE(units.mid(6), QByteArray(5, '\0'));
        QCOMPARE(DecodeShortString(units.constData(), 10), QString::fromUtf8("µg/m³"));
        QCOMPARE(DecodeShortString(EncodeShortString("abcdef", 3).constData(), 3), QString("abc"));
        // The Greek letter has no Latin-1 code and turns into a question mark, so the length stays
        // two.
        QCOMPARE(DecodeShortString(EncodeShortString(QString::fromUtf8("Ω1"), 5).constData(), 5), QString("?1"));
        // The length byte claims 200 characters in a three-byte array; without the limit of the
        // given capacity, decoding would read past its end.
        const char bad[] = {char(200), 'x', 'y'};
        QCOMPARE(DecodeShortString(bad, 2), QString("xy")); // length byte clamped
    }

    // A picture column: the cell's whole number picks the picture; anything else stays text, and
    // the files keep the text either way.
    void imageColumn()
    {
        TStringGridModel g(3, 5);
        // Column 2 gets two pictures, so 0 and 1 pick one, while 7 is out of range and "x" is no
        // number; both stay text.
        g.SetImageColumn(2, 2);
        const QStringList texts = {"Pass", "1", "0", "7", "x"};
        for (int r = 0; r < 5; ++r)
            g.SetCells(2, r, texts[r]);
        const QList<int> images = {-1, 1, 0, -1, -1}; // the title row is never a picture
        for (int r = 0; r < 5; ++r) {
            QCOMPARE(g.ImageIndex(2, r), images[r]);
            QCOMPARE(g.data(g.index(r, 2), TStringGridModel::ImageIndexRole).toInt(), images[r]);
            // A cell showing a picture gives no display text, or its number would be drawn beside
            // the picture. Cells still returns the number.
            QCOMPARE(g.data(g.index(r, 2), Qt::DisplayRole).toString(), images[r] >= 0 ? QString() : texts[r]);
            QCOMPARE(g.Cells(2, r), texts[r]);
        }
        QCOMPARE(g.ImageIndex(1, 1), -1);
        TCsvRange body;
        body.FromRow = 1;
        body.FromCol = 2;
        QCOMPARE(g.ToCSV(body), QString("1\r\n0\r\n7\r\nx\r\n"));
        // A picture count of 0 turns the column back into plain text.
        g.SetImageColumn(2, 0);
        QCOMPARE(g.data(g.index(1, 2), Qt::DisplayRole).toString(), QString("1"));
    }
};

QTEST_GUILESS_MAIN(TestStringGrid)
#include "tst_stringgrid.moc"
