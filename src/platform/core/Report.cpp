/*
 * Builds a report from bands and divides it into pages by adding up heights in millimetres.
 * Paginate groups the bands by kind, has BandHeight measure each against the width inside the
 * margins, and places them down the page. Its pages hold indices into Bands, not copies, so they
 * no longer fit once bands are inserted, removed or resized.
 */
#include "platform/core/Report.h"

#include <QtMath>
#include <algorithm>

namespace {

// A point is 1/72 inch and an inch 25.4 mm, so 10 points are about 3.53 mm.
constexpr double MmPerPoint = 25.4 / 72.0;

} // namespace

TReportText &TReportBand::AddText(const QString &text, double left, double top, const TReportFont &font)
{
    TReportText t;
    t.Text = text;
    t.Left = left;
    t.Top = top;
    t.Font = font;
    Texts << t;
    // The reference holds only until the next text is added, which may move the list's storage.
    // The same goes for AddBand.
    return Texts.last();
}

TReportText &TReportBand::AddField(const QString &name, const QString &text, double left, double top,
                                   const TReportFont &font)
{
    TReportText &t = AddText(text, left, top, font);
    t.Name = name;
    return t;
}

double ReportLineHeight(const TReportFont &font)
{
    return font.PointSize * MmPerPoint * 1.2;
}

double EstimateTextHeight(const TReportText &text, double widthMm)
{
    // An average glyph is about half the font's size wide.
    const double glyph = text.Font.PointSize * MmPerPoint * 0.5;
    int lines = 0;
    for (const QString &line : text.Text.split(QLatin1Char('\n'))) {
        // This test also keeps a zero width out of the division. At 10 points a glyph counts 1.76
        // mm, so 120 characters in 180 mm need 211.7 / 180, rounded up to 2 lines; an empty line
        // still counts as one.
        if (!text.WordWrap || widthMm <= 0)
            lines += 1;
        else
            lines += std::max(1, int(std::ceil(line.size() * glyph / widthMm)));
    }
    return lines * ReportLineHeight(text.Font);
}

TReportBand &TReportDocument::AddBand(TReportBandKind kind, double height)
{
    TReportBand b;
    b.Kind = kind;
    b.Height = height;
    Bands << b;
    return Bands.last();
}

const TReportText *TReportDocument::Field(const QString &name) const
{
    for (const TReportBand &b : Bands)
        for (const TReportText &t : b.Texts)
            if (t.Name == name)
                return &t;
    return nullptr;
}

TReportText *TReportDocument::Field(const QString &name)
{
    return const_cast<TReportText *>(static_cast<const TReportDocument *>(this)->Field(name));
}

QStringList TReportDocument::Texts() const
{
    QStringList out;
    for (const TReportBand &b : Bands)
        for (const TReportText &t : b.Texts)
            if (t.System == rsNone)
                out << t.Text;
    return out;
}

QSizeF TReportDocument::Area(const QSizeF &pageSize) const
{
    return QSizeF(pageSize.width() - MarginLeft - MarginRight, pageSize.height() - MarginTop - MarginBottom);
}

double TReportDocument::BandHeight(const TReportBand &band, double widthMm, const TReportMeasure &measure) const
{
    double h = band.Height;
    for (const TReportText &t : band.Texts) {
        // A single unwrapped line never makes the band grow, so the band's own Height must have
        // room for it.
        if (!t.WordWrap && !t.Text.contains(QLatin1Char('\n')))
            continue;
        const double w = t.Width > 0 ? t.Width : widthMm - t.Left;
        h = std::max(h, t.Top + measure(t, w));
    }
    for (const TReportChart &c : band.Charts)
        h = std::max(h, c.Top + c.Height);
    return h;
}

QList<TReportPage> TReportDocument::Paginate(const QSizeF &pageSize, const TReportMeasure &measure) const
{
    const QSizeF area = Area(pageSize);
    QList<int> headers, titles, columns, flow, footers;
    for (int i = 0; i < Bands.size(); ++i) {
        switch (Bands[i].Kind) {
        case rbPageHeader: headers << i; break;
        case rbTitle: titles << i; break;
        case rbColumnHeader: columns << i; break;
        case rbDetail: flow << i; break;
        case rbSummary: break;
        case rbPageFooter: footers << i; break;
        }
    }
    // The summary follows the last detail.
    for (int i = 0; i < Bands.size(); ++i)
        if (Bands[i].Kind == rbSummary)
            flow << i;

    QList<double> heights;
    for (const TReportBand &b : Bands)
        heights << BandHeight(b, area.width(), measure);
    double footerHeight = 0;
    for (int i : footers)
        footerHeight += heights[i];
    const double bottom = area.height() - footerHeight;

    QList<TReportPage> pages;
    TReportPage page;
    double y = 0;
    bool flowOnPage = false;
    auto place = [&](int band) {
        // Shares page and y with start and finish, so the order of calls decides each band's
        // position.
        page.Bands << TReportPlacement{band, y, heights[band]};
        y += heights[band];
    };
    auto start = [&](bool first) {
        page = TReportPage();
        y = 0;
        flowOnPage = false;
        for (int i : headers)
            place(i);
        if (first)
            for (int i : titles)
                place(i);
        for (int i : columns)
            place(i);
    };
    auto finish = [&] {
        y = bottom;
        for (int i : footers)
            place(i);
        pages << page;
    };

    start(true);
    for (int k = 0; k < flow.size(); ++k) {
        const int i = flow[k];
        double need = heights[i];
        // Looks one band ahead only. With bottom at 261 and y at 250, a heading of 8 would fit
        // alone, but with a next band of 6 it reaches 264 and moves to a new page.
        if (Bands[i].KeepWithNext && k + 1 < flow.size())
            need += heights[flow[k + 1]];
        // Without flowOnPage, a band taller than the page would first leave behind a page with no
        // detail on it. The small tolerance keeps rounding from pushing out a band that fits
        // exactly.
        if (flowOnPage && y + need > bottom + 1e-9) {
            finish();
            start(false);
        }
        place(i);
        flowOnPage = true;
    }
    // Runs even when there are no detail or summary bands, so the result has at least one page.
    finish();
    return pages;
}
