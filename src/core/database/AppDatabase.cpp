#include "core/database/AppDatabase.h"

#include "core/database/DatabaseFiles.h"
#include "core/database/Reconciliation.h"
#include "core/database/Schema.h"
#include "core/database/SeedData.h"
#include "core/database/Sql.h"
#include "core/database/SqliteHandle.h"
#include "core/platform/AppPaths.h"
#include "core/platform/LogCategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlError>
#include <QUuid>
#include <QWaitCondition>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr auto kDatabaseFile = "tavelo_database.db";
constexpr qint64 kSchemaVersion = AppDatabase::kSchemaVersion;
// Identifier of the host program; it also names the sandboxed folder of earlier installations.
constexpr auto kBundleIdentifier = "com.tavelo.velmora";

// Earlier sandboxed builds kept their data in the user's container folder. Copy the database in
// once, when none exists yet here. Only the data comes along: programs that folder held are
// never copied into ours.
void copyEarlierInstallation(const QString& targetPath)
{
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return;
    const QString bundle = QString::fromLatin1(kBundleIdentifier);
    const QString earlier = QDir(home).filePath(QStringLiteral("Library/Containers/%1/Data/Library/Application Support/%1")
                                                    .arg(bundle));
    const QString earlierDb = QDir(earlier).filePath(QString::fromLatin1(kDatabaseFile));
    const QFileInfo earlierInfo(earlierDb);
    if (!earlierInfo.isFile() || earlierInfo.isSymLink())
        return;
    // As SQLite reads it: a journal left there is played back, a write-ahead log read in, in the
    // copy only. The file alone may be half a transaction, or miss what the log holds.
    try {
        DatabaseFiles::copySettled(earlierDb, targetPath);
    } catch (const DatabaseError& error) {
        qCWarning(lcDatabase()).noquote()
            << QStringLiteral("Aviso migrando DB desde Container: no se pudo copiar ") + earlierDb << "|"
            << (error.detail().isEmpty() ? error.message() : error.detail());
        return;
    }
    AppPaths::makePrivateFile(targetPath);
}

[[noreturn]] void failOpenFor(const QString& path, const QString& detail, const QString& cause)
{
    DatabaseOpenFailure failure{DatabaseOpenReason::Other, path, detail};
    failure.cause = cause;
    throw DatabaseOpenError(failure);
}

// What stands at the file's name and at the names SQLite gives its journal and write-ahead log,
// as lstat sees it: SQLite would call a folder there a damaged file, follow a link there to write
// through it, and take a link to nothing for a file it may not create. Each is named as it is.
void refuseEntriesInTheWay(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) == 0 && S_ISLNK(info.st_mode) && ::stat(name.constData(), &info) != 0 &&
        errno == ENOENT) {
        const QString target = QFileInfo(path).symLinkTarget();
        failOpenFor(path, QStringLiteral("enlace simbólico a %1, que no existe").arg(target),
                    QStringLiteral("El archivo de la base de datos es un enlace simbólico a %1, que no existe. Vuelva "
                                   "a poner allí el archivo, o quite el enlace, y pulse «Reintentar».")
                        .arg(target));
    }
    const QList<std::pair<QString, QString>> sides{
        {DatabaseFiles::journalOf(path), QStringLiteral("su diario")},
        {DatabaseFiles::walOf(path), QStringLiteral("su registro de escritura anticipada")},
    };
    for (const auto& [side, role] : sides) {
        if (::lstat(QFile::encodeName(side).constData(), &info) != 0 || S_ISREG(info.st_mode))
            continue;
        const QString what = S_ISDIR(info.st_mode)   ? QStringLiteral("una carpeta")
                             : S_ISLNK(info.st_mode) ? QStringLiteral("un enlace simbólico")
                                                     : QStringLiteral("algo que no es un archivo");
        const QString sideName = QFileInfo(side).fileName();
        failOpenFor(path, QStringLiteral("%1 es %2").arg(side, what),
                    QStringLiteral("Junto a la base de datos, %1 (el nombre de %2) es %3, y SQLite no puede usar el "
                                   "archivo mientras esté allí. Cámbielo de sitio o de nombre y pulse «Reintentar».")
                        .arg(sideName, role, what));
    }
}

[[noreturn]] void failOpen(DatabaseOpenReason reason, const QString& path, const QString& detail)
{
    throw DatabaseOpenError(DatabaseOpenFailure{reason, path, detail});
}

// A file that is not SQLite, or is damaged, must never be created over, seeded or migrated.
void checkExistingFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        failOpen(DatabaseOpenReason::NotADatabase, path,
                 info.isDir() ? QStringLiteral("es una carpeta, no un archivo") : QStringLiteral("no es un archivo"));
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return;
    if (!file.open(QIODevice::ReadOnly))
        failOpen(DatabaseOpenReason::Unreadable, path, file.errorString());
    const QByteArray header = file.read(16);
    if (header != QByteArray("SQLite format 3\0", 16))
        failOpen(DatabaseOpenReason::NotADatabase, path, QStringLiteral("cabecera SQLite ausente"));
}

// What a file this program closed at its end looked like then: its size, its time of change and
// the change counter SQLite keeps in its header. Kept beside the file (0600).
QString closedStampPath(const QString& path)
{
    return path + QStringLiteral(".closed");
}

