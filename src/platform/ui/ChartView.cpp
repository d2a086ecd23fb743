/*
 * Draws a TChartModel with QCustomPlot and keeps the picture in step with the model's signals.
 * SetModel connects the model and rebuilds; AddSeries makes one plottable per series and connects
 * that series' own signals. Positions in FPlottables and FMarks equal the series index in the
 * model, and the handlers rely on that. Changes go to the plot at once, but drawing is gathered by
 * QueueReplot into a single later replot. Saving, copying and printing call Refresh first and then
 * draw from the same plot.
 */
#include "platform/ui/ChartView.h"

#include "platform/core/ChartModel.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"
#include "platform/core/SafeSave.h"
#include "platform/ui/PrintDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QVBoxLayout>
#include <numeric>
#include <qcustomplot.h>

namespace {

// Keeps the alpha byte, which QColor's plain constructor from a QRgb would drop: 0x80FF0000
// becomes a half-transparent red.
QColor Argb(quint32 c)
{
    return QColor::fromRgba(c);
}

// Tick labels in a picture format ("#0.###") instead of QCustomPlot's own.
class PictureTicker : public QCPAxisTicker
{
public:
    PictureTicker(QString picture, double step, bool atLeast)
        : FPicture(std::move(picture)), FStep(step), FAtLeast(atLeast)
    {
    }

protected:
    QString getTickLabel(double tick, const QLocale &locale, QChar formatChar, int precision) override
    {
        if (FPicture.isEmpty())
            return QCPAxisTicker::getTickLabel(tick, locale, formatChar, precision);
        // Tick positions are computed in floating point, so the tick at zero may arrive as
        // something like 1e-17; it is formatted as exactly 0.
        return FormatFloat(FPicture, std::abs(tick) < 1e-12 ? 0.0 : tick);
    }
    double getTickStep(const QCPRange &range) override
    {
        // The step is a lower bound here: with FStep 1, an automatic step of 0.2 becomes 1, while
        // one of 5 stays 5.
        if (FStep > 0 && FAtLeast)
            return std::max(FStep, QCPAxisTicker::getTickStep(range));
        // A fixed step is used only while it gives fewer than 200 intervals. Step 0.5 over a range
        // of 50 gives 100 and is kept; over a range of 100 it gives 200, and the automatic step
        // takes over. Otherwise a small step on a wide range would flood the axis with ticks and
        // labels.
        if (FStep > 0 && range.size() / FStep < 200)
            return FStep;
        return QCPAxisTicker::getTickStep(range);
    }

private:
    QString FPicture;
    double FStep;
    bool FAtLeast;
};

// A line that can be drawn as a ribbon with depth (the chart's 3D look): each segment gets a
// darker band towards the back before the line itself is drawn.
class RibbonGraph : public QCPGraph
{
public:
    using QCPGraph::QCPGraph;
    int Depth = 0; // pixels; 0 draws a plain line

protected:
    void drawLinePlot(QCPPainter *painter, const QVector<QPointF> &lines) const override
    {
        if (Depth > 0 && lines.size() > 1 && pen().style() != Qt::NoPen) {
            // Screen y grows downwards, so the negative y moves the back edge up and to the right.
            const QPointF off(Depth, -Depth);
            const QColor side = pen().color().darker(220);
            painter->setPen(QPen(side.darker(130), 1));
            painter->setBrush(side);
            for (int i = 1; i < lines.size(); ++i) {
                const QPointF a = lines[i - 1], b = lines[i];
                // NaN marks a gap in the line; a band touching it has no usable corner.
                if (qIsNaN(a.x()) || qIsNaN(a.y()) || qIsNaN(b.x()) || qIsNaN(b.y()))
                    continue;
                // The corners run round the band. With Depth 6, a segment from (10,50) to (20,40)
                // gets its back edge from (26,34) to (16,44).
                const QPointF quad[4] = {a, b, b + off, a + off};
                painter->drawPolygon(quad, 4);
            }
            painter->setBrush(Qt::NoBrush);
        }
        QCPGraph::drawLinePlot(painter, lines);
    }
};

} // namespace

