#include "models/BackupInfo.h"

QString BackupInfo::formattedSize() const
{
    constexpr qint64 kilobyte = 1024;
    constexpr qint64 megabyte = 1024 * 1024;
    if (sizeBytes < kilobyte)
        return QString::number(sizeBytes) + QStringLiteral(" B");
    if (sizeBytes >= megabyte)
        return QString::number(double(sizeBytes) / megabyte, 'f', 2) + QStringLiteral(" MB");
    return QString::number(double(sizeBytes) / kilobyte, 'f', 1) + QStringLiteral(" KB");
}

QString BackupInfo::formattedDate() const
{
    return createdAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