QByteArray stampOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(100);
    if (header.size() < 100)
        return {};
    const QFileInfo info(path);
    return QByteArray::number(info.size()) + ' ' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' ' + header.mid(24, 4).toHex() + ' ' +
           header.mid(92, 4).toHex();
}

// Whether the file is as this program left it when it last ended cleanly (no journal since):
// then it has not been written since a sound open and close, and the whole-file check may be
// skipped. A run that ended without closing (a crash, a kill, a lost power) wrote the file after
// its stamp, which then no longer matches.
bool unchangedSinceCleanClose(const QString& path)
{
    if (DatabaseFiles::hasPendingSidecar(path))
        return false;
    // Only the stamp this program wrote: a plain file, never what a link there points to.
    const int fd = ::open(QFile::encodeName(closedStampPath(path)).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    QByteArray stamp(256, '\0');
    ssize_t got = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        got = ::read(fd, stamp.data(), size_t(stamp.size()));
    ::close(fd);
    if (got <= 0)
        return false;
    stamp.truncate(got);
    const QByteArray now = stampOf(path);
    return !now.isEmpty() && stamp == now;
}

void checkIntegrity(const QSqlDatabase& db, const QString& path)
{
    QString verdict;
    int code = 0;
    try {
        QSqlQuery query = Sql::exec(db, QStringLiteral("PRAGMA quick_check"));
        verdict = query.next() ? query.value(0).toString() : QString();
    } catch (const DatabaseError& error) {
        verdict = error.detail();
        code = error.code();
    }
    if (verdict == QLatin1String("ok"))
        return;
    const DatabaseOpenReason reason = DatabaseErrors::openReason(code);
    failOpen(reason == DatabaseOpenReason::Other || reason == DatabaseOpenReason::ReadOnly
                 ? DatabaseOpenReason::Damaged
                 : reason,
             path, verdict);
}

// A file is ours only when its tables and columns are the schema's, whatever its user_version:
// another program's SQLite file (many record version 1) is refused as it is, before its mode or
// anything in it changes. A later version's file of ours is told apart from another program's.
void checkOurs(const QSqlDatabase& db, const QString& path, qint64 version)
{
    const bool later = version > kSchemaVersion;
    const QString difference = Schema::differenceFromSchema(db, version > 0, later);
    if (!difference.isEmpty())
        failOpen(DatabaseOpenReason::NotADatabase, path, QStringLiteral("user_version %1: %2").arg(version).arg(difference));
    if (later)
        failOpen(DatabaseOpenReason::NewerVersion, path,
                 QStringLiteral("user_version %1, esta versión conoce hasta %2").arg(version).arg(kSchemaVersion));
}

// Whether the file is sound and ours, judged on a read-only view of it as it stands once its journal
// is rolled back (or its write-ahead log read in), read from the file and that journal without a
// copy: nothing in a file not yet known to be ours is rolled back, checkpointed or removed, and no
// side file is made beside it. Answers its user_version; `checked` tells whether the whole-file
// check ran.
qint64 inspectExisting(const QString& path, const QString& connectOptions, bool& checked)
{
    qint64 version = 0;
    checked = false;
    try {
        DatabaseFiles::readSettled(path, connectOptions, [&](const QSqlDatabase& db) {
            // The check reads the whole file (seconds at decades of history): it runs here only when
            // the file may have been left damaged, i.e. unless it is as a clean close left it;
            // otherwise it runs beside the launch, and no commit goes through before it has passed
            // (AppDatabase::guardCommits).
            checked = !unchangedSinceCleanClose(path);
            if (checked)
                checkIntegrity(db, path);
            version = Sql::scalarInt(db, QStringLiteral("PRAGMA user_version"));
            checkOurs(db, path, version);
        });
    } catch (const DatabaseOpenError&) {
        throw;
    } catch (const DatabaseError& error) {
        const DatabaseOpenReason reason = DatabaseErrors::openReason(error.code());
        failOpen(reason == DatabaseOpenReason::Other ? DatabaseOpenReason::Damaged : reason, path,
                 error.detail().isEmpty() ? error.message() : error.detail());
    }
    return version;
}

// Copies of the file a restore kept aside (replaced, unusable) or was keeping aside (previous).
QStringList keptAsideCopies(const QString& path)
{
    const QFileInfo live(path);
    QStringList kept;
    const QFileInfoList entries = QDir(live.absolutePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        for (const char* mark : {".replaced-", ".previous-", ".unusable-"}) {
            if (name.startsWith(live.fileName() + QLatin1String(mark)) && !name.endsWith(QLatin1String("-shm")) &&
                entry.size() > 0) {
                kept << name;
                break;
            }
        }
    }
    return kept;
}

// A missing or empty file is replaced by a new database only where nothing is lost by it: no
// backup of the data, no copy a restore kept aside, no journal or write-ahead log beside the file.
void refuseNewFileOverData(const QString& path, bool existed)
{
    QStringList found;
    if (DatabaseFiles::hasPendingSidecar(path))
        found << QStringLiteral("un diario (-journal o -wal) junto al archivo");
    const QStringList kept = keptAsideCopies(path);
    if (!kept.isEmpty())
        found << QStringLiteral("%1 copia(s) apartada(s) de la base de datos (%2)")
                     .arg(kept.size())
                     .arg(kept.join(QStringLiteral(", ")));
    const QList<BackupInfo> backups = AppDatabase::backupsOnDisk();
    if (!backups.isEmpty())
        found << QStringLiteral("%1 respaldo(s), el último %2").arg(backups.size()).arg(backups.first().fileName);
    if (!found.isEmpty())
        failOpen(DatabaseOpenReason::Missing, path,
                 QStringLiteral("%1; hay %2").arg(existed ? QStringLiteral("archivo vacío") : QStringLiteral("no existe"),
                                                  found.join(QStringLiteral(" y "))));
    qCWarning(lcDatabase()).noquote() << QStringLiteral("Base de datos nueva: %1 y no hay respaldos; se crea en %2")
                                             .arg(existed ? QStringLiteral("el archivo estaba vacío")
                                                          : QStringLiteral("no había archivo"),
                                                  path);
}

// An existing file must take a write before anything is migrated or seeded into it: a read-only
// file or folder is otherwise found only at the user's first save. The probe rewrites the
// header's version inside a transaction that is rolled back, so the file is left as it was.
void checkWritable(const QSqlDatabase& db, const QString& path, qint64 version)
{
    try {
        Sql::exec(db, QStringLiteral("BEGIN IMMEDIATE"));
        try {
            Sql::exec(db, QStringLiteral("PRAGMA user_version = %1").arg(version));
        } catch (...) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        Sql::exec(db, QStringLiteral("ROLLBACK"));
    } catch (const DatabaseError& error) {
        const DatabaseOpenReason reason = DatabaseErrors::openReason(error.code());
        failOpen(reason == DatabaseOpenReason::Other ? DatabaseOpenReason::ReadOnly : reason, path, error.detail());
    }
}

void runSeedAndReconcile(const QSqlDatabase& db)
{
    SeedData::seedInitialData(db);
    SeedData::checkAndSeedNewMasters(db);
    Reconciliation::reconcileRolesAndPositions(db);
}

} // namespace

