/*
 * Gathers a few operating figures from the database and posts them as JSON to the cloud API, on a
 * timer or on request. A sync resolves the base address, collects the summary, sends it and
 * records the time when the server confirms success. The steps run as one coroutine on the event
 * loop, and m_syncing keeps a second sync from starting while one waits. The service may be
 * destroyed during a wait, so syncNow checks a QPointer before it touches members again.
 */
#include "clients/BackgroundSyncService.h"

#include "clients/CloudApiConfig.h"
#include "clients/HttpExchange.h"
#include "core/database/AppDatabase.h"
#include "core/database/Sql.h"
#include "models/Clock.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

// The returned task is dropped on purpose of the call: a QCoro task starts at once and runs on
// without being awaited, so the timer's slot returns at the first real wait.
void BackgroundSyncService::scheduledSync()
{
    if (m_options.scheduledSyncs)
        syncNow();
}

BackgroundSyncService::BackgroundSyncService(AppDatabase& database, QObject* parent)
    : BackgroundSyncService(database, Options(), parent)
{
}

BackgroundSyncService::BackgroundSyncService(AppDatabase& database, Options options, QObject* parent)
    : QObject(parent), m_database(database), m_options(std::move(options)), m_periodic(new QTimer(this)),
      m_network(new QNetworkAccessManager(this))
{
    if (m_options.cloudBase.isEmpty())
        m_options.cloudBase = CloudApiConfig::builtInBaseUrl();
    m_periodic->setInterval(periodMs);
    connect(m_periodic, &QTimer::timeout, this, &BackgroundSyncService::scheduledSync);
}

void BackgroundSyncService::start()
{
    m_periodic->stop();
    QTimer::singleShot(m_options.timing.scaled(firstSyncDelayMs), this, &BackgroundSyncService::scheduledSync);
    // The constructor set the plain period; this replaces it with the scaled one before the timer
    // runs.
    m_periodic->setInterval(m_options.timing.scaled(periodMs));
    m_periodic->start();
}

OrderedJson BackgroundSyncService::summaryOf(const Figures& figures, const QString& tunnelUrl, const QString& timestamp)
{
    qint64 occupied = 0;
    qint64 maintenance = 0;
    for (const QString& raw : figures.roomStatuses) {
        const QString status = raw.toLower();
        // Both spellings need their own test: "Ocupada" contains "ocup", but "occupied" does not
        // because of its double c. In the same way "Mantenimiento" contains "mant" and
        // "maintenance" does not.
        if (status.contains(QLatin1String("ocup")) || status == QLatin1String("occupied"))
            ++occupied;
        else if (status.contains(QLatin1String("mant")) || status == QLatin1String("maintenance"))
            ++maintenance;
    }
    const qint64 total = figures.roomStatuses.size();

    OrderedJson summary = OrderedJson::object();
    summary["total_rooms"] = total;
    summary["occupied_rooms"] = occupied;
    // What is left over counts as available, including rooms with an empty or unknown status: 10
    // rooms with 4 occupied and 1 in maintenance give 5.
    summary["available_rooms"] = total - occupied - maintenance;
    summary["maintenance_rooms"] = maintenance;
    summary["active_reservations"] = figures.activeReservations;
    summary["total_guests"] = figures.guests;
    summary["income_today_usd"] = figures.incomeTodayUsd; // always a real number
    if (!tunnelUrl.isEmpty())
        summary["bot_tunnel_url"] = JsonText::utf8(tunnelUrl);
    summary["sync_timestamp"] = JsonText::utf8(timestamp);
    return summary;
}

OrderedJson BackgroundSyncService::partialSummary(const QString& timestamp)
{
    OrderedJson summary = OrderedJson::object();
    summary["sync_timestamp"] = JsonText::utf8(timestamp);
    summary["error"] = "partial_telemetry";
    return summary;
}

QByteArray BackgroundSyncService::syncBody(const OrderedJson& summary)
{
    OrderedJson body = OrderedJson::object();
    body["app_version"] = telemetryAppVersion;
    body["summary"] = summary;
    return JsonText::encode(body);
}

QCoro::Task<OrderedJson> BackgroundSyncService::collectTelemetry()
{
    // The service may be let go of while the database answers; the database outlives it.
    AppDatabase& database = m_database;
    try {
        const QString today = Clock::now().date().toString(QStringLiteral("yyyy-MM-dd"));
        // One job reads the four figures. The date is captured by value because the job may run
        // after this statement has ended.
        auto read = database.run([today](QSqlDatabase& db) {
            Figures figures;
            for (const QVariantMap& row : Sql::select(db, QStringLiteral("SELECT status FROM rooms")))
                figures.roomStatuses.append(row.value(QStringLiteral("status")).toString());
            figures.guests = Sql::scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM guests"));
            figures.activeReservations = Sql::scalarInt(
                db, QStringLiteral("SELECT COUNT(*) FROM reservations WHERE status IN ('checked_in', 'confirmed')"));
            // The pattern is the date followed by "%", so it matches payments whose created_at
            // text begins with today, whatever time follows.
            figures.incomeTodayUsd = Sql::scalarReal(
                db, QStringLiteral("SELECT SUM(amount_usd) FROM payments WHERE created_at LIKE ?"),
                {today + QLatin1Char('%')});
            return figures;
        });
        const Figures figures = co_await std::move(read);
        // This second wait also goes through the local reference, and summaryOf is static, so
        // nothing here needs the service to be alive still.
        const std::optional<QString> tunnel = co_await database.getSetting(QStringLiteral("ai_detected_tunnel_url"));
        co_return summaryOf(figures, tunnel.value_or(QString()), Clock::nowIso());
    } catch (...) {
        co_return partialSummary(Clock::nowIso());
    }
}

QCoro::Task<void> BackgroundSyncService::syncNow()
{
    if (m_syncing)
        co_return;
    // Set before the first wait; set any later, a call arriving during that wait would start a
    // second sync.
    m_syncing = true;
    ++m_syncCount;
    QPointer<BackgroundSyncService> self(this);
    try {
        const QString base = co_await CloudApiConfig::getApiBaseUrl(m_database, m_options.cloudBase);
        // Whoever owns the service may have let it go while the database answered.
        if (!self)
            co_return;
        const OrderedJson summary = co_await collectTelemetry();
        if (!self)
            co_return;
        HttpCall call;
        call.method = "POST";
        call.url = QUrl(base + QStringLiteral("/sync.php"));
        call.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
        call.body = syncBody(summary);
        call.timeoutMs = syncTimeoutMs;
        const HttpAnswer answer = co_await HttpExchange::send(*m_network, call, m_options.timing);
        if (!self)
            co_return;
        if (answer.status == 200) {
            const std::optional<OrderedJson> decoded = JsonText::decode(answer.body);
            if (decoded && decoded->is_object()) {
                const auto success = decoded->find("success");
                // Status 200 alone is not enough: the time is saved only for a JSON object whose
                // "success" is the boolean true, so 1 or "true" does not count.
                if (success != decoded->end() && success->is_boolean() && success->get<bool>())
                    co_await m_database.saveSetting(QStringLiteral("last_cloud_sync_at"), Clock::nowIso());
            }
        }
    } catch (...) {
        // A sync that fails is dropped; the next scheduled one tries again.
    }
    // Reached after success and after a caught failure alike, so a failed sync does not block the
    // next one.
    if (self)
        self->m_syncing = false;
}
