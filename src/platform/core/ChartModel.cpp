/*
 * Holds chart content as plain data and announces each change by signal, so a view can follow
 * without being called directly. A model owns its series, and each series keeps parallel X and Y
 * arrays plus a label list that may be shorter than them. Setters store first and emit last, so a
 * slot reading back sees the new state. Exports go through one table builder: the text form joins
 * its rows into delimited lines, the workbook form hands the same rows on unchanged.
 */
#include "platform/core/ChartModel.h"

#include "platform/core/Csv.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"
#include "platform/core/XlsxWriter.h"

#include <QSaveFile>

TChartSeries::TChartSeries(const QString &title, TSeriesKind kind, quint32 color, QObject *parent)
    : QObject(parent), FTitle(title), FKind(kind), FColor(color)
{
}

void TChartSeries::SetColor(quint32 argb)
{
    FColor = argb;
    emit styleChanged();
}

void TChartSeries::SetVisible(bool visible)
{
    FVisible = visible;
    emit styleChanged();
}

void TChartSeries::SetShowMarks(bool show)
{
    FShowMarks = show;
    emit styleChanged();
}

// Labels are stored only from the first non-empty one on. Two plain points followed by one
// labelled "A" leave FLabels as "", "", "A"; after that even unlabelled points append an empty
// entry, which keeps label and point indexes equal.
void TChartSeries::AddXY(double x, double y, const QString &label)
{
    const int first = Count();
    FX.append(x);
    FY.append(y);
    if (!label.isEmpty() || !FLabels.isEmpty()) {
        while (FLabels.size() < first)
            FLabels.append(QString());
        FLabels.append(label);
    }
    // Sent after all arrays have grown: first is the old count, so a view draws from there to
    // Count()-1.
    emit appended(first);
}

void TChartSeries::Clear()
{
    FX.clear();
    FY.clear();
    FLabels.clear();
    emit reset();
}

void TChartSeries::SetData(const QVector<double> &x, const QVector<double> &y, const QStringList &labels)
{
    // The shorter array decides: 5 X values with 3 Y values give 3 points. Surplus labels are cut
    // too, while missing ones read as empty through Label().
    const int n = int(std::min(x.size(), y.size()));
    FX = x.mid(0, n);
    FY = y.mid(0, n);
    FLabels = labels.mid(0, n);
    emit reset();
}

TChartModel::TChartModel(QObject *parent) : QObject(parent) {}

void TChartModel::SetTitle(const QString &title)
{
    FTitle = title;
    emit appearanceChanged();
}

void TChartModel::SetLegendVisible(bool visible)
{
    FLegend = visible;
    emit appearanceChanged();
}

void TChartModel::SetColors(quint32 back, quint32 fore)
{
    FBackColor = back;
    FForeColor = fore;
    emit appearanceChanged();
}

void TChartModel::SetView3D(bool on)
{
    FView3D = on;
    emit appearanceChanged();
}

void TChartModel::SetBottomAxis(const TChartAxis &axis)
{
    FBottom = axis;
    emit axesChanged();
}

void TChartModel::SetLeftAxis(const TChartAxis &axis)
{
    FLeft = axis;
    emit axesChanged();
}

void TChartModel::SetBottomRange(double minimum, double maximum)
{
    // Without this the axis would go on following the data. SetBottomMaximum comes through here
    // with the stored minimum, so on an untouched axis a maximum of 50 gives 0..50.
    FBottom.Automatic = false;
    FBottom.Minimum = minimum;
    FBottom.Maximum = maximum;
    emit axesChanged();
}

void TChartModel::SetLeftRange(double minimum, double maximum)
{
    FLeft.Automatic = false;
    FLeft.Minimum = minimum;
    FLeft.Maximum = maximum;
    emit axesChanged();
}

TChartSeries *TChartModel::AddSeries(const QString &title, TSeriesKind kind, quint32 color)
{
    // The model is the QObject parent, so the series is deleted with it; callers must not delete
    // the returned pointer.
    auto *s = new TChartSeries(title, kind, color, this);
    FSeries.append(s);
    emit seriesAdded(s);
    return s;
}

void TChartModel::ClearAll()
{
    // The series themselves stay; each one emits its own reset.
    for (auto *s : FSeries)
        s->Clear();
}

static QString ColorText(quint32 argb)
{
    // The mask drops the alpha byte and the padding keeps leading zeros: 0xFF00A0FF becomes
    // "#00A0FF".
    return QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QChar('0')).toUpper();
}

QList<QList<QVariant>> TChartModel::SeriesTable(const TSeriesDataOptions &options) const
{
    QList<QList<QVariant>> rows;
    QList<QVariant> header{QStringLiteral("Index")};
    QList<bool> labels;
    int longest = 0;
    for (auto *s : FSeries) {
        // One labelled point is enough to give the series a label column. The decision is kept in
        // labels so that the rows below match the header.
        bool l = options.Labels;
        for (int i = 0; i < s->Count() && !l; ++i)
            l = !s->Label(i).isEmpty();
        labels << l;
        if (options.Colors)
            header << s->Title() + QStringLiteral(" Color");
        if (l)
            header << s->Title() + QStringLiteral(" Label");
        header << s->Title() + QStringLiteral(" X") << s->Title() + QStringLiteral(" Y");
        longest = std::max(longest, s->Count());
    }
    rows << header;
    for (int i = 0; i < longest; ++i) {
        QList<QVariant> row{i};
        for (int k = 0; k < FSeries.size(); ++k) {
            const TChartSeries *s = FSeries[k];
            // A series that has run out still fills its cells with blanks, otherwise the columns
            // of later series would shift left.
            const bool has = i < s->Count();
            if (options.Colors)
                row << (has ? QVariant(ColorText(s->Color())) : QVariant(QString()));
            if (labels[k])
                row << (has ? s->Label(i) : QString());
            if (has)
                row << s->XValue(i) << s->YValue(i);
            else
                row << QVariant() << QVariant();
        }
        rows << row;
    }
    return rows;
}

QString TChartModel::SeriesDataText(QChar delimiter, const TSeriesDataOptions &options) const
{
    QString out;
    for (const auto &row : SeriesTable(options)) {
        QStringList fields;
        for (const QVariant &v : row) {
            // Only coordinates are doubles here; the index and texts convert directly, and an
            // empty QVariant becomes an empty field.
            if (v.typeId() == QMetaType::Double)
                fields << FloatToStr(v.toDouble());
            else
                fields << v.toString();
        }
        out += CsvJoin(fields, delimiter) + QStringLiteral("\r\n");
    }
    return out;
}

void TChartModel::SaveSeriesDataText(const QString &fileName, QChar delimiter, const TSeriesDataOptions &options) const
{
    QSaveFile f(fileName);
    // QSaveFile replaces the target only in commit, so a failed open or write leaves an existing
    // file as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(SeriesDataText(delimiter, options).toUtf8()) < 0 || !f.commit())
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()));
}

void TChartModel::SaveSeriesDataXlsx(const QString &fileName, const TSeriesDataOptions &options) const
{
    WriteXlsx(fileName, SeriesTable(options));
}
