// Banded reports as data, without a device: which band goes on which page, where, and how tall.

#include "platform/core/Report.h"

#include <QtTest>

namespace {

// A document of page 297 x 210 mm with 10 mm margins (area 190 x 277): header 20, footer 10,
// so 247 mm for the title, column header and flow on the first page.
TReportDocument Doc()
{
    TReportDocument d;
    d.PageSize = QSizeF(210, 297);
    d.MarginLeft = d.MarginRight = d.MarginTop = d.MarginBottom = 10;
    d.AddBand(rbPageHeader, 20).AddText("Head", 0);
    d.AddBand(rbPageFooter, 10).AddText("Foot", 0);
    return d;
}

QList<int> Kinds(const TReportDocument &d, const TReportPage &p)
{
    QList<int> out;
    for (const TReportPlacement &b : p.Bands)
        out << d.Bands[b.Band].Kind;
    return out;
}

} // namespace

class TestReport : public QObject
{
    Q_OBJECT
private slots:
    void emptyDocumentIsOnePageWithHeaderAndFooter()
    {
        const TReportDocument d = Doc();
        const QList<TReportPage> pages = d.Paginate();
        QCOMPARE(pages.size(), 1);
        QCOMPARE(Kinds(d, pages[0]), QList<int>({rbPageHeader, rbPageFooter}));
        QCOMPARE(pages[0].Bands[0].Top, 0.0);
        QCOMPARE(pages[0].Bands[1].Top, 277.0 - 10); // the footer sits on the bottom margin
    }

    // Details fill the space between header and footer; the next page repeats the header and the
    // column header, not the title; the summary follows the last detail.
    void detailsFlowOverPages()
    {
        TReportDocument d = Doc();
        d.AddBand(rbTitle, 30).AddText("Title", 0);
        d.AddBand(rbColumnHeader, 7).AddText("Cols", 0);
        for (int i = 0; i < 50; ++i)
            d.AddBand(rbDetail, 5).AddField("row", QString::number(i), 0);
        d.AddBand(rbSummary, 20).AddText("Sum", 0);
        const QList<TReportPage> pages = d.Paginate();
        // Page 1: 247 - 30 - 7 = 210 mm, 42 rows; page 2: 247 - 7 = 240, the other 8 and the summary.
        QCOMPARE(pages.size(), 2);
        QList<int> first = Kinds(d, pages[0]);
        QCOMPARE(first.mid(0, 3), QList<int>({rbPageHeader, rbTitle, rbColumnHeader}));
        QCOMPARE(first.count(rbDetail), 42);
        QCOMPARE(first.last(), int(rbPageFooter));
        QList<int> second = Kinds(d, pages[1]);
        QCOMPARE(second.mid(0, 2), QList<int>({rbPageHeader, rbColumnHeader}));
        QVERIFY(!second.contains(rbTitle));
        QCOMPARE(second.count(rbDetail), 8);
        QCOMPARE(second.at(second.size() - 2), int(rbSummary));
        // Bands follow each other without gaps; nothing reaches into the footer.
        for (const TReportPage &p : pages) {
            double y = 0;
            for (int i = 0; i + 1 < p.Bands.size(); ++i) {
                QCOMPARE(p.Bands[i].Top, y);
                y += p.Bands[i].Height;
            }
            QVERIFY(y <= 267.0 + 1e-9);
        }
        // The detail that did not fit is the first of page 2, right under the column header.
        QCOMPARE(d.Bands[pages[1].Bands[2].Band].Texts[0].Text, QString("42"));
        QCOMPARE(pages[1].Bands[2].Top, 27.0);
    }

    // A heading is not left alone at the foot of a page; a band taller than a page still gets
    // a page (its own).
    void headingsKeepWithTheirLineAndTallBandsStayAlone()
    {
        TReportDocument d = Doc();
        d.AddBand(rbDetail, 240);
        TReportBand &h = d.AddBand(rbDetail, 5);
        h.AddText("Heading", 0);
        h.KeepWithNext = true;
        d.AddBand(rbDetail, 5).AddText("Line", 0);
        d.AddBand(rbDetail, 400).AddText("Tall", 0);
        d.AddBand(rbDetail, 5).AddText("After", 0);
        const QList<TReportPage> pages = d.Paginate();
        QCOMPARE(pages.size(), 4);
        // 240 + 5 fits, but not with the line after it: the heading moves on.
        QCOMPARE(Kinds(d, pages[0]).count(rbDetail), 1);
        QCOMPARE(d.Bands[pages[1].Bands[1].Band].Texts[0].Text, QString("Heading"));
        QCOMPARE(d.Bands[pages[1].Bands[2].Band].Texts[0].Text, QString("Line"));
        QCOMPARE(d.Bands[pages[2].Bands[1].Band].Texts[0].Text, QString("Tall"));
        QCOMPARE(pages[2].Bands[1].Height, 400.0);
        QCOMPARE(d.Bands[pages[3].Bands[1].Band].Texts[0].Text, QString("After"));
    }

    // A band grows with its word-wrapped text (and its charts); a plain text keeps the design
    // height.
    void bandsGrowWithWrappedTexts()
    {
        TReportDocument d = Doc();
        TReportBand &b = d.AddBand(rbDetail, 6);
        TReportText &t = b.AddField("notes", QString(200, QLatin1Char('x')), 10, 2);
        const double line = ReportLineHeight(t.Font);
        QCOMPARE(d.BandHeight(b, 190, EstimateTextHeight), 6.0); // not wrapped: one line
        t.WordWrap = true;
        // 200 glyphs of 10 pt, about 1.76 mm each, over 180 mm: 2 lines.
        QCOMPARE(d.BandHeight(b, 190, EstimateTextHeight), 2 + 2 * line);
        t.Text = "one\ntwo\nthree";
        QCOMPARE(d.BandHeight(b, 190, EstimateTextHeight), 2 + 3 * line);
        // A measure of the painter's is asked with the text's own width.
        double asked = 0;
        d.BandHeight(b, 190, [&](const TReportText &, double w) {
            asked = w;
            return 1.0;
        });
        QCOMPARE(asked, 180.0);
        b.Charts << TReportChart{nullptr, 0, 5, 0, 90};
        QCOMPARE(d.BandHeight(b, 190, EstimateTextHeight), 95.0);
    }

    void fieldsAndTexts()
    {
        TReportDocument d = Doc();
        d.AddBand(rbDetail).AddField("qrlGain", "1000", 50);
        TReportText &n = d.Bands[1].AddText("Printed:", 0);
        n.System = rsDateTime;
        QCOMPARE(d.Field("qrlGain")->Text, QString("1000"));
        QVERIFY(!d.Field("qrlMode"));
        d.Field("qrlGain")->Text = "10";
        // The painter's texts are not among the document's.
        QCOMPARE(d.Texts(), QStringList({"Head", "Foot", "10"}));
    }
};

QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"
