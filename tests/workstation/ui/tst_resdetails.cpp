// The result details window (offscreen) over real result files: every field of an entry, the
// coefficient's label by fit type, the older layout without "R Squared", stepping to the next
// and previous result with the messages at both ends, the trace and its scales.
// OV_SCREENSHOT_DIR=<dir> keeps a picture of the window.

#include "TestSupport.h"

#include "platform/core/ChartModel.h"
#include "platform/core/ScriptedComPort.h"
#include "platform/core/StringGridModel.h"
#include "platform/ui/ChartView.h"
#include "platform/ui/PrintDialogs.h"
#include "workstation/core/SampleAnalysis.h"
#include "workstation/data/MyRecords.h"
#include "workstation/instrument/DMunit.h"
#include "workstation/ui/MainForm.h"
#include "workstation/ui/ResDetailsDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <QtEndian>

namespace {

// The fit type steers two more fields. It is the minute digit of the date, so type 0 gives
// "10:00:00" and type 1 gives "10:01:00", and it picks the coefficient: 0.00012 for type 1,
// 0.99987 otherwise. printDetails relies on both values for its type 0 entries.
TResultRec Entry(const QString &name, int fitType, double concentration)
{
    TResultRec r;
    r.R_Type = "Remote";
    r.R_Name = name;
    r.R_Id = "ID-" + name;
    r.R_Method = "Default.msf";
    r.R_Time = "10";
    r.R_Flow = "2.5";
    r.R_temp = "21.50";
    r.R_volume = "25 (l)";
    r.R_units = "µg/m³";
    r.R_Rep = "1 of 1";
    r.R_concentration = concentration;
    r.R_p_Height = 12.5;
    r.R_baseLine = 5.25;
    r.R_signal = 17.75;
    r.R_p_Area = 250.125;
    r.R_mass = 100.5;
    r.R_blank = "N/A";
    r.R_Flag = "PH";
    r.R_DateTime = "14/12/26  10:0" + QString::number(fitType) + ":00";
    r.R_Slope = 0.1;
    r.R_Intercept = 1;
    r.R_Coefficient = fitType == 1 ? 0.00012 : 0.99987;
    r.R_Rsquared = 0.99974;
    r.R_FType = fitType;
    r.R_MMode = 1;
    // The second note has a comma of its own, so the packed text must keep it apart from the comma
    // between notes. fieldsOfAnEntry expects exactly two lines back.
    r.R_Notes = NotesToCommaText({"first note", "second, with a comma"});
    return r;
}

// Gives 31 points, since the loop includes 30: x runs evenly from 0 to last, and y cycles through
// 5 to 11 because i % 7 is 0 to 6. scales() depends on those two extremes, and the tests that
// count points depend on the 31.
TPlotDataList Trace(float last)
{
    TPlotDataList pts;
    for (int i = 0; i <= 30; ++i)
        pts << TPlotData{last * float(i) / 30.0f, 5.0f + float(i % 7)};
    return pts;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and the tests share the files in dir. The
// "older layout" row of printDetails reads old.res, so olderLayoutHasNoRSquared has to stay above
// it and has to run in the same process.
class TestResDetails : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    // The result file with three entries. Tests that need a damaged file work on a copy, because
    // later tests still load this one whole.
    QString file;

private slots:
    void initTestCase()
    {
        // Expected texts such as "0.10000" and the typed "150.5" are written with a decimal point,
        // so the default locale must not follow the machine's settings.
        QLocale::setDefault(QLocale::c());
        file = dir.filePath("three.res");
        // Quadratic, least squares, quadratic; every trace ends at 3.0 min.
        AppendResultRecord(file, Entry("One", 1, 1.5), Trace(3.0f));
        // This concentration has 13 significant digits, more than the window shows, so the
        // rounding becomes visible in fieldsOfAnEntry.
        AppendResultRecord(file, Entry("Two", 0, 1234567.891234), Trace(3.0f));
        AppendResultRecord(file, Entry("Three", 1, 3.25), Trace(3.0f));
    }

    void fieldsOfAnEntry()
    {
        TPromptsGuard prompts;
        TfrmResDetails d;
        // The second argument counts entries from 1, so 2 selects "Two".
        d.Load(file, 2, 4);
        QCOMPARE(d.windowTitle(), QString("Result Details"));
        QCOMPARE(d.EditName->text(), QString("Two"));
        QCOMPARE(d.EditID->text(), QString("ID-Two"));
        QCOMPARE(d.EditUnit->text(), QString("µg/m³"));
        QCOMPARE(d.EditVolume->text(), QString("25 (l)"));
        QCOMPARE(d.EditRepeat->text(), QString("1 of 1"));
        // Worked through: 1234567.891234 cut to 11 digits is 1234567.8912, and filling up to five
        // decimals adds the last 0.
        QCOMPARE(d.EditConcentration->text(), QString("1234567.89120")); // 11 significant digits, 5 decimals
        QCOMPARE(d.EditPkArea->text(), QString("250.12500"));
        QCOMPARE(d.edtSlope->text(), QString("0.10000"));
        QCOMPARE(d.edtCC->text(), QString("0.99987"));
        QCOMPARE(d.edtRsquared->text(), QString("0.99974"));
        // The window has not been shown yet, so isVisible() would be false for every child.
        // isVisibleTo(&d) asks whether the field would appear once the window does.
        QVERIFY(d.edtRsquared->isVisibleTo(&d));
        QCOMPARE(d.edtFitType->text(), QString("Least Squares"));
        QCOMPARE(d.edtMeasureMode->text(), QString("Peak Area"));
        QCOMPARE(d.Label20->text(), QString("Correlation Coefficient (R):"));
        QCOMPARE(d.Memo->toPlainText(), QString("first note\nsecond, with a comma"));
        QCOMPARE(d.Series1->Count(), 31);
        QCOMPARE(d.Series1->XValue(30), 3.0);
        // The time axis ends half a minute after the last point: 3.0 gives 3.5 here, and 0.5 gives
        // 1.0 in olderLayoutHasNoRSquared.
        QCOMPARE(d.ChartModel->BottomAxis().Maximum, 3.5);
        QCOMPARE(d.ChartModel->BottomAxis().Title, QString("Time (min)"));
        QCOMPARE(d.ChartModel->Title(), QString("Signal History"));
        QVERIFY(d.bbtnPrint->isEnabled());
        // Without the variable the window is never shown, and the checks above work on the hidden
        // widgets.
        const QString folder = qEnvironmentVariable("OV_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            d.resize(1000, 640);
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            QVERIFY(d.grab().save(QDir(folder).filePath("result-details.png")));
        }
    }

    void steppingThroughTheFile()
    {
        TPromptsGuard prompts;
        TfrmResDetails d;
        d.Load(file, 2, 4); // CurrentResultRow 4: three results
        d.bbtnShowNext->click();
        QCOMPARE(d.EditName->text(), QString("Three"));
        QCOMPARE(d.Label20->text(), QString("Curvature:"));
        QCOMPARE(d.edtFitType->text(), QString("Quadratic"));
        // The expected message is registered before the click because it is answered while the
        // click is being handled. A pending count of 0 afterwards proves that it really appeared.
        prompts->ExpectMessage("Sorry no more data to be viewed", mtInformation, mrOk);
        d.bbtnShowNext->click();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(d.EditName->text(), QString("Three"));
        // Two steps back from "Three" pass "Two" and end on "One", so the next click meets the
        // lower end of the file.
        d.bbtnPrevious->click();
        d.bbtnPrevious->click();
        QCOMPARE(d.EditName->text(), QString("One"));
        QCOMPARE(d.Label20->text(), QString("Curvature:"));
        prompts->ExpectMessage("Sorry no more data to be viewed", mtInformation, mrOk);
        d.bbtnPrevious->click();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(d.EditName->text(), QString("One"));
        // The refused step must leave the row at 1 and not let it slip to 0, or a later step
        // forward would start from the wrong entry.
        QCOMPARE(d.Rules.Row, 1);
    }

    void olderLayoutHasNoRSquared()
    {
        const QString old = dir.filePath("old.res");
        // The older file is put together byte by byte. The explicit length takes four bytes: the
        // hex escape ends at V, which is no hex digit, and V, 0 and 3 follow.
        QByteArray b("\x03V03", 4);
        char n[4];
        // qToLittleEndian fixes the byte order whatever the host uses. The same buffer n is used
        // again for the point count, which is fine because append copies the bytes.
        qToLittleEndian<qint32>(514, n);
        b.append(n, 4);
        b += TResultRecV3::FromCurrent(Entry("Old", 0, 2.5)).Encode();
        // The count of 1 matches the single point that follows: two 4-byte floats, the time 0.5
        // and then the signal 1.5.
        qToLittleEndian<qint32>(1, n);
        b.append(n, 4);
        char pt[8];
        qToLittleEndian<float>(0.5f, pt);
        qToLittleEndian<float>(1.5f, pt + 4);
        b.append(pt, 8);
        QFile f(old);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(b);
        f.close();
        TPromptsGuard prompts;
        TfrmResDetails d;
        d.Load(old, 1, 2);
        QCOMPARE(d.EditName->text(), QString("Old"));
        QVERIFY(!d.edtRsquared->isVisibleTo(&d));
        QVERIFY(!d.Label24->isVisibleTo(&d));
        QCOMPARE(d.ChartModel->BottomAxis().Maximum, 1.0);
    }

    // "Print Details": the result details report of what the window shows, previewed over the
    // main window; "Filename :" with the result file on every page; the older layout has no
    // "R Squared :".
    void printDetails_data()
    {
        QTest::addColumn<bool>("older");
        QTest::newRow("current layout") << false;
        QTest::newRow("older layout") << true;
    }
    void printDetails()
    {
        QFETCH(bool, older);
        const QString source = older ? dir.filePath("old.res") : file;
        if (older)
            QVERIFY(QFile::exists(source)); // written by olderLayoutHasNoRSquared
        TPromptsGuard prompts;
        TScriptedPrintDialogs printing;
        printing.PreviewFile = dir.filePath(older ? "details-old.pdf" : "details.pdf");
        // The scripted dialogs live on this function's stack, so the previous ones are kept here
        // to be put back.
        TPrintDialogs *previous = SetPrintDialogs(&printing);
        QWidget main;
        TfrmResDetails d(nullptr, &main);
        d.Load(source, older ? 1 : 2, older ? 2 : 4);
        d.bbtnPrint->click();
        // Restored straight after the click and ahead of the checks: a failing QCOMPARE returns at
        // once and would leave the global pointer on a dead object.
        SetPrintDialogs(previous);
        QCOMPARE(printing.PreviewCalls, 1);
        QCOMPARE(printing.PreviewParent, &main);
        const QString text = PdfText(printing.PreviewFile);
        KeepPages(printing.PreviewFile, older ? "report-result-details-old" : "report-result-details", 100);
        QVERIFY2(QRegularExpression("^\\s*Result Details Report$", QRegularExpression::MultilineOption).match(text).hasMatch(),
                 qPrintable(text));
        // With MultilineOption, ^ and $ match at each line of the text and not just at its two
        // ends, so a pattern can demand a whole printed line.
        auto line = [&](const QString &pattern) {
            return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text).hasMatch();
        };
        QVERIFY(line(older ? "Name:\\s+Old\\s+Peak Ht :\\s+12\\.50000$" : "Name:\\s+Two\\s+Peak Ht :\\s+12\\.50000$"));
        // Holds for both rows, since "Two" and "Old" are both made with fit type 0 and so carry
        // the minute 00.
        QVERIFY(line("Unit :\\s+µg/m³\\s+Date/Time:\\s+14/12/26\\s+10:00:00$"));
        QVERIFY(line("Correlation Coefficient \\(R\\):\\s+0\\.99987"));
        // The path is escaped because its dots, and on some systems its backslashes, would
        // otherwise act as pattern characters.
        QVERIFY2(line("^\\s*Filename :\\s+" + QRegularExpression::escape(source) + "$"), qPrintable(text));
        QVERIFY(line("^\\s*Notes$"));
        QVERIFY(line("^\\s*first note$"));
        QVERIFY(line("^\\s*second, with a comma$"));
        QVERIFY(line("Signal History")); // the trace's chart, as vectors
        // Compares with !older, so one line demands the label in the current layout and its
        // absence in the older one.
        QCOMPARE(text.contains("R Squared :"), !older);
        if (!older)
            QVERIFY(line("Slope :\\s+0\\.10000\\s+R Squared :\\s+0\\.99974$"));
    }

