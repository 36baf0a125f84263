#pragma once

#include "core/database/DatabaseError.h"
#include "core/database/Queries.h"
#include "core/database/WorkerAnswer.h"
#include "models/BackupInfo.h"

#include <QFuture>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSqlDatabase>
#include <QString>
#include <QThread>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

class CredentialStore;

// The order in which the worker runs its jobs, stated once (AppDatabase::takeJob keeps it):
//  1. Writes run in the order they were posted, whatever their priority or the door they came
//     through: no write ever runs before a write posted earlier.
//  2. Priority moves reads only. An urgent job runs before the normal reads posted before it; an
//     urgent write takes with it every write posted before it, which run first, in their order.
//  3. A long read pauses at points outside any transaction (serveUrgentJobs) to run the urgent jobs
//     waiting, under rule 1: with an urgent write, the writes posted before it run there too.
//     Work on the file as a whole (open, close, backup, restore) never runs inside another job:
//     an urgent write behind it waits for the read to end.
//  4. Writes that share their commit (JobCommit::Shared) are taken together with the shared writes
//     queued behind them, up to the first write that does not share; the reads queued between them
//     run after them.
//  5. Nothing runs inside a shared transaction or inside a job served at a pause.
//  6. A write's place is where it is posted. One that does slow work first (a password hashed on the
//     pool) takes a turn among the writes of its record when it is made (providers/WriteOrder.h),
//     and posts once the writes of that record made before it have ended.
// A job is a write unless it is posted as a read: one that is not sure keeps its place among the
// writes.
enum class JobKind {
    Read,  // reads only, and may be moved by priority
    Write, // any job that may write; keeps its place among the writes
    File,  // work on the file as a whole: a write that never runs inside another job
};

// An urgent job (a write the user or a guest waits on, its reload, a sign-in's read) goes before the
// normal reads, and runs inside a long read at its pauses; see the order above.
enum class JobPriority { Urgent, Normal };

// Whether a write may share its transaction, and so its commit, with the writes of that kind queued
// right behind it when the worker comes to it (bookings from many clients at once: the file is
// synced once for all of them). Each runs in a savepoint of its own, so that one that fails is
// undone alone; each answer is given once the shared commit has succeeded, and a commit that fails
// fails every write in it.
enum class JobCommit { Own, Shared };

// A job reached the worker after the database it was posted for was closed, or closed and opened
// again (a restore, another data folder): it does not run, and nothing is opened for it.
class DatabaseClosedError : public DatabaseError {
public:
    DatabaseClosedError();
};

// What the database tells the window without being asked. Lives on the thread that made the
// database; its signals may be emitted from the worker.
class DatabaseNotices : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // A write failed because the file was replaced, removed or made read-only while the program
    // ran; openFailure() says so until clearFileLost().
    void fileLost();
    // SQLite found the file damaged while the program ran (a statement met a damaged page, or the
    // whole-file check run beside the launch failed): nothing more is written to it, it is not
    // stamped as closed cleanly, and openFailure() says so until clearFileLost().
    void damaged();
};

// The only holder of the SQLite connection. The connection is created, used and closed on
// one worker thread; every operation is posted there and awaited by the caller, so the UI
// thread never blocks on the database. The program makes one and hands it to whoever uses it
// (the store, the clients, the screens that show its state).
//
// Only open() opens the file: a job never opens it on demand, and a job that reaches the worker
// while the database is closed fails with DatabaseClosedError. An owner that opened the database
// (the store, at each full load) runs its jobs on that connection only (jobFor): once it was
// closed or replaced (a restore, another data folder), they fail the same way, so work that
// outlives its owner cannot open, seed or write another file. A failed open caches nothing: the
// next open() runs the whole sequence again.
class AppDatabase {
public:
    // How the file is opened; the program uses the defaults.
    struct Options {
        // Driver connect options for every open, e.g. QSQLITE_BUSY_TIMEOUT=200 (empty: the
        // driver's defaults).
        QString connectOptions;
        // A statement run right after the file is opened, before anything else (empty: none).
        QString openStatement;
    };

