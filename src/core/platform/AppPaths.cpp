#include "core/platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppPaths {

namespace {
constexpr QFileDevice::Permissions kPrivateDir =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
    QFileDevice::WriteUser | QFileDevice::ExeUser;
constexpr QFileDevice::Permissions kPrivateFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

bool makePrivateDir(const QString& folder)
{
    return QFile::setPermissions(folder, kPrivateDir);
}
} // namespace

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
    // An installation from before this rule has a world-readable folder: tighten it too.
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
    return QFile::setPermissions(path, kPrivateFile);
}

bool isInside(const QString& path, const QString& folder)
{
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return target.startsWith(root + QLatin1Char('/'));
}

} // namespace AppPaths
