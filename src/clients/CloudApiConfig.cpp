/*
 * Picks the base address for cloud API calls: the stored setting, tidied, or else the caller's
 * fallback.
 */
#include "clients/CloudApiConfig.h"

#include "core/database/AppDatabase.h"

QString CloudApiConfig::builtInBaseUrl()
{
    return QStringLiteral("https://velmora.app/admin/api");
}

QString CloudApiConfig::baseFor(const std::optional<QString>& stored, const QString& fallback)
{
    QString base = stored.value_or(QString()).trimmed();
    if (base.isEmpty())
        return fallback;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QCoro::Task<QString> CloudApiConfig::getApiBaseUrl(AppDatabase& database, QString fallback)
{
    const std::optional<QString> stored = co_await database.getSetting(QStringLiteral("cloud_api_url"));
    co_return baseFor(stored, fallback);
}