    // The credential store holds the secret-bearing settings; it outlives the database.
    explicit AppDatabase(CredentialStore& credentials, Options options = {});
    ~AppDatabase();
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    // The schema version this build writes; a file or backup with a higher user_version is refused.
    static constexpr qint64 kSchemaVersion = 1;

    // Opens the database unless it is open (the opening sequence), then moves out clear-text
    // secrets an earlier version left in app_settings.
    QCoro::Task<void> database();
    // Opens the database unless it is open; only the opening sequence, on the worker.
    QCoro::Task<void> open();
    // Full path of tavelo_database.db in the application-data folder; does not create it.
    static QString getDatabasePath();
    // Why the last open failed, or nothing once the file has opened. Any thread.
    std::optional<DatabaseOpenFailure> openFailure() const;
    // While set, every open fails with this failure without touching the file (the program
    // could not take its lock in the data folder). Any thread.
    void setOpenBlocked(std::optional<DatabaseOpenFailure> failure);
    // Closes the connection; jobs posted before fail, and nothing runs until the next open().
    QCoro::Task<void> close();
    // The credential store the settings go through, for whoever reaches the database.
    CredentialStore& credentials() const { return m_credentials; }

    // Runs fn(connection) on the worker when the database is open there. Exceptions thrown by fn
    // (DatabaseError, RecordError …) reach the awaiting caller; the answer is a WorkerAnswer.
    template <typename F> auto job(F fn);
    // The same, only on the connection of `opened` (generation() read once open() completed).
    template <typename F>
    auto jobFor(quint64 opened, F fn, JobPriority priority = JobPriority::Normal, JobCommit commit = JobCommit::Own,
                JobKind kind = JobKind::Write);
    // Worker side, inside a long read at a point where it may pause (between batches, outside any
    // transaction): runs the urgent jobs waiting, and the writes posted before an urgent write (see
    // the order above), so that a write made meanwhile is stored and read back without waiting for
    // the read. Nothing happens on other threads, inside a job served here or in a shared commit.
    static void serveUrgentJobs();

    // Announces a file lost while running (DatabaseNotices::fileLost).
    DatabaseNotices& notices() { return m_notices; }
    // After a file was lost or found damaged, every open fails with that failure (no new file is made
    // in its place) until this is called: the user has put the file right and tries again. Any thread.
    void clearFileLost();

    template <typename F>
    auto run(F fn) -> QCoro::Task<std::invoke_result_t<F, QSqlDatabase&>>;

    // Runs fn on the worker whether or not the database is open (restore, close); by default as
    // work on the file as a whole (JobKind::File).
    template <typename F>
    auto runRaw(F fn, JobPriority priority = JobPriority::Normal, JobCommit commit = JobCommit::Own,
                JobKind kind = JobKind::File) -> QFuture<std::invoke_result_t<F>>;

    // ---- Settings: key and value texts in app_settings. The secret-bearing keys
    // (CredentialStore::secretKeys()) live in the credential store instead; saving one fails
    // with CredentialStoreError when that store does not answer. Call from the UI thread.
    QCoro::Task<std::optional<QString>> getSetting(QString key);
    QCoro::Task<void> saveSetting(QString key, QString value);
    // All or nothing: the secrets first (put back if anything later fails), then every row in
    // one transaction under one timestamp.
    QCoro::Task<void> saveMultipleSettings(QMap<QString, QString> settings);
    // Every row, with the secrets read from the credential store taking precedence.
    QCoro::Task<QMap<QString, QString>> getAllSettings();

