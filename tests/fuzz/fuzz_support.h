#pragma once
// Helpers of the fuzz targets: a failed property stops the run with its text, and targets whose
// code posts events or starts timers get an application object once per process.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

inline void FuzzCheck(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz property failed: %s\n", what);
        std::abort();
    }
}

// A scratch file of this process for a target that goes through files: in memory (/dev/shm)
// where there is one, so that the disk's flushes under other work do not count as the input's
// time.
inline QString FuzzScratchFile(const QString &name)
{
    static const QString folder = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return folder + QStringLiteral("/fuzz_%1_").arg(QCoreApplication::applicationPid()) + name;
}

inline void FuzzApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv); // lives as long as the process
}
