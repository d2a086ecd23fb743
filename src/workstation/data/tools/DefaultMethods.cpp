// ov-default-methods FOLDER [yyyy-mm-ddThh:mm:ss]
// Writes FOLDER/Default.msf (OV2) and FOLDER/Default.ssf (DUD Vantrel): the defaults of a new
// method, saved as the method setup dialog saves a file.  The optional time becomes Last_Mod,
// so the demo files can be made again byte for byte.

#include "workstation/data/MyRecords.h"

#include "platform/core/Clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: ov-default-methods FOLDER [yyyy-mm-ddThh:mm:ss]\n");
        return 2;
    }
    const QString folder = args.at(1);
    TManualClock fixed;
    if (args.size() == 3) {
        const QDateTime at = QDateTime::fromString(args.at(2), Qt::ISODate);
        if (!at.isValid()) {
            std::fprintf(stderr, "not a date and time: %s\n", qPrintable(args.at(2)));
            return 2;
        }
        fixed.SetNow(QDateTimeToDateTime(at));
        SetClock(&fixed);
    }
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    try {
        for (const bool vantrel : {false, true}) {
            const QString name = QDir(folder).filePath(vantrel ? "Default.ssf" : "Default.msf");
            QFile::remove(name);
            SaveMethodFile(name, DefaultMethod(vantrel, Now()));
            std::printf("%s\n", qPrintable(name));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        SetClock(nullptr);
        return 1;
    }
    SetClock(nullptr);
    return 0;
}
