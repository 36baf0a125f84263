/*
 * Saves settings to the database first and then brings the provider's in-memory state into line.
 * Each saver is a coroutine that waits for its write, checks through a QPointer that the provider
 * still exists, updates the cached values and announces the changed keys. Cached state is
 * therefore never ahead of the database.
 */
#include "providers/TaveloProvider.h"

#include <QPointer>

#include "clients/BackgroundSyncService.h"
#include "core/database/AppDatabase.h"
#include "core/database/Queries.h"
#include "core/database/Sql.h"
#include "providers/DatabaseJob.h"

namespace {

using Values = QList<QPair<QString, QString>>;

QStringList keysOf(const Values& values)
{
    QStringList keys;
    keys.reserve(values.size());
    for (const auto& [key, value] : values)
        keys << key;
    return keys;
}

} // namespace

// Check-in and check-out times go both to the property row and to the settings, because the
// getters read the row first and fall back to the setting.
QCoro::Task<void> TaveloProvider::updatePropertyDetails(PropertyDetails details)
{
    if (!m_property)
        co_return;
    PropertyChanges changes;
    changes.name = details.name;
    changes.taxId = details.taxId;
    changes.phone = details.phone;
    changes.address = details.address;
    changes.city = details.city;
    changes.state = details.state;
    changes.checkInTime = details.checkInTime;
    changes.checkOutTime = details.checkOutTime;
    const std::optional<double> rate = details.exchangeRate;
    // This one list drives the database writes, the cached values and the announced keys, so a
    // setting added here reaches all three.
    const Values values{
        {QStringLiteral("property_logo_path"), details.logoPath},
        {QStringLiteral("property_email"), details.email},
        {QStringLiteral("property_geo_coords"), details.geoCoords},
        {QStringLiteral("property_geo_region"), details.geoRegion},
        {QStringLiteral("property_website"), details.website},
        {QStringLiteral("property_instagram"), details.instagram},
        {QStringLiteral("property_rtn"), details.rtn},
        {QStringLiteral("property_slogan"), details.slogan},
        {QStringLiteral("property_check_in"), details.checkInTime},
        {QStringLiteral("property_check_out"), details.checkOutTime},
    };
    // The provider may be destroyed while the coroutine is suspended, so no member may be touched
    // after the await until this is checked.
    QPointer<TaveloProvider> self(this);
    // The row and the identity settings in one transaction. The row is changed as stored when the
    // job runs, so that a rate saved just before keeps its value unless this save sets one.
    auto write = databaseJob([changes, rate, values](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        const std::optional<Property> stored = Queries::getProperty(db);
        if (!stored)
            throw DatabaseError(QStringLiteral("La propiedad ya no existe."));
        // With 36.5 stored and no rate in the details, 36.5 is written back.
        const Property updated = stored->copyWith(rate.value_or(stored->exchangeRate), changes);
        Queries::updateProperty(db, updated);
        for (const auto& [key, value] : values)
            Queries::writePlainSetting(db, key, value);
        transaction.commit();
        return updated;
    });
    Property updated = co_await write;
    if (!self)
        co_return;
    m_property = std::move(updated);
    for (const auto& [key, value] : values)
        m_settings->keep(key, value);
    announceSettings(keysOf(values), {StoreList::Property});
}

// The URL is taken by value so that it lives in the coroutine frame across the await.
QCoro::Task<void> TaveloProvider::updateDetectedTunnelUrl(QString url)
{
    QPointer<TaveloProvider> self(this);
    co_await m_db.saveSetting(QStringLiteral("ai_detected_tunnel_url"), url);
    if (!self)
        co_return;
    if (m_peers.sync)
        m_peers.sync->syncNow();
    m_settings->keep(QStringLiteral("ai_detected_tunnel_url"), url);
    announceSettings({QStringLiteral("ai_detected_tunnel_url")});
}
