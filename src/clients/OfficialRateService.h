#pragma once

#include <QObject>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkAccessManager;

// Reads the official USD/VES rate (field `promedio` of GET <base>/v1/dolares/oficial).
// One instance for the process; tests point it at a local server with setBaseUrl().
class OfficialRateService : public QObject {
    Q_OBJECT
public:
    static OfficialRateService& instance();
    static QUrl defaultBaseUrl();

    QUrl baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QUrl& url) { m_baseUrl = url; }
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // The reply's `promedio`, whatever its sign. None for a status other than 200 or a missing
    // field; a failed exchange, an undecodable body or a non-number field is logged as well.
    // Never throws.
    QCoro::Task<std::optional<double>> fetchRate();

private:
    OfficialRateService();

    QNetworkAccessManager* m_network;
    QUrl m_baseUrl;
    int m_timeoutMs = 8000;
};
