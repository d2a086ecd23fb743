// The calibration page on the main window (offscreen): its commands ("Auto Cal" there but
// disabled), a calibration opened into the grid, the boxes, labels and axis titles, the chart's
// points and fit, a mouse click on a chart point selecting that point's row (in "Peak Area"
// mode, where matching the heights' texts chose the wrong row) so that "Ignore" acts on it, and
// the settings boxes.  OV_SCREENSHOT=<file.png> keeps a picture of the page; OV_HOLD_MS keeps the
// window up that long (for a screen capture).

#include "TestSupport.h"

#include "platform/core/ChartModel.h"
#include "platform/core/ScriptedComPort.h"
#include "platform/core/StringGridModel.h"
#include "platform/ui/ChartView.h"
#include "platform/ui/StringGridView.h"
#include <qcustomplot.h>
#include "workstation/core/CalibrationPage.h"
#include "workstation/ui/MainForm.h"
#include "workstation/instrument/DMunit.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Five standards, the fourth ignored; in "Peak Area" the chart's points are rows 1, 2, 3, 5.
// Row 5's area (45.00000) is row 4's height text: matching heights would select row 4.
const char *const CalText = "6\r\n"
                            "YES\t 20.00\t  5.00\t65.82505\t   90.10000\t  130.00000\t\t\t04/05/26  09:30:10\t\r\n"
                            "YES\t 20.00\t 10.00\t131.65010\t  180.40000\t  265.00000\t\t\t04/05/26  09:31:10\t\r\n"
                            "YES\t 20.00\t 20.00\t263.30020\t  361.00000\t  528.00000\t\t\t04/05/26  09:32:10\t\r\n"
                            "NO\t 20.00\t  1.00\t13.16501\t   45.00000\t   99.00000\t\t\t04/05/26  09:33:10\t\r\n"
                            "YES\t 20.00\t  2.50\t32.91252\t   44.00000\t   45.00000\t\t\t04/05/26  09:34:10\t\r\n"
                            "pg,Peak Area\r\n";

} // namespace

class TestCalibrationWindow : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QString oldCurrent;

