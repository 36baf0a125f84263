#include "core/database/DatabaseFiles.h"

#include "core/database/DatabaseError.h"
#include "core/database/Sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString uniqueSuffix()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

qint64 sizeOf(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

// Copies the bytes of `from` into a new private file `to`; answers errno, 0 when done.
int copyBytes(const QString& from, const QString& to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                           S_IRUSR | S_IWUSR);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    char buffer[64 * 1024];
    while (error == 0) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        if (got == 0)
            break;
        ssize_t done = 0;
        while (done < got && error == 0) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0) {
                if (errno != EINTR)
                    error = errno;
                continue;
            }
            done += put;
        }
    }
    if (error == 0 && ::fsync(out) != 0)
        error = errno;
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    return error;
}

void removeWithSidecars(const QString& path)
{
    QFile::remove(path);
    QFile::remove(DatabaseFiles::journalOf(path));
    QFile::remove(DatabaseFiles::walOf(path));
    QFile::remove(path + QStringLiteral("-shm"));
}

// Opens `path` on a connection of its own and hands it to `use`; the connection is gone after.
template <typename F> void withConnection(const QString& path, const QString& options, F use)
{
    const QString name = QStringLiteral("tavelo-file-") + uniqueSuffix();
    std::exception_ptr failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(options);
        if (!db.open()) {
            const QSqlError error = db.lastError();
            failure = std::make_exception_ptr(DatabaseError(DatabaseErrors::userText(error.nativeErrorCode().toInt()),
                                                            error.text(), error.nativeErrorCode().toInt()));
        } else {
            try {
                use(db);
            } catch (...) {
                failure = std::current_exception();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

namespace DatabaseFiles {

QString journalOf(const QString& path)
{
    return path + QStringLiteral("-journal");
}

QString walOf(const QString& path)
{
    return path + QStringLiteral("-wal");
}

bool hasPendingSidecar(const QString& path)
{
    return sizeOf(journalOf(path)) > 0 || sizeOf(walOf(path)) > 0;
}

bool isOwnTemporaryName(const QString& name)
{
    static const QRegularExpression own(QStringLiteral(
        R"(^(tavelo_database\.db|velmora_backup_[^./]+\.db)\.(partial|part|restore)-[0-9a-f]+(-journal)?$)"));
    // The folder a file is looked at in sits beside that file, whatever backup it is.
    static const QRegularExpression check(QStringLiteral(R"(^[^/]+\.(db|bak|sqlite)\.check-[0-9a-f]+$)"));
    return own.match(name).hasMatch() || check.match(name).hasMatch();
}

void copySettled(const QString& from, const QString& to)
{
    const bool sidecars = hasPendingSidecar(from);
    const QList<std::pair<QString, QString>> files{
        {from, to},
        {journalOf(from), journalOf(to)},
        {walOf(from), walOf(to)},
    };
    for (const auto& [source, target] : files) {
        if (source != from && sizeOf(source) == 0)
            continue;
        const int error = copyBytes(source, target);
        if (error != 0) {
            removeWithSidecars(to);
            throw DatabaseError(QStringLiteral("No se pudo copiar %1: %2.")
                                    .arg(QFileInfo(source).fileName(), DatabaseErrors::fileErrorText(error)),
                                QString::fromLocal8Bit(::strerror(error)), DatabaseErrors::codeOfErrno(error));
        }
    }
    if (!sidecars)
        return;
    // One read on a connection that may write plays the journal back (or the log in); closing it
    // leaves the copy as one plain file.
    try {
        withConnection(to, QString(), [](const QSqlDatabase& db) {
            Sql::exec(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        });
    } catch (...) {
        removeWithSidecars(to);
        throw;
    }
    QFile::remove(journalOf(to));
    QFile::remove(to + QStringLiteral("-shm"));
}

void readSettled(const QString& path, const QString& connectOptions,
                 const std::function<void(const QSqlDatabase&)>& look)
{
    QString options = QStringLiteral("QSQLITE_OPEN_READONLY");
    if (!connectOptions.isEmpty())
        options += QLatin1Char(';') + connectOptions;
    if (!hasPendingSidecar(path)) {
        withConnection(path, options, look);
        return;
    }
    const QFileInfo info(path);
    const QString folder = path + QStringLiteral(".check-") + uniqueSuffix();
    if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0) {
        const int error = errno;
        throw DatabaseError(QStringLiteral("No se pudo preparar la revisión de %1: %2.")
                                .arg(info.fileName(), DatabaseErrors::fileErrorText(error)),
                            QString::fromLocal8Bit(::strerror(error)), DatabaseErrors::codeOfErrno(error));
    }
    struct Cleanup {
        QString folder;
        ~Cleanup() { QDir(folder).removeRecursively(); }
    } cleanup{folder};
    const QString copy = QDir(folder).filePath(info.fileName());
    copySettled(path, copy);
    withConnection(copy, options, look);
}

} // namespace DatabaseFiles
