// The main window's exports and prints (offscreen): every export of the four grids written
// through the "&Export" menu and read back by independent readers (openpyxl, Python's csv,
// pdftotext, xmllint and ElementTree), the chart menu's pictures and series data, printing to
// PDF through the print seam, and the overwrite question.
// OV_SCREENSHOT_DIR=<dir> keeps the printed and exported PDFs' pages as PNG (pdftoppm -r 60).

#include "MainWindowBench.h"

#include "platform/core/ChartModel.h"
#include "platform/core/SafeSave.h"
#include "platform/core/ScriptedComPort.h"
#include "platform/core/ShellOpen.h"
#include "platform/core/StringGridModel.h"
#include "platform/ui/ChartView.h"
#include "platform/ui/PrintDialogs.h"
#include "workstation/core/GridExports.h"
#include "workstation/core/SampleAnalysis.h"
#include "workstation/instrument/DMunit.h"
#include "workstation/ui/ExportCommands.h"
#include "workstation/ui/MainForm.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>
#include <qcustomplot.h>

namespace {

// The system's Python (Debian's, with openpyxl), which may not be the first python3 on PATH.
QJsonValue Python(const char *script, const QString &file)
{
    // A failed script only logs a warning here. Output that is not JSON parses to a null document,
    // so the caller gets an empty object, whose toArray() is empty, and the caller's row count
    // check is what fails.
    int rc = 0;
    const QByteArray out = RunProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), file}, &rc);
    if (rc != 0)
        qWarning() << "python failed on" << file;
    const QJsonDocument d = QJsonDocument::fromJson(out);
    return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
}

// Each cell keeps its Python type name beside its value, so a test can tell the text "0012" from
// the number 12. An empty cell arrives with a null value.
const char *XlsxReader = R"(
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([[{"t": type(c.value).__name__, "v": c.value} for c in row] for row in ws.iter_rows()]))
)";
// newline='' leaves line breaks to the csv module, so a break inside a quoted field stays in that
// field. Fields arrive as strings, with no conversion to numbers.
const char *CsvReader = R"(
import sys, json, csv
print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))))
)";
// Each record is a list of tag and text pairs rather than a dictionary, so order and repeated tags
// survive. An element without text gives null, which the emptiness check in xmlFile catches.
const char *XmlReader = R"(
import sys, json, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(json.dumps({"root": root.tag, "records": [[[e.tag, e.text] for e in rec] for rec in root]}))
)";

// A file that cannot be opened gives an empty array, the same as an empty file. Tests that care
// about the difference check QFile::exists as well.
QByteArray FileBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Flattens a row from either reader: workbook cells are objects, so their "v" is taken, while CSV
// cells are plain strings. Numbers lose their formatting on the way and a null becomes an empty
// string, so cell types are checked on the raw JSON instead.
QStringList JsonRow(const QJsonValue &row)
{
    QStringList out;
    for (const QJsonValue &v : row.toArray())
        out << (v.isObject() ? v.toObject().value("v").toVariant().toString() : v.toString());
    return out;
}

} // namespace

// One window serves all the tests, which Qt Test runs in the order of declaration: the grids are
// filled once in initTestCase and later tests rely on them. A test that changes the results grid
// has to put it back, as printing_grids does. Answers to dialogs are queued before the action that
// opens them. QObject must stay the first base, as moc requires.
class TestExports : public QObject, protected TMainWindowBench
{
    Q_OBJECT
    QStringList opened; // documents handed to the shell