    void missingAndShortFiles()
    {
        TPromptsGuard prompts;
        TfrmResDetails d;
        prompts->ExpectMessage("File does not Exist", mtInformation, mrOk);
        d.Load(dir.filePath("none.res"), 1, 2);
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(d.EditName->text().isEmpty());
        QCOMPARE(d.Series1->Count(), 0);
        // An entry the file does not hold whole (a cut tail) leaves the fields empty.
        const QString cut = dir.filePath("cut.res");
        QVERIFY(QFile::copy(file, cut));
        QFile f(cut);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Taking 20 bytes off the end damages just the last entry. Entry 3 is therefore refused,
        // while entry 2 of the same file still loads below.
        QVERIFY(f.resize(f.size() - 20));
        f.close();
        d.Load(cut, 3, 4);
        QVERIFY(d.EditName->text().isEmpty());
        d.Load(cut, 2, 4);
        QCOMPARE(d.EditName->text(), QString("Two"));
    }

    void scales()
    {
        TPromptsGuard prompts;
        TfrmResDetails d;
        d.Load(file, 1, 4);
        // Automatic: both "Auto" checked and disabled, the edits disabled.
        QVERIFY(d.cbAutomatic->isChecked());
        for (QCheckBox *b : {d.cbYMax, d.cbYMin}) {
            QVERIFY(b->isChecked());
            QVERIFY(!b->isEnabled());
        }
        QVERIFY(!d.ebYMax->isEnabled());
        QVERIFY(d.ChartModel->LeftAxis().Automatic);
        // The edits hold 200 and 0 while the automatic axis stands elsewhere. Unticking
        // "Automatic" below keeps the axis at 11 and does not jump to 200.
        QCOMPARE(d.ebYMax->text(), QString("200"));
        QCOMPARE(d.ebYMin->text(), QString("0"));

        d.cbAutomatic->setChecked(false);
        for (QCheckBox *b : {d.cbYMax, d.cbYMin}) {
            QVERIFY(!b->isChecked());
            QVERIFY(b->isEnabled());
        }
        QVERIFY(d.ebYMax->isEnabled() && d.ebYMin->isEnabled());
        QVERIFY(!d.ChartModel->LeftAxis().Automatic);
        const double before = d.ChartModel->LeftAxis().Maximum;
        QCOMPARE(before, 11.0); // where the automatic scale stood

        d.ebYMax->setFocus();
        // Without the selection the typed digits would be added to the "200" already there.
        d.ebYMax->selectAll();
        QTest::keyClicks(d.ebYMax, "150");
        QTest::keyClick(d.ebYMax, Qt::Key_Return);
        QCOMPARE(d.ChartModel->LeftAxis().Maximum, 150.0);
        // Keys other than digits, backspace and one separator are swallowed.
        QTest::keyClicks(d.ebYMax, "a");
        QCOMPARE(d.ebYMax->text(), QString("150"));
        // The first separator and the 5 are accepted, and the second separator is dropped because
        // the text already has one.
        QTest::keyClicks(d.ebYMax, ".5.");
        QCOMPARE(d.ebYMax->text(), QString("150.5"));
        // A lone separator: Enter leaves the axis.
        d.ebYMin->setText(".");
        // setText goes round the key filter, and the signal is emitted directly so that the
        // handler itself has to cope with text that is no number. The axis stays at 5, the lowest
        // value of the trace.
        emit d.ebYMin->returnPressed();
        QCOMPARE(d.ChartModel->LeftAxis().Minimum, 5.0);
        // "Auto" of one end: that end follows the trace again.
        d.cbYMax->setChecked(true);
        // The upper end falls from 150 back to 11, the trace's peak. The axis as a whole counts as
        // automatic again only when the lower end is released too.
        QCOMPARE(d.ChartModel->LeftAxis().Maximum, 11.0);
        QVERIFY(!d.ChartModel->LeftAxis().Automatic);
        d.cbYMin->setChecked(true);
        QVERIFY(d.ChartModel->LeftAxis().Automatic);
    }

