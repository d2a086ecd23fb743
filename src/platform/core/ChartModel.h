#pragma once
// Charts as data: axes, titles and series of points that logic can read (a peak's area is
// computed from the plotted points) while a view draws them.  Series tell their views about
// appended points, so a long trace is extended, never rebuilt, as points arrive.

#include <QObject>
#include <QStringList>
#include <QVector>

enum TSeriesKind { skLine, skFastLine, skPoint };

class TChartSeries : public QObject
{
    Q_OBJECT
public:
    TChartSeries(const QString &title, TSeriesKind kind, quint32 color, QObject *parent = nullptr);

    QString Title() const { return FTitle; }
    TSeriesKind Kind() const { return FKind; }
    quint32 Color() const { return FColor; }
    void SetColor(quint32 argb);
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    // Point series: draw each point's label beside it.
    bool ShowMarks() const { return FShowMarks; }
    void SetShowMarks(bool show);

    int Count() const { return int(FX.size()); }
    double XValue(int i) const { return FX.at(i); }
    double YValue(int i) const { return FY.at(i); }
    QString Label(int i) const { return i < FLabels.size() ? FLabels.at(i) : QString(); }
    const QVector<double> &XValues() const { return FX; }
    const QVector<double> &YValues() const { return FY; }

    void AddXY(double x, double y, const QString &label = QString());
    void Clear();
    void SetData(const QVector<double> &x, const QVector<double> &y, const QStringList &labels = {});

signals:
    void appended(int first); // points first..Count()-1 are new
    void reset();             // cleared or replaced
    void styleChanged();

private:
    QString FTitle;
    TSeriesKind FKind;
    quint32 FColor;
    bool FVisible = true;
    bool FShowMarks = false;
    QVector<double> FX, FY;
    QStringList FLabels;
};

struct TChartAxis
{
    QString Title;
    bool Automatic = true; // range follows the data
    double Minimum = 0;
    double Maximum = 100;
    double Increment = 0;  // tick step; 0 = chosen by the view
    bool IncrementAtLeast = false; // Increment is the least step: a wider range gets wider steps
    QString ValueFormat;   // picture format of tick labels ("#0.###"); empty = default
    bool Visible = true;
    bool Grid = true;      // grid lines at the ticks
};

// What the series data table holds besides each series' X and Y.
struct TSeriesDataOptions
{
    bool Labels = false; // a label column for every series (otherwise only where points have labels)
    bool Colors = false; // a colour column for every series ("#RRGGBB")
};

class TChartModel : public QObject
{
    Q_OBJECT
public:
    explicit TChartModel(QObject *parent = nullptr);

    QString Title() const { return FTitle; }
    void SetTitle(const QString &title);
    bool LegendVisible() const { return FLegend; }
    void SetLegendVisible(bool visible);
    quint32 BackColor() const { return FBackColor; }
    quint32 ForeColor() const { return FForeColor; }
    void SetColors(quint32 back, quint32 fore);
    // The 3D look: series drawn as ribbons with depth.
    bool View3D() const { return FView3D; }
    void SetView3D(bool on);

    const TChartAxis &BottomAxis() const { return FBottom; }
    const TChartAxis &LeftAxis() const { return FLeft; }
    void SetBottomAxis(const TChartAxis &axis);
    void SetLeftAxis(const TChartAxis &axis);
    // Manual range (switches the axis from automatic).
    void SetBottomRange(double minimum, double maximum);
    void SetLeftRange(double minimum, double maximum);
    void SetBottomMaximum(double maximum) { SetBottomRange(FBottom.Minimum, maximum); }
    void SetLeftMaximum(double maximum) { SetLeftRange(FLeft.Minimum, maximum); }

    TChartSeries *AddSeries(const QString &title, TSeriesKind kind, quint32 color);
    int SeriesCount() const { return int(FSeries.size()); }
    TChartSeries *Series(int i) const { return FSeries.at(i); }
    void ClearAll();

    // Series data as delimited text: a header row, then one row per point index with the
    // index and each series' label (point series with labels only), X and Y.
    QString SeriesDataText(QChar delimiter = QChar(','), const TSeriesDataOptions &options = {}) const;
    void SaveSeriesDataText(const QString &fileName, QChar delimiter = QChar(','),
                            const TSeriesDataOptions &options = {}) const;
    // The same table as an .xlsx workbook, numbers as numbers.
    void SaveSeriesDataXlsx(const QString &fileName, const TSeriesDataOptions &options = {}) const;

signals:
    void axesChanged();
    void seriesAdded(TChartSeries *series);
    void appearanceChanged();

private:
    QList<QList<QVariant>> SeriesTable(const TSeriesDataOptions &options) const;

    QString FTitle;
    bool FLegend = false;
    bool FView3D = false;
    quint32 FBackColor = 0xFFFFFFFF;
    quint32 FForeColor = 0xFF000000;
    TChartAxis FBottom, FLeft;
    QList<TChartSeries *> FSeries;
};