TChartView::TChartView(QWidget *parent) : QWidget(parent), FPlot(new QCustomPlot(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FPlot);
    FPlot->setNotAntialiasedElements(QCP::aeAll);
    FPlot->setPlottingHint(QCP::phFastPolylines, true);
    connect(FPlot, &QCustomPlot::plottableClick, this, [this](QCPAbstractPlottable *p, int dataIndex, QMouseEvent *) {
        // A plottable that is not in the list gives -1 and is ignored; otherwise its position is
        // the series index.
        const int s = int(FPlottables.indexOf(p));
        if (s >= 0)
            emit pointClicked(s, dataIndex);
    });
}

TChartView::~TChartView() = default;

void TChartView::SetModel(TChartModel *model)
{
    // Without this, the old model's later destruction would run the handler below and clear the
    // pointer to the new model.
    if (FModel)
        disconnect(FModel, nullptr, this, nullptr);
    FModel = model;
    if (FModel) {
        connect(FModel, &TChartModel::axesChanged, this, [this] {
            ApplyAxes();
            QueueReplot();
        });
        connect(FModel, &TChartModel::appearanceChanged, this, [this] {
            ApplyAppearance();
            QueueReplot();
        });
        connect(FModel, &TChartModel::seriesAdded, this, [this](TChartSeries *s) {
            AddSeries(s);
            QueueReplot();
        });
        connect(FModel, &QObject::destroyed, this, [this] {
            // Cleared first, so that Rebuild only empties the plot and does not call into a model
            // that is being destroyed.
            FModel = nullptr;
            Rebuild();
        });
    }
    Rebuild();
}

void TChartView::Rebuild()
{
    // The plot owns its plottables and items and deletes them here, so the two lists of pointers
    // must be emptied with it.
    FPlot->clearPlottables();
    FPlot->clearItems();
    FPlottables.clear();
    FMarks.clear();
    if (FPlot->plotLayout()->rowCount() > 1) {
        FPlot->plotLayout()->remove(FPlot->plotLayout()->element(0, 0));
        FPlot->plotLayout()->simplify();
    }
    if (!FModel) {
        FPlot->replot();
        return;
    }
    // Appearance and axes come before the series, which fit automatic axes again as their data is
    // loaded. AddSeries runs in model order, which makes list positions and series indexes agree.
    ApplyAppearance();
    ApplyAxes();
    for (int i = 0; i < FModel->SeriesCount(); ++i)
        AddSeries(FModel->Series(i));
    FPlot->replot();
}

void TChartView::ApplyAppearance()
{
    if (!FModel)
        return;
    const QColor back = Argb(FModel->BackColor()), fore = Argb(FModel->ForeColor());
    FPlot->setBackground(back);
    for (QCPAxis *a : {FPlot->xAxis, FPlot->yAxis}) {
        a->setBasePen(QPen(fore));
        a->setTickPen(QPen(fore));
        a->setSubTickPen(QPen(fore));
        a->setTickLabelColor(fore);
        a->setLabelColor(fore);
    }
    // Title row above the axis rect.
    QCPLayoutGrid *layout = FPlot->plotLayout();
    QCPTextElement *title = nullptr;
    // A second row exists only while there is a title: insertRow moves the axis rect down to row
    // 1, and simplify drops the empty row after a removal. The row count therefore tells whether
    // row 0 holds the title.
    if (layout->rowCount() > 1)
        title = qobject_cast<QCPTextElement *>(layout->element(0, 0));
    if (!FModel->Title().isEmpty()) {
        if (!title) {
            layout->insertRow(0);
            title = new QCPTextElement(FPlot, FModel->Title(), QFont(font().family(), 10, QFont::Bold));
            layout->addElement(0, 0, title);
        }
        title->setText(FModel->Title());
        title->setTextColor(fore);
    } else if (title) {
        layout->remove(title);
        layout->simplify();
    }
    FPlot->legend->setVisible(FModel->LegendVisible());
    FPlot->legend->setBrush(back);
    FPlot->legend->setTextColor(fore);
    FPlot->legend->setBorderPen(QPen(fore));
    // Inset 0 of the axis rect is the legend, which QCustomPlot puts there by default.
    FPlot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    const int depth = FModel->View3D() ? 6 : 0;
    // Curves of point series have no depth. RibbonGraph has no Q_OBJECT macro, so it takes a
    // dynamic_cast to tell it apart.
    for (auto *p : FPlottables)
        if (auto *g = dynamic_cast<RibbonGraph *>(p))
            g->Depth = depth;
}