    // "View Signal" on the main window: a row with its Date/Time opens the entry; a blank one
    // opens nothing.
    void viewSignalFromTheResultsGrid()
    {
        // The main window runs with a temporary folder as current directory. The inner block
        // destroys it and its data module before the directory is switched back.
        QTemporaryDir data;
        const QString old = QDir::currentPath();
        QVERIFY(QDir::setCurrent(data.path()));
        {
            TPromptsGuard prompts;
            TDM dm;
            TfrmOVMain w(&dm, new TScriptedComPort);
            w.Workstation->State.resultFile = file; // as "&Open" leaves it
            w.Workstation->SampleAnalysis->LoadResultFileIntoGrid(file, false);
            QCOMPARE(w.Workstation->State.CurrentResultRow, 4);
            bool shown = false;
            // trigger() does not return while the modal window is open, so the check is queued
            // beforehand and runs inside that window's event loop. A QVERIFY in the lambda leaves
            // only the lambda, which is why the result travels through shown. reject() closes the
            // window and lets trigger() return.
            QTimer::singleShot(0, &w, [&] {
                QVERIFY(WaitFor([&] { return qobject_cast<TfrmResDetails *>(QApplication::activeModalWidget()); }));
                auto *d = qobject_cast<TfrmResDetails *>(QApplication::activeModalWidget());
                shown = d->EditName->text() == "Two" && d->Series1->Count() == 31;
                d->reject();
            });
            w.Workstation->State.SelectedGridRow = 2;
            w.actViewSignal->trigger();
            QVERIFY(shown);
            // Two spaces and not an empty text: a cell that merely looks empty must count as blank
            // as well.
            w.Workstation->sgResults->SetCells(ResultCol::DateTime, 3, "  ");
            w.Workstation->State.SelectedGridRow = 3;
            w.actViewSignal->trigger(); // a blank Date/Time: no window
            QVERIFY(!QApplication::activeModalWidget());
        }
        QDir::setCurrent(old);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after it.
QTEST_MAIN(TestResDetails)
#include "tst_resdetails.moc"
