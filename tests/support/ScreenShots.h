#pragma once
// Pictures of windows for a person to look at, from the gui tests.  With OV_SCREENSHOT_DIR set, a
// grab of the window is saved there as <name>.png; with OV_SCREENSHOT_HOLD_MS set, Shot first keeps
// the window up that long (for a capture of the screen by /work/shared/tools/screenshot).
// Header only: the tests that include it link QtWidgets.

#include <QDir>
#include <QString>
#include <QWidget>
#include <QtTest>

inline void SaveShot(QWidget *w, const QString &name)
{
    const QString folder = qEnvironmentVariable("OV_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QVERIFY(w->grab().save(QDir(folder).filePath(name + ".png")));
}

inline void Shot(QWidget *w, const QString &name)
{
    const int hold = qEnvironmentVariableIntValue("OV_SCREENSHOT_HOLD_MS");
    if (hold > 0)
        QTest::qWait(hold);
    SaveShot(w, name);
}
