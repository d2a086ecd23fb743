// bench_liveplot [POINTS [PACKETS]]
//
// The live signal as the workstation runs it: every status packet goes through the live-signal
// processor (filter, windows, a point appended to the "Recent Signal History" chart) and the
// event loop then runs until the chart has been replotted, as it would between two packets.
// The chart already holds POINTS points (default 20000); PACKETS more (default 2000) are timed.
// Prints the process CPU time per packet (mean, median, 95th and 99th percentile), the wall time,
// and how many replots the packets caused, for the chart's line series (2-pixel pen) and a
// fast-line series (1-pixel pen), both at the chart's size in the main window.  Runs offscreen
// unless QT_QPA_PLATFORM says otherwise.  Figures only; no limits.

#include "platform/core/ChartModel.h"
#include "platform/core/Clock.h"
#include "platform/core/ScriptedComPort.h"
#include "platform/core/StringGridModel.h"
#include "platform/ui/ChartView.h"
#include "workstation/core/LiveSignal.h"
#include "workstation/instrument/OVII.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <qcustomplot.h>
#include <vector>

namespace {

double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// A peak on a noisy baseline, one value per packet (10 packets a second).
double SignalAt(int i)
{
    const double t = std::fmod(i / 10.0, 170.0);
    const double x = (t - 35) / 2.0;
    const double peak = x > 0 ? 400 * x * std::exp(1 - x) : 0;
    return 5 + peak + 0.2 * std::sin(i * 12.9898);
}

void Run(TSeriesKind kind, const char *name, int points, int packets)
{
    TWorkstationState S;
    TScriptedComPort *port = new TScriptedComPort;
    TOVII link(nullptr, port);
    TChartModel chart;
    chart.SetTitle("Recent Signal History");
    TChartAxis x;
    x.Title = "Time (min)";
    chart.SetBottomAxis(x);
    TChartAxis y;
    y.Title = "Signal";
    chart.SetLeftAxis(y);
    chart.AddSeries("Signal", kind, 0xFFFF0000);
    TStringGridModel results(24, 50);
    TLiveSignal live(S, &link, &chart, &results);

    TChartView view;
    view.SetModel(&chart);
    view.resize(736, 330); // the chart's size on the main window
    view.show();

    // The run so far: POINTS points at 10 a second, the axes as a run sets them.
    QVector<double> xs(points), ys(points);
    for (int i = 0; i < points; ++i) {
        xs[i] = i / 600.0;
        ys[i] = SignalAt(i);
    }
    chart.Series(0)->SetData(xs, ys);
    const double minutes = (points + packets) / 600.0;
    chart.SetBottomRange(0, std::ceil(minutes));
    chart.SetLeftRange(0, 1100);
    S.RunActive = true;
    S.RecordRawData = true;
    S.MeasurePeak = true;
    S.FilterFactor = 4;
    S.MethodStartMs = MonotonicMs() - qint64(points) * 100;
    view.Refresh();
    QApplication::processEvents();

    int replots = 0;
    QObject::connect(view.Plot(), &QCustomPlot::afterReplot, [&] { ++replots; });
    std::vector<double> per;
    per.reserve(packets);
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < packets; ++i) {
        const double c0 = CpuMs();
        live.OVIIinstrumentSignalReady(QStringLiteral("0032,G08"), float(SignalAt(points + i)));
        // The event loop between two packets: the queued replot, its timer, the paint.
        for (int k = 0; k < 4; ++k)
            QApplication::processEvents();
        per.push_back(CpuMs() - c0);
    }
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;
    double sum = 0;
    for (double v : per)
        sum += v;
    std::printf("%-10s %6d points + %5d packets: CPU per packet mean %.3f ms, median %.3f, p95 %.3f, p99 %.3f;"
                " wall %.3f ms per packet; %.2f replots per packet\n",
                name, points, packets, sum / packets, Percentile(per, 0.5), Percentile(per, 0.95),
                Percentile(per, 0.99), wallMs / packets, double(replots) / packets);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int points = argc > 1 ? std::max(0, atoi(argv[1])) : 20000;
    const int packets = argc > 2 ? std::max(1, atoi(argv[2])) : 2000;
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    Run(skLine, "line", points, packets);
    Run(skFastLine, "fast-line", points, packets);
    Run(skLine, "line", 0, packets);
    return 0;
}
