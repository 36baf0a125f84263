#pragma once

#include <QObject>
#include <qcoro/qcorotask.h>

class QTimer;

// The periodic telemetry sync with the vendor's cloud API. One instance for the process.
class BackgroundSyncService : public QObject {
    Q_OBJECT
public:
    static BackgroundSyncService& instance();

    static constexpr int firstSyncDelayMs = 15'000;
    static constexpr int periodMs = 120'000;

    // Restarts the schedule: one sync 15 s from now, then one every 120 s.
    void start();
    // One sync, unless one is already running (then it returns at once). Never throws.
    QCoro::Task<void> syncNow();

    bool isSyncing() const { return m_syncing; }
    const QTimer* periodicTimer() const { return m_periodic; }
    int syncCount() const { return m_syncCount; }

private:
    BackgroundSyncService();

    QTimer* m_periodic;
    bool m_syncing = false;
    int m_syncCount = 0;
};
