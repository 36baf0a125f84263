#include "providers/StoreBackups.h"

#include "core/database/AppDatabase.h"
#include "core/platform/LogCategories.h"
#include "models/Clock.h"
#include "providers/StoreSettings.h"

#include <QDateTime>
#include <QDebug>
#include <QMap>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int kBackupCheckMs = 900 * 1000;

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// The backup is due when the last run is unknown or at least one period old.
qint64 backupThresholdSeconds(const QString& frequency)
{
    if (frequency == QLatin1String("every_6h"))
        return 21600;
    if (frequency == QLatin1String("every_1h"))
        return 3600;
    return 86400;
}

QDateTime parseLocalStamp(const QString& text)
{
    QDateTime moment = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!moment.isValid())
        moment = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    return moment;
}

} // namespace

StoreBackups::StoreBackups(AppDatabase& db, StoreSettings& settings, QObject* parent)
    : QObject(parent), m_db(db), m_settings(settings)
{
}

void StoreBackups::announce(const QStringList& keys, const QList<StoreList>& lists)
{
    m_settings.announceKeys(keys);
    for (const StoreList list : lists)
        Q_EMIT listChanged(list);
    Q_EMIT changed();
}

// ---- Full load and timer --------------------------------------------------------------------------

void StoreBackups::applySchedule()
{
    const QMap<QString, QString>& values = m_settings.values();
    m_backupOnLogout = values.value(QStringLiteral("backup_on_logout")) != QLatin1String("0");
    m_backupFrequency = values.value(QStringLiteral("backup_frequency"), QStringLiteral("daily"));
}

void StoreBackups::startTimer()
{
    stopTimer();
    if (m_backupFrequency == QLatin1String("manual"))
        return;
    m_backupTimer = new QTimer(this);
    m_backupTimer->setInterval(kBackupCheckMs);
    connect(m_backupTimer, &QTimer::timeout, this, [this] { runScheduledBackupCheck(); });
    m_backupTimer->start();
}

void StoreBackups::stopTimer()
{
    delete m_backupTimer;
    m_backupTimer = nullptr;
}

QCoro::Task<void> StoreBackups::runScheduledBackupCheck()
{
    try {
        const QDateTime lastRun = parseLocalStamp(m_settings.values().value(QStringLiteral("backup_last_run")));
        const bool due =
            !lastRun.isValid() || lastRun.secsTo(Clock::now()) >= backupThresholdSeconds(m_backupFrequency);
        if (due)
            co_await createManualBackup(QStringLiteral("auto"));
    } catch (const std::exception& error) {
        qCWarning(lcStore()).noquote() << QStringLiteral("Scheduled auto backup error: ") + errorText(error);
    }
}

// ---- Writes ---------------------------------------------------------------------------------------

QCoro::Task<BackupInfo> StoreBackups::createManualBackup(QString label)
{
    QString destination;
    if (m_settings.backupDestinationType() == QLatin1String("local") &&
        !m_settings.values().value(QStringLiteral("backup_custom_path")).isEmpty())
        destination = m_settings.backupCustomPath();

    // Reached from the backup timer: the store may be gone after each wait.
    QPointer<StoreBackups> self(this);
    const BackupInfo info = co_await m_db.createDatabaseBackup(label, destination);
    if (!self)
        co_return info;

    const QString stamp = Clock::nowIso();
    co_await m_db.saveSetting(QStringLiteral("backup_last_run"), stamp);
    if (!self)
        co_return info;
    m_settings.keep(QStringLiteral("backup_last_run"), stamp);

    // The folder took a backup and was listed: whatever kept it from use before is gone.
    QList<BackupInfo> backups = co_await m_db.getBackupList();
    if (!self)
        co_return info;
    applyList({std::move(backups), QString()});
    announce({QStringLiteral("backup_last_run")}, {StoreList::Backups});
    co_return info;
}

QCoro::Task<StoreBackups::Listing> StoreBackups::readList(AppDatabase& db)
{
    Listing listing;
    try {
        listing.backups = co_await db.getBackupList();
    } catch (const std::exception& error) {
        listing.folderProblem = errorText(error);
    }
    if (!listing.folderProblem.isEmpty())
        qCWarning(lcStore()).noquote() << QStringLiteral("La carpeta de respaldos no se puede usar: ") +
                                              listing.folderProblem;
    co_return listing;
}

QCoro::Task<void> StoreBackups::refreshBackups()
{
    QPointer<StoreBackups> self(this);
    Listing listing = co_await readList(m_db);
    if (!self)
        co_return;
    applyList(std::move(listing));
    announce({}, {StoreList::Backups});
}

QCoro::Task<void> StoreBackups::deleteBackup(QString path)
{
    QPointer<StoreBackups> self(this);
    co_await m_db.deleteBackupFile(path);
    if (!self)
        co_return;
    QList<BackupInfo> backups = co_await m_db.getBackupList();
    if (!self)
        co_return;
    applyList({std::move(backups), QString()});
    announce({}, {StoreList::Backups});
}

QCoro::Task<void> StoreBackups::saveBackupSettings(QString frequency, bool backupOnLogout)
{
    const QString onLogout = backupOnLogout ? QStringLiteral("1") : QStringLiteral("0");
    const QMap<QString, QString> values{
        {QStringLiteral("backup_on_logout"), onLogout},
        {QStringLiteral("backup_frequency"), frequency},
    };
    QPointer<StoreBackups> self(this);
    co_await m_db.saveMultipleSettings(values);
    if (!self)
        co_return;
    // Memory follows the file: only a stored schedule is the one in force.
    m_backupOnLogout = backupOnLogout;
    m_backupFrequency = frequency;
    m_settings.keep(QStringLiteral("backup_on_logout"), onLogout);
    m_settings.keep(QStringLiteral("backup_frequency"), frequency);
    startTimer();
    announce(values.keys(), {});
}

QCoro::Task<void> StoreBackups::backupAfterLogout()
{
    QPointer<StoreBackups> self(this);
    try {
        co_await m_db.createDatabaseBackup(QStringLiteral("logout"));
        if (self)
            co_await refreshBackups();
    } catch (const std::exception& error) {
        qCWarning(lcStore()).noquote() << QStringLiteral("Auto backup on logout error: ") + errorText(error);
    }
}