private slots:
    void init()
    {
        QLocale::setDefault(QLocale::c());
        oldCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
    }
    void cleanup() { QDir::setCurrent(oldCurrent); }

    void calibrationPage()
    {
        TPromptsGuard prompts;
        TDM dm;
        TfrmOVMain w(&dm, new TScriptedComPort);
        w.resize(1240, 820);
        prompts->ExpectPort("", false); // the start-up's port choice, cancelled
        prompts->ExpectMessage("Method File Access Error", mtWarning, mrOk);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(WaitFor([&] { return w.StartUpDone(); }));
        QCOMPARE(prompts->PendingExpectations(), 0);
        w.Pager->setCurrentIndex(1);
        QVERIFY(w.pnlCalibration->isVisible());
        QCOMPARE(w.Workstation->Calibration(), static_cast<TCalibration *>(w.CalibrationPage));

        // The commands: all there, "Auto Cal" and "&Print" disabled.
        QCOMPARE(w.actAutoCal->text(), QString("Auto Cal"));
        QVERIFY(!w.actAutoCal->isEnabled());
        for (QAction *a : {w.actCalNew, w.actCalOpen, w.actCalSaveAs, w.actCalAddSyringe, w.actCalAddTrap,
                           w.actCalDelete, w.actCalIgnore, w.actCalRestore})
            QVERIFY2(a->isEnabled(), qPrintable(a->text()));
        QCOMPARE(w.lblCorrelation->text(), QString("Correlation Coefficient (R):"));
        QCOMPARE(w.Workstation->sgCalibration->Cells(8, 0), QString("Residual Conc"));

        // "&Open".
        QVERIFY(QDir().mkpath(dir.filePath("Calibration")));
        const QString file = dir.filePath("Calibration/Five.cal");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(CalText);
        }
        prompts->ExpectOpenFile(file);
        w.actCalOpen->trigger();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QCOMPARE(w.windowTitle(), "OVv3 - " + file);
        QCOMPARE(w.cbxMeasureMode->currentText(), QString("Peak Area"));
        QCOMPARE(w.cbxMassUnit->currentText(), QString("pg (ng m-³)"));
        TChartModel *chart = w.Workstation->CalibrationChart;
        QCOMPARE(chart->BottomAxis().Title, QString("Mass (pg)"));
        QCOMPARE(chart->LeftAxis().Title, QString("Peak Area"));
        QCOMPARE(chart->Series(0)->Count(), 4);
        QCOMPARE(chart->Series(1)->Count(), 2);
        QVERIFY(w.CalibrationPage->Calibrated());
        QCOMPARE(w.edtSlope->text(), w.CalibrationPage->SlopeText().trimmed());
        QVERIFY(w.edtSlope->text().startsWith("2.0")); // about 2 per pg
        QVERIFY(!w.edtRSquared->text().isEmpty());

        // A mouse click on the fourth point (row 5) selects row 5 ...
        w.chtCalibration->Refresh();
        QTest::qWait(50);
        QCustomPlot *plot = w.chtCalibration->Plot();
        QCPAbstractPlottable *points = plot->plottable(0);
        QVERIFY(points);
        const QPointF at = points->coordsToPixels(chart->Series(0)->XValue(3), chart->Series(0)->YValue(3));
        QCOMPARE(chart->Series(0)->YValue(3), 45.0);
        QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, at.toPoint());
        QCOMPARE(w.sgCalibrationView->SelectedRow(), 5);
        QCOMPARE(w.Workstation->State.SelectedGridRow, 5);
        // ... and "Ignore" leaves that point out.
        w.actCalIgnore->trigger();
        QCOMPARE(w.Workstation->sgCalibration->Cells(CalCol::Include, 5), QString("NO"));
        QCOMPARE(w.Workstation->sgCalibration->Cells(CalCol::Include, 4), QString("NO"));
        QCOMPARE(chart->Series(0)->Count(), 3);
        w.actCalRestore->trigger();
        QCOMPARE(chart->Series(0)->Count(), 4);
        // A click in the grid selects too.
        const QModelIndex cell = w.Workstation->sgCalibration->index(2, 3);
        QTest::mouseClick(w.sgCalibrationView->viewport(), Qt::LeftButton, Qt::NoModifier,
                          w.sgCalibrationView->visualRect(cell).center());
        QCOMPARE(w.Workstation->State.SelectedGridRow, 2);

        // The settings boxes: the quadratic's labels; the unit's axis title and the file.
        w.cbxFitType->setCurrentIndex(1);
        emit w.cbxFitType->activated(1);
        QCOMPARE(w.lblCorrelation->text(), QString("Curvature:"));
        QCOMPARE(w.Workstation->sgCalibration->Cells(8, 0), QString("Y Residual"));
        QCOMPARE(w.edtCorrelation->text().section('.', 1).size(), 10); // ten decimals in pg
        QVERIFY(chart->Series(1)->Count() > 20);

        const QString picture = qEnvironmentVariable("OV_SCREENSHOT");
        if (!picture.isEmpty()) {
            w.chtCalibration->Refresh();
            QTest::qWait(200);
            QVERIFY(w.grab().save(picture));
        }
        const int hold = qEnvironmentVariableIntValue("OV_HOLD_MS");
        if (hold > 0)
            QTest::qWait(hold);

        w.cbxFitType->setCurrentIndex(0);
        emit w.cbxFitType->activated(0);
        w.cbxMassUnit->setCurrentIndex(1);
        emit w.cbxMassUnit->activated(1);
        QCOMPARE(chart->BottomAxis().Title, QString("Mass (ng)"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.endsWith("ng,Peak Area\r\n"));
        QVERIFY(bytes.contains("\t    0.13165\t"));

        prompts->ExpectMessage("Exit OVv3", mtConfirmation, mrYes);
        QVERIFY(w.close());
    }
};

QTEST_MAIN(TestCalibrationWindow)
#include "tst_calibrationwindow.moc"