    // ---- Backups: copies of the database file in the backups folder of the application data.
    // The folder, created with its parents when missing; throws DatabaseError when that fails.
    static QString getBackupDirectoryPath();
    // Writes velmora_backup_<yyyyMMdd_HHmmss>[_<label>].db (under a partial name until it is
    // complete and checked), and a copy into
    // customDestinationPath when that names an existing folder (errors there are ignored).
    QCoro::Task<BackupInfo> createDatabaseBackup(QString label, QString customDestinationPath = QString());
    // The .db, .bak and .sqlite files of the backups folder, last modified first; never a backup
    // being written, and one with a journal beside it only when it reads back sound through it.
    QCoro::Task<QList<BackupInfo>> getBackupList();
    // The same list, read on the calling thread, without creating the folder.
    static QList<BackupInfo> backupsOnDisk();
    // Whether a restore could put a usable file in place: the data folder takes a new file and the
    // live file (which the restored one takes its rights from) is writable by its owner. Any thread.
    static bool restoreCanReplaceFile();
    // Deletes a file of the backups folder; a missing file is no error, a path elsewhere is refused.
    QCoro::Task<void> deleteBackupFile(QString path);
    // Validates the file (read through its journal when one lies beside it), then swaps it in for
    // the live database and reopens it, all in one worker job. On any failure the previous database
    // stays in place and open, and the error is thrown. The file replaced is always kept aside, with
    // its journal: <name>.unusable-<stamp> when it could not be opened, <name>.replaced-<stamp>
    // otherwise; the new file never has more rights than the one it replaces.
    QCoro::Task<void> restoreDatabaseBackup(QString path);

    // Worker-side helpers, valid only inside run()/runRaw() jobs.
    // The open connection (of generation `opened`, unless kAnyConnection); throws
    // DatabaseClosedError when the database is closed, or when that connection was replaced.
    static constexpr quint64 kAnyConnection = ~quint64(0);
    QSqlDatabase& connectionFor(quint64 opened);
    // Runs the opening sequence unless the database is open.
    void openConnection();
    void closeConnection();
    // Changes with every open and every close; never 0 while open. Any thread.
    quint64 generation() const { return m_generation.load(); }

    // Removes what interrupted jobs of this program left under its own temporary names (partial
    // backups and their journals, copies and restores being made, checks of a file), in the data
    // folder and the backups folder; each removal is a warning in the log. Worker side, where no
    // such job runs meanwhile; the open runs it.
    static void removeOwnLeftovers();

private:
    // The worker's queue, in the order the jobs were posted: each posted job is one event on the
    // worker, which runs the job the order above puts next (one posted later may have been served
    // earlier).
    struct QueuedJob {
        virtual ~QueuedJob() = default;
        // Runs the job and keeps its answer, or its error, for answer().
        virtual void run() = 0;
        // The error run() ended with, if any.
        virtual std::exception_ptr failure() const = 0;
        // After run(): its writes were undone with the transaction it shared; it fails with `error`.
        virtual void undo(std::exception_ptr error) = 0;
        // Hands the answer kept to whoever awaits it.
        virtual void answer() = 0;
        JobPriority priority = JobPriority::Normal;
        JobCommit commit = JobCommit::Own;
        JobKind kind = JobKind::Write;
        bool writes() const { return kind != JobKind::Read; }
    };
    template <typename R, typename Fn> struct PromisedJob final : QueuedJob {
        explicit PromisedJob(Fn fn) : fn(std::move(fn)) { promise.start(); }
        void run() override
        {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                    value.emplace();
                } else {
                    value.emplace(fn());
                }
            } catch (...) {
                error = std::current_exception();
            }
        }
        std::exception_ptr failure() const override { return error; }
        void undo(std::exception_ptr why) override
        {
            value.reset();
            error = std::move(why);
        }
        void answer() override
        {
            if (error) {
                promise.setException(error);
            } else if constexpr (!std::is_void_v<R>) {
                if (value)
                    promise.addResult(std::move(*value));
            }
            promise.finish();
        }
        Fn fn;
        QPromise<R> promise;
        std::optional<std::conditional_t<std::is_void_v<R>, std::monostate, R>> value;
        std::exception_ptr error;
    };
    void post(std::unique_ptr<QueuedJob> job, JobPriority priority, JobCommit commit, JobKind kind);
    void runNextJob();
    // The next job by the order above; `atPause`: inside a long read (urgent jobs and the writes
    // they take with them only, no work on the file).
    std::unique_ptr<QueuedJob> takeJob(bool atPause);
    // Runs a job taken from the queue, with the writes queued right behind it when it shares its
    // commit; answers each.
    void runTaken(std::unique_ptr<QueuedJob> job);
    void runShared(std::vector<std::unique_ptr<QueuedJob>> jobs);
    // The most writes one shared commit takes.
    static constexpr std::size_t kMostShared = 64;
    QMutex m_queueMutex;
    std::deque<std::unique_ptr<QueuedJob>> m_jobs;

    void openSequence();
    // Answers whether the whole-file check ran (it is skipped for a file as a clean close left it).
    bool openFile(const QString& path);
    // Worker side, once the file is open: every commit on the connection goes through a gate that
    // turns it back once the file was found damaged, and that waits, when the open skipped the
    // whole-file check, until that check (run meanwhile on a thread of its own, on a read-only
    // connection) has passed.
    void guardCommits(bool checkedAtOpen);
    // Stops the check beside the launch, if one runs, and waits for its thread. Any thread but its.
    void stopLaunchCheck();
    // After a failed open: closes the connection and, when it may have written, plays back the
    // journal it left; notes in `failure` a journal that still stays.
    void settleAfterFailedOpen(DatabaseOpenFailure& failure);
    void shutdown();

    // Settings (UI thread only): clear-text secrets left in app_settings by earlier versions.
    QCoro::Task<void> moveLegacySecrets();
    // Worker side: a job failed because the file went from under the connection.
    void fileLostWhileRunning(const DatabaseError& error);
    // Worker side: a statement met a damaged page on the connection (after the job that ran it), or
    // the check beside the launch of the connection of generation `opened` failed.
    void stopIfDamageMet();
    void damagedWhileRunning(const DatabaseOpenFailure& failure);
    bool m_movingLegacySecrets = false;
    // Set when the credential store refused; cleared by the next open (a restore).
    bool m_legacySecretsDeferred = false;

    QThread m_thread;
    QObject* m_context = nullptr; // lives on m_thread
    // Touched only on the worker thread.
    QSqlDatabase m_db;
    QString m_connectionName;
    bool m_open = false;
    // Opened and not lost since: its clean close is stamped beside the file.
    bool m_soundSinceOpen = false;
    // The whole-file check beside the launch, and the commit gate's view of it (one per open).
    struct LaunchCheck;
    std::shared_ptr<LaunchCheck> m_launchCheck; // set on the worker; read under m_checkMutex elsewhere
    std::thread m_checkThread;                  // worker only
    mutable QMutex m_checkMutex;
    // The data folder whose leftovers the first open removed.
    QString m_leftoversRemovedIn;
    std::atomic<quint64> m_generation{0};

    mutable QMutex m_failureMutex;
    std::optional<DatabaseOpenFailure> m_openFailure;
    std::optional<DatabaseOpenFailure> m_openBlocked;
    std::optional<DatabaseOpenFailure> m_fileLost;
    DatabaseNotices m_notices;
    CredentialStore& m_credentials;
    const Options m_options;
};

