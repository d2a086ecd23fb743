// Regtrix, the Modbus device test bench.  It keeps no settings and takes no arguments.

#include "platform/core/Prompts.h"
#include "platform/ui/QtPrompts.h"
#include "testbench/ui/RegtrixUnit.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Regtrix"));
    QApplication::setApplicationVersion(QStringLiteral(REGTRIX_VERSION));
    TQtPrompts prompts;
    SetPrompts(&prompts);
    int rc = 0;
    {
        TfrmRegtrix main;
        prompts.SetParent(&main);
        main.show();
        rc = app.exec();
        prompts.SetParent(nullptr);
    }
    SetPrompts(nullptr);
    return rc;
}