    // An absolute path inside the temporary folder. overwriteAsks opens a file here directly, and
    // QFile creates no folders, so Results must exist by then.
    QString Results(const QString &name) const { return dir.filePath("Results/" + name); }
    // Looks up by object name, not by the visible text, and only among the menu's own actions, not
    // in submenus. The helpers use the result at once, so the name has to match; nullptr means it
    // did not.
    static QAction *Item(QMenu *menu, const QString &name)
    {
        for (QAction *a : menu->actions())
            if (a->objectName() == name)
                return a;
        return nullptr;
    }
    QAction *Find(const QString &name) { return Item(w->ExportMenu, name); }
    // Chooses the grid that an export will take: page 0 is the results, page 2 the detector test
    // (tab 0) or the spiking test (tab 1), page 3 the series reports.
    void ShowPage(int page, int tab = 0)
    {
        w->Pager->setCurrentIndex(page);
        w->TabSet1->setCurrentIndex(tab);
    }
    // The export of the shown grid, answered with name (no extension: the default one is added).
    void Export(const QString &item, const QString &name)
    {
        // The answer is queued first because trigger() runs the whole export before it returns.
        // The count of 0 afterwards proves that the save dialog was really asked for.
        P().ExpectSaveFile(name);
        // The enabled state of the items is judged after this signal. It has to come before
        // trigger(), since a disabled QAction ignores a trigger.
        emit w->ExportMenu->aboutToShow(); // the operator opens the menu
        Find(item)->trigger();
        QCOMPARE(P().PendingExpectations(), 0);
    }

    void FillResults()
    {
        TStringGridModel *g = Ws().sgResults;
        // Row 0 holds the titles, rows 1 and 2 get text and rows 3 to 5 stay empty. The exports
        // are expected to stop at the last row with text, so the readers must find 3 rows, not 6.
        g->SetRowCount(6);
        QStringList r1(24);
        r1[ResultCol::Type] = "Remote";
        // A comma, quotes and a line break in one cell force the CSV writer to quote and to double
        // the quotes.
        r1[ResultCol::Name] = "Smith, \"A\"\nsecond line";
        // The leading zeros would be lost if a writer turned this column into numbers.
        r1[ResultCol::ID] = "0012";
        r1[ResultCol::Method] = "Default.msf";
        r1[ResultCol::Time] = "10";
        r1[ResultCol::Flow] = "2.5";
        // Characters outside ASCII, followed through each file format to show that the encoding
        // holds.
        r1[ResultCol::Units] = "µg/m³";
        r1[ResultCol::Concentration] = "48.0";
        r1[ResultCol::PeakHt] = "12.5";
        r1[ResultCol::Flag] = "PH,O";
        r1[ResultCol::Slope] = "0.1";
        r1[ResultCol::DateTime] = "14/12/26  10:00:00";
        g->SetRow(1, r1);
        // Several columns are left empty here, Flow among them, so that the XML test can see what
        // becomes of a cell without text.
        QStringList r2(24);
        r2[ResultCol::Type] = "Direct";
        r2[ResultCol::Name] = "Tap";
        r2[ResultCol::ID] = "T2";
        r2[ResultCol::Units] = "pg";
        r2[ResultCol::Concentration] = "100.5";
        r2[ResultCol::DateTime] = "14/12/26  10:05:00";
        g->SetRow(2, r2);
        // With Time hidden, the columns after it move one place to the left in the written files.
        // The expected indexes below depend on this.
        g->HideColumn(ResultCol::Time);
        // The reports print this path under their title, and the PDF and print tests look for it.
        Ws().State.resultFile = Results("River.res");
    }
    // The first cell of each row is the row-number column, which the exports leave out. The empty
    // titles at the end of the spiking and series grids are deliberate input for the header
    // comparison in workbooks.
    void FillServiceGrids()
    {
        TStringGridModel *d = Ws().sgDetectorTest;
        d->SetRow(0, {"", "Lamp SN", "Reference", "E1", "E10", "E100", "E1000", "R1", "R10", "R100", "R1000", "Date / Time"});
        d->SetRow(1, {"", "SN-7", "101.5", "1.5", "15.2", "150.3", "1500.1", "2.1", "21.0", "210.4", "2104.0", "14 Dec 2026 10:00"});
        TStringGridModel *s = Ws().sgSpikingTest;
        s->SetRow(0, {"", "Trap", "Date", "Mass", "Peak", "Area", "Recovery", "Note", ""});
        s->SetRow(1, {"", "T1", "14/12/2026", "100", "55.5", "120.25", "98.5", "ok", ""});
        TStringGridModel *r = Ws().sgSeriesReports;
        r->SetRow(0, {"", "Name", "Tube 1", "Mass 1", "Tube 2", "Mass 2", "Total", "", ""});
        r->SetRow(1, {"", "Series µg/m³", "A", "12.5", "B", "0.5", "13.0", "", ""});
    }

private slots:
    void initTestCase()
    {
        // Documents are recorded instead of being opened in a real viewer. The hook captures this,
        // so it is set before the window exists and removed only after the window is gone.
        SetShellOpenHook([this](const QString &path) {
            opened << path;
            return 42;
        });
        // The window comes first because Ws() reaches the grids through w, which is null until
        // then.
        StartMainWindow(QSize(1100, 760));
        FillResults();
        FillServiceGrids();
    }
    void cleanupTestCase()
    {
        StopMainWindow();
        SetShellOpenHook(nullptr);
    }