// A drag moves the plot's ranges only, not the model's, so the next ApplyAxes that sets a range
// replaces the dragged one.
void TChartView::SetAxisScrolling(bool on)
{
    FPlot->setInteraction(QCP::iRangeDrag, on);
    FPlot->axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    FPlot->axisRect()->setRangeDragAxes(FPlot->xAxis, FPlot->yAxis);
}

bool TChartView::AxisScrolling() const
{
    return FPlot->interactions().testFlag(QCP::iRangeDrag);
}

void TChartView::ApplyAxes()
{
    if (!FModel)
        return;
    const std::pair<QCPAxis *, const TChartAxis *> axes[] = {{FPlot->xAxis, &FModel->BottomAxis()},
                                                              {FPlot->yAxis, &FModel->LeftAxis()}};
    for (auto [a, m] : axes) {
        a->setLabel(m->Title);
        a->setVisible(m->Visible);
        a->grid()->setVisible(m->Grid);
        // The ticker copies format and step when it is made, so a new one is needed for a change
        // in the model to show.
        a->setTicker(QSharedPointer<QCPAxisTicker>(new PictureTicker(m->ValueFormat, m->Increment, m->IncrementAtLeast)));
        if (m->Automatic) {
            bool found = false;
            QCPRange total;
            for (auto *p : FPlottables) {
                bool ok = false;
                // The flag stays false for a plottable without usable data, which is then left
                // out. Ranges of 0 to 10 and 5 to 20 join to 0 to 20; if nothing is found, the
                // axis keeps its range.
                const QCPRange r = a == FPlot->xAxis ? p->getKeyRange(ok) : p->getValueRange(ok);
                if (ok) {
                    total = found ? QCPRange(std::min(total.lower, r.lower), std::max(total.upper, r.upper)) : r;
                    found = true;
                }
            }
            if (found) {
                // A range of no width cannot be shown, so a single value of 5 is displayed on an
                // axis from 4 to 6.
                if (total.size() == 0)
                    total = QCPRange(total.lower - 1, total.upper + 1);
                a->setRange(total);
            }
        } else {
            a->setRange(m->Minimum, m->Maximum);
        }
    }
}

void TChartView::AddSeries(TChartSeries *s)
{
    // Both plottable classes register themselves with the plot of their axes, which then owns
    // them.
    QCPAbstractPlottable *p;
    if (s->Kind() == skPoint) {
        // A curve keeps the points in the order added, so a click reports the model's index.
        auto *c = new QCPCurve(FPlot->xAxis, FPlot->yAxis);
        c->setLineStyle(QCPCurve::lsNone);
        p = c;
    } else {
        auto *g = new RibbonGraph(FPlot->xAxis, FPlot->yAxis);
        g->Depth = FModel->View3D() ? 6 : 0;
        g->setLineStyle(QCPGraph::lsLine);
        g->setAdaptiveSampling(true);
        p = g;
    }
    p->setName(s->Title());
    FPlottables.append(p);
    FMarks.append(QList<QObject *>());
    // The handlers below capture this index by value, so a series must keep its place for as long
    // as the view shows it.
    const int index = int(FPlottables.size()) - 1;
    StyleSeries(index);
    ReloadSeries(index);
    connect(s, &TChartSeries::appended, this, [this, index](int first) { AppendSeries(index, first); });
    connect(s, &TChartSeries::reset, this, [this, index] { ReloadSeries(index); });
    connect(s, &TChartSeries::styleChanged, this, [this, index] {
        // Restyling does not touch the marks; the reload removes them and builds them again if
        // they are still wanted.
        StyleSeries(index);
        ReloadSeries(index);
    });
}

void TChartView::StyleSeries(int index)
{
    TChartSeries *s = FModel->Series(index);
    QCPAbstractPlottable *p = FPlottables[index];
    const QColor c = Argb(s->Color());
    p->setPen(QPen(c, s->Kind() == skLine ? 2 : 1));
    p->setVisible(s->Visible());
    if (auto *curve = qobject_cast<QCPCurve *>(p)) {
        curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, c, c, 7));
        // Selecting single points lets a click on a curve report which point was hit.
        curve->setSelectable(QCP::stSingleData);
    } else {
        p->setSelectable(QCP::stNone);
    }
}

