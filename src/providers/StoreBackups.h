#pragma once

#include "models/BackupInfo.h"
#include "providers/StoreList.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

class AppDatabase;
class QTimer;
class StoreSettings;

// The store's backups: the list of backup files, the schedule (frequency, backup on sign-out) and
// its periodic check, and the backup writes. Held by the store (TaveloProvider::backups()), which
// fills it on each full load and forwards its notifications, so a screen may follow either. A
// restore replaces every list, so it stays with the store. Lives on the UI thread.
//
// Every write completes after the file operation and the re-read of the list; a failed one throws
// and announces nothing. A part that is gone when a wait ends does nothing more.
class StoreBackups : public QObject {
    Q_OBJECT
public:
    // `settings` is the store's settings part, which holds the schedule's keys and the backup
    // destination; it outlives this.
    StoreBackups(AppDatabase& db, StoreSettings& settings, QObject* parent = nullptr);

    // The backup files, last modified first.
    const QList<BackupInfo>& list() const { return m_backups; }
    // Why the backups folder cannot be used (it cannot be listed or made), or empty: the list is
    // then empty and the backups tab says so.
    const QString& folderProblem() const { return m_folderProblem; }
    bool backupOnLogout() const { return m_backupOnLogout; }
    const QString& backupFrequency() const { return m_backupFrequency; }
    // The running periodic check, or nullptr (none while the frequency is manual).
    const QTimer* backupTimer() const { return m_backupTimer; }

    // A copy of the database now, also into the custom folder when the destination is local and
    // one is set; records backup_last_run.
    QCoro::Task<BackupInfo> createManualBackup(QString label = QStringLiteral("manual"));
    QCoro::Task<void> refreshBackups();
    QCoro::Task<void> deleteBackup(QString path);
    // Saves the schedule and restarts the periodic check.
    QCoro::Task<void> saveBackupSettings(QString frequency, bool backupOnLogout);
    // One tick of the periodic check (also what the timer runs): a backup when the last one is
    // unknown or at least one period old. Never throws; errors are logged.
    QCoro::Task<void> runScheduledBackupCheck();
    // The backup taken when a user signs out. Never throws; errors are logged.
    QCoro::Task<void> backupAfterLogout();

    // ---- The store's full load ---------------------------------------------------------------
    // Takes the schedule from the settings the load read, without notifying.
    void applySchedule();
    // The list as the load reads it: a folder that cannot be listed or made never fails the load;
    // it gives an empty list and the folder's problem, which the log says too.
    struct Listing {
        QList<BackupInfo> backups;
        QString folderProblem;
    };
    static QCoro::Task<Listing> readList(AppDatabase& db);
    // Takes the list the load read, without notifying: the load announces every list when it ends.
    void applyList(Listing listing)
    {
        m_backups = std::move(listing.backups);
        m_folderProblem = std::move(listing.folderProblem);
    }
    // (Re)starts the periodic check for the schedule in force; none while it is manual.
    void startTimer();
    // Stops the periodic check.
    void stopTimer();
    // Whether `list` is one of the lists held here.
    static bool holds(StoreList list) { return list == StoreList::Backups; }

Q_SIGNALS:
    // After each write, once.
    void changed();
    // Once for each list a write replaced, before that write's changed(); also at the end of a
    // full load (the store's changed() follows then).
    void listChanged(StoreList which);

private:
    // Announces the keys through the settings part, then the lists, then changed().
    void announce(const QStringList& keys, const QList<StoreList>& lists);

    AppDatabase& m_db;
    StoreSettings& m_settings;
    bool m_backupOnLogout = true;
    QString m_backupFrequency = QStringLiteral("daily");
    QList<BackupInfo> m_backups;
    QString m_folderProblem;
    QTimer* m_backupTimer = nullptr;
};
