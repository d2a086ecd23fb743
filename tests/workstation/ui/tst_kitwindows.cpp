// The kit calculator's window and the auto-calibration dialog, offscreen: what they show, the
// keys they refuse, the order of their events, and what they hand on.
// Set OV_SCREENSHOT=<folder> to keep pictures of both windows.

#include "TestSupport.h"

#include "platform/core/Formatting.h"
#include "platform/core/IniFile.h"
#include "platform/ui/LedNumber.h"
#include "widgets/ui/FloatSpinEdit.h"
#include "workstation/ui/AutoCalDlg.h"
#include "workstation/ui/DorlinCalcDlg.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void Shot(QWidget *w, const QString &name)
{
    const QString folder = qEnvironmentVariable("OV_SCREENSHOT");
    if (!folder.isEmpty())
        w->grab().save(folder + "/" + name);
}

QStringList Column(QTableWidget *t, int col)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << (t->item(r, col) ? t->item(r, col)->text() : QString());
    return out;
}

} // namespace

class TestKitWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void autoCalDialog()
    {
        TPromptsGuard prompts;
        QList<TAutoCal> list;
        bool ng = false;
        TfrmAutoCal d(list, ng);
        double flow = 0.2;
        d.DilutedOutput = [] { return 9.79; };
        d.SampleFlowSetPoint = [&] { return flow; };
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.windowTitle(), QString("Auto Calibration"));
        QCOMPARE(d.sgrStandards->horizontalHeaderItem(2)->text(), QString("Volume (l)"));
        QCOMPARE(d.sgrStandards->columnWidth(1), 111);
        QCOMPARE(Column(d.sgrStandards, 0), QStringList({"1", "2", "3", "4", "5"}));
        QCOMPARE(Column(d.sgrStandards, 1), QStringList({"0", "0", "1000", "2000", "3000"}));
        QCOMPARE(d.speNoStd->minimum(), 3);
        QVERIFY(!d.btnStart->isEnabled());
        // Volumes and times cannot be selected, let alone typed into.
        QCOMPARE(d.sgrStandards->item(0, 2)->flags(), Qt::ItemIsEnabled);

        // The Mass column takes digits and one decimal separator; a refused key that would start
        // an edit opens none.
        d.sgrStandards->setFocus();
        d.sgrStandards->setCurrentCell(2, 1);
        QTest::keyClicks(d.sgrStandards, "x");
        QCOMPARE(d.RefusedKeys(), 1);
        QTest::keyClicks(d.sgrStandards, "1");
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QTest::keyClicks(editor, "a.5.e");
        QCOMPARE(editor->text(), QString("1.5"));
        QCOMPARE(d.RefusedKeys(), 4);
        QTest::keyClick(editor, Qt::Key_Return); // the delegate commits on the next turn
        QTRY_COMPARE(d.Rules.Mass(3), QString("1.5"));

        // 1.5 pg needs no time at all: the row fails.
        d.btnCheck->click();
        QCOMPARE(d.Rules.Mark(3), TAutoCalRules::mkNotOk);
        QVERIFY(!d.btnStart->isEnabled());
        d.sgrStandards->item(2, 1)->setText("1000");
        d.btnCheck->click();
        QCOMPARE(Column(d.sgrStandards, 2), QStringList({"0", "0", "0.1", "0.2", "0.31"}));
        QCOMPARE(Column(d.sgrStandards, 3), QStringList({"0", "0", "30", "60", "93"}));
        QVERIFY(d.btnStart->isEnabled());
        QVERIFY(!d.sgrStandards->item(4, 0)->icon().isNull());
        Shot(&d, "auto-cal-checked.png");

        // Masses edited after "Check" are not what it checked.
        d.sgrStandards->item(3, 1)->setText("2500");
        QVERIFY(!d.btnStart->isEnabled());
        QVERIFY(d.sgrStandards->item(3, 0)->icon().isNull());
        QCOMPARE(d.sgrStandards->item(3, 2)->text(), QString());
        d.sgrStandards->item(3, 1)->setText("2000");

        // ng and back.
        d.rbNg->click();
        QCOMPARE(Column(d.sgrStandards, 1).mid(2), QStringList({"1", "2", "3"}));
        QVERIFY(ng);
        d.btnCheck->click();
        QCOMPARE(Column(d.sgrStandards, 3), QStringList({"0", "0", "30", "60", "93"}));
        d.rbPg->click();
        QCOMPARE(Column(d.sgrStandards, 1).mid(2), QStringList({"1000", "2000", "3000"}));

        // Without the trap clean one standard is enough; with it three.
        d.cbTrapClean->click();
        QCOMPARE(d.speNoStd->minimum(), 1);
        d.speNoStd->setValue(1);
        QCOMPARE(d.sgrStandards->rowCount(), 1);
        d.cbTrapClean->click();
        QCOMPARE(d.speNoStd->value(), 3);
        QCOMPARE(d.sgrStandards->rowCount(), 3);
        QVERIFY(d.speNoStd->findChild<QLineEdit *>()->isReadOnly());

        // No sample flow: told why, and nothing can start.
        flow = 0;
        prompts->ExpectMessage("The sample MFC's flow set point is 0: set a sample flow first.", mtWarning, mrOk);
        d.btnCheck->click();
        QCOMPARE(prompts->PendingExpectations(), 0);
        QVERIFY(!d.btnStart->isEnabled());
        flow = 0.2;

        // "Set Flow" and "Dorlin" go to the main window; either wants a new "Check".
        QString setFlow;
        int dorlin = 0;
        d.OnSetFlow = [&](const QString &t) { setFlow = t; };
        d.OnDorlin = [&] { ++dorlin; };
        d.btnCheck->click();
        QVERIFY(d.btnStart->isEnabled());
        d.edtSampleFlow->SetValue(0.25);
        d.btnSetSFlow->click();
        QCOMPARE(setFlow, QString("0.25"));
        QVERIFY(d.btnSetSFlow->isEnabled());
        QVERIFY(!d.btnStart->isEnabled());
        d.btnCheck->click();
        d.btnCK->click();
        QCOMPARE(dorlin, 1);
        QVERIFY(!d.btnStart->isEnabled());

        // "Start" with the trap clean: a cancelled new file brings the window back.
        int asked = 0;
        bool answer = false;
        d.OnTrapCleanAndNew = [&] {
            ++asked;
            return answer;
        };
        d.btnCheck->click();
        d.btnStart->click();
        QCOMPARE(asked, 1);
        QVERIFY(d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
        answer = true;
        d.btnStart->click();
        QCOMPARE(asked, 2);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[2].acTime, 30);
    }

    void kitCalculatorWindow()
    {
        TPromptsGuard prompts;
        QTemporaryDir dir;
        TfrmDorlinCalc d(false);
        d.Calc.Load(TIniFile(dir.filePath("Orvane.ini")));
        d.Calc.SetBounds(30, 60, 20, 20);
        d.Loaded();
        int applied = 0;
        d.OnApply = [&](TDorlinCalc &calc, QString &message) {
            ++applied;
            double out = 0;
            return calc.Apply(out, message);
        };
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.TabSet->count(), 2);
        QCOMPARE(d.edtSatConc->text(), QString("6.25E+01"));
        QCOMPARE(d.edtDilutedOput->text(), QString("9.79"));
        QCOMPARE(d.edtRatio->text(), QString("1.07"));
        QVERIFY(!d.btnApply->isEnabled());
        QVERIFY(d.edtDilutedOput->isReadOnly());
        QVERIFY(!d.edtPermRate->isEnabled());
        // No reading yet: the displays are blank.
        QCOMPARE(d.ledFlowMfc->Text(), QString());
        QCOMPARE(d.ledTemperatureC->Text(), QString());
        Shot(&d, "dorlin-calc.png");

        // Beyond the controller's limits: refused, the last value back.
        d.edtTemp->setFocus();
        d.edtTemp->selectAll();
        QTest::keyClicks(d.edtTemp, "70");
        QTest::keyClick(d.edtTemp, Qt::Key_Return);
        QCOMPARE(d.edtTemp->text(), QString("40.0"));
        QCOMPARE(d.edtTemp->Refused, 1);
        d.edtTemp->selectAll();
        QTest::keyClicks(d.edtTemp, "60");
        QTest::keyClick(d.edtTemp, Qt::Key_Return);
        QCOMPARE(d.edtSatConc->text(), QString("2.44E+02"));
        QVERIFY(d.btnApply->isEnabled());

        // The wanted output: Enter reports once, and leaving right after does not report again.
        d.cbxAllowInput->click();
        QVERIFY(!d.edtDilutedOput->isReadOnly());
        QVERIFY(d.edtFlow->isReadOnly());
        QCOMPARE(QApplication::focusWidget(), d.edtDilutedOput);
        d.edtDilutedOput->selectAll();
        QTest::keyClicks(d.edtDilutedOput, "1000");
        prompts->ExpectMessage(TDorlinCalc::AboveLimit + "20", mtError, mrOk);
        QTest::keyClick(d.edtDilutedOput, Qt::Key_Return);
        QCOMPARE(prompts->PendingExpectations(), 0);
        d.btnCalculate->setFocus();
        QVERIFY(prompts->UnexpectedPrompts().isEmpty());

        // A wanted output the flows can give: the reservoir flow follows, "Apply" hands it on.
        d.edtDilutedOput->setFocus();
        d.edtDilutedOput->selectAll();
        QTest::keyClicks(d.edtDilutedOput, "30");
        QTest::keyClick(d.edtDilutedOput, Qt::Key_Return);
        QVERIFY(d.btnApply->isEnabled());
        const double flow = d.Calc.Flow.Value;
        QVERIFY2(flow > 0 && flow < 20, qPrintable(QString::number(flow)));
        QCOMPARE(d.edtFlow->text(), FloatToStrF(flow, ffFixed, 15, 1));
        d.btnApply->click();
        QCOMPARE(applied, 1);
        QVERIFY(!d.btnApply->isEnabled());

        // The permeation-tube kit: its labels, no "Advanced" page.
        TfrmDorlinCalc low(true);
        low.Calc.Load(TIniFile(dir.filePath("Orvane.ini")));
        low.Loaded();
        low.show();
        QVERIFY(QTest::qWaitForWindowExposed(&low));
        QCOMPARE(low.TabSet->count(), 1);
        QCOMPARE(low.lblFlow->text(), QString("Permeation Tube Flow SP:  (ml min\u207B\u00B9)"));
        QVERIFY(low.edtPermRate->isEnabled());
        QVERIFY(low.edtPermRate->font().bold());
        QCOMPARE(low.edtDilutedOput->text(), FloatToStrF(0.06 / (2.2 / 1000 + 15) * 1000, ffFixed, 15, 2));
        Shot(&low, "dorlin-calc-lowlevel.png");
    }
};

QTEST_MAIN(TestKitWindows)
#include "tst_kitwindows.moc"
