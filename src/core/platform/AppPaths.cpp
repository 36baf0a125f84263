#include "core/platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppPaths {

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
    return QDir().mkpath(appDataDir());
}

bool isInside(const QString& path, const QString& folder)
{
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return target.startsWith(root + QLatin1Char('/'));
}

} // namespace AppPaths
