#pragma once

#include "clients/ServiceTiming.h"
#include "models/JsonText.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkAccessManager;

// The answer of one AI chat turn: success with the answer text, or a failure text. An answer
// that carried no text at all has the response "OK" (what the settings test shows) and
// `placeholder` set, so that nobody mistakes it for something the model said.
struct AiTurnResult {
    bool success = false;
    std::optional<QString> response;
    std::optional<QString> message;
    bool placeholder = false;

    // {"success", "response"} or {"success", "message"}, in that order.
    OrderedJson toJson() const;
    QVariantMap toMap() const;
};

// Client of the AI chat providers, without state of its own: each turn is one request (two with
// the DeepSeek fallback) and stands alone.
class AiService : public QObject {
    Q_OBJECT
public:
    // Base address (scheme, host, port) of each provider's API; the paths are fixed.
    struct Hosts {
        QString gemini = QStringLiteral("https://generativelanguage.googleapis.com");
        QString anthropic = QStringLiteral("https://api.anthropic.com");
        QString openai = QStringLiteral("https://api.openai.com");
        QString deepseek = QStringLiteral("https://api.deepseek.com");
        QString xai = QStringLiteral("https://api.x.ai");
        QString openrouter = QStringLiteral("https://openrouter.ai");
        QString ollama = QStringLiteral("http://127.0.0.1:11434");
    };
    // The providers' own addresses.
    explicit AiService(QObject* parent = nullptr);
    explicit AiService(Hosts hosts, QObject* parent = nullptr);
    AiService(Hosts hosts, ServiceTiming timing, QObject* parent = nullptr);

    const Hosts& hosts() const { return m_hosts; }

    // One chat turn with the given settings, prompt and user text. Never throws.
    QCoro::Task<AiTurnResult> testConnection(QString apiKey, QString baseUrl, int maxTokens, QString model,
                                             QString provider, double temperature, QString reasoningEffort,
                                             QString systemPrompt, QString userText);

    static QString resolveApiModel(const QString& provider, const QString& model, const QString& baseUrl);
    static QString formatModelLabel(const QString& model);
    // The provider's display label; the identifier itself for an unknown one.
    static QString providerLabel(const QString& provider);
    static const QStringList& providerIds();

    // The web address sent to OpenRouter as HTTP-Referer.
    static constexpr const char* productWebAddress = "https://www.velmora.app";

private:
    QNetworkAccessManager* m_network;
    Hosts m_hosts;
    ServiceTiming m_timing;
};
