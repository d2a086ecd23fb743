/*
 * Plots a measured value and its set point over time and exports the collected series. The
 * constructor builds the chart and takes the start time, AddPoint places both curves relative to
 * that time, and ExportData picks the file format from the name.
 */
#include "testbench/core/ChartRecorder.h"

#include "platform/core/ChartModel.h"
#include "platform/core/Clock.h"

TChartRecorder::TChartRecorder(QObject *parent) : QObject(parent), FChart(new TChartModel(this))
{
    FChart->SetColors(0xFF000000, 0xFFFFFFFF);
    FChart->SetLegendVisible(true);
    FChart->SetView3D(false);
    TChartAxis bottom;
    bottom.Title = QStringLiteral("Time (min)");
    // The fixed range ends at 60 minutes, so a point added at minute 75 lies beyond the axis until
    // the range is changed.
    bottom.Automatic = false;
    bottom.Minimum = 0;
    bottom.Maximum = 60;
    bottom.Increment = 5;
    FChart->SetBottomAxis(bottom);
    TChartAxis left;
    left.Title = QStringLiteral("%");
    left.Automatic = false;
    left.Minimum = 0;
    left.Maximum = 100;
    FChart->SetLeftAxis(left);
    FSetpoint = FChart->AddSeries(QStringLiteral("Setpoint"), skFastLine, 0xFFFF0000);
    FMeasure = FChart->AddSeries(QStringLiteral("Measure"), skFastLine, 0xFF00FF00);
    FStartMs = MonotonicMs();
}

double TChartRecorder::ElapsedMinutes() const
{
    // Divided as double, so 90000 ms gives 1.5 minutes.
    return double(MonotonicMs() - FStartMs) / 60000.0;
}

void TChartRecorder::AddPoint(double measure, double setpoint)
{
    const double x = ElapsedMinutes();
    FMeasure->AddXY(x, measure);
    FSetpoint->AddXY(x, setpoint);
}

void TChartRecorder::ExportData(const QString &fileName) const
{
    TSeriesDataOptions options;
    options.Labels = true;
    options.Colors = true;
    if (fileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        FChart->SaveSeriesDataText(fileName, QChar(','), options);
    else
        FChart->SaveSeriesDataXlsx(fileName, options);
}
