#include "clients/CloudApiConfig.h"

#include "core/database/AppDatabase.h"

namespace {
QString& testBase()
{
    static QString base;
    return base;
}
} // namespace

QString CloudApiConfig::builtInBaseUrl()
{
    return QStringLiteral("https://velmora.app/admin/api");
}

QString CloudApiConfig::defaultBaseUrl()
{
    return testBase().isEmpty() ? builtInBaseUrl() : testBase();
}

void CloudApiConfig::setDefaultBaseForTests(const QString& base)
{
    testBase() = base;
}

QString CloudApiConfig::baseFor(const std::optional<QString>& stored)
{
    QString base = stored.value_or(QString()).trimmed();
    if (base.isEmpty())
        return defaultBaseUrl();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QCoro::Task<QString> CloudApiConfig::getApiBaseUrl()
{
    const std::optional<QString> stored = co_await AppDatabase::instance().getSetting(QStringLiteral("cloud_api_url"));
    co_return baseFor(stored);
}
