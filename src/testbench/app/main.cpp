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
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Open this serial port at start."),
                                  QStringLiteral("path"));
    const QCommandLineOption baud(QStringLiteral("baud"), QStringLiteral("Its rate in bits per second."),
                                  QStringLiteral("rate"));
    const QCommandLineOption parity(QStringLiteral("parity"), QStringLiteral("Its parity: none, odd or even."),
                                    QStringLiteral("parity"));
    parser.addOptions({port, baud, parity});
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "regtrix: unexpected argument '%s' (regtrix --help lists the options)\n",
                     qPrintable(parser.positionalArguments().first()));
        return 2;
    }
    if ((parser.isSet(baud) || parser.isSet(parity)) && !parser.isSet(port)) {
        std::fprintf(stderr, "regtrix: --baud and --parity go with --port\n");
        return 2;
    }

    TQtPrompts prompts;
    SetPrompts(&prompts);
    int rc = 0;
    {
        TfrmRegtrix main;
        prompts.SetParent(&main);
        main.UseSettingsFile(RegtrixSettingsFile());
        if (parser.isSet(port)) {
            TRegtrixSettings line = TRegtrixSettings::FromConnection(main.ModbusConnection1());
            line.Port = parser.value(port);
            if (parser.isSet(baud) && !BaudFromText(parser.value(baud), line.BaudRate, line.CustomBaudRate)) {
                std::fprintf(stderr, "regtrix: --baud %s is not a rate in bits per second\n", qPrintable(parser.value(baud)));
                return 2;
            }
            if (parser.isSet(parity) && !ParityFromText(parser.value(parity), line.Parity)) {
                std::fprintf(stderr, "regtrix: --parity %s is not none, odd or even\n", qPrintable(parser.value(parity)));
                return 2;
            }
            main.show();
            main.OpenAtStart(line);
        } else {
            main.show();
        }
        rc = app.exec();
        prompts.SetParent(nullptr);
    }
    SetPrompts(nullptr);
    return rc;
}
