#include "providers/TaveloProvider.h"

#include <QPointer>

#include "clients/BackgroundSyncService.h"
#include "core/database/AppDatabase.h"
#include "core/database/Queries.h"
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
    const Property updated = m_property->copyWith(details.exchangeRate.value_or(m_property->exchangeRate), changes);
    m_property = updated;
    QPointer<TaveloProvider> self(this);
    auto write = databaseJob([updated](const QSqlDatabase& db) { return Queries::updateProperty(db, updated); });
    co_await write;
    if (!self)
        co_return;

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
    if (!co_await m_settings->saveBatch(values))
        co_return;
    announceSettings(keysOf(values), {StoreList::Property});
}

QCoro::Task<void> TaveloProvider::updateDetectedTunnelUrl(QString url)
{
    m_settings->keep(QStringLiteral("ai_detected_tunnel_url"), url);
    QPointer<TaveloProvider> self(this);
    co_await m_db.saveSetting(QStringLiteral("ai_detected_tunnel_url"), url);
    if (m_peers.sync)
        m_peers.sync->syncNow();
    if (!self)
        co_return;
    announceSettings({QStringLiteral("ai_detected_tunnel_url")});
}
