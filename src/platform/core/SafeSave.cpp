/*
 * Saves a file by letting a callback write a temporary one in the same folder, then renaming it
 * over the target. If the callback throws or the rename fails, the temporary file is removed and
 * the target keeps its old content.
 */
#include "platform/core/SafeSave.h"

#include "platform/core/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

void SaveThroughTemporary(const QString &fileName, const std::function<void(const QString &tempName)> &write)
{
    const QFileInfo target(fileName);
    const QString cannot = QStringLiteral("Cannot create file \"%1\". ").arg(fileName);
    if (!target.absoluteDir().exists())
        throw EInOutError(cannot + QStringLiteral("The folder does not exist."));
    if (target.isDir())
        throw EInOutError(cannot + QStringLiteral("It is a folder."));
    // A hidden name beside the target, with its suffix (some writers go by it).
    const QString suffix = target.suffix().isEmpty() ? QString() : QLatin1Char('.') + target.suffix();
    // Staying in the target's folder keeps the rename on one file system. "data.tar.gz" gives
    // ".data.tar.XXXXXX.gz", with the X's replaced by Qt.
    QTemporaryFile temp(target.absoluteDir().filePath(QLatin1Char('.') + target.completeBaseName() + QStringLiteral(".XXXXXX") + suffix));
    // The destructor will not delete the file, so each failure path below has to.
    temp.setAutoRemove(false);
    if (!temp.open())
        throw EInOutError(cannot + temp.errorString());
    const QString tempName = temp.fileName();
    // Closed so that the callback can open the file by name.
    temp.close();
    const QByteArray tempPath = QFile::encodeName(tempName);
    try {
        write(tempName);
    } catch (...) {
        QFile::remove(tempName);
        throw;
    }
    // Permissions: the old file's, or what a newly created file would get.
    struct stat old{};
    const QByteArray targetPath = QFile::encodeName(target.absoluteFilePath());
    mode_t mode;
    if (::stat(targetPath.constData(), &old) == 0) {
        // Drops the file type bits: 0100644 becomes 0644.
        mode = old.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(tempPath.constData(), mode);
    if (::rename(tempPath.constData(), targetPath.constData()) != 0) {
        // Read errno before the removal, which may overwrite it.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(tempName);
        throw EInOutError(cannot + why);
    }
}
