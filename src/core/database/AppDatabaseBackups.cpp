#include "core/database/AppDatabase.h"

#include "core/database/Sql.h"
#include "core/platform/AppPaths.h"
#include "core/platform/LogCategories.h"
#include "models/Clock.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUuid>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// Tables every database of this program has had from its first version; a backup without
// them is not one of ours.
const QStringList& coreTables()
{
    static const QStringList tables{
        QStringLiteral("properties"), QStringLiteral("room_types"),   QStringLiteral("rooms"),
        QStringLiteral("guests"),     QStringLiteral("reservations"), QStringLiteral("folio_items"),
        QStringLiteral("payments"),
    };
    return tables;
}

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString uniqueSuffix()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

// The label ends up in a file name: keep it to one plain path component.
QString sanitisedLabel(const QString& label)
{
    QString clean;
    clean.reserve(label.size());
    for (const QChar c : label)
        clean += (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')) ? c : QLatin1Char('_');
    return clean;
}

QString backupFileName(const QDateTime& moment, const QString& label)
{
    QString name = QStringLiteral("velmora_backup_") + moment.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    if (!label.isEmpty())
        name += QLatin1Char('_') + sanitisedLabel(label);
    return name + QStringLiteral(".db");
}

bool isBackupFileName(const QString& path)
{
    return path.endsWith(QLatin1String(".db")) || path.endsWith(QLatin1String(".bak")) ||
           path.endsWith(QLatin1String(".sqlite"));
}

// Copies through a temporary file beside the target and renames it over, so the target is
// either the old file or the whole new one. Throws DatabaseError.
void copyReplacing(const QString& from, const QString& to)
{
    const QString temporary = to + QStringLiteral(".part-") + uniqueSuffix();
    QFile source(from);
    if (!source.copy(temporary)) {
        QFile::remove(temporary);
        throw DatabaseError(QStringLiteral("No se pudo copiar %1 a %2: %3").arg(from, to, source.errorString()));
    }
    AppPaths::makePrivateFile(temporary);
    std::error_code error;
    std::filesystem::rename(fsPath(temporary), fsPath(to), error);
    if (error) {
        QFile::remove(temporary);
        throw DatabaseError(
            QStringLiteral("No se pudo escribir %1: %2").arg(to, QString::fromStdString(error.message())));
    }
}

// True when `path` names an entry directly inside `folder` (no subfolder, no way out).
bool isDirectEntryOf(const QString& path, const QString& folder)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    return !parent.isEmpty() && parent == QFileInfo(folder).canonicalFilePath();
}