template <typename F>
auto AppDatabase::runRaw(F fn, JobPriority priority, JobCommit commit, JobKind kind) -> QFuture<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    auto job = std::make_unique<PromisedJob<R, F>>(std::move(fn));
    QFuture<R> future = job->promise.future();
    post(std::move(job), priority, commit, kind);
    return future;
}

template <typename F> auto AppDatabase::job(F fn)
{
    return jobFor(kAnyConnection, std::move(fn));
}

template <typename F>
auto AppDatabase::jobFor(quint64 opened, F fn, JobPriority priority, JobCommit commit, JobKind kind)
{
    return inWorkerOrder(runRaw([this, opened, fn = std::move(fn)]() mutable {
        QSqlDatabase& db = connectionFor(opened);
        try {
            return fn(db);
        } catch (const DatabaseError& error) {
            if (DatabaseErrors::fileLost(error.code()) && !dynamic_cast<const DatabaseOpenError*>(&error))
                fileLostWhileRunning(error);
            throw;
        }
    }, priority, commit, kind == JobKind::Read ? JobKind::Read : JobKind::Write));
}

template <typename F>
auto AppDatabase::run(F fn) -> QCoro::Task<std::invoke_result_t<F, QSqlDatabase&>>
{
    using R = std::invoke_result_t<F, QSqlDatabase&>;
    auto answer = job(std::move(fn));
    if constexpr (std::is_void_v<R>) {
        co_await answer;
    } else {
        co_return co_await answer;
    }
}