void TChartView::ReloadSeries(int index)
{
    TChartSeries *s = FModel->Series(index);
    if (auto *curve = qobject_cast<QCPCurve *>(FPlottables[index])) {
        QVector<double> t(s->Count());
        // The curve parameter is the point's index, 0, 1, 2 and so on. It is ascending by
        // construction, so setData may skip sorting, and AppendSeries continues the same
        // numbering.
        std::iota(t.begin(), t.end(), 0.0);
        curve->setData(t, s->XValues(), s->YValues(), true);
    } else {
        // A graph sorts its data by x, so unlike a curve it may hold the points in another order
        // than the model.
        static_cast<QCPGraph *>(FPlottables[index])->setData(s->XValues(), s->YValues());
    }
    // removeItem deletes the item, so the list must be cleared before anything uses its pointers
    // again.
    for (QObject *m : FMarks[index])
        FPlot->removeItem(static_cast<QCPAbstractItem *>(m));
    FMarks[index].clear();
    if (s->ShowMarks())
        for (int i = 0; i < s->Count(); ++i)
            AppendSeries(index, -1 - i); // marks only
    if (FModel->BottomAxis().Automatic || FModel->LeftAxis().Automatic)
        ApplyAxes();
    QueueReplot();
}

// Takes the points from first to the end of the series, which the model must already hold. A
// negative first is ReloadSeries asking for the mark of point -1 - first, so -4 means point 3; it
// returns before the axes and the replot, which ReloadSeries handles once itself.
void TChartView::AppendSeries(int index, int first)
{
    TChartSeries *s = FModel->Series(index);
    QCPAbstractPlottable *p = FPlottables[index];
    auto addMark = [&](int i) {
        if (!s->ShowMarks() || s->Label(i).isEmpty())
            return;
        auto *t = new QCPItemText(FPlot);
        t->position->setCoords(s->XValue(i), s->YValue(i));
        t->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        t->setText(s->Label(i));
        t->setColor(Argb(FModel->ForeColor()));
        FMarks[index].append(t);
    };
    if (first < 0) {
        addMark(-1 - first);
        return;
    }
    for (int i = first; i < s->Count(); ++i) {
        if (auto *curve = qobject_cast<QCPCurve *>(p))
            curve->addData(double(i), s->XValue(i), s->YValue(i));
        else
            static_cast<QCPGraph *>(p)->addData(s->XValue(i), s->YValue(i));
        addMark(i);
    }
    if (FModel->BottomAxis().Automatic || FModel->LeftAxis().Automatic)
        ApplyAxes();
    QueueReplot();
}

// Any number of changes made before the event loop runs again cost one replot: the first sets the
// flag and posts the call, the rest return at once. The flag is cleared before drawing, so later
// changes can queue again.
void TChartView::QueueReplot()
{
    if (FReplotQueued)
        return;
    FReplotQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        FReplotQueued = false;
        FPlot->replot(QCustomPlot::rpQueuedReplot);
    }, Qt::QueuedConnection);
}

void TChartView::Refresh()
{
    FReplotQueued = false;
    FPlot->replot();
}

// Pictures go through a temporary file beside the target: a failed save leaves the old file.
static void SaveThrough(const QString &fileName, const std::function<bool(const QString &)> &save)
{
    SaveThroughTemporary(fileName, [&](const QString &temp) {
        // Throwing is how a failed write reaches SaveThroughTemporary; the message names the
        // wanted file, not the temporary one.
        if (!save(temp))
            throw EInOutError(QStringLiteral("Cannot create file \"%1\".").arg(fileName));
    });
}

void TChartView::SaveBitmap(const QString &fileName)
{
    Refresh();
    SaveThrough(fileName, [&](const QString &f) { return FPlot->saveBmp(f, FPlot->width(), FPlot->height()); });
}

