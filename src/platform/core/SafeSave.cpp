#include "platform/core/SafeSave.h"

#include "platform/core/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary names of a target: "." + its name without the suffix + "." + six letters or
// digits + its suffix.
bool IsTemporaryName(const QString &name, const QString &base, const QString &suffix)
{
    const QString head = QLatin1Char('.') + base + QLatin1Char('.');
    if (name.size() != head.size() + 6 + suffix.size() || !name.startsWith(head) || !name.endsWith(suffix))
        return false;
    for (int i = head.size(); i < head.size() + 6; ++i)
        if (!(name.at(i).isLetterOrNumber() && name.at(i).unicode() < 0x80))
            return false;
    return true;
}

// A save that was killed (or lost its machine) between creating its temporary and the rename
// leaves the temporary behind.  A save in progress holds a lock on its temporary, and the lock
// goes with the process, so a temporary whose lock can be taken belongs to nobody.
void RemoveStaleTemporaries(const QDir &folder, const QString &base, const QString &suffix)
{
    const QStringList names = folder.entryList({QLatin1Char('.') + base + QStringLiteral(".*")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!IsTemporaryName(name, base, suffix))
            continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
}

} // namespace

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
    RemoveStaleTemporaries(target.absoluteDir(), target.completeBaseName(), suffix);
    QTemporaryFile temp(target.absoluteDir().filePath(QLatin1Char('.') + target.completeBaseName() + QStringLiteral(".XXXXXX") + suffix));
    temp.setAutoRemove(false);
    if (!temp.open())
        throw EInOutError(cannot + temp.errorString());
    const QString tempName = temp.fileName();
    // Held until the rename (the writer works on its own descriptor): the next save knows this
    // temporary is not stale while the lock is held.
    ::flock(temp.handle(), LOCK_EX);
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
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(tempPath.constData(), mode);
    if (::rename(tempPath.constData(), targetPath.constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(tempName);
        throw EInOutError(cannot + why);
    }
}
