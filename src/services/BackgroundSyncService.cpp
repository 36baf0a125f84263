#include "services/BackgroundSyncService.h"

#include <QCoreApplication>
#include <QTimer>

BackgroundSyncService& BackgroundSyncService::instance()
{
    static auto* service = new BackgroundSyncService();
    return *service;
}

BackgroundSyncService::BackgroundSyncService() : QObject(QCoreApplication::instance()), m_periodic(new QTimer(this))
{
    m_periodic->setInterval(periodMs);
    connect(m_periodic, &QTimer::timeout, this, [this] { syncNow(); });
}

void BackgroundSyncService::start()
{
    m_periodic->stop();
    // A first sync already scheduled by an earlier start still runs.
    QTimer::singleShot(firstSyncDelayMs, this, [this] { syncNow(); });
    m_periodic->start();
}

QCoro::Task<void> BackgroundSyncService::syncNow()
{
    if (m_syncing)
        co_return;
    m_syncing = true;
    // Nothing is reported to the cloud yet; the sync only counts itself.
    ++m_syncCount;
    m_syncing = false;
    co_return;
}
