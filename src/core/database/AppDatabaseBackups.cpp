#include "core/database/AppDatabase.h"

#include "core/database/DatabaseFiles.h"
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
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
    const QString temporary = DatabaseFiles::temporaryName(to, DatabaseFiles::Temporary::Part);
    DatabaseFiles::copySettled(from, temporary);
    std::error_code error;
    std::filesystem::rename(fsPath(temporary), fsPath(to), error);
    if (error) {
        QFile::remove(temporary);
        throw DatabaseError(QStringLiteral("No se pudo escribir %1: %2.").arg(to, DatabaseErrors::fileErrorText(error.value())),
                            QString::fromStdString(error.message()), DatabaseErrors::codeOfErrno(error.value()));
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

// Reads the file (through its journal, when one lies beside it) on a connection of its own: it
// must be SQLite, sound and hold the core tables. Answers what is wrong, or an empty text.
QString backupProblem(const QString& path)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("no se pudo leer");
        if (file.read(16) != QByteArray("SQLite format 3\0", 16))
            return QStringLiteral("no es una base de datos SQLite");
    }
    QString problem;
    try {
        DatabaseFiles::readSettled(path, QString(), [&problem](const QSqlDatabase& db) {
            QSqlQuery check = Sql::exec(db, QStringLiteral("PRAGMA quick_check"));
            const QString verdict = check.next() ? check.value(0).toString() : QString();
            if (verdict != QLatin1String("ok")) {
                problem = QStringLiteral("el archivo está dañado");
                return;
            }
            QStringList missing = coreTables();
            QSqlQuery tables = Sql::exec(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
            while (tables.next())
                missing.removeAll(tables.value(0).toString());
            if (!missing.isEmpty()) {
                problem = QStringLiteral("faltan las tablas %1").arg(missing.join(QStringLiteral(", ")));
                return;
            }
            if (Sql::scalarInt(db, QStringLiteral("PRAGMA user_version")) > AppDatabase::kSchemaVersion)
                problem = QStringLiteral("es de una versión más reciente del programa");
        });
    } catch (const DatabaseError& error) {
        qCWarning(lcDatabase()).noquote() << "Respaldo ilegible:" << path << "|" << error.detail();
        problem = DatabaseErrors::diskFull(error) ? QStringLiteral("no hay espacio para revisarlo")
                                                  : QStringLiteral("el archivo está dañado");
    }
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

void removeWithJournal(const QString& path)
{
    QFile::remove(path);
    QFile::remove(DatabaseFiles::journalOf(path));
}

// The database file's side files move with it: a journal left beside another file would be played
// back into that file.
const QStringList& sidecarSuffixes()
{
    static const QStringList suffixes{QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
    return suffixes;
}

void renameSidecars(const QString& from, const QString& to)
{
    for (const QString& suffix : sidecarSuffixes()) {
        if (QFileInfo::exists(from + suffix)) {
            std::error_code ignored;
            std::filesystem::rename(fsPath(from + suffix), fsPath(to + suffix), ignored);
        }
    }
}

// Copies the file and what lies beside it byte for byte, nothing played back: a file kept aside
// stays as it was found. Written under a temporary name and renamed once whole (the side files
// first, so a copy never stands under the kept name without its journal): a copy cut short is
// never taken for one that is complete.
void copyAsFound(const QString& from, const QString& to)
{
    const QString temporary = DatabaseFiles::temporaryName(from, DatabaseFiles::Temporary::Part);
    const auto removeTemporary = [&temporary] {
        for (const QString& made : QStringList{QString()} + sidecarSuffixes())
            QFile::remove(temporary + made);
    };
    const auto fail = [&](const std::error_code& error) {
        removeTemporary();
        throw DatabaseError(QStringLiteral("No se pudo apartar la base de datos actual: %1.")
                                .arg(DatabaseErrors::fileErrorText(error.value())),
                            QString::fromStdString(error.message()), DatabaseErrors::codeOfErrno(error.value()));
    };
    QStringList copied;
    for (const QString& suffix : QStringList{QString()} + sidecarSuffixes()) {
        if (!suffix.isEmpty() && !QFileInfo(from + suffix).isFile())
            continue;
        // Byte by byte, keeping the system's own error (a full disk is told as one).
        if (const int copyError = DatabaseFiles::copyBytes(from + suffix, temporary + suffix); copyError != 0)
            fail(std::error_code(copyError, std::generic_category()));
        copied << suffix;
    }
    std::rotate(copied.begin(), copied.begin() + 1, copied.end());
    for (const QString& suffix : std::as_const(copied)) {
        std::error_code error;
        std::filesystem::rename(fsPath(temporary + suffix), fsPath(to + suffix), error);
        if (error) {
            for (const QString& placed : std::as_const(copied))
                QFile::remove(to + placed);
            fail(error);
        }
    }
}

// What the backup list can tell from the file's header alone, without reading it through: a
// SQLite file of this program's version or an earlier one, as long as its header says it is
// (a backup cut short is shorter). Empty when it may be listed.
QString headerProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("no se pudo leer");
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)))
        return QStringLiteral("no es una base de datos SQLite");
    const auto u32 = [&header](int at) {
        const auto* b = reinterpret_cast<const unsigned char*>(header.constData() + at);
        return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
    };
    const quint32 rawPageSize = (quint32(static_cast<unsigned char>(header.at(16))) << 8) |
                                quint32(static_cast<unsigned char>(header.at(17)));
    const qint64 pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("el archivo está dañado");
    const qint64 pages = u32(28);
    const qint64 size = file.size();
    // The page count in the header holds while the change counter matches the one it was written with.
    const bool countHolds = pages > 0 && u32(24) == u32(92);
    if (countHolds ? size < pages * pageSize : (size == 0 || size % pageSize != 0))
        return QStringLiteral("el archivo está incompleto");
    if (qint32(u32(60)) > AppDatabase::kSchemaVersion)
        return QStringLiteral("es de una versión más reciente del programa");
    return QString();
}

