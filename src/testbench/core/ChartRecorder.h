#pragma once
// The data of a chart recorder window: a chart with the fast-line series "Setpoint" (red) and
// "Measure" (lime) against the minutes since the recorder was opened, and the export of its
// series data.  Time is measured on the monotonic clock from the recorder's creation, so the
// curves neither jump at midnight nor follow a change of the wall clock.

#include <QObject>
#include <QString>

class TChartModel;
class TChartSeries;

class TChartRecorder : public QObject
{
    Q_OBJECT
public:
    explicit TChartRecorder(QObject *parent = nullptr);

    TChartModel *Chart() const { return FChart; }
    TChartSeries *Setpoint() const { return FSetpoint; }
    TChartSeries *Measure() const { return FMeasure; }

    // Minutes since the recorder was created.
    double ElapsedMinutes() const;
    // One point on each curve at the current elapsed time.
    void AddPoint(double measure, double setpoint);

    // The series data with the point index, a header row, the colours and the labels: as an
    // .xlsx workbook, or as comma-separated text when the name ends in ".csv".  EInOutError when
    // the file cannot be written.
    void ExportData(const QString &fileName) const;

private:
    TChartModel *FChart;
    TChartSeries *FSetpoint;
    TChartSeries *FMeasure;
    qint64 FStartMs;
};
