#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

struct BackupInfo;
struct SettingsEditState;
class TaveloProvider;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace SettingsFormKit {
class TextField;
}

// Backups on demand, the backup list with restore and delete, the automatic policy and the
// destination settings. Every action goes through the store.
class BackupTab : public QWidget {
    Q_OBJECT
public:
    BackupTab(TaveloProvider& provider, SettingsEditState& state, QWidget* parent = nullptr);

    // "Nunca generado" without a stamp; an ISO-8601 stamp as date and time to the second.
    static QString lastRunText(const std::optional<QString>& stamp);

private:
    // The page's four cards, top to bottom; each adds itself to page.
    void buildNowCard(QWidget* inner, QVBoxLayout* page);
    void buildDestinationCard(QWidget* inner, QVBoxLayout* page);
    void buildPolicyCard(QWidget* inner, QVBoxLayout* page);
    void buildRestoreCard(QWidget* inner, QVBoxLayout* page);
    // The destination card's fields for each kind of destination; one shows at a time.
    void buildLocalFields(QWidget* destCard, QVBoxLayout* destBody);
    void buildFtpFields(QWidget* destCard, QVBoxLayout* destBody);
    void buildCloudFields(QWidget* destCard, QVBoxLayout* destBody);
    void refreshFromStore();
    void showDestinationFields();
    QCoro::Task<void> createBackup();
    QCoro::Task<void> saveDestination();
    QCoro::Task<void> savePolicy();
    QCoro::Task<void> chooseFolder();
    QCoro::Task<void> restore(BackupInfo backup);
    QCoro::Task<void> remove(BackupInfo backup);

    TaveloProvider& m_provider;
    SettingsEditState& m_state;
    QLabel* m_summary;
    QPushButton* m_createButton;
    QWidget* m_localFields;
    QWidget* m_ftpFields;
    QWidget* m_cloudFields;
    SettingsFormKit::TextField* m_folder;
    QVBoxLayout* m_rows;
    bool m_isCreatingBackup = false;
};
