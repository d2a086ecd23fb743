#include "platform/core/StringGridModel.h"
#include "platform/ui/LedNumber.h"
#include "platform/ui/SpinNumberEdit.h"
#include "platform/ui/QtPrompts.h"
#include "platform/ui/StringGridView.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QtTest>

class TestPlatformUi : public QObject
{
    Q_OBJECT
private slots:
    void filters()
    {
        QCOMPARE(TQtPrompts::QtFilter("Method Setup Files|*.msf"), QString("Method Setup Files (*.msf)"));
        QCOMPARE(TQtPrompts::QtFilter("CSV (Comma delimited)|*.csv|All|*.*"),
                 QString("CSV (*.csv);;All (*.*)"));
        QCOMPARE(TQtPrompts::QtFilter("*.res"), QString("*.res"));
    }

    void viewFollowsHiddenColumnsAndWidths()
    {
        TStringGridModel g(4, 3);
        TStringGridView v;
        v.SetGrid(&g);
        g.HideColumn(2);
        QVERIFY(v.isColumnHidden(2));
        g.SetColWidth(1, 150);
        QCOMPARE(v.columnWidth(1), 150);
        v.horizontalHeader()->resizeSection(3, 90); // the operator drags a column
        QCOMPARE(g.ColWidth(3), 90);
        g.UnHideColumn(2);
        QVERIFY(!v.isColumnHidden(2));
    }

    // Digits right-aligned in the columns; a decimal separator lights the point of the digit
    // before it; a longer text widens the display instead of losing characters.
    void ledLayout_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("chars");
        QTest::addColumn<QString>("points");
        QTest::newRow("empty") << "" << 4 << "    " << "----";
        QTest::newRow("20") << "20" << 4 << "  20" << "----";
        QTest::newRow("30.21") << "30.21" << 4 << "3021" << "-P--";
        QTest::newRow(".5") << ".5" << 4 << "   5" << "--P-";
        QTest::newRow("comma") << "1,5" << 4 << "  15" << "--P-";
        QTest::newRow("-22.21") << "-22.21" << 4 << "-2221" << "--P--";
    }
    void ledLayout()
    {
        QFETCH(QString, text);
        QFETCH(int, columns);
        QFETCH(QString, chars);
        QFETCH(QString, points);
        const auto cells = TLEDNumber::Layout(text, columns);
        QString c, p;
        for (const auto &cell : cells) {
            c += cell.Char;
            p += cell.Point ? 'P' : '-';
        }
        QCOMPARE(c, chars);
        QCOMPARE(p, points);
    }

    // The check on exit puts a value left below the minimum back into range when the edit is
    // left; the maximum length caps what can be typed.
    void spinEditCheckOnExit()
    {
        TSpinNumberEdit e;
        e.setRange(10, 60000);
        e.setValue(500);
        e.SetMaxLength(5);
        e.SetCheckOnExit(true);
        QCOMPARE(e.MaxLength(), 5);
        QLineEdit *line = e.findChild<QLineEdit *>();
        QVERIFY(line);
        line->selectAll();
        QTest::keyClicks(&e, "1234567");
        QCOMPARE(line->text().size(), 5);
        line->selectAll();
        QTest::keyClicks(&e, "3");
        emit e.editingFinished();
        e.interpretText();
        QTest::keyClick(&e, Qt::Key_Return);
        QCOMPARE(e.value(), 10);
    }
};

QTEST_MAIN(TestPlatformUi)
#include "tst_platform_ui.moc"
