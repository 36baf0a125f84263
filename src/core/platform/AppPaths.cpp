#include "core/platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace AppPaths {

namespace {
bool makePrivateDir(const QString& folder)
{
    return restrictToOwner(folder);
}
} // namespace

bool restrictToOwner(const QString& path)
{
    // The entry itself: a link is left as it is, and so is what it points to.
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || S_ISLNK(info.st_mode))
        return false;
    const mode_t current = info.st_mode & 07777;
    const mode_t wanted = current & ~mode_t(077);
    if (wanted == current)
        return true;
    // Without following a link either, should the entry have become one since it was looked at.
    if (::fchmodat(AT_FDCWD, name.constData(), wanted, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    // Without /proc the call above cannot change any entry; this one was no link when looked at.
    return errno == EOPNOTSUPP && ::lstat(name.constData(), &info) == 0 && !S_ISLNK(info.st_mode) &&
           ::chmod(name.constData(), wanted) == 0;
}

QString appDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString inAppData(const QString& relative)
{
    return QDir(appDataDir()).filePath(relative);
}

bool ensureAppDataDir()
{
    const QString folder = appDataDir();
    if (!QDir().mkpath(folder))
        return false;
    // An installation from before this rule has a world-readable folder: it loses those rights,
    // and gains none (a folder the owner made read-only stays read-only).
    makePrivateDir(folder);
    return true;
}

bool ensurePrivateDir(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const QString root = QDir::cleanPath(QFileInfo(appDataDir()).absoluteFilePath());
    QString current = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (current != root && !current.startsWith(root + QLatin1Char('/'))) {
        makePrivateDir(current);
        return true;
    }
    while (current.size() >= root.size()) {
        makePrivateDir(current);
        if (current == root)
            break;
        current = QFileInfo(current).absolutePath();
    }
    return true;
}

bool makePrivateFile(const QString& path)
{
    return restrictToOwner(path);
}

bool isInside(const QString& path, const QString& folder)
{
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return target.startsWith(root + QLatin1Char('/'));
}

} // namespace AppPaths