// A file the backups folder may list: a backup's extension, not one of our temporary names, whole
// and of this version or an earlier one by its header, and, with a journal or write-ahead log
// beside it, sound as SQLite reads it through them. (A restore reads the whole file again.)
bool isListedBackup(const QFileInfo& entry)
{
    if (!entry.isFile() || !isBackupFileName(entry.absoluteFilePath()) ||
        DatabaseFiles::isOwnTemporaryName(entry.fileName(), DatabaseFiles::Folder::Backups))
        return false;
    if (DatabaseFiles::hasPendingSidecar(entry.absoluteFilePath()))
        return backupProblem(entry.absoluteFilePath()).isEmpty();
    return headerProblem(entry.absoluteFilePath()).isEmpty();
}

// Puts the previous file back after a failed swap and reopens it. Runs on the worker. False
// when the previous file could not be moved back (it then stays where it is).
bool putBack(AppDatabase& database, const QString& live, const QString& previous, bool hadLive)
{
    database.closeConnection();
    std::error_code error;
    for (const QString& suffix : sidecarSuffixes())
        QFile::remove(live + suffix);
    if (hadLive) {
        std::filesystem::rename(fsPath(previous), fsPath(live), error);
        if (!error)
            renameSidecars(previous, live);
    } else {
        std::filesystem::remove(fsPath(live), error);
    }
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
void restoreOnWorker(AppDatabase& database, const QString& source)
{
    const QString live = AppDatabase::getDatabasePath();
    const QString incoming = DatabaseFiles::temporaryName(live, DatabaseFiles::Temporary::Restore);
    const QString previous = live + QStringLiteral(".previous-") + uniqueSuffix();
    struct Cleanup {
        QString path;
        ~Cleanup()
        {
            if (!path.isEmpty()) {
                QFile::remove(path);
                for (const QString& side : sidecarSuffixes())
                    QFile::remove(path + side);
            }
        }
    } incomingCleanup{incoming}, previousCleanup{previous};

    // Validate the very copy that will go live, before the live database is touched.
    if (!AppPaths::ensureAppDataDir())
        throw DatabaseError(QStringLiteral("No se pudo crear la carpeta de datos %1").arg(AppPaths::appDataDir()));
    if (!AppDatabase::restoreCanReplaceFile())
        throw DatabaseError(QStringLiteral("No se puede restaurar: el archivo actual o su carpeta son de solo lectura, y "
                                           "el respaldo restaurado también lo sería."));
    try {
        DatabaseFiles::copySettled(source, incoming);
    } catch (const DatabaseError& error) {
        // The copy is written in the data folder: a full disk there is no fault of the backup.
        throw DatabaseError(DatabaseErrors::diskFull(error)
                                ? QStringLiteral("No se pudo restaurar el respaldo: el disco de la carpeta de datos está "
                                                 "lleno.")
                                : QStringLiteral("No se pudo leer el archivo de respaldo: ") + error.message(),
                            error.detail(), error.code());
    }
    validateBackup(incoming);

    // What the file held is never dropped: a file that could not be opened (damaged, not a
    // database) is kept as unusable, a sound one as replaced; either may still be worth having.
    const bool couldNotOpen = database.openFailure().has_value();
    database.closeConnection();
    const bool hadLive = QFileInfo::exists(live);
    if (hadLive) {
        // The backup takes no right the file it replaces did not have.
        struct stat liveInfo {};
        if (::stat(QFile::encodeName(live).constData(), &liveInfo) == 0)
            ::chmod(QFile::encodeName(incoming).constData(), (liveInfo.st_mode & 0600) & 07777);
        try {
            copyAsFound(live, previous);
        } catch (const DatabaseError&) {
            reopenQuietly(database);
            throw;
        }
    }
    // The journal of the file replaced must not meet the file that takes its place.
    for (const QString& side : sidecarSuffixes())
        QFile::remove(live + side);
    std::error_code renameError;
    std::filesystem::rename(fsPath(incoming), fsPath(live), renameError);
    if (renameError) {
        putBack(database, live, previous, hadLive);
        throw DatabaseError(QStringLiteral("No se pudo colocar el respaldo: %1.")
                                .arg(DatabaseErrors::fileErrorText(renameError.value())),
                            QString::fromStdString(renameError.message()), DatabaseErrors::codeOfErrno(renameError.value()));
    }
    try {
        database.openConnection();
    } catch (const std::exception& error) {
        if (!putBack(database, live, previous, hadLive))
            previousCleanup.path.clear();
        const auto* refused = dynamic_cast<const DatabaseError*>(&error);
        throw DatabaseError(QStringLiteral("No se pudo abrir el respaldo; se conserva la base de datos anterior: %1")
                                .arg(refused ? refused->message() : QString::fromUtf8(error.what())));
    }
    if (hadLive) {
        const QString base = live + (couldNotOpen ? QStringLiteral(".unusable-") : QStringLiteral(".replaced-")) +
                             Clock::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
        // Two restores within a second keep both files.
        QString kept = base;
        for (int n = 2; QFileInfo::exists(kept); ++n)
            kept = base + QStringLiteral("~%1").arg(n);
        std::error_code keepError;
        std::filesystem::rename(fsPath(previous), fsPath(kept), keepError);
        if (!keepError) {
            renameSidecars(previous, kept);
            previousCleanup.path.clear();
            qCWarning(lcDatabase()).noquote() << "Restaurar: la base de datos reemplazada queda en" << kept;
        } else {
            previousCleanup.path.clear();
            qCWarning(lcDatabase()).noquote() << "Restaurar: la base de datos reemplazada queda en" << previous;
        }
    }
}

} // namespace