DatabaseClosedError::DatabaseClosedError()
    : DatabaseError(
          QStringLiteral("La base de datos se cerró o se reemplazó antes de esta operación; no se hizo nada."))
{
}

AppDatabase::AppDatabase(CredentialStore& credentials, Options options)
    : m_credentials(credentials), m_options(std::move(options))
{
    m_connectionName = QStringLiteral("tavelo-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_thread.setObjectName(QStringLiteral("tavelo-database"));
    m_context = new QObject();
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

AppDatabase::~AppDatabase()
{
    shutdown();
}

namespace {

// The close at the database's end: a file still sound is stamped as closed cleanly beside it, so
// that the next start may skip the whole-file check (see the opening sequence).
void stampCleanEnd(QSqlDatabase& db)
{
    const QString path = db.databaseName();
    db.close();
    // Only a file closed with no journal left is stamped as closed cleanly.
    const QByteArray now = DatabaseFiles::hasPendingSidecar(path) ? QByteArray() : stampOf(path);
    const QString stampPath = closedStampPath(path);
    const QByteArray name = QFile::encodeName(stampPath);
    // Written into a plain file of that name only: a link there is not followed (nor removed),
    // a file with other names elsewhere (a hard link) is not changed, and a fifo is not waited on.
    // The next start then finds no stamp of ours and checks the whole file.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
    const int openError = fd < 0 ? errno : 0;
    struct stat info {};
    const bool plain = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
    bool stamped = false;
    if (plain && !now.isEmpty() && ::ftruncate(fd, 0) == 0) {
        ::fchmod(fd, info.st_mode & 0700);
        stamped = ::write(fd, now.constData(), size_t(now.size())) == ssize_t(now.size());
    }
    if (fd >= 0)
        ::close(fd);
    if (stamped)
        return;
    if (plain || (fd >= 0 && S_ISREG(info.st_mode))) {
        // A stamp that does not (or no longer) stand for the file goes; only this name is removed.
        ::unlink(name.constData());
    } else if (openError == ELOOP) {
        qCWarning(lcDatabase()).noquote() << "No se marca el cierre limpio:" << stampPath
                                          << "es un enlace simbólico, que no se sigue";
    }
}

// The file is no longer taken for closed cleanly: the next start checks it whole.
void forgetCleanEnd(const QString& path)
{
    QFile::remove(closedStampPath(path));
}

} // namespace

// The whole-file check of a file the open took as a clean close left it, run on a read-only
// connection of its own beside the launch, and the commit gate of the worker's connection that
// waits on it. One per open; shared by the gate, the check's thread and whoever stops it.
struct AppDatabase::LaunchCheck {
    enum class State { Running, Passed, Failed, Stopped };

    QMutex mutex;
    QWaitCondition settled;
    // Changed under the mutex; read without it where only a settled state matters.
    std::atomic<State> state{State::Running};
    DatabaseOpenFailure failure;
    // The check's connection while it reads, for stop() to interrupt.
    sqlite3* reading = nullptr;
    // The worker's connection the gate guards.
    const void* guarded = nullptr;

    // Whether the check passed; nothing while it runs.
    std::optional<bool> passed()
    {
        QMutexLocker lock(&mutex);
        if (state == State::Running || state == State::Stopped)
            return std::nullopt;
        return state == State::Passed;
    }
    void settle(State to, DatabaseOpenFailure found = {})
    {
        QMutexLocker lock(&mutex);
        if (state != State::Running)
            return;
        state = to;
        failure = std::move(found);
        settled.wakeAll();
    }
    void stop()
    {
        QMutexLocker lock(&mutex);
        if (state == State::Running)
            state = State::Stopped;
        if (reading)
            sqlite3_interrupt(reading);
        settled.wakeAll();
    }

    // SQLite's authorizer on the worker's connection while the check runs, called on the worker as a
    // statement is prepared: one that writes to the file waits until the check has passed, and is
    // refused when it failed. It waits before the statement takes a lock that keeps the check out.
    static int authorize(void* data, int action, const char* /*first*/, const char* second, const char* database,
                         const char* /*trigger*/)
    {
        auto* check = static_cast<LaunchCheck*>(data);
        bool writes = false;
        switch (action) {
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
        case SQLITE_CREATE_INDEX:
        case SQLITE_CREATE_TABLE:
        case SQLITE_CREATE_TRIGGER:
        case SQLITE_CREATE_VIEW:
        case SQLITE_DROP_INDEX:
        case SQLITE_DROP_TABLE:
        case SQLITE_DROP_TRIGGER:
        case SQLITE_DROP_VIEW:
        case SQLITE_ALTER_TABLE:
        case SQLITE_REINDEX:
        case SQLITE_ANALYZE:
            // What goes to the temporary database never reaches the file.
            writes = !database || qstrcmp(database, "temp") != 0;
            break;
        case SQLITE_PRAGMA:
            // A pragma given a value may write (user_version); one that only reads has none.
            writes = second != nullptr;
            break;
        default:
            break;
        }
        if (!writes || check->state.load() == State::Passed)
            return SQLITE_OK;
        QMutexLocker lock(&check->mutex);
        while (check->state.load() == State::Running)
            check->settled.wait(&check->mutex);
        if (check->state.load() == State::Passed)
            return SQLITE_OK;
        Sql::setRefusalCode(check->state.load() == State::Failed ? SQLITE_CORRUPT : SQLITE_BUSY);
        return SQLITE_DENY;
    }

    // SQLite's commit hook on the worker's connection, called on the worker as a transaction is about
    // to commit (holding the file's exclusive lock, so it never waits): non-zero turns the commit into
    // a rollback. Nothing is committed to a file a statement found damaged, nor to one whose check has
    // not passed.
    static int gate(void* data)
    {
        auto* check = static_cast<LaunchCheck*>(data);
        if (Sql::damageMetOn(check->guarded) || check->state.load() == State::Failed) {
            Sql::setRefusalCode(SQLITE_CORRUPT);
            return 1;
        }
        if (check->state.load() != State::Passed) {
            Sql::setRefusalCode(SQLITE_BUSY);
            return 1;
        }
        return 0;
    }

    // The check itself, on its thread: retried while another program holds a lock that keeps it
    // from reading; settles the state. Answers what it found when it failed.
    std::optional<DatabaseOpenFailure> run(const QString& path, const QString& connectOptions)
    {
        for (;;) {
            std::optional<DatabaseOpenFailure> found;
            try {
                DatabaseFiles::readSettled(path, connectOptions, [this, &path](const QSqlDatabase& db) {
                    {
                        QMutexLocker lock(&mutex);
                        if (state != State::Running)
                            return;
                        reading = sqliteHandle(db);
                    }
                    struct Done {
                        LaunchCheck& check;
                        ~Done()
                        {
                            QMutexLocker lock(&check.mutex);
                            check.reading = nullptr;
                        }
                    } done{*this};
                    checkIntegrity(db, path);
                });
            } catch (const DatabaseOpenError& error) {
                found = error.failure();
            } catch (const DatabaseError& error) {
                const DatabaseOpenReason reason = DatabaseErrors::openReason(error.code());
                found = DatabaseOpenFailure{reason == DatabaseOpenReason::Other ? DatabaseOpenReason::Damaged : reason,
                                            path, error.detail().isEmpty() ? error.message() : error.detail()};
            }
            QMutexLocker lock(&mutex);
            if (state != State::Running)
                return std::nullopt;
            if (found && found->reason == DatabaseOpenReason::Busy) {
                settled.wait(&mutex, 500);
                continue;
            }
            lock.unlock();
            if (found) {
                qCWarning(lcDatabase()).noquote() << "Whole-file check beside the launch failed:" << found->detail;
                settle(State::Failed, *found);
            } else {
                qCInfo(lcDatabase()).noquote() << "Whole-file check beside the launch passed";
                settle(State::Passed);
            }
            return found;
        }
    }
};

void AppDatabase::guardCommits(bool checkedAtOpen)
{
    Q_ASSERT(QThread::currentThread() == &m_thread);
    auto check = std::make_shared<LaunchCheck>();
    sqlite3* connection = sqliteHandle(m_db);
    check->guarded = connection;
    if (checkedAtOpen)
        check->state.store(LaunchCheck::State::Passed);
    {
        QMutexLocker lock(&m_checkMutex);
        m_launchCheck = check;
    }
    if (connection)
        sqlite3_commit_hook(connection, &LaunchCheck::gate, check.get());
    if (checkedAtOpen)
        return;
    qCInfo(lcDatabase()).noquote() << "Whole-file check skipped at the open (closed cleanly); it runs beside the launch";
    // No page reaches the file before its commit (SQLite would otherwise write a large transaction's
    // pages early, and take the lock that keeps the check out).
    QSqlQuery(m_db).exec(QStringLiteral("PRAGMA cache_spill = OFF"));
    if (connection)
        sqlite3_set_authorizer(connection, &LaunchCheck::authorize, check.get());
    const quint64 opened = m_generation.load();
    m_checkThread = std::thread([this, check, opened, path = getDatabasePath(), options = m_options.connectOptions] {
        const std::optional<DatabaseOpenFailure> found = check->run(path, options);
        if (!found)
            return;
        // Told on the worker, between jobs, if the connection checked is still the open one.
        QMetaObject::invokeMethod(
            m_context,
            [this, opened, failure = *found] {
                if (m_open && m_generation.load() == opened)
                    damagedWhileRunning(failure);
            },
            Qt::QueuedConnection);
    });
}

void AppDatabase::stopLaunchCheck()
{
    Q_ASSERT(QThread::currentThread() == &m_thread);
    std::shared_ptr<LaunchCheck> check;
    {
        QMutexLocker lock(&m_checkMutex);
        check = m_launchCheck;
    }
    if (check)
        check->stop();
    if (m_checkThread.joinable())
        m_checkThread.join();
}

void AppDatabase::stopIfDamageMet()
{
    if (m_open && Sql::damageMetOn(sqliteHandle(m_db)))
        damagedWhileRunning(DatabaseOpenFailure{DatabaseOpenReason::Damaged, getDatabasePath(),
                                                QStringLiteral("a statement met a damaged page")});
}

void AppDatabase::damagedWhileRunning(const DatabaseOpenFailure& found)
{
    Q_ASSERT(QThread::currentThread() == &m_thread);
    DatabaseOpenFailure failure = found;
    // Whatever the check or the statement found, the page says the file is damaged.
    if (failure.reason != DatabaseOpenReason::NotADatabase)
        failure.reason = DatabaseOpenReason::Damaged;
    failure.path = getDatabasePath();
    qCWarning(lcDatabase()).noquote() << "Database file damaged while running:" << failure.detail;
    forgetCleanEnd(failure.path);
    closeConnection();
    {
        QMutexLocker lock(&m_failureMutex);
        m_fileLost = failure;
        m_openFailure = failure;
    }
    Q_EMIT m_notices.damaged();
}

void AppDatabase::shutdown()
{
    if (!m_thread.isRunning())
        return;
    // A commit waiting on the check beside the launch would hold the worker until it ends.
    {
        QMutexLocker lock(&m_checkMutex);
        if (m_launchCheck)
            m_launchCheck->stop();
    }
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            // A file whose check beside the launch did not pass is not stamped: one that failed is
            // no longer taken for closed cleanly; one not yet checked keeps the stamp it had (no
            // commit went through meanwhile, so it is the file that stamp describes).
            const std::optional<bool> passed = m_launchCheck ? m_launchCheck->passed() : std::optional<bool>(true);
            if (m_open && m_soundSinceOpen && m_db.isValid() && passed.value_or(false))
                stampCleanEnd(m_db);
            else if (m_open && passed == false)
                forgetCleanEnd(m_db.databaseName());
            closeConnection();
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

namespace {

// The worker's own state while it runs a job: the database whose job runs, and where it runs. A
// job served at a pause of a long read serves nothing itself; while writes share a transaction
// nothing else may run inside it, for its answer would be given before that transaction's commit.
struct RunningJob {
    AppDatabase* database = nullptr;
    bool servedAtPause = false;
    bool sharing = false;
};
thread_local RunningJob t_running;

} // namespace

void AppDatabase::post(std::unique_ptr<QueuedJob> job, JobPriority priority, JobCommit commit, JobKind kind)
{
    job->priority = priority;
    job->commit = commit;
    job->kind = kind;
    {
        QMutexLocker lock(&m_queueMutex);
        m_jobs.push_back(std::move(job));
    }
    QMetaObject::invokeMethod(m_context, [this] { runNextJob(); }, Qt::QueuedConnection);
}

std::unique_ptr<AppDatabase::QueuedJob> AppDatabase::takeJob(bool atPause)
{
    QMutexLocker lock(&m_queueMutex);
    const auto urgent = std::find_if(m_jobs.begin(), m_jobs.end(),
                                     [](const auto& job) { return job->priority == JobPriority::Urgent; });
    auto next = m_jobs.end();
    if (urgent != m_jobs.end()) {
        // A write goes only after every write posted before it: the first of them runs now.
        next = (*urgent)->writes()
                   ? std::find_if(m_jobs.begin(), std::next(urgent), [](const auto& job) { return job->writes(); })
                   : urgent;
    } else if (!atPause) {
        next = m_jobs.begin();
    }
    if (next == m_jobs.end() || (atPause && (*next)->kind == JobKind::File))
        return nullptr;
    std::unique_ptr<QueuedJob> job = std::move(*next);
    m_jobs.erase(next);
    return job;
}

void AppDatabase::runTaken(std::unique_ptr<QueuedJob> job)
{
    if (job->commit == JobCommit::Own) {
        job->run();
        stopIfDamageMet();
        job->answer();
        return;
    }
    // The writes that share a commit with it: the shared writes queued behind it, in their order, up
    // to the first write that does not share (no write passes another); reads between them wait.
    std::vector<std::unique_ptr<QueuedJob>> jobs;
    {
        QMutexLocker lock(&m_queueMutex);
        jobs.push_back(std::move(job));
        for (auto it = m_jobs.begin(); it != m_jobs.end() && jobs.size() < kMostShared;) {
            if (!(*it)->writes()) {
                ++it;
                continue;
            }
            if ((*it)->commit != JobCommit::Shared)
                break;
            jobs.push_back(std::move(*it));
            it = m_jobs.erase(it);
        }
    }
    runShared(std::move(jobs));
}

namespace {

bool inTransaction(const QSqlDatabase& db)
{
    sqlite3* connection = sqliteHandle(db);
    return connection && sqlite3_get_autocommit(connection) == 0;
}

const QString kSharedSavepoint = QStringLiteral("shared_write");

} // namespace

void AppDatabase::runShared(std::vector<std::unique_ptr<QueuedJob>> jobs)
{
    const auto alone = [this](QueuedJob& job) {
        job.run();
        stopIfDamageMet();
        job.answer();
    };
    bool begun = false;
    if (jobs.size() > 1 && m_open && !inTransaction(m_db)) {
        try {
            Sql::exec(m_db, QStringLiteral("BEGIN"));
            begun = true;
        } catch (const DatabaseError&) {
        }
    }
    if (!begun) {
        for (const auto& job : jobs)
            alone(*job);
        return;
    }

    // Why the shared transaction ended before its commit, and how many jobs ran in it.
    std::exception_ptr ended;
    std::size_t ran = 0;
    {
        Sql::SharedTransaction shared;
        t_running.sharing = true;
        while (ran < jobs.size() && !ended) {
            QueuedJob& job = *jobs[ran++];
            try {
                Sql::exec(m_db, QStringLiteral("SAVEPOINT ") + kSharedSavepoint);
            } catch (const DatabaseError&) {
                ended = std::current_exception();
                --ran;
                break;
            }
            job.run();
            stopIfDamageMet();
            const std::exception_ptr failure = job.failure();
            // A write that lost the file closed the connection; one that met a full disk or an
            // input/output error may have made SQLite roll the whole transaction back.
            if (!m_open || !inTransaction(m_db)) {
                if (failure)
                    ended = failure;
                else if (!m_open)
                    ended = std::make_exception_ptr(DatabaseClosedError());
                else
                    ended = std::make_exception_ptr(DatabaseError(DatabaseErrors::userText(0, QString()),
                                                                  QStringLiteral("shared transaction ended early")));
                break;
            }
            try {
                if (failure)
                    Sql::exec(m_db, QStringLiteral("ROLLBACK TO ") + kSharedSavepoint);
                Sql::exec(m_db, QStringLiteral("RELEASE ") + kSharedSavepoint);
            } catch (const DatabaseError&) {
                ended = std::current_exception();
            }
        }
        if (!ended) {
            try {
                Sql::exec(m_db, QStringLiteral("COMMIT"));
            } catch (const DatabaseError& error) {
                ended = std::current_exception();
                if (DatabaseErrors::fileLost(error.code()))
                    fileLostWhileRunning(error);
                stopIfDamageMet();
            }
        }
        t_running.sharing = false;
    }
    if (ended) {
        // Nothing of the transaction stays: every write that ran in it fails with the reason.
        if (m_open && inTransaction(m_db))
            m_db.rollback();
        for (std::size_t at = 0; at < ran; ++at) {
            if (!jobs[at]->failure())
                jobs[at]->undo(ended);
        }
    }
    for (std::size_t at = 0; at < ran; ++at)
        jobs[at]->answer();
    // Those it had no room for run on their own.
    for (std::size_t at = ran; at < jobs.size(); ++at)
        alone(*jobs[at]);
}

void AppDatabase::runNextJob()
{
    // One event per job posted; a job already served inside a long one leaves its event nothing.
    std::unique_ptr<QueuedJob> job = takeJob(false);
    if (!job)
        return;
    AppDatabase* const outer = std::exchange(t_running.database, this);
    runTaken(std::move(job));
    t_running.database = outer;
}

void AppDatabase::serveUrgentJobs()
{
    AppDatabase* const database = t_running.database;
    if (!database || t_running.servedAtPause || t_running.sharing)
        return;
    t_running.servedAtPause = true;
    while (std::unique_ptr<QueuedJob> job = database->takeJob(true))
        database->runTaken(std::move(job));
    t_running.servedAtPause = false;
}

QString AppDatabase::getDatabasePath()
{
    return AppPaths::inAppData(QString::fromLatin1(kDatabaseFile));
}

QCoro::Task<void> AppDatabase::database()
{
    co_await open();
    // Credential-store jobs must start on the UI thread, so this follows the open from here.
    co_await moveLegacySecrets();
}

QCoro::Task<void> AppDatabase::open()
{
    co_await inWorkerOrder(runRaw([this] { openConnection(); }));
}

QCoro::Task<void> AppDatabase::close()
{
    co_await inWorkerOrder(runRaw([this] { closeConnection(); }));
}

QSqlDatabase& AppDatabase::connectionFor(quint64 opened)
{
    Q_ASSERT(QThread::currentThread() == &m_thread);
    if (!m_open || (opened != kAnyConnection && opened != m_generation.load())) {
        // A file lost while running says so to every job after it, not merely "closed".
        QMutexLocker lock(&m_failureMutex);
        if (m_fileLost)
            throw DatabaseOpenError(*m_fileLost);
        throw DatabaseClosedError();
    }
    return m_db;
}

void AppDatabase::openConnection()
{
    Q_ASSERT(QThread::currentThread() == &m_thread);
    if (!m_open)
        openSequence();
}

void AppDatabase::closeConnection()
{
    m_soundSinceOpen = false;
    stopLaunchCheck();
    if (sqlite3* connection = sqliteHandle(m_db)) {
        sqlite3_commit_hook(connection, nullptr, nullptr);
        sqlite3_set_authorizer(connection, nullptr, nullptr);
    }
    Sql::forgetDamage();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    if (m_open)
        ++m_generation;
    m_open = false;
}

std::optional<DatabaseOpenFailure> AppDatabase::openFailure() const
{
    QMutexLocker lock(&m_failureMutex);
    return m_openFailure;
}

void AppDatabase::setOpenBlocked(std::optional<DatabaseOpenFailure> failure)
{
    QMutexLocker lock(&m_failureMutex);
    m_openBlocked = std::move(failure);
}

void AppDatabase::clearFileLost()
{
    QMutexLocker lock(&m_failureMutex);
    m_fileLost.reset();
}

void AppDatabase::fileLostWhileRunning(const DatabaseError& error)
{
    Q_ASSERT(QThread::currentThread() == &m_thread);
    const DatabaseOpenFailure failure{DatabaseOpenReason::FileLost, getDatabasePath(), error.detail()};
    qCWarning(lcDatabase()).noquote() << "Database file lost while running:" << failure.detail;
    // Whatever lies at the path now is not the file this connection kept sound.
    m_soundSinceOpen = false;
    // Nothing more is written through this connection; a later open must not make a new file in
    // place of one that was removed.
    closeConnection();
    {
        QMutexLocker lock(&m_failureMutex);
        m_fileLost = failure;
        m_openFailure = failure;
    }
    Q_EMIT m_notices.fileLost();
}

void AppDatabase::openSequence()
{
    closeConnection();
    const QString path = getDatabasePath();
    {
        QMutexLocker lock(&m_failureMutex);
        if (m_openBlocked) {
            m_openFailure = m_openBlocked;
            throw DatabaseOpenError(*m_openBlocked);
        }
        if (m_fileLost) {
            m_openFailure = m_fileLost;
            throw DatabaseOpenError(*m_fileLost);
        }
    }
    bool checked = true;
    try {
        // Once per data folder, at the start: a later open (a retry, a restore) may meet a check
        // of a backup running on another thread.
        if (m_leftoversRemovedIn != AppPaths::appDataDir()) {
            removeOwnLeftovers();
            m_leftoversRemovedIn = AppPaths::appDataDir();
        }
        checked = openFile(path);
    } catch (const DatabaseOpenError& error) {
        DatabaseOpenFailure failure = error.failure();
        settleAfterFailedOpen(failure);
        qCWarning(lcDatabase()).noquote() << "Database open refused:" << error.message() << "|" << failure.detail;
        {
            QMutexLocker lock(&m_failureMutex);
            m_openFailure = failure;
        }
        throw DatabaseOpenError(failure);
    } catch (const std::exception& error) {
        // Whatever went wrong while preparing the file, the caller gets an open failure with a
        // reason it can show; the driver's text goes only to the log.
        DatabaseOpenFailure failure;
        failure.path = path;
        if (const auto* database = dynamic_cast<const DatabaseError*>(&error)) {
            failure.reason = DatabaseErrors::openReason(database->code());
            failure.detail = database->detail().isEmpty() ? database->message() : database->detail();
        } else {
            failure.detail = QString::fromUtf8(error.what());
        }
        settleAfterFailedOpen(failure);
        qCWarning(lcDatabase()).noquote() << "Database open failed:" << failure.detail;
        {
            QMutexLocker lock(&m_failureMutex);
            m_openFailure = failure;
        }
        throw DatabaseOpenError(failure);
    }
    {
        QMutexLocker lock(&m_failureMutex);
        m_openFailure.reset();
    }
    // A note left by the checks' own connections names none of this one's statements.
    Sql::forgetDamage();
    m_open = true;
    m_soundSinceOpen = true;
    ++m_generation;
    guardCommits(checked);
}

namespace {

QString sizeText(qint64 bytes)
{
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(qMax<qint64>(1, (bytes + 1023) / 1024));
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

// Said when the disk of the data folder has too little room for the open: what is free, and what
// the open may need (the journal of what it changes, at most the file's size).
QString spaceNeededText(const QString& path)
{
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &disk) != 0)
        return QString();
    const qint64 free = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    const qint64 file = QFileInfo(path).size();
    const qint64 needed = qMax<qint64>(file, 64 * 1024);
    return QStringLiteral("No hay espacio suficiente en el disco de la carpeta de datos: quedan %1 libres, y abrir la "
                          "base de datos puede necesitar hasta %2 (el diario de lo que cambia al abrirla, como mucho "
                          "el tamaño del archivo). Libere espacio e inténtelo de nuevo.")
        .arg(sizeText(free), sizeText(needed));
}

} // namespace

void AppDatabase::settleAfterFailedOpen(DatabaseOpenFailure& failure)
{
    // Measured once the file is as it was found (its journal played back).
    struct SpaceNote {
        DatabaseOpenFailure& failure;
        ~SpaceNote()
        {
            if (failure.reason == DatabaseOpenReason::DiskFull)
                failure.spaceNeeded = spaceNeededText(failure.path);
        }
    } spaceNote{failure};
    const bool wrote = m_db.isValid() && m_db.isOpen();
    closeConnection();
    if (!wrote)
        return;
    // The file is ours (nothing is written before that is known). A write that failed may have left
    // SQLite unable to roll back on that connection (a full disk puts it in its error state): one
    // read on a new connection plays the journal back, so the file is as it was found.
    const QString path = failure.path;
    if (DatabaseFiles::hasPendingSidecar(path)) {
        const QString name = m_connectionName + QStringLiteral("-settle");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            if (db.open())
                QSqlQuery(db).exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    // Another program's lock may come with its own journal, which is no leftover of this open.
    if (failure.reason != DatabaseOpenReason::Busy && QFileInfo(DatabaseFiles::journalOf(path)).size() > 0) {
        failure.journalLeft = true;
        qCWarning(lcDatabase()).noquote() << "Database open: the journal could not be played back; it stays beside"
                                          << path;
    }
}

bool AppDatabase::openFile(const QString& path)
{
    if (!AppPaths::ensureAppDataDir())
        failOpen(DatabaseOpenReason::ReadOnly, path,
                 QStringLiteral("no se pudo crear la carpeta de datos ") + AppPaths::appDataDir());
    refuseEntriesInTheWay(path);
    if (!QFileInfo::exists(path))
        copyEarlierInstallation(path);
    checkExistingFile(path);
    const QFileInfo found(path);
    const bool existed = found.exists();
    qint64 version = 0;
    // A new or empty file has nothing to check.
    bool checked = true;
    if (!existed || found.size() == 0)
        refuseNewFileOverData(path, existed);
    else
        version = inspectExisting(path, m_options.connectOptions, checked);
    if (!existed) {
        // Created here, private, so SQLite's journal (which takes the file's mode) is private too.
        QFile created(path);
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            failOpen(created.error() == QFileDevice::ResourceError ? DatabaseOpenReason::DiskFull
                                                                   : DatabaseOpenReason::ReadOnly,
                     path, created.errorString());
        created.close();
    }

    // Known to be ours (or new) from here on: the connection that may write is opened, and plays
    // back whatever journal the file has.
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(path);
    if (!m_options.connectOptions.isEmpty())
        m_db.setConnectOptions(m_options.connectOptions);
    if (!m_db.open()) {
        const QSqlError error = m_db.lastError();
        failOpen(DatabaseErrors::openReason(error.nativeErrorCode().toInt()), path, error.text());
    }
    if (!m_options.openStatement.isEmpty())
        Sql::exec(m_db, m_options.openStatement);
    if (Sql::scalarInt(m_db, QStringLiteral("PRAGMA user_version")) != version)
        failOpen(DatabaseOpenReason::Busy, path, QStringLiteral("el archivo cambió mientras se revisaba"));

    // Group and other rights go, before anything is written (the journal takes the file's mode);
    // no right is ever added: a file its owner made read-only is opened read-only and refused.
    AppPaths::makePrivateFile(path);
    if (version > 0)
        checkWritable(m_db, path, version);

    // Creation, migrations, indexes, seed and reconciliation in one transaction: the open changes
    // the file whole or not at all. On a new file the creation routine runs first and the version
    // is recorded with it.
    Sql::exec(m_db, QStringLiteral("BEGIN EXCLUSIVE"));
    try {
        if (version == 0) {
            Schema::ensureAllBaseTables(m_db);
            Schema::createExtraTables(m_db);
            runSeedAndReconcile(m_db);
            Sql::exec(m_db, QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
        }
        Schema::ensureAllBaseTables(m_db);
        Schema::runMigrations(m_db, 9, 19);
        Schema::createExtraTables(m_db);
        Schema::createSettingsTable(m_db);
        Schema::createIndexes(m_db);
        runSeedAndReconcile(m_db);
        // An open that changes a file it did not check (a newer program's migrations or seed: its
        // journal has begun) checks it first, as the check beside the launch would come too late.
        if (!checked && QFileInfo(DatabaseFiles::journalOf(path)).size() > 0) {
            checkIntegrity(m_db, path);
            checked = true;
        }
        Sql::exec(m_db, QStringLiteral("COMMIT"));
    } catch (...) {
        // SQLite may have rolled back already (a full disk), or be unable to (its error state):
        // the failed open then plays the journal back on a new connection.
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    return checked;
}
