// OV, the analyser workstation.  Its data folder is the working folder it is started in.
// OV_TIME_SCALE=X in the environment runs its clock, its timers and its waits on the instrument
// X times faster (demonstrations and training with the simulator at the same --time-scale).
//
// A test hook for the installed program: with OV_TEST_HELP_LOG=FILE, once the start-up sequence
// is done OV runs "Orvane Help" with the shell replaced by a recorder, which appends "open " and
// the path Help would hand to the shell to FILE (nothing is started, no message is shown).

#include "platform/core/Clock.h"
#include "platform/core/Prompts.h"
#include "platform/core/ShellOpen.h"
#include "platform/ui/QtPrompts.h"
#include "workstation/ui/MainForm.h"
#include "workstation/instrument/DMunit.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    double scale = 1.0;
    QString error;
    if (!TimeScaleFromEnvironment("OV_TIME_SCALE", scale, error)) {
        std::fprintf(stderr, "ov: %s\n", qPrintable(error));
        return 2;
    }
    // Before any window or timer exists: they take their intervals from the clock.
    TScaledClock scaled(scale);
    if (scale != 1.0)
        SetClock(&scaled);
    QApplication::setApplicationName(QStringLiteral("OVv3"));
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    TQtPrompts prompts;
    SetPrompts(&prompts);

    auto *splash = new TfrmSplash;
    splash->show();
    splash->repaint();
    while (!splash->TimerFired())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);

    TDM dm;
    TfrmOVMain main(&dm);
    prompts.SetParent(&main);
    splash->close();
    delete splash;
    main.show();
    const QString helpLog = qEnvironmentVariable("OV_TEST_HELP_LOG");
    if (!helpLog.isEmpty()) {
        SetShellOpenHook([helpLog](const QString &path) {
            QFile log(helpLog);
            if (log.open(QIODevice::Append | QIODevice::Text))
                log.write("open " + path.toUtf8() + "\n");
            return 33; // as the shell does when it has started a program
        });
        auto *poll = new QTimer(&main);
        poll->setInterval(200);
        QObject::connect(poll, &QTimer::timeout, &main, [&main, poll] {
            if (!main.StartUpDone())
                return;
            poll->stop();
            main.actOrvaneHelp->trigger();
        });
        poll->start();
    }
    const int rc = app.exec();
    SetPrompts(nullptr);
    SetClock(nullptr);
    return rc;
}