namespace {

// What stands where the backups folder goes when it is not a folder, as lstat sees it (a link is
// not followed, whatever it points to); empty for a folder or nothing at all.
QString backupsFolderEntryProblem(const QString& folder)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || S_ISDIR(info.st_mode))
        return QString();
    return QStringLiteral("%1 no es una carpeta (%2); no se puede guardar ni listar respaldos allí")
        .arg(folder, S_ISLNK(info.st_mode) ? QStringLiteral("es un enlace simbólico, que no se sigue")
                                           : QStringLiteral("hay un archivo con ese nombre"));
}

} // namespace

QString AppDatabase::getBackupDirectoryPath()
{
    const QString folder = AppPaths::inAppData(QStringLiteral("backups"));
    const QString notAFolder = backupsFolderEntryProblem(folder);
    if (!notAFolder.isEmpty())
        throw DatabaseError(notAFolder);
    if (!AppPaths::ensurePrivateDir(folder))
        throw DatabaseError(QStringLiteral("No se pudo crear la carpeta de respaldos %1").arg(folder));
    if (::access(QFile::encodeName(folder).constData(), R_OK | X_OK) != 0)
        throw DatabaseError(QStringLiteral("No hay permiso para leer la carpeta de respaldos %1").arg(folder));
    return folder;
}

void AppDatabase::removeOwnLeftovers()
{
    // Only the exact names this program gives its own temporary files, each in the folder it
    // writes it in, and only plain files: a folder, a link or anything else of a name like ours
    // stays where it is, as does every other file.
    const QList<std::pair<QString, DatabaseFiles::Folder>> folders{
        {AppPaths::appDataDir(), DatabaseFiles::Folder::Data},
        {AppPaths::inAppData(QStringLiteral("backups")), DatabaseFiles::Folder::Backups},
    };
    for (const auto& [path, kind] : folders) {
        const QDir folder(path);
        if (!QFileInfo(path).isDir())
            continue;
        // A backups folder that is a link is not one: its files are left alone, as the backups
        // tab says (it names the link).
        if (kind == DatabaseFiles::Folder::Backups && !backupsFolderEntryProblem(path).isEmpty())
            continue;
        const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System |
                                                           QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            if (!DatabaseFiles::isOwnTemporaryName(entry.fileName(), kind))
                continue;
            const QString target = entry.absoluteFilePath();
            struct stat info {};
            if (::lstat(QFile::encodeName(target).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
                qCWarning(lcDatabase()).noquote()
                    << "Con nombre de archivo temporal pero no es un archivo; se deja como está:" << target;
                continue;
            }
            if (::unlink(QFile::encodeName(target).constData()) == 0)
                qCWarning(lcDatabase()).noquote() << "Archivo temporal de un trabajo interrumpido eliminado:" << target;
            else
                qCWarning(lcDatabase()).noquote() << "Archivo temporal de un trabajo interrumpido: no se pudo eliminar"
                                                  << target << "|" << QString::fromLocal8Bit(::strerror(errno));
        }
    }
}

