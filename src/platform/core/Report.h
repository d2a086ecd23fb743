#pragma once
// Banded reports as data: a page header and footer on every page, a title band once at the
// start, a column header under the page header of every page, the detail bands in order and a
// summary at the end.  Each band holds texts (fixed texts and named fields), rules and charts,
// placed in millimetres inside it.  The layout into pages is plain arithmetic over the bands'
// heights, so what goes on which page is known without a device; a painter (platform/ui's
// TReportPainter) draws the pages on a printer, a preview or a PDF file.

#include <QList>
#include <QSharedPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>

class TChartModel;

enum TReportBandKind { rbPageHeader, rbTitle, rbColumnHeader, rbDetail, rbSummary, rbPageFooter };
enum TReportAlign { raLeft, raCentre, raRight };
// Texts the painter fills in: the page's number, or the date and time of printing after the
// text's own words ("Printed:").
enum TReportSystemText { rsNone, rsPageNumber, rsDateTime };

struct TReportFont
{
    QString Family = QStringLiteral("Arial");
    double PointSize = 10;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
};

struct TReportText
{
    QString Name;             // the field's name ("qrlGain"); empty for a fixed text
    QString Text;
    double Left = 0, Top = 0; // mm inside the band
    double Width = 0;         // mm; 0 reaches the band's right edge
    TReportFont Font;
    TReportAlign Align = raLeft;
    bool WordWrap = false;    // the band grows to hold the wrapped lines
    double TabStop = 0;       // mm between tab stops; 0: the font's default
    TReportSystemText System = rsNone;
};

// A horizontal rule.
struct TReportRule
{
    double Left = 0, Top = 0, Width = 0; // Width 0 reaches the band's right edge
    double Thickness = 0.3;
};

struct TReportChart
{
    QSharedPointer<TChartModel> Chart;
    double Left = 0, Top = 0, Width = 0, Height = 0; // Width 0 reaches the band's right edge
};

struct TReportBand
{
    TReportBandKind Kind = rbDetail;
    double Height = 6;         // mm, at least (word-wrapped texts may need more)
    bool KeepWithNext = false; // a heading is not left alone at the foot of a page
    QList<TReportText> Texts;
    QList<TReportRule> Rules;
    QList<TReportChart> Charts;

    TReportText &AddText(const QString &text, double left, double top = 0, const TReportFont &font = {});
    TReportText &AddField(const QString &name, const QString &text, double left, double top = 0,
                          const TReportFont &font = {});
};

// The height (mm) a text takes when it is wrapped to widthMm.  A painter measures with its
// device's fonts; EstimateTextHeight guesses from the font size alone.
using TReportMeasure = std::function<double(const TReportText &text, double widthMm)>;
double ReportLineHeight(const TReportFont &font);
double EstimateTextHeight(const TReportText &text, double widthMm);

// One band on a page: its index in the document's bands, its top in mm below the top margin,
// and the height it takes there.
struct TReportPlacement
{
    int Band = 0;
    double Top = 0;
    double Height = 0;
};

struct TReportPage
{
    QList<TReportPlacement> Bands;
};

class TReportDocument
{
public:
    QString Title;                               // the document's name (print job, PDF title)
    QSizeF PageSize{210, 297};                   // mm; A4 portrait at design
    double MarginLeft = 15, MarginTop = 12, MarginRight = 15, MarginBottom = 12; // mm
    QList<TReportBand> Bands;

    TReportBand &AddBand(TReportBandKind kind, double height = 6);

    // The first text of that name, or nullptr.
    const TReportText *Field(const QString &name) const;
    TReportText *Field(const QString &name);
    // Every text that is not filled in by the painter, band by band: what a reader of the
    // printed page finds (a test reads the report without painting it).
    QStringList Texts() const;

    // The area inside the margins of a page of pageSize (mm).
    QSizeF Area(const QSizeF &pageSize) const;
    // A band's height in an area widthMm wide: its design height, or what its wrapped texts need.
    double BandHeight(const TReportBand &band, double widthMm, const TReportMeasure &measure) const;
    // The pages on paper of pageSize: page header, (first page) the title bands, column header,
    // then the detail and summary bands as they fit above the page footer; a band that does not
    // fit starts a new page, one taller than a page stays on a page of its own.
    QList<TReportPage> Paginate(const QSizeF &pageSize, const TReportMeasure &measure = EstimateTextHeight) const;
    QList<TReportPage> Paginate() const { return Paginate(PageSize); }
};
