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

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// What the database tells the window without being asked. Lives on the thread that made the
// database; its signals may be emitted from the worker.
class DatabaseNotices : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // A write failed because the file was replaced, removed or made read-only while the program
    // ran; openFailure() says so until clearFileLost().
    void fileLost();
};

// The only holder of the SQLite connection. The connection is created, used and closed on
// one worker thread; every operation is posted there and awaited by the caller, so the UI
// thread never blocks on the database. A failed open caches nothing: the next request runs
// the whole opening sequence again.
class AppDatabase {
public:
    static AppDatabase& instance();

    // Ensures the database is open (runs the opening sequence on first use).
    QCoro::Task<void> database();
    // Full path of tavelo_database.db in the application-data folder; does not create it.
    static QString getDatabasePath();
    // Why the last open failed, or nothing once the file has opened. Any thread.
    std::optional<DatabaseOpenFailure> openFailure() const;
    // While set, every open fails with this failure without touching the file (the program
    // could not take its lock in the data folder). Any thread.
    void setOpenBlocked(std::optional<DatabaseOpenFailure> failure);
    // Connect options for the next opens (QSQLITE_OPEN_READONLY stands in for a read-only
    // folder in tests that run with rights to write everywhere). Empty for the program.
    void setConnectOptionsForTesting(const QString& options);
    // A statement run right after the file is opened (PRAGMA max_page_count stands in for a full
    // disk). Empty for the program.
    void setOpenStatementForTesting(const QString& statement);
    // Closes the connection; the next request reopens through the opening sequence.
    QCoro::Task<void> close();
    // Announces a file lost while running (DatabaseNotices::fileLost).
    DatabaseNotices& notices() { return m_notices; }
    // After a file was lost, every open fails with that failure (no new file is made in its place)
    // until this is called: the user has put the file right and tries again. Any thread.
    void clearFileLost();

    // Runs fn(connection) on the worker after making sure the database is open. Exceptions
    // thrown by fn (DatabaseError, RecordError …) reach the awaiting caller.
    template <typename F>
    auto run(F fn) -> QCoro::Task<std::invoke_result_t<F, QSqlDatabase&>>;

    // Runs fn on the worker without opening the database first (restore, close).
    template <typename F>
    auto runRaw(F fn) -> QFuture<std::invoke_result_t<F>>;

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
    // being written or one whose writing was interrupted.
    QCoro::Task<QList<BackupInfo>> getBackupList();
    // Deletes a file of the backups folder; a missing file is no error, a path elsewhere is refused.
    QCoro::Task<void> deleteBackupFile(QString path);
    // Validates the file, then swaps it in for the live database and reopens it, all in one worker
    // job. On any failure the previous database stays in place and open, and the error is thrown.
    // The file replaced is kept aside (<name>.unusable-<stamp>) when it could not be opened or
    // when `keepCurrent` asks for it; the new file never has more rights than the one it replaces.
    QCoro::Task<void> restoreDatabaseBackup(QString path, bool keepCurrent = false);

    // Worker-side helpers, valid only inside run()/runRaw() jobs.
    QSqlDatabase& openedConnection();
    void closeConnection();
    // Removes what interrupted backups left in the backups folder (partial copies, journals).
    // Worker side, where no backup is being written meanwhile; the open runs it.
    static void removeInterruptedBackups();

private:
    AppDatabase();
    ~AppDatabase();
    void openSequence();
    void openFile(const QString& path);
    void shutdown();

    // Settings (UI thread only): clear-text secrets left in app_settings by earlier versions.
    QCoro::Task<void> moveLegacySecrets();
    // Worker side: a job failed because the file went from under the connection.
    void fileLostWhileRunning(const DatabaseError& error);
    bool m_movingLegacySecrets = false;
    // Set when the credential store refused; cleared by the next open (a restore).
    bool m_legacySecretsDeferred = false;

    QThread m_thread;
    QObject* m_context = nullptr; // lives on m_thread
    // Touched only on the worker thread.
    QSqlDatabase m_db;
    QString m_connectionName;
    bool m_open = false;

    mutable QMutex m_failureMutex;
    std::optional<DatabaseOpenFailure> m_openFailure;
    std::optional<DatabaseOpenFailure> m_openBlocked;
    std::optional<DatabaseOpenFailure> m_fileLost;
    DatabaseNotices m_notices;
    QString m_testConnectOptions;
    QString m_testOpenStatement;
};

template <typename F>
auto AppDatabase::runRaw(F fn) -> QFuture<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        m_context,
        [promise, fn = std::move(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                } else {
                    promise->addResult(fn());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

template <typename F>
auto AppDatabase::run(F fn) -> QCoro::Task<std::invoke_result_t<F, QSqlDatabase&>>
{
    using R = std::invoke_result_t<F, QSqlDatabase&>;
    auto answer = inWorkerOrder(runRaw([this, fn = std::move(fn)]() mutable -> R {
        QSqlDatabase& db = openedConnection();
        try {
            return fn(db);
        } catch (const DatabaseError& error) {
            if (DatabaseErrors::fileLost(error.code()) && !dynamic_cast<const DatabaseOpenError*>(&error))
                fileLostWhileRunning(error);
            throw;
        }
    }));
    if constexpr (std::is_void_v<R>) {
        co_await answer;
    } else {
        co_return co_await answer;
    }
}
