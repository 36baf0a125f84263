#pragma once

#include <QObject>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkAccessManager;

// Reads the official USD/VES rate (field `promedio` of GET <base>/v1/dolares/oficial).
// Asks `baseUrl` (the public rate API in the program), giving up after `timeoutMs`.
class OfficialRateService : public QObject {
    Q_OBJECT
public:
    static QUrl defaultBaseUrl();
    static constexpr int defaultTimeoutMs = 8000;

    explicit OfficialRateService(QUrl baseUrl = defaultBaseUrl(), int timeoutMs = defaultTimeoutMs,
                                 QObject* parent = nullptr);

    QUrl baseUrl() const { return m_baseUrl; }
    int timeoutMs() const { return m_timeoutMs; }

    // The reply's `promedio`, whatever its sign. None for a status other than 200 or a missing
    // field; a failed exchange, an undecodable body or a non-number field is logged as well.
    // Never throws.
    QCoro::Task<std::optional<double>> fetchRate();

private:
    QNetworkAccessManager* m_network;
    QUrl m_baseUrl;
    int m_timeoutMs;
};
