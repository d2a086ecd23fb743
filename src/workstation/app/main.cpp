// OV, the analyser workstation.  Its data folder is the working folder it is started in.

#include "platform/core/Prompts.h"
#include "platform/ui/QtPrompts.h"
#include "workstation/core/MainForm.h"
#include "workstation/instrument/DMunit.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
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
    const int rc = app.exec();
    SetPrompts(nullptr);
    return rc;
}
