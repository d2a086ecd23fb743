/*
 * Hands a document to the desktop through xdg-open, unless a hook is set, which then answers
 * alone. The checks run from folder to file to opener to file type, so the code returned names the
 * first obstacle met.
 */
#include "platform/core/ShellOpen.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace {
std::function<int(const QString &)> gHook;
}

void SetShellOpenHook(std::function<int(const QString &path)> hook)
{
    gHook = std::move(hook);
}

int ShellOpenDocument(const QString &path)
{
    if (gHook)
        return gHook(path);
    const QFileInfo info(path);
    // Comes before the file check: a file in a missing folder is missing too, and code 3 would
    // never be returned.
    if (!info.absoluteDir().exists())
        return 3;
    if (!info.exists())
        return 2;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return 31;
    // xdg-open reports a missing association only after it has started; ask first.
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!query.isEmpty()) {
        const QString mime = QMimeDatabase().mimeTypeForFile(info).name();
        QProcess p;
        p.start(query, {QStringLiteral("query"), QStringLiteral("default"), mime});
        // A query that cannot start, hangs or fails proves nothing, so the document is still
        // opened; only a successful but empty answer means no program.
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(1000);
        } else if (p.exitCode() == 0 && p.readAllStandardOutput().trimmed().isEmpty()) {
            return 31;
        }
    }
    if (!QProcess::startDetached(opener, {info.absoluteFilePath()}))
        return 31;
    return 42;
}