QList<BackupInfo> AppDatabase::backupsOnDisk()
{
    const QDir folder(AppPaths::inAppData(QStringLiteral("backups")));
    QList<BackupInfo> backups;
    if (!QFileInfo(folder.path()).isDir())
        return backups;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (isListedBackup(entry))
            backups << BackupInfo{entry.fileName(), entry.absoluteFilePath(), entry.size(), entry.lastModified()};
    }
    std::stable_sort(backups.begin(), backups.end(),
                     [](const BackupInfo& a, const BackupInfo& b) { return a.createdAt > b.createdAt; });
    return backups;
}

bool AppDatabase::restoreCanReplaceFile()
{
    // The backup put in place takes the replaced file's rights: a file without the owner's write
    // right, or a folder that takes no new file, would leave a restore that cannot be used.
    const QString live = getDatabasePath();
    if (::access(QFile::encodeName(AppPaths::appDataDir()).constData(), W_OK | X_OK) != 0)
        return false;
    struct stat info {};
    return ::stat(QFile::encodeName(live).constData(), &info) != 0 || (info.st_mode & S_IWUSR) != 0;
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
        const QString partial = DatabaseFiles::temporaryName(destination, DatabaseFiles::Temporary::Partial);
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
            try {
                DatabaseFiles::copySettled(AppDatabase::getDatabasePath(), partial);
            } catch (const DatabaseError& error) {
                // Said in the user's words; SQLite's or the system's own text stays in the detail.
                throw DatabaseError(DatabaseErrors::diskFull(error)
                                        ? QStringLiteral("No se pudo escribir el respaldo %1: el disco está lleno.").arg(fileName)
                                        : QStringLiteral("No se pudo escribir el respaldo %1. %2").arg(fileName, error.message()),
                                    error.detail(), error.code());
            }
        }
        AppPaths::makePrivateFile(partial);
        const QString problem = backupProblem(partial);
        if (!problem.isEmpty())
            throw DatabaseError(QStringLiteral("El respaldo %1 no quedó completo: %2").arg(fileName, problem));
        std::error_code renameError;
        std::filesystem::rename(fsPath(partial), fsPath(destination), renameError);
        if (renameError)
            throw DatabaseError(QStringLiteral("No se pudo escribir el respaldo %1: %2.")
                                    .arg(fileName, DatabaseErrors::fileErrorText(renameError.value())),
                                QString::fromStdString(renameError.message()),
                                DatabaseErrors::codeOfErrno(renameError.value()));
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
    getBackupDirectoryPath();
    // Each backup's header is read to judge it: on the pool, not on the caller's (UI) thread.
    co_return co_await QtConcurrent::run([] { return backupsOnDisk(); });
}

QCoro::Task<void> AppDatabase::deleteBackupFile(QString path)
{
    const QString folder = getBackupDirectoryPath();
    if (!isDirectEntryOf(path, folder))
        throw DatabaseError(QStringLiteral("Solo se pueden eliminar archivos de la carpeta de respaldos."));
    const QFileInfo target(path);
    if (!target.isFile())
        co_return;
    if (::unlink(QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        const int error = errno;
        throw DatabaseError(QStringLiteral("No se pudo eliminar el respaldo %1: %2.")
                                .arg(target.fileName(), DatabaseErrors::fileErrorText(error)),
                            QString::fromLocal8Bit(::strerror(error)), DatabaseErrors::codeOfErrno(error));
    }
}

QCoro::Task<void> AppDatabase::restoreDatabaseBackup(QString path)
{
    const QFileInfo source(path);
    if (!source.exists())
        throw DatabaseError(QStringLiteral("El archivo de respaldo seleccionado no existe."));
    if (!source.isFile())
        throw DatabaseError(QStringLiteral("El archivo seleccionado no es un respaldo válido."));
    const QString sourcePath = source.absoluteFilePath();
    auto job = [this, sourcePath] { restoreOnWorker(*this, sourcePath); };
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
