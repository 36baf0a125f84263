#include "providers/RoomPhotos.h"

#include "core/platform/AppPaths.h"
#include "models/Clock.h"
#include "models/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace RoomPhotos {

namespace {
bool isPlainAscii(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}
} // namespace

QString folder()
{
    return AppPaths::inAppData(QStringLiteral("room_photos"));
}

QString extensionFor(const QString& pickedFilePath)
{
    const QString fallback = QStringLiteral("jpg");
    const QString name = QFileInfo(pickedFilePath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return fallback;
    const QString extension = name.mid(dot + 1);
    if (extension.isEmpty() || extension.size() > 5)
        return fallback;
    for (const QChar c : extension) {
        if (!isPlainAscii(c))
            return fallback;
    }
    return extension;
}

QString fileNameFor(const QString& pickedFilePath, qint64 epochMs, const QString& uuid)
{
    return QStringLiteral("room_") + QString::number(epochMs) + QLatin1Char('_') + uuid.left(8) + QLatin1Char('.')
           + extensionFor(pickedFilePath);
}

QStringList storeCopies(const QStringList& pickedFilePaths)
{
    const QString target = folder();
    if (!AppPaths::ensurePrivateDir(target))
        throw std::runtime_error("No se pudo crear la carpeta de fotos.");
    QStringList stored;
    for (const QString& picked : pickedFilePaths) {
        if (!QFileInfo(picked).isFile())
            continue;
        const QString destination =
            target + QLatin1Char('/') + fileNameFor(picked, Clock::now().toMSecsSinceEpoch(), newUuid());
        if (!QFile::copy(picked, destination)) {
            discardCopies(stored);
            throw std::runtime_error(("No se pudo copiar " + picked).toStdString());
        }
        // A copy keeps its source's mode; in the data folder it is the user's alone.
        AppPaths::makePrivateFile(destination);
        stored << destination;
    }
    return stored;
}

void discardCopies(const QStringList& storedPaths)
{
    const QString own = QFileInfo(folder()).absoluteFilePath();
    for (const QString& path : storedPaths) {
        const QFileInfo file(path);
        if (file.isFile() && file.absolutePath() == own)
            QFile::remove(file.absoluteFilePath());
    }
}

} // namespace RoomPhotos