void TChartView::SaveJpeg(const QString &fileName, int quality)
{
    Refresh();
    SaveThrough(fileName, [&](const QString &f) {
        // The format is passed explicitly, so the name of the temporary file does not decide it.
        return FPlot->saveRastered(f, FPlot->width(), FPlot->height(), 1.0, "JPG", quality);
    });
}

void TChartView::SavePng(const QString &fileName)
{
    Refresh();
    SaveThrough(fileName, [&](const QString &f) { return FPlot->savePng(f, FPlot->width(), FPlot->height()); });
}

// Chooses by suffix, ignoring case; anything other than bmp or png, including no suffix, is
// written as JPEG with quality 50.
void TChartView::SavePicture(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("bmp"))
        SaveBitmap(fileName);
    else if (suffix == QLatin1String("png"))
        SavePng(fileName);
    else
        SaveJpeg(fileName, 50);
}

void TChartView::CopyToClipboard()
{
    Refresh();
    QApplication::clipboard()->setPixmap(FPlot->toPixmap(FPlot->width(), FPlot->height()));
}

void TChartView::Render(QPainter *painter, const QRect &target)
{
    Refresh();
    // The plot is laid out at the target's own size, so fonts keep their size while the axes
    // stretch; PaintPage scales the widget's layout instead.
    const QPixmap pm = FPlot->toPixmap(target.width(), target.height());
    painter->drawPixmap(target, pm);
}

void TChartView::PaintOn(QCPPainter *painter, const QRectF &target)
{
    Refresh();
    // Rounds to whole pixels but never below 1, as an empty target would leave no area to lay the
    // plot out in.
    const int w = std::max(1, int(std::lround(target.width()))), h = std::max(1, int(std::lround(target.height())));
    painter->save();
    // setMode adds a flag to those already set, so the three calls combine.
    painter->setMode(QCPPainter::pmVectorized);
    painter->setMode(QCPPainter::pmNoCaching);
    painter->setMode(QCPPainter::pmNonCosmetic);
    // toPainter draws from the origin, so the origin is moved to the target's corner and the clip
    // is given in the moved coordinates.
    painter->translate(target.topLeft());
    painter->setClipRect(QRectF(0, 0, w, h));
    FPlot->toPainter(painter, w, h);
    painter->restore();
}

void TChartView::PaintPage(QPrinter *printer)
{
    // Through QCustomPlot's own painter: lines and texts stay vectors on the page (a picture at
    // the printer's resolution would be huge, with labels at screen pixel size).
    QCPPainter p;
    if (!p.begin(printer))
        throw EInOutError(QStringLiteral("The chart cannot be printed: the printer could not be started."));
    p.setMode(QCPPainter::pmVectorized);
    p.setMode(QCPPainter::pmNoCaching);
    p.setMode(QCPPainter::pmNonCosmetic);
    // The chart's own coordinates (its screen size) mapped onto the page; the printer works at
    // screen resolution, so point-sized fonts keep their size relative to the chart.
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    const int w = std::max(1, FPlot->width()), h = std::max(1, FPlot->height());
    // The smaller ratio keeps the proportions and fits both ways. A 500 by 400 chart on a 1000 by
    // 700 page gives 2 and 1.75, so it prints at 875 by 700, 62 pixels from the left and at the
    // top.
    const double scale = std::min(double(page.width()) / w, double(page.height()) / h);
    const QSize fitted(int(w * scale), int(h * scale));
    p.setViewport(QRect(QPoint((page.width() - fitted.width()) / 2, 0), fitted));
    p.setWindow(0, 0, w, h);
    FPlot->toPainter(&p, w, h);
    p.end();
}

void TChartView::Print(QWidget *dialogParent)
{
    Refresh();
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    int from = 1, to = 1;
    // The chart is one page, so the page range offered is 1 to 1 and the chosen from and to are
    // not needed afterwards.
    if (!PrintDialogs().Print(printer, 1, 1, from, to, dialogParent ? dialogParent : this))
        return;
    PaintPage(&printer);
}

void TChartView::PrintPreview(QWidget *dialogParent)
{
    Refresh();
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    // Painting is left to the callback, which receives the printer to paint on, so each call draws
    // the page afresh for it.
    PrintDialogs().Preview(printer, [this](QPrinter *pr) { PaintPage(pr); }, dialogParent ? dialogParent : this);
    Refresh();
}
