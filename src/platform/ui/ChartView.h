#pragma once
// Draws a TChartModel with QCustomPlot: line, fast-line and point series, titles, axis ranges
// and tick formats, legend; pictures (.bmp, .jpg, .png), clipboard, print and print preview.
// Points appended to a series are added to the plot incrementally and the redraw is queued,
// so a live trace of thousands of points stays cheap per point.

#include <QWidget>

class QCustomPlot;
class QCPAbstractPlottable;
class QCPPainter;
class QPainter;
class QPrinter;
class TChartModel;
class TChartSeries;

class TChartView : public QWidget
{
    Q_OBJECT
public:
    explicit TChartView(QWidget *parent = nullptr);
    ~TChartView() override;

    void SetModel(TChartModel *model);
    TChartModel *Model() const { return FModel; }
    QCustomPlot *Plot() const { return FPlot; }

    // Picture files at the chart's own size.  Raise EInOutError when the file cannot be written
    // (an old file of the name is then left as it was).
    void SaveBitmap(const QString &fileName);
    void SaveJpeg(const QString &fileName, int quality = 50);
    void SavePng(const QString &fileName);
    // By the name: ".bmp" (any case) a bitmap, ".png" a PNG picture, anything else JPEG at 50.
    void SavePicture(const QString &fileName);
    void CopyToClipboard();
    // Through the print seam (PrintDialogs()): the chart as vectors on a landscape page.
    void Print(QWidget *dialogParent = nullptr);
    void PrintPreview(QWidget *dialogParent = nullptr);
    // Paints the chart on one page of printer, fitted to the page.
    void PaintPage(QPrinter *printer);
    // Draws the chart into a painter's rectangle (reports).
    void Render(QPainter *painter, const QRect &target);
    // Draws the chart into target of painter as vectors (lines and texts stay lines and texts on
    // a printer or in a PDF), laid out at the target's size.  The chart measures its texts with
    // the screen's metrics, so the painter's device should work at the screen's resolution.
    void PaintOn(QCPPainter *painter, const QRectF &target);
    // Redraws now (normally redraws are queued).
    void Refresh();
    // Dragging an axis (or the plot) scrolls its range; a fixed axis range stays as dragged
    // until the model's axes change.
    void SetAxisScrolling(bool on);
    bool AxisScrolling() const;

signals:
    // A click on a point of a series: the series' index in the model and the point's index.
    void pointClicked(int series, int point);

private:
    void Rebuild();
    void ApplyAxes();
    void ApplyAppearance();
    void AddSeries(TChartSeries *s);
    void ReloadSeries(int index);
    void AppendSeries(int index, int first);
    void StyleSeries(int index);
    void QueueReplot();

    TChartModel *FModel = nullptr;
    QCustomPlot *FPlot;
    QList<QCPAbstractPlottable *> FPlottables;
    QList<QList<QObject *>> FMarks;
    bool FReplotQueued = false;
};