    void menuOnEveryExportButton()
    {
        // The three buttons share one menu object, so what an item exports depends on the page
        // shown and not on the button pressed.
        QCOMPARE(w->actResultsExport->menu(), w->ExportMenu);
        QCOMPARE(w->actServiceExport->menu(), w->ExportMenu);
        QCOMPARE(w->actSeriesExport->menu(), w->ExportMenu);
        QStringList items;
        for (QAction *a : w->ExportMenu->actions())
            items << a->text();
        QCOMPARE(items, QStringList({"Excel", "CSV", "PDF", "XML"}));
        // The same items are judged anew after each change of page: XML is for the results page
        // alone, Excel for all three.
        for (int page : {0, 2, 3}) {
            ShowPage(page);
            emit w->ExportMenu->aboutToShow();
            QCOMPARE(Find("actExportXML")->isEnabled(), page == 0);
            QVERIFY(Find("actExportExcel")->isEnabled());
        }
    }

    // Every grid as a workbook: the titles row, no row-number column, no hidden column, rows
    // up to the last with text; only the grid's number columns as numbers.
    void workbooks_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<int>("numericCol"); // index in the written row
        QTest::addColumn<int>("textCol");
        QTest::addColumn<QString>("textValue");
        // mid(1) drops the title of the row-number column, so every title now sits one place
        // lower. That is why Time is then removed at its column number minus 1.
        QStringList results = ResultGridTitles().mid(1);
        results.removeAt(ResultCol::Time - 1);
        // A column before Time is written at its number minus 1, a column after it at its number
        // minus 2. In the detector grid nothing is hidden, so Reference, column 2, is written at
        // index 1.
        QTest::newRow("results") << 0 << 0 << results << (ResultCol::Concentration - 2) << (ResultCol::ID - 1) << "0012";
        QTest::newRow("detector test") << 2 << 0 << QStringList{"Lamp SN", "Reference", "E1", "E10", "E100", "E1000", "R1", "R10", "R100", "R1000", "Date / Time"} << 1 << 0 << "SN-7";
        QTest::newRow("spiking") << 2 << 1 << QStringList{"Trap", "Date", "Mass", "Peak", "Area", "Recovery", "Note", ""} << 2 << 1 << "14/12/2026";
        QTest::newRow("series") << 3 << 0 << QStringList{"Name", "Tube 1", "Mass 1", "Tube 2", "Mass 2", "Total", "", ""} << 2 << 0 << "Series µg/m³";
    }
    void workbooks()
    {
        QFETCH(int, page);
        QFETCH(int, tab);
        QFETCH(QStringList, header);
        QFETCH(int, numericCol);
        QFETCH(int, textCol);
        QFETCH(QString, textValue);
        ShowPage(page, tab);
        // Page and tab make the name unique, for example book-2-1 for the spiking grid. No row
        // meets the file of another, which would bring up the overwrite question.
        const QString name = Results(QStringLiteral("book-%1-%2").arg(page).arg(tab));
        Export("actExportExcel", name + ".xls"); // a typed .xls becomes .xlsx
        QVERIFY(QFile::exists(name + ".xlsx"));
        QVERIFY(!QFile::exists(name + ".xls"));
        const QJsonArray rows = Python(XlsxReader, name + ".xlsx").toArray();
        // The results grid has two filled rows and the other three grids have one, plus the titles
        // in each case.
        QCOMPARE(rows.size(), page == 0 ? 3 : 2); // titles + the filled rows
        QStringList got = JsonRow(rows[0]);
        while (got.size() > header.size() && got.last().isEmpty())
            got.removeLast();
        // Empty titles at the end may or may not come back as cells, so they are trimmed on both
        // sides. For the spiking grid want shrinks from 8 to 7 titles, and a got of 8 with an
        // empty last one then shrinks to 7 too. got is never cut below want, so a lost title still
        // fails.
        QStringList want = header;
        while (!want.isEmpty() && want.last().isEmpty())
            want.removeLast();
        while (got.size() > want.size() && got.last().isEmpty())
            got.removeLast();
        QCOMPARE(got, want);
        const QJsonObject number = rows[1].toArray()[numericCol].toObject();
        // openpyxl returns a whole number such as the Mass of 100 as int and 101.5 as float, so
        // both types count as a number.
        QVERIFY2(number.value("t").toString() == "float" || number.value("t").toString() == "int",
                 qPrintable(number.value("t").toString()));
        const QJsonObject text = rows[1].toArray()[textCol].toObject();
        // The text column must stay a string: "0012" must not become 12, nor "14/12/2026" a date.
        QCOMPARE(text.value("t").toString(), QString("str"));
        QCOMPARE(text.value("v").toString(), textValue);
        if (page == 0) {
            QCOMPARE(number.value("v").toDouble(), 48.0);
            QCOMPARE(rows[1].toArray()[ResultCol::Units - 2].toObject().value("v").toString(), QString("µg/m³"));
        }
    }

    void csvFiles()
    {
        ShowPage(0);
        // This name has no extension and the file read back is results-csv.csv. The series export
        // further down gives the extension itself and must not get a second one.
        Export("actExportCSV", Results("results-csv"));
        const QJsonArray rows = Python(CsvReader, Results("results-csv.csv")).toArray();
        // Three records, although the file has more lines than that: the name in row 1 contains a
        // line break.
        QCOMPARE(rows.size(), 3);
        QStringList header = ResultGridTitles().mid(1);
        header.removeAt(ResultCol::Time - 1);
        QCOMPARE(JsonRow(rows[0]), header);
        const QStringList r1 = JsonRow(rows[1]);
        QCOMPARE(r1[ResultCol::Name - 1], QString("Smith, \"A\"\nsecond line"));
        QCOMPARE(r1[ResultCol::ID - 1], QString("0012"));
        QCOMPARE(r1[ResultCol::Units - 2], QString("µg/m³"));
        // CSV keeps the text of the grid, "48.0" with its decimal, where the workbook holds the
        // number 48.
        QCOMPARE(r1[ResultCol::Concentration - 2], QString("48.0"));
        ShowPage(3);
        Export("actExportCSV", Results("series.csv"));
        const QJsonArray series = Python(CsvReader, Results("series.csv")).toArray();
        QCOMPARE(JsonRow(series[1]).first(), QString("Series µg/m³"));
    }

    void pdfFiles_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("results") << 0 << 0 << QStringList{"Results Report", "File name: " + Results("River.res"), "µg/m³", "Concentration"};
        QTest::newRow("detector test") << 2 << 0 << QStringList{"Detector Test Results", "Lamp SN", "SN-7"};
        QTest::newRow("spiking") << 2 << 1 << QStringList{"Spiking Results", "Recovery"};
        QTest::newRow("series") << 3 << 0 << QStringList{"Series Analysis", "Series µg/m³"};
    }
    void pdfFiles()
    {
        QFETCH(int, page);
        QFETCH(int, tab);
        QFETCH(QStringList, texts);
        ShowPage(page, tab);
        const QString name = Results(QStringLiteral("report-%1-%2.pdf").arg(page).arg(tab));
        // The list collects paths across tests, so it is emptied to make the comparison below mean
        // exactly one document, this one.
        opened.clear();
        Export("actExportPDF", name);
        QCOMPARE(opened, QStringList{name}); // opened in the PDF reader afterwards
        const QString text = PdfText(name);
        for (const QString &t : texts)
            QVERIFY2(text.contains(t), qPrintable(t + " not in:\n" + text));
        KeepPages(name, QFileInfo(name).baseName());
        // No file with a name starting with a dot may remain beside the report, such as a
        // temporary one. The Files filter keeps "." and ".." out of the list.
        QVERIFY(QDir(dir.filePath("Results")).entryList(QStringList{".*"}, QDir::Files | QDir::Hidden).isEmpty());
    }

    void xmlFile()
    {
        ShowPage(0);
        Export("actExportXML", Results("results.xml"));
        // Starting at -1 makes the test fail if the program never reports an exit code. With
        // --noout xmllint only checks that the file is well formed.
        int rc = -1;
        RunProgram("xmllint", {"--noout", Results("results.xml")}, &rc);
        QCOMPARE(rc, 0);
        const QJsonObject x = Python(XmlReader, Results("results.xml")).toObject();
        QCOMPARE(x.value("root").toString(), QString("root"));
        const QJsonArray records = x.value("records").toArray();
        // The titles become the tags of the elements, not a record of their own, so two filled
        // rows give two records.
        QCOMPARE(records.size(), 2);
        QHash<QString, QString> r1;
        for (const QJsonValue &e : records[0].toArray())
            r1.insert(e.toArray()[0].toString(), e.toArray()[1].toString());
        QCOMPARE(r1.value("Flow"), QString("2.5")); // still Flow with "Time" hidden
        QVERIFY(!r1.contains("Time"));
        QCOMPARE(r1.value("Units"), QString("µg/m³"));
        QCOMPARE(r1.value("ID"), QString("0012"));
        // A cell without text must give no element at all: the second record has no Flow, rather
        // than an empty one.
        for (const QJsonValue &rec : records)
            for (const QJsonValue &e : rec.toArray())
                QVERIFY2(!e.toArray()[1].toString().isEmpty(), qPrintable(e.toArray()[0].toString()));
        // On the other pages it is disabled, and nothing is written even when it is triggered.
        ShowPage(2);
        emit w->ExportMenu->aboutToShow();
        QVERIFY(!Find("actExportXML")->isEnabled());
        // Enabled by force because a disabled action ignores trigger(). This way the command
        // itself has to refuse the page, not just the menu.
        Find("actExportXML")->setEnabled(true);
        Find("actExportXML")->trigger();
        QCOMPARE(P().PendingExpectations(), 0);
    }

    // Never overwritten without asking, about the name really written; "No" keeps the old file.
    void overwriteAsks()
    {
        ShowPage(0);
        const QString name = Results("keep.csv");
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old bytes");
        f.close();
        P().ExpectSaveFile(Results("keep")); // the extension is added: the question is about keep.csv
        // The text comes from the same function as the program's own question, called with the
        // full name, so the match proves which file was asked about.
        P().ExpectMessage(TExportCommands::OverwriteText(name), mtConfirmation, mrNo);
        Find("actExportCSV")->trigger();
        QCOMPARE(P().PendingExpectations(), 0);
        QCOMPARE(FileBytes(name), QByteArray("old bytes"));
        P().ExpectSaveFile(name);
        P().ExpectMessage(TExportCommands::OverwriteText(name), mtConfirmation, mrYes);
        Find("actExportCSV")->trigger();
        // Type is the first title once the row-number column is dropped, so this start shows that
        // the old bytes were replaced.
        QVERIFY(FileBytes(name).startsWith("Type,"));
        // A cancelled dialog writes nothing.
        P().ExpectSaveFile(Results("never.csv"), false);
        Find("actExportCSV")->trigger();
        QVERIFY(!QFile::exists(Results("never.csv")));
    }

    // A folder the file cannot be created in: the error box, and no file, not even a stray one.
    void unwritableFolder()
    {
        // A "folder" that is a file: nobody, root included, can create a file in it.
        const QString notAFolder = dir.filePath("plain-file");
        QFile plain(notAFolder);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        ShowPage(0);
        // Each format has its own writer, so each is tried. The results page is shown and the
        // signal is sent before each trigger, which keeps XML enabled as well.
        for (const char *item : {"actExportExcel", "actExportPDF", "actExportCSV", "actExportXML"}) {
            P().ExpectSaveFile(notAFolder + "/x");
            P().ExpectError(QString());
            emit w->ExportMenu->aboutToShow();
            Find(item)->trigger();
            QCOMPARE(P().PendingExpectations(), 0);
            QVERIFY2(P().Records().last().Text.startsWith("Cannot create file"), qPrintable(P().Records().last().Text));
        }
        QCOMPARE(FileBytes(notAFolder), QByteArray());

        const QString locked = dir.filePath("locked");
        QVERIFY(QDir().mkpath(locked));
        // Only the right to write is taken away. Reading must stay possible, or the listing at the
        // end would come back empty whatever the folder held.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        if (QFileInfo(locked).isWritable()) // root writes anywhere
            QSKIP("this user can write to a read-only folder");
        ShowPage(0);
        for (const char *item : {"actExportExcel", "actExportPDF", "actExportCSV"}) {
            P().ExpectSaveFile(locked + "/x");
            P().ExpectError(QString());
            emit w->ExportMenu->aboutToShow();
            Find(item)->trigger();
            QVERIFY(P().Records().last().Text.startsWith("Cannot create file"));
        }
        QVERIFY(QDir(locked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

    // A writer that fails half-way leaves the old file and no temporary file.
    void failedWriterLeavesTheOldFile()
    {
        const QString name = dir.filePath("half.bin");
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("the old content");
        f.close();
        bool threw = false;
        try {
            // The writer gets a temporary name and fails after part of the data is closed on disk.
            // If a QVERIFY inside the lambda fails, it leaves only the lambda without throwing,
            // and the check of threw then fails the test.
            SaveThroughTemporary(name, [](const QString &temp) {
                QFile t(temp);
                QVERIFY(t.open(QIODevice::WriteOnly));
                t.write("half of the new");
                t.close();
                throw EInOutError("disk full");
            });
        } catch (const EInOutError &) {
            threw = true;
        }
        QVERIFY(threw);
        QCOMPARE(FileBytes(name), QByteArray("the old content"));
        // Hidden files are listed too, so a leftover with a dot in front and "half" in its name
        // would show up beside half.bin.
        QCOMPARE(QDir(dir.path()).entryList({"*half*"}, QDir::Files | QDir::Hidden), QStringList{"half.bin"});
    }

    void chartPictures_data()
    {
        // The first bytes show the format really written, whatever the name says. Each row uses
        // its own file name, even where case is ignored, so no overwrite question comes up.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("bmp") << "trace.bmp" << QByteArray("BM");
        QTest::newRow("BMP") << "TRACE2.BMP" << QByteArray("BM");
        QTest::newRow("jpg") << "trace.jpg" << QByteArray::fromHex("FFD8");
        QTest::newRow("png") << "trace.png" << QByteArray::fromHex("89504E470D0A1A0A");
        QTest::newRow("no extension: bitmap") << "trace3" << QByteArray("BM");
    }
    void chartPictures()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, magic);
        ShowPage(0);
        TChartView *chart = w->chtSignal;
        QMenu *menu = w->findChild<QMenu *>("chtSignalMenu");
        QVERIFY(menu);
        P().ExpectSaveFile(dir.filePath(file));
        Item(menu, "miChartSaveAs")->trigger();
        QCOMPARE(P().PendingExpectations(), 0);
        // Only a name without an extension gets one: trace3 is written as trace3.bmp, while
        // TRACE2.BMP is kept as typed.
        const QString written = QFileInfo(file).suffix().isEmpty() ? dir.filePath(file + ".bmp") : dir.filePath(file);
        QVERIFY(FileBytes(written).startsWith(magic));
        const QImage img(written);
        // A picture that cannot be decoded gives a null image of size 0 by 0, so this also proves
        // that the file is complete enough to load. The limits below rule out a chart that was
        // never laid out.
        QCOMPARE(img.size(), chart->Plot()->size());
        QVERIFY(img.width() > 300 && img.height() > 150);
    }

    // "Save to CSV" and "Save to Excel" of the calibration chart's menu write the signal chart.
    void chartSeriesData()
    {
        TChartModel *signal = Ws().SignalChart;
        // An existing first series is reused and cleared, so the chart holds exactly the 50 points
        // added below, whether or not it had a series before.
        TChartSeries *s = signal->SeriesCount() > 0 ? signal->Series(0) : signal->AddSeries("Signal", skFastLine, 0xFFFF0000);
        s->Clear();
        // The divisor is 60.0 because an integer division would make every X zero. The last point,
        // i = 49, has X of about 0.8167 and Y of 17.25.
        for (int i = 0; i < 50; ++i)
            s->AddXY(i / 60.0, 5 + 0.25 * i);
        QMenu *menu = w->findChild<QMenu *>("chtCalibrationMenu");
        QVERIFY(menu);
        auto item = [&](const char *name) { return Item(menu, name); };
        P().ExpectSaveFile(Results("plot"));
        item("miChartSaveCsv")->trigger();
        const QJsonArray rows = Python(CsvReader, Results("plot.csv")).toArray();
        // One row of titles and 50 points, so point i is in row i + 1, with X in column 1 and Y in
        // column 2.
        QCOMPARE(rows.size(), 51);
        for (int i = 0; i < 50; ++i) {
            const QJsonArray r = rows[i + 1].toArray();
            // X values such as 1/60 have no finite decimal form, so the text read back is compared
            // with a tolerance.
            QVERIFY(std::abs(r[1].toString().toDouble() - s->XValue(i)) < 1e-6);
            QVERIFY(std::abs(r[2].toString().toDouble() - s->YValue(i)) < 1e-6);
        }
        P().ExpectSaveFile(Results("plot.xls"));
        item("miChartSaveExcel")->trigger();
        const QJsonArray book = Python(XlsxReader, Results("plot.xlsx")).toArray();
        QCOMPARE(book.size(), 51);
        // Row 50 is the last point, i = 49, so a Y of 17.25 is expected as a number in the third
        // column.
        QVERIFY(std::abs(book[50].toArray()[2].toObject().value("v").toDouble() - s->YValue(49)) < 1e-6);
    }

    void chartPrintIsText()
    {
        QMenu *menu = w->findChild<QMenu *>("chtSignalMenu");
        // The scripted print dialogs send the next print to this file, so it must be set before
        // the action is triggered.
        printing.OutputFile = dir.filePath("chart.pdf");
        Item(menu, "miChartPrint")->trigger();
        KeepPages(dir.filePath("chart.pdf"), "chart");
        // QFile::copy does not replace an existing file, so a chart.pdf already in that folder
        // stays as it is.
        if (!qEnvironmentVariable("OV_SCREENSHOT_DIR").isEmpty())
            QFile::copy(dir.filePath("chart.pdf"), QDir(qEnvironmentVariable("OV_SCREENSHOT_DIR")).filePath("chart.pdf"));
        // pdftotext finds only real text, so the axis title shows up here only if the chart was
        // drawn as text and not as a picture.
        QVERIFY2(PdfText(dir.filePath("chart.pdf")).contains("Time (min)"), qPrintable(PdfText(dir.filePath("chart.pdf"))));
        printing.PreviewFile = dir.filePath("preview.pdf");
        Item(menu, "miChartPreview")->trigger();
        // The counter belongs to the shared printing object and is compared with a fixed 1, so a
        // test that opens a preview before this one would break it.
        QCOMPARE(printing.PreviewCalls, 1);
        QVERIFY(PdfText(dir.filePath("preview.pdf")).contains("Time (min)"));
    }

    void printing_grids()
    {
        TStringGridModel *g = Ws().sgResults;
        // Earlier tests may have printed through the same object, so later checks compare with
        // this starting value rather than with 0.
        const int calls = printing.PrintCalls;
        // An empty grid: nothing printed, no dialog.
        const QList<QStringList> saved = [&] {
            // The rows are copied, titles included, because the steps below overwrite the grid
            // that other tests read.
            QList<QStringList> rows;
            for (int r = 0; r < g->RowCount(); ++r)
                rows << g->Row(r);
            return rows;
        }();
        g->ClearNormalCells();
        ShowPage(0);
        w->actResultsPrint->trigger();
        QCOMPARE(printing.PrintCalls, calls);

        // Rows 1 and 3 filled, row 2's Type empty: row 1 alone is printed.
        g->SetRowCount(70);
        g->SetCells(ResultCol::Type, 1, "Remote");
        g->SetCells(ResultCol::Name, 1, "alpha");
        g->SetCells(ResultCol::Name, 2, "no type");
        g->SetCells(ResultCol::Type, 3, "Direct");
        g->SetCells(ResultCol::Name, 3, "gamma");
        printing.OutputFile = dir.filePath("one.pdf");
        w->actResultsPrint->trigger();
        QCOMPARE(printing.PrintCalls, calls + 1);
        // The dialog must offer pages 1 to 1, since a single row fits on one page.
        QCOMPARE(printing.ProposedFrom, 1);
        QCOMPARE(printing.ProposedTo, 1);
        QString text = PdfText(dir.filePath("one.pdf"));
        QVERIFY2(text.contains("alpha"), qPrintable(text));
        QVERIFY(!text.contains("gamma"));
        QVERIFY(text.contains("Results Report"));
        // The printed report has a space before the colon, unlike the exported PDF, where pdfFiles
        // looks for "File name: ".
        QVERIFY(text.contains("File name : " + Ws().State.resultFile));
        QVERIFY(text.contains("page 1/1"));
        KeepPages(dir.filePath("one.pdf"), "print-one");

        // 60 rows span pages, each with the titles row and the framed title.
        for (int r = 1; r <= 60; ++r) {
            // Every row needs a Type, since the first row without one ends the printing, as the
            // step before showed.
            g->SetCells(ResultCol::Type, r, "Remote");
            g->SetCells(ResultCol::Name, r, QStringLiteral("Sample %1").arg(r));
        }
        printing.OutputFile = dir.filePath("many.pdf");
        w->actResultsPrint->trigger();
        const int pages = PdfPages(dir.filePath("many.pdf"));
        QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
        // The highest page the dialog offers has to agree with the pages really written.
        QCOMPARE(printing.ProposedMax, pages);
        text = PdfText(dir.filePath("many.pdf"));
        // One match per page proves that the title is repeated on each. The sample names contain
        // neither of the counted words, so they cannot add to the totals.
        QCOMPARE(text.count("Results Report"), pages);
        QCOMPARE(text.count("Concentration"), pages);
        QVERIFY(text.contains(QStringLiteral("page 1/%1").arg(pages)));
        QVERIFY(text.contains("Sample 60"));
        KeepPages(dir.filePath("many.pdf"), "print-many");

        // A range of pages: 2-2 is one page; Cancel writes nothing.
        printing.OutputFile = dir.filePath("range.pdf");
        printing.ChooseFrom = printing.ChooseTo = 2;
        w->actResultsPrint->trigger();
        // Set back before the checks, because a failing check returns at once and would leave the
        // range in force for later prints. Cancel is reset early for the same reason.
        printing.ChooseFrom = printing.ChooseTo = 0;
        QCOMPARE(PdfPages(dir.filePath("range.pdf")), 1);
        // Page numbers still refer to the whole report: the only page in this file is page 2 of
        // all the pages, not page 1 of 1.
        QVERIFY(PdfText(dir.filePath("range.pdf")).contains(QStringLiteral("page 2/%1").arg(pages)));
        printing.OutputFile = dir.filePath("cancelled.pdf");
        printing.Cancel = true;
        w->actResultsPrint->trigger();
        printing.Cancel = false;
        QVERIFY(!QFile::exists(dir.filePath("cancelled.pdf")));

        // The detector test grid.
        ShowPage(2, 0);
        printing.OutputFile = dir.filePath("detector.pdf");
        w->actServicePrint->trigger();
        text = PdfText(dir.filePath("detector.pdf"));
        QVERIFY(text.contains("Detector Test Report"));
        // This report writes "Page" with a capital, unlike the results report, and the search is
        // case sensitive.
        QVERIFY(text.contains("Page 1/1"));
        KeepPages(dir.filePath("detector.pdf"), "print-detector");

        // The grid has 70 rows at this point. It is cleared, the saved rows are written back from
        // row 0, and the row count is cut last, so that no sample rows from this test remain.
        g->ClearCells();
        for (int r = 0; r < saved.size(); ++r)
            g->SetRow(r, saved[r]);
        g->SetRowCount(int(saved.size()));
    }
};

// Makes a main function that creates the application and runs the slots. The moc output is
// included below because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestExports)
#include "tst_exports.moc"
