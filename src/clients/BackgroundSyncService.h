#pragma once

#include "clients/ServiceTiming.h"
#include "models/JsonText.h"

#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

class AppDatabase;

class QNetworkAccessManager;
class QTimer;

// The periodic telemetry sync with the vendor's cloud API: a small summary of the property's
// operation goes to `<base>/sync.php` shortly after every full load and every two minutes.
// Nothing is shown and every failure is silent.
class BackgroundSyncService : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The API's base when the setting `cloud_api_url` holds none; empty: the vendor's.
        QString cloudBase;
        // Whether the timers' syncs run; syncNow called directly always runs.
        bool scheduledSyncs = true;
        // Scales the schedule and the request's time-out.
        ServiceTiming timing{};
    };

    // Reads its figures from `database`, which outlives the service.
    explicit BackgroundSyncService(AppDatabase& database, QObject* parent = nullptr);
    BackgroundSyncService(AppDatabase& database, Options options, QObject* parent = nullptr);

    static constexpr int firstSyncDelayMs = 15'000;
    static constexpr int periodMs = 120'000;
    static constexpr int syncTimeoutMs = 3'500;
    // The version text the vendor's telemetry has always received (not the installed release).
    static constexpr const char* telemetryAppVersion = "1.2.0";

    // What the summary is made of, as read from the database.
    struct Figures {
        QStringList roomStatuses;
        qint64 guests = 0;
        qint64 activeReservations = 0;
        double incomeTodayUsd = 0.0;
    };

    // Restarts the schedule: one sync 15 s from now (an earlier one-off sync still runs), then
    // one every 120 s.
    void start();
    // One sync, unless one is already running (then it returns at once). Never throws.
    QCoro::Task<void> syncNow();
    // The summary sent with a sync; the two-key error object when a read fails. Never throws.
    QCoro::Task<OrderedJson> collectTelemetry();

    static OrderedJson summaryOf(const Figures& figures, const QString& tunnelUrl, const QString& timestamp);
    static OrderedJson partialSummary(const QString& timestamp);
    static QByteArray syncBody(const OrderedJson& summary);

    bool isSyncing() const { return m_syncing; }
    const QTimer* periodicTimer() const { return m_periodic; }
    // Syncs begun (skipped ones not counted).
    int syncCount() const { return m_syncCount; }

private:
    void scheduledSync();

    AppDatabase& m_database;
    Options m_options;
    QTimer* m_periodic;
    QNetworkAccessManager* m_network;
    bool m_syncing = false;
    int m_syncCount = 0;
};
