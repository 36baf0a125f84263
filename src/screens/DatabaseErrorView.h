#pragma once

#include "core/database/DatabaseError.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class AppDatabase;
class QComboBox;
class QLabel;
class QPushButton;
class TaveloProvider;

// Shown in place of the login when the database file cannot be opened, or its data could not be
// read whole: names the file and the reason, and offers to try again, to restore a backup (only
// where one can help and the restored file could be used: a damaged file, not one of ours, rows
// that cannot be read, a lost file with backups; after asking, the store's safe restore, which
// keeps the live file aside), to open the data folder and to quit. The file itself is never
// touched from here.
class DatabaseErrorView : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QString& folder)> openFolder;
        std::function<void()> quit;
        std::function<void()> beforeRetry;
    };

    DatabaseErrorView(TaveloProvider& provider, AppDatabase& database, Hooks hooks, QWidget* parent = nullptr);

    void setFailure(const DatabaseOpenFailure& failure);

    QLabel* titleLabel() const { return m_title; }
    QLabel* fileLabel() const { return m_file; }
    QLabel* reasonLabel() const { return m_reason; }
    QLabel* statusLabel() const { return m_status; }
    QComboBox* backupList() const { return m_backups; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* openFolderButton() const { return m_openFolder; }
    QPushButton* quitButton() const { return m_quit; }

Q_SIGNALS:
    void backupsListed();

private:
    QCoro::Task<void> retry();
    QCoro::Task<void> restore();
    QCoro::Task<void> listBackups();
    void setBusy(bool busy);
    void showStatus(const QString& text);

    TaveloProvider& m_provider;
    AppDatabase& m_database;
    Hooks m_hooks;
    QLabel* m_title;
    QLabel* m_note;
    QLabel* m_fileCaption;
    QLabel* m_file;
    QLabel* m_reason;
    QLabel* m_status;
    QComboBox* m_backups;
    QPushButton* m_retry;
    QPushButton* m_restore;
    QPushButton* m_openFolder;
    QPushButton* m_quit;
    bool m_busy = false;
    bool m_offerRestore = true;
};
