#include "platform/core/StringGridModel.h"
#include "platform/ui/QtPrompts.h"
#include "platform/ui/StringGridView.h"

#include <QHeaderView>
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
};

QTEST_MAIN(TestPlatformUi)
#include "tst_platform_ui.moc"
