#pragma once
// OV against orvane-sim, set up the way the run tests need it: a temporary data folder with a
// short default method for each instrument type (direct runs heat at 6 s and end at 13 s, remote runs heat at 11 s and
// end at 18 s), the simulator on its pseudo-terminal with narrow peaks, the main window started
// on that port and every evaluated peak collected.  A test class inherits it next to QObject and
// calls StartOv from initTestCase and StopOv from cleanupTestCase.  TOvOptions start it on a DUD
// Vantrel (a "Default.ssf" and the simulator's --type vantrel) or with more simulator options.
//
// Both run on an accelerated clock (OV's TScaledClock, the simulator's --time-scale),
// E2ETimeScale() times faster than real time: every second below is an instrument second.

#include "OrvaneSimProcess.h"
#include "TestSupport.h"

#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "workstation/ui/MainForm.h"
#include "workstation/core/RunSequencer.h"
#include "workstation/data/MyRecords.h"
#include "workstation/instrument/DMunit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

struct TOvOptions
{
    QByteArray Ini;        // the data folder's "Orvane.ini", when given
    bool Vantrel = false;  // a DUD Vantrel: its default method file and the simulator's type
    QStringList SimArgs;   // further simulator options
};

class TOvSession
{
protected:
    QTemporaryDir dir;
    QString previous;
    std::unique_ptr<TOrvaneSimProcess> sim;
    std::unique_ptr<TPromptsGuard> prompts;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TfrmOVMain> w;
    QList<TPeakReport> reports;
    std::unique_ptr<TScaledClock> clock;

    static double TimeScale() { return E2ETimeScale(); }

    TWorkstationState &S() const { return w->Workstation->State; }

    // seed: the simulator's noise, so each test sees its own but repeatable signal; ini, when
    // given, is the data folder's "Orvane.ini" the window starts with.
    void StartOv(const char *seed, const QByteArray &ini = {})
    {
        TOvOptions options;
        options.Ini = ini;
        StartOv(seed, options);
    }

    void StartOv(const char *seed, const TOvOptions &options)
    {
        QLocale::setDefault(QLocale::c());
        previous = QDir::currentPath();
        QVERIFY(QDir().mkpath(dir.filePath("Methods")));
        // The same short steps for both instrument types (a DUD Vantrel loads "Default.ssf").
        for (const bool vantrel : {false, true}) {
            TMethodRec m = DefaultMethod(vantrel, Now());
            m.C_mode = TCmode{2, 1, 4};
            m.R_mode = TRmode{2, 1, 6, 1};
            SaveMethodFile(dir.filePath(vantrel ? "Methods/Default.ssf" : "Methods/Default.msf"), m);
        }
        if (!options.Ini.isEmpty()) {
            QFile f(dir.filePath("Orvane.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(options.Ini);
        }
        QDir::setCurrent(dir.path());

        // The clock first: windows and timers take their intervals from it.
        clock = std::make_unique<TScaledClock>(TimeScale());
        SetClock(clock.get());
        sim = std::make_unique<TOrvaneSimProcess>(dir.path());
        QStringList simArgs{"--rate", "20", "--seed", seed, "--time-scale", QString::number(TimeScale())};
        if (options.Vantrel)
            simArgs << "--type" << "vantrel";
        QVERIFY(sim->Start(simArgs + options.SimArgs));
        QCOMPARE(sim->Control("peak-width 0.5"), QString("ok peak-width 0.5"));
        prompts = std::make_unique<TPromptsGuard>();
        (*prompts)->ExpectPort(sim->Link());
        OpenWindow();
    }

    // Closes the window as the operator would and starts OV again on the same data folder and
    // simulator: what a second day's start finds (the port is in "Orvane.ini" by now).
    void RestartOv()
    {
        (*prompts)->ExpectMessage("Exit OVv3", mtConfirmation, mrYes);
        QVERIFY(w->close());
        w.reset();
        dm.reset();
        OpenWindow();
    }

    void OpenWindow()
    {
        dm = std::make_unique<TDM>();
        w = std::make_unique<TfrmOVMain>(dm.get());
        w->Workstation->Sequencer->OnPeakEvaluated = [this](const TPeakReport &r) { reports << r; };
        w->resize(1240, 820);
        w->show();
        QVERIFY(WaitFor([&] { return w->StartUpDone(); }, 30000));
        QVERIFY(S().MethodLoaded);
        QVERIFY(S().InstrumentActive);
    }

    // Closes the window as the operator would (confirming the exit) and leaves the data folder.
    void StopOv()
    {
        if (w) {
            (*prompts)->ExpectMessage("Exit OVv3", mtConfirmation, mrYes);
            QVERIFY(w->close());
            w.reset();
        }
        prompts.reset();
        QDir::setCurrent(previous);
        SetClock(nullptr);
        clock.reset();
    }
};

// Acts on the next modal window of type T once it is up (the caller then triggers what opens it).
template <typename T> void WhenShown(std::function<void(T *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget()); w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

inline QString F5(double v)
{
    return Format("%11.5f", {v});
}
