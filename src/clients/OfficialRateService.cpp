/*
 * Asks a public web API for the exchange rate and returns one number, or nothing. fetchRate()
 * builds the address from the stored base, awaits a single GET through HttpExchange, then checks
 * status, JSON shape and number type in turn, so the final conversion cannot meet a wrong type.
 * The manager is a child of the service, which must therefore outlive a running fetch.
 */
#include "clients/OfficialRateService.h"

#include "clients/HttpExchange.h"
#include "core/platform/LogCategories.h"
#include "models/JsonText.h"

#include <QDebug>
#include <QNetworkAccessManager>

#include <nlohmann/json.hpp>

namespace {
void logFailure(const QString& reason)
{
    qCWarning(lcCloud()).noquote() << QStringLiteral("Error fetching BCV rate: ") + reason;
}
} // namespace

QUrl OfficialRateService::defaultBaseUrl()
{
    return QUrl(QStringLiteral("https://ve.dolarapi.com"));
}

OfficialRateService::OfficialRateService(QUrl baseUrl, int timeoutMs, QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_baseUrl(std::move(baseUrl)), m_timeoutMs(timeoutMs)
{
}

QCoro::Task<std::optional<double>> OfficialRateService::fetchRate()
{
    QUrl url = m_baseUrl;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/v1/dolares/oficial"));
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");

    const HttpAnswer answer = co_await HttpExchange::get(*m_network, request, m_timeoutMs);
    if (!answer.answered()) {
        logFailure(answer.error);
        co_return std::nullopt;
    }
    // Ends without a log line, unlike a failed exchange.
    if (answer.status != 200)
        co_return std::nullopt;

    const std::optional<nlohmann::json> decoded = JsonText::decodePlain(answer.body);
    if (!decoded) {
        logFailure(QStringLiteral("respuesta que no es JSON"));
        co_return std::nullopt;
    }
    const nlohmann::json& body = *decoded;
    if (!body.is_object() || !body.contains("promedio"))
        co_return std::nullopt;
    const auto& value = body.at("promedio");
    // A quoted number such as "36.5" is a JSON string and is rejected here.
    if (!value.is_number()) {
        logFailure(QStringLiteral("promedio no es un número"));
        co_return std::nullopt;
    }
    co_return value.get<double>();
}