// Opens the file read-only on a connection of its own: it must be SQLite, sound and hold the core
// tables. Answers what is wrong, or an empty text.
QString backupProblem(const QString& path)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("no se pudo leer (%1)").arg(file.errorString());
        if (file.read(16) != QByteArray("SQLite format 3\0", 16))
            return QStringLiteral("no es una base de datos SQLite");
    }
    const QString connection = QStringLiteral("tavelo-backup-check-") + uniqueSuffix();
    QString problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.setDatabaseName(path);
        if (!db.open()) {
            problem = db.lastError().text();
        } else {
            try {
                QSqlQuery check = Sql::exec(db, QStringLiteral("PRAGMA quick_check"));
                const QString verdict = check.next() ? check.value(0).toString() : QString();
                if (verdict != QLatin1String("ok")) {
                    problem = QStringLiteral("el archivo está dañado (%1)").arg(verdict);
                } else {
                    QStringList missing = coreTables();
                    QSqlQuery tables =
                        Sql::exec(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
                    while (tables.next())
                        missing.removeAll(tables.value(0).toString());
                    if (!missing.isEmpty())
                        problem = QStringLiteral("faltan las tablas %1").arg(missing.join(QStringLiteral(", ")));
                }
            } catch (const DatabaseError& error) {
                problem = QStringLiteral("el archivo está dañado (%1)").arg(error.message());
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return problem;
}

void validateBackup(const QString& path)
{
    const QString problem = backupProblem(path);
    if (problem == QLatin1String("no es una base de datos SQLite"))
        throw DatabaseError(QStringLiteral("El archivo seleccionado no es una base de datos SQLite."));
    if (!problem.isEmpty())
        throw DatabaseError(QStringLiteral("El archivo seleccionado no es un respaldo válido: %1.").arg(problem));
}

// A backup being written is named so until it is complete and checked; it never ends like a
// backup, so nothing lists it, and the open removes what an interrupted one left.
const QLatin1String kPartialMark(".partial-");

void removeWithJournal(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

// Leftovers of an interrupted backup: a partial copy and its journal, a file being copied, and a
// backup of an earlier version written in place whose journal remained beside it (opening it would
// roll it back to an empty database).
bool isInterruptedBackup(const QFileInfo& entry)
{
    const QString name = entry.fileName();
    if (!name.startsWith(QLatin1String("velmora_backup_")))
        return false;
    if (name.contains(kPartialMark) || name.contains(QLatin1String(".part-")) || name.endsWith(QLatin1String("-journal")))
        return true;
    return QFileInfo::exists(entry.absoluteFilePath() + QStringLiteral("-journal"));
}

// Puts the previous file back after a failed swap and reopens it. Runs on the worker. False
// when the previous file could not be moved back (it then stays where it is).
bool putBack(AppDatabase& database, const QString& live, const QString& previous, bool hadLive)
{
    database.closeConnection();
    std::error_code error;
    if (hadLive)
        std::filesystem::rename(fsPath(previous), fsPath(live), error);
    else
        std::filesystem::remove(fsPath(live), error);
    if (error)
        qCWarning(lcDatabase()).noquote()
            << QStringLiteral("Restaurar: no se pudo devolver la base de datos anterior a su sitio "
                              "(%1); queda en %2")
                   .arg(QString::fromStdString(error.message()), previous);
    try {
        database.openConnection();
    } catch (const std::exception& reopen) {
        qCWarning(lcDatabase()).noquote()
            << "Restaurar: no se pudo reabrir la base de datos anterior:" << reopen.what();
    }
    return !error;
}

// Reopens the live file after a failed step; its own failure is already recorded as the open
// failure and must not hide the error of the step.
void reopenQuietly(AppDatabase& database)
{
    try {
        database.openConnection();
    } catch (const std::exception&) {
    }
}

// The whole swap, in one worker job so no other request runs until the database is open again.
void restoreOnWorker(AppDatabase& database, const QString& source, bool keepCurrent)
{
    const QString live = AppDatabase::getDatabasePath();
    const QString suffix = uniqueSuffix();
    const QString incoming = live + QStringLiteral(".restore-") + suffix;
    const QString previous = live + QStringLiteral(".previous-") + suffix;
    struct Cleanup {
        QString path;
        ~Cleanup()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } incomingCleanup{incoming}, previousCleanup{previous};

    // Validate the very copy that will go live, before the live database is touched.
    if (!AppPaths::ensureAppDataDir())
        throw DatabaseError(QStringLiteral("No se pudo crear la carpeta de datos %1").arg(AppPaths::appDataDir()));
    QFile sourceFile(source);
    if (!sourceFile.copy(incoming))
        throw DatabaseError(QStringLiteral("No se pudo leer el archivo de respaldo: %1").arg(sourceFile.errorString()));
    AppPaths::makePrivateFile(incoming);
    validateBackup(incoming);

    // A live file that could not be opened (damaged, not a database) is kept aside under a
    // name of its own rather than dropped: it may still be worth recovering.
    const bool keepLive = keepCurrent || database.openFailure().has_value();
    database.closeConnection();
    const bool hadLive = QFileInfo::exists(live);
    if (hadLive) {
        // The backup takes no right the file it replaces did not have (a read-only file stays so).
        struct stat liveInfo {};
        if (::stat(QFile::encodeName(live).constData(), &liveInfo) == 0)
            ::chmod(QFile::encodeName(incoming).constData(), (liveInfo.st_mode & 0600) & 07777);
    }
    if (hadLive) {
        QFile liveFile(live);
        if (!liveFile.copy(previous)) {
            const QString reason = liveFile.errorString();
            reopenQuietly(database);
            throw DatabaseError(QStringLiteral("No se pudo apartar la base de datos actual: %1").arg(reason));
        }
    }
    std::error_code renameError;
    std::filesystem::rename(fsPath(incoming), fsPath(live), renameError);
    if (renameError) {
        reopenQuietly(database);
        throw DatabaseError(
            QStringLiteral("No se pudo colocar el respaldo: %1").arg(QString::fromStdString(renameError.message())));
    }
    try {
        database.openConnection();
    } catch (const std::exception& error) {
        if (!putBack(database, live, previous, hadLive))
            previousCleanup.path.clear();
        throw DatabaseError(QStringLiteral("No se pudo abrir el respaldo; se conserva la base de datos anterior: %1")
                                .arg(error.what()));
    }
    if (keepLive && hadLive) {
        const QString kept = live + QStringLiteral(".unusable-") + Clock::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
        std::error_code keepError;
        std::filesystem::rename(fsPath(previous), fsPath(kept), keepError);
        if (!keepError) {
            previousCleanup.path.clear();
            qCWarning(lcDatabase()).noquote() << "Restaurar: la base de datos que no se pudo abrir queda en" << kept;
        }
    }
}

} // namespace

QString AppDatabase::getBackupDirectoryPath()
{
    const QString folder = AppPaths::inAppData(QStringLiteral("backups"));
    if (!AppPaths::ensurePrivateDir(folder))
        throw DatabaseError(QStringLiteral("No se pudo crear la carpeta de respaldos %1").arg(folder));
    return folder;
}

void AppDatabase::removeInterruptedBackups()
{
    const QDir folder(AppPaths::inAppData(QStringLiteral("backups")));
    if (!folder.exists())
        return;
    // Judged on the whole folder first: a backup and its journal go together.
    QFileInfoList leftovers;
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (isInterruptedBackup(entry))
            leftovers << entry;
    }
    for (const QFileInfo& entry : std::as_const(leftovers)) {
        if (QFile::remove(entry.absoluteFilePath()))
            qCInfo(lcDatabase()).noquote() << "Respaldo interrumpido eliminado:" << entry.fileName();
        else
            qCWarning(lcDatabase()).noquote() << "Respaldo interrumpido: no se pudo eliminar" << entry.absoluteFilePath();
    }
}

QCoro::Task<BackupInfo> AppDatabase::createDatabaseBackup(QString label, QString customDestinationPath)
{
    // Any clear-text secret goes first, so the copy holds none.
    co_await moveLegacySecrets();
    const QString folder = getBackupDirectoryPath();
    const QDateTime moment = Clock::now();
    const QString fileName = backupFileName(moment, label);
    const QString destination = QDir(folder).filePath(fileName);
    if (!isDirectEntryOf(destination, folder))
        throw DatabaseError(QStringLiteral("Nombre de respaldo no válido: %1").arg(fileName));
    const QString customFolder = customDestinationPath.trimmed();

    // A named job: GCC 12 destroys a lambda temporary inside a co_await expression twice.
    auto job = [destination, fileName, customFolder](QSqlDatabase& db) {
        // Written under a name of its own and renamed once complete and checked: a backup cut
        // short (a full disk, the program killed) never stands under a backup's name.
        const QString partial = destination + kPartialMark + uniqueSuffix();
        struct Cleanup {
            QString path;
            ~Cleanup()
            {
                if (!path.isEmpty())
                    removeWithJournal(path);
            }
        } cleanup{partial};
        // The copy holds password hashes and guests' personal data, like the live file: it is
        // created private, empty (which VACUUM INTO accepts), so it is never readable by others.
        {
            QFile made(partial);
            if (made.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                made.close();
        }
        try {
            Sql::exec(db, QStringLiteral("VACUUM INTO ?"), {partial});
        } catch (const DatabaseError&) {
            // Nothing else runs on this connection meanwhile, so the file on disk is consistent.
            removeWithJournal(partial);
            QFile live(AppDatabase::getDatabasePath());
            if (!live.copy(partial))
                throw DatabaseError(QStringLiteral("No se pudo escribir el respaldo %1: %2").arg(fileName, live.errorString()));
        }
        AppPaths::makePrivateFile(partial);
        const QString problem = backupProblem(partial);
        if (!problem.isEmpty())
            throw DatabaseError(QStringLiteral("El respaldo %1 no quedó completo: %2").arg(fileName, problem));
        std::error_code renameError;
        std::filesystem::rename(fsPath(partial), fsPath(destination), renameError);
        if (renameError)
            throw DatabaseError(QStringLiteral("No se pudo escribir el respaldo %1: %2")
                                    .arg(fileName, QString::fromStdString(renameError.message())));
        cleanup.path.clear();
        if (!customFolder.isEmpty() && QFileInfo(customFolder).isDir()) {
            try {
                copyReplacing(destination, QDir(customFolder).filePath(fileName));
            } catch (const DatabaseError& error) {
                qCWarning(lcDatabase()).noquote()
                    << "Respaldo: no se pudo copiar a la carpeta elegida:" << error.message();
            }
        }
        return QFileInfo(destination).size();
    };
    const qint64 size = co_await run(std::move(job));
    co_return BackupInfo{fileName, destination, size, moment};
}

QCoro::Task<QList<BackupInfo>> AppDatabase::getBackupList()
{
    const QDir folder(getBackupDirectoryPath());
    QList<BackupInfo> backups;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (!entry.isFile() || !isBackupFileName(entry.absoluteFilePath()) || isInterruptedBackup(entry))
            continue;
        backups << BackupInfo{entry.fileName(), entry.absoluteFilePath(), entry.size(), entry.lastModified()};
    }
    std::stable_sort(backups.begin(), backups.end(),
                     [](const BackupInfo& a, const BackupInfo& b) { return a.createdAt > b.createdAt; });
    co_return backups;
}

QCoro::Task<void> AppDatabase::deleteBackupFile(QString path)
{
    const QString folder = getBackupDirectoryPath();
    if (!isDirectEntryOf(path, folder))
        throw DatabaseError(QStringLiteral("Solo se pueden eliminar archivos de la carpeta de respaldos."));
    const QFileInfo target(path);
    if (!target.isFile())
        co_return;
    QFile file(target.absoluteFilePath());
    if (!file.remove())
        throw DatabaseError(
            QStringLiteral("No se pudo eliminar el respaldo %1: %2").arg(target.fileName(), file.errorString()));
}

QCoro::Task<void> AppDatabase::restoreDatabaseBackup(QString path, bool keepCurrent)
{
    const QFileInfo source(path);
    if (!source.exists())
        throw DatabaseError(QStringLiteral("El archivo de respaldo seleccionado no existe."));
    if (!source.isFile())
        throw DatabaseError(QStringLiteral("El archivo seleccionado no es un respaldo válido."));
    const QString sourcePath = source.absoluteFilePath();
    auto job = [this, sourcePath, keepCurrent] { restoreOnWorker(*this, sourcePath, keepCurrent); };
    co_await inWorkerOrder(runRaw(std::move(job)));
    // A reopened file may hold clear-text secrets again (a backup from an earlier version). The
    // restore itself has succeeded by now, so a failure here is only logged.
    m_legacySecretsDeferred = false;
    try {
        co_await database();
    } catch (const std::exception& error) {
        qCWarning(lcDatabase()).noquote()
            << "Restaurar: no se pudieron mover las claves en claro del respaldo:" << error.what();
    }
}
