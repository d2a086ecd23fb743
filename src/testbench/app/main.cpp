// Regtrix, the Modbus device test bench.  It remembers the last connection settings in a
// per-user settings file; `regtrix --port PATH [--baud N] [--parity none|odd|even]` opens that
// line at start (the other settings as remembered).

#include "platform/core/Prompts.h"
#include "platform/ui/QtPrompts.h"
#include "testbench/core/RegtrixSettings.h"
#include "testbench/ui/RegtrixUnit.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Regtrix"));
    QApplication::setApplicationVersion(QStringLiteral(REGTRIX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The Modbus device test bench.  Without options the line is opened with Tools > Modbus Connection "
        "Options; the settings last chosen there are offered again."));
    parser.addHelpOption();
    parser.addVersionOption();
    AddRegtrixLineOptions(parser);
    parser.process(app);
    TRegtrixLineOptions line;
    QString error;
    if (!ReadRegtrixLineOptions(parser, line, error)) {
        std::fprintf(stderr, "regtrix: %s\n", qPrintable(error));
        return 2;
    }

    TQtPrompts prompts;
    SetPrompts(&prompts);
    int rc = 0;
    {
        TfrmRegtrix main;
        prompts.SetParent(&main);
        main.UseSettingsFile(RegtrixSettingsFile());
        main.show();
        if (line.Open) {
            TRegtrixSettings settings = TRegtrixSettings::FromConnection(main.ModbusConnection1());
            line.ApplyTo(settings);
            main.OpenAtStart(settings);
        }
        rc = app.exec();
        prompts.SetParent(nullptr);
    }
    SetPrompts(nullptr);
    return rc;
}
