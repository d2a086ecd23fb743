#pragma once
// Helpers of the fuzz targets: a failed property stops the run with its text, and targets whose
// code posts events or starts timers get an application object once per process.

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

inline void FuzzCheck(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz property failed: %s\n", what);
        std::abort();
    }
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
