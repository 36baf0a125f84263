#include "clients/AiService.h"

#include "clients/HttpExchange.h"
#include "clients/ServiceLog.h"
#include "core/platform/LogCategories.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QUrl>

#include <algorithm>
#include <stdexcept>
#include <variant>

namespace {

const QHash<QString, QString>& providerLabels()
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("deepseek"), QStringLiteral("DeepSeek AI (V3.2 / V3-0324 / R1-0528)")},
        {QStringLiteral("gemini"), QStringLiteral("Google Gemini (2.5 Pro / Flash)")},
        {QStringLiteral("openai"), QStringLiteral("OpenAI (GPT-4.1 / GPT-4o / o3 / o4-mini)")},
        {QStringLiteral("anthropic"), QStringLiteral("Anthropic (Claude 4 / 3.7 / 3.5)")},
        {QStringLiteral("xai"), QStringLiteral("xAI (Grok 3 / Grok 2)")},
        {QStringLiteral("openrouter"), QStringLiteral("OpenRouter / Hub Global Multimodelo")},
        {QStringLiteral("ollama"), QStringLiteral("Ollama (Local / On-Premise)")},
    };
    return labels;
}

const QHash<QString, QString>& modelLabels()
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("deepseek-chat"), QStringLiteral("DeepSeek-V3.2 / V3-0324 (Oficial Chat - Rápido y Preciso)")},
        {QStringLiteral("deepseek-reasoner"), QStringLiteral("DeepSeek-R1 / R1-0528 (Oficial Razonamiento Profundo)")},
        {QStringLiteral("deepseek-v3.2"), QStringLiteral("DeepSeek V3.2 (Última Generación Conversacional)")},
        {QStringLiteral("deepseek-v3-0324"), QStringLiteral("DeepSeek V3-0324 (Alta Capacidad Estructurada)")},
        {QStringLiteral("deepseek-r1-0528"), QStringLiteral("DeepSeek R1-0528 (Reasoning Avanzado Actualizado)")},
        {QStringLiteral("deepseek-r1"), QStringLiteral("DeepSeek R1 (Modelo Razonador 671B MoE)")},
        {QStringLiteral("deepseek-r1-distill-llama-70b"), QStringLiteral("DeepSeek R1 Distill Llama 70B (Ultra Rápido)")},
        {QStringLiteral("deepseek-r1-distill-qwen-32b"), QStringLiteral("DeepSeek R1 Distill Qwen 32B (Eficiente)")},
        {QStringLiteral("deepseek-coder"), QStringLiteral("DeepSeek Coder V2.5 / Herramientas JSON")},
        {QStringLiteral("gemini-2.5-pro"), QStringLiteral("Gemini 2.5 Pro (Máximo Razonamiento y Contexto)")},
        {QStringLiteral("gemini-2.5-flash"), QStringLiteral("Gemini 2.5 Flash (Velocidad e Inteligencia Ideal WhatsApp)")},
        {QStringLiteral("gemini-2.5-flash-lite"), QStringLiteral("Gemini 2.5 Flash-Lite (Ultra Rápido / Bajo Costo)")},
        {QStringLiteral("gemini-2.0-flash"), QStringLiteral("Gemini 2.0 Flash (Multimodal Estable)")},
        {QStringLiteral("gemini-2.0-flash-thinking-exp"),
         QStringLiteral("Gemini 2.0 Flash Thinking (Razonamiento Paso a Paso)")},
        {QStringLiteral("gpt-4.1"), QStringLiteral("GPT-4.1 (Flagship de Alta Precisión e Instrucciones)")},
        {QStringLiteral("gpt-4.1-mini"), QStringLiteral("GPT-4.1 Mini (Balance Velocidad / Inteligencia)")},
        {QStringLiteral("gpt-4.1-nano"), QStringLiteral("GPT-4.1 Nano (Respuestas Instantáneas)")},
        {QStringLiteral("gpt-4o"), QStringLiteral("GPT-4o Omni (Multimodal Avanzado)")},
        {QStringLiteral("gpt-4o-mini"), QStringLiteral("GPT-4o Mini (Ligero y Económico)")},
        {QStringLiteral("o3"), QStringLiteral("OpenAI o3 (Razonamiento Complejo Nivel Experto)")},
        {QStringLiteral("o4-mini"), QStringLiteral("OpenAI o4-mini (Razonamiento Rápido de Nueva Generación)")},
        {QStringLiteral("o3-mini"), QStringLiteral("OpenAI o3-mini (Razonamiento Eficiente)")},
        {QStringLiteral("o1"), QStringLiteral("OpenAI o1 (Razonamiento Estructurado)")},
        {QStringLiteral("claude-sonnet-4-20250514"),
         QStringLiteral("Claude 4 Sonnet (Última Generación - Cálido y Preciso)")},
        {QStringLiteral("claude-opus-4-20250514"), QStringLiteral("Claude 4 Opus (Máxima Capacidad Analítica)")},
        {QStringLiteral("claude-3-7-sonnet-latest"), QStringLiteral("Claude 3.7 Sonnet (Hybrid Reasoning)")},
        {QStringLiteral("claude-3-5-sonnet-latest"), QStringLiteral("Claude 3.5 Sonnet v2")},
        {QStringLiteral("claude-3-5-haiku-latest"), QStringLiteral("Claude 3.5 Haiku (Velocidad Instantánea)")},
        {QStringLiteral("grok-3"), QStringLiteral("Grok 3 Flagship (xAI Última Generación)")},
        {QStringLiteral("grok-3-mini"), QStringLiteral("Grok 3 Mini (Con Razonamiento Rápido)")},
        {QStringLiteral("grok-3-fast"), QStringLiteral("Grok 3 Fast (Baja Latencia)")},
        {QStringLiteral("grok-2-latest"), QStringLiteral("Grok 2 Latest")},
        {QStringLiteral("grok-2-vision-latest"), QStringLiteral("Grok 2 Vision (Análisis de Comprobantes)")},
    };
    return labels;
}

// A failure that ends the turn with the network-error result.
struct TurnError : std::runtime_error {
    explicit TurnError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

AiTurnResult answered(const QString& text)
{
    AiTurnResult result;
    result.success = true;
    result.response = text;
    return result;
}

AiTurnResult placeholder(bool success)
{
    AiTurnResult result;
    result.success = success;
    result.response = QStringLiteral("OK");
    result.placeholder = true;
    return result;
}

AiTurnResult failed(const QString& message)
{
    AiTurnResult result;
    result.message = message;
    return result;
}

// Walks keys and indexes; none as soon as one step is missing or null.
std::optional<OrderedJson> path(const OrderedJson& root, std::initializer_list<std::variant<const char*, int>> steps)
{
    const OrderedJson* node = &root;
    for (const auto& step : steps) {
        if (std::holds_alternative<int>(step)) {
            const int index = std::get<int>(step);
            if (!node->is_array() || static_cast<int>(node->size()) <= index)
                return std::nullopt;
            node = &(*node)[static_cast<std::size_t>(index)];
        } else {
            const char* key = std::get<const char*>(step);
            if (!node->is_object())
                return std::nullopt;
            const auto it = node->find(key);
            if (it == node->end())
                return std::nullopt;
            node = &*it;
        }
        if (node->is_null())
            return std::nullopt;
    }
    return *node;
}

OrderedJson decodeOrThrow(const HttpAnswer& answer)
{
    auto decoded = JsonText::decode(answer.body);
    if (!decoded)
        throw TurnError(QStringLiteral("la respuesta del proveedor no es JSON válido"));
    return *decoded;
}

QString contentOf(const OrderedJson& body)
{
    if (auto content = path(body, {"choices", 0, "message", "content"}))
        return JsonText::textOf(*content).trimmed();
    if (auto content = path(body, {"message", "content"}))
        return JsonText::textOf(*content).trimmed();
    return {};
}

QString withoutTrailingSlash(QString text)
{
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

OrderedJson AiTurnResult::toJson() const
{
    OrderedJson json;
    json["success"] = success;
    if (response)
        json["response"] = JsonText::utf8(*response);
    else
        json["message"] = JsonText::utf8(message.value_or(QString()));
    return json;
}

QVariantMap AiTurnResult::toMap() const
{
    QVariantMap map{{QStringLiteral("success"), success}};
    if (response)
        map.insert(QStringLiteral("response"), *response);
    else
        map.insert(QStringLiteral("message"), message.value_or(QString()));
    return map;
}

AiService::AiService(QObject* parent) : AiService(Hosts(), parent) {}

AiService::AiService(Hosts hosts, QObject* parent) : AiService(std::move(hosts), ServiceTiming(), parent) {}

AiService::AiService(Hosts hosts, ServiceTiming timing, QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_hosts(std::move(hosts)), m_timing(timing)
{
}

const QStringList& AiService::providerIds()
{
    static const QStringList ids{QStringLiteral("deepseek"), QStringLiteral("gemini"),     QStringLiteral("openai"),
                                 QStringLiteral("anthropic"), QStringLiteral("xai"),       QStringLiteral("openrouter"),
                                 QStringLiteral("ollama")};
    return ids;
}

QString AiService::providerLabel(const QString& provider)
{
    return providerLabels().value(provider, provider);
}

QString AiService::formatModelLabel(const QString& model)
{
    return modelLabels().value(model, model);
}

QString AiService::resolveApiModel(const QString& provider, const QString& model, const QString& baseUrl)
{
    if (provider != QLatin1String("deepseek") || !baseUrl.trimmed().isEmpty())
        return model;
    if (model.startsWith(QLatin1String("deepseek-v3")) || model == QLatin1String("deepseek-coder"))
        return QStringLiteral("deepseek-chat");
    if (model.startsWith(QLatin1String("deepseek-r1")))
        return QStringLiteral("deepseek-reasoner");
    return model;
}

namespace {

// One question: the system prompt (may be empty) and the user's text.
struct Question {
    QString system;
    QString user;
};

HttpCall postJson(const QString& address, QList<QPair<QByteArray, QByteArray>> headers, const OrderedJson& body,
                  int timeoutMs)
{
    HttpCall call;
    call.method = "POST";
    call.url = QUrl(address);
    call.headers = std::move(headers);
    call.body = JsonText::encode(body);
    call.timeoutMs = timeoutMs;
    return call;
}

HttpCall geminiCall(const QString& host, const QString& model, const QString& key, const Question& question,
                    double temperature, int maxTokens)
{
    OrderedJson body;
    if (!question.system.isEmpty())
        body["systemInstruction"] = {{"parts", OrderedJson::array({{{"text", JsonText::utf8(question.system)}}})}};
    body["contents"] = OrderedJson::array(
        {{{"role", "user"}, {"parts", OrderedJson::array({{{"text", JsonText::utf8(question.user)}}})}}});
    body["generationConfig"] = {{"temperature", temperature}, {"maxOutputTokens", maxTokens}};
    HttpCall call;
    call.method = "POST";
    call.url = QUrl(withoutTrailingSlash(host) + QStringLiteral("/v1beta/models/") + model +
                    QStringLiteral(":generateContent?key=") + QString::fromLatin1(QUrl::toPercentEncoding(key)));
    call.headers = {{"Content-Type", "application/json"}};
    call.body = JsonText::encode(body);
    call.timeoutMs = 20000;
    return call;
}

HttpCall anthropicCall(const QString& host, const QString& model, const QString& key, const Question& question,
                       int maxTokens)
{
    OrderedJson body;
    body["model"] = JsonText::utf8(model);
    body["max_tokens"] = maxTokens;
    if (!question.system.isEmpty())
        body["system"] = JsonText::utf8(question.system);
    body["messages"] = OrderedJson::array({{{"role", "user"}, {"content", JsonText::utf8(question.user)}}});
    return postJson(
        withoutTrailingSlash(host) + QStringLiteral("/v1/messages"),
        {{"x-api-key", key.toUtf8()}, {"anthropic-version", "2023-06-01"}, {"content-type", "application/json"}}, body,
        20000);
}

// The chat-completions address: the base URL given (except for Ollama), else the provider's host;
// Ollama's chat at the base URL given, else at its host.
QString chatAddress(const QString& provider, const QString& baseUrl, const AiService::Hosts& hosts)
{
    const bool isOllama = provider == QLatin1String("ollama");
    const QString trimmedBase = baseUrl.trimmed();
    if (!trimmedBase.isEmpty() && !isOllama) {
        QString address = withoutTrailingSlash(trimmedBase);
        if (!address.endsWith(QLatin1String("/chat/completions")))
            address += QStringLiteral("/chat/completions");
        return address;
    }
    if (provider == QLatin1String("openai"))
        return withoutTrailingSlash(hosts.openai) + QStringLiteral("/v1/chat/completions");
    if (provider == QLatin1String("deepseek"))
        return withoutTrailingSlash(hosts.deepseek) + QStringLiteral("/chat/completions");
    if (provider == QLatin1String("xai"))
        return withoutTrailingSlash(hosts.xai) + QStringLiteral("/v1/chat/completions");
    if (provider == QLatin1String("openrouter"))
        return withoutTrailingSlash(hosts.openrouter) + QStringLiteral("/api/v1/chat/completions");
    if (baseUrl.isEmpty())
        return withoutTrailingSlash(hosts.ollama) + QStringLiteral("/api/chat");
    return baseUrl + (baseUrl.endsWith(QLatin1Char('/')) ? QStringLiteral("api/chat") : QStringLiteral("/api/chat"));
}

QList<QPair<QByteArray, QByteArray>> chatHeaders(const QString& provider, const QString& key)
{
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
    if (!key.isEmpty())
        headers.append(HttpHeader("Authorization", "Bearer " + key.toUtf8()));
    if (provider == QLatin1String("openrouter")) {
        headers.append(HttpHeader("HTTP-Referer", AiService::productWebAddress));
        headers.append(HttpHeader("X-Title", "Velmora PMS"));
    }
    return headers;
}

OrderedJson chatMessages(const Question& question)
{
    OrderedJson messages = OrderedJson::array();
    if (!question.system.isEmpty())
        messages.push_back({{"role", "system"}, {"content", JsonText::utf8(question.system)}});
    messages.push_back({{"role", "user"}, {"content", JsonText::utf8(question.user)}});
    return messages;
}

// Reasoning models take no temperature and need room for their reasoning.
bool isReasoningModel(const QString& model)
{
    return model.contains(QLatin1String("reasoner")) || model.startsWith(QLatin1String("o1")) ||
           model.startsWith(QLatin1String("o3")) || model.startsWith(QLatin1String("o4"));
}

OrderedJson chatBody(const QString& provider, const QString& model, const OrderedJson& messages, double temperature,
                     int maxTokens, const QString& reasoningEffort)
{
    const bool reasoning = isReasoningModel(model);
    OrderedJson body;
    body["model"] = JsonText::utf8(model);
    body["messages"] = messages;
    if (!reasoning)
        body["temperature"] = temperature;
    body["max_tokens"] = std::max(maxTokens, reasoning ? 4096 : 800);
    if (reasoning && (provider == QLatin1String("openai") || provider == QLatin1String("xai")))
        body["reasoning_effort"] = JsonText::utf8(reasoningEffort);
    if (provider == QLatin1String("ollama"))
        body["stream"] = false;
    return body;
}

// DeepSeek's quick chat model, asked when its reasoner times out or spends every token reasoning.
OrderedJson deepseekFallbackBody(const OrderedJson& messages, double temperature)
{
    OrderedJson body;
    body["model"] = "deepseek-chat";
    body["messages"] = messages;
    body["temperature"] = temperature;
    body["max_tokens"] = 1000;
    return body;
}

} // namespace

QCoro::Task<AiTurnResult> AiService::testConnection(QString apiKey, QString baseUrl, int maxTokens, QString model,
                                                    QString provider, double temperature, QString reasoningEffort,
                                                    QString systemPrompt, QString userText)
{
    const QString key = apiKey.trimmed();
    ServiceLog::addSecret(key);
    // Every text that leaves this function passes here: the key never shows, also percent-encoded.
    const auto hide = [key](const QString& text) { return ServiceLog::masked(ServiceLog::maskedOne(text, key)); };
    const auto refused = [&hide](const HttpAnswer& answer) {
        return failed(hide(QStringLiteral("Error ") + QString::number(answer.status) + QStringLiteral(": ") +
                           QString::fromUtf8(answer.body)));
    };

    if (provider != QLatin1String("ollama") && key.isEmpty())
        co_return failed(QStringLiteral("Se requiere un API Key para el proveedor ") + providerLabel(provider)
                         + QStringLiteral("."));

    const QString sentModel = resolveApiModel(provider, model, baseUrl);
    const Question question{systemPrompt.trimmed(),
                            userText.trimmed().isEmpty()
                                ? QStringLiteral("Responde únicamente en una línea: Conexión exitosa con Velmora PMS "
                                                 "(Modelo: ") +
                                      model + QStringLiteral(").")
                                : userText.trimmed()};

    try {
        if (provider == QLatin1String("gemini") || provider == QLatin1String("anthropic")) {
            const bool gemini = provider == QLatin1String("gemini");
            auto exchange = HttpExchange::send(
                *m_network, gemini ? geminiCall(m_hosts.gemini, sentModel, key, question, temperature, maxTokens)
                                   : anthropicCall(m_hosts.anthropic, sentModel, key, question, maxTokens), m_timing);
            const HttpAnswer answer = co_await std::move(exchange);
            if (!answer.answered())
                throw TurnError(answer.error);
            if (answer.status != 200)
                co_return refused(answer);
            const auto text = gemini ? path(decodeOrThrow(answer), {"candidates", 0, "content", "parts", 0, "text"})
                                     : path(decodeOrThrow(answer), {"content", 0, "text"});
            co_return text ? answered(JsonText::textOf(*text).trimmed()) : placeholder(true);
        }

        // OpenAI-compatible chat completions (also Ollama and any base URL).
        const QString address = chatAddress(provider, baseUrl, m_hosts);
        const auto headers = chatHeaders(provider, key);
        const OrderedJson messages = chatMessages(question);
        const bool reasoning = isReasoningModel(sentModel);
        const bool deepseekReasoner = provider == QLatin1String("deepseek") && reasoning;
        const OrderedJson fallbackBody = deepseekFallbackBody(messages, temperature);

        auto first = HttpExchange::send(
            *m_network,
            postJson(address, headers, chatBody(provider, sentModel, messages, temperature, maxTokens, reasoningEffort),
                     reasoning ? 75000 : 40000), m_timing);
        HttpAnswer answer = co_await std::move(first);
        if (answer.timedOut && deepseekReasoner) {
            ServiceLog::write(
                lcBot(),
                QStringLiteral(
                    "AiService: deepseek-reasoner excedió tiempo, aplicando fallback rápido a deepseek-chat..."));
            auto fallback = HttpExchange::send(*m_network, postJson(address, headers, fallbackBody, 35000), m_timing);
            answer = co_await std::move(fallback);
        }
        if (!answer.answered())
            throw TurnError(answer.error);
        if (answer.status != 200)
            co_return refused(answer);
        QString text = contentOf(decodeOrThrow(answer));
        if (text.isEmpty() && deepseekReasoner) {
            ServiceLog::write(lcBot(),
                              QStringLiteral("AiService: deepseek-reasoner devolvió content vacío (tokens agotados en "
                                             "reasoning), ejecutando fallback a deepseek-chat..."));
            auto fallback = HttpExchange::send(*m_network, postJson(address, headers, fallbackBody, 35000), m_timing);
            const HttpAnswer second = co_await std::move(fallback);
            if (!second.answered())
                throw TurnError(second.error);
            if (second.status == 200) {
                if (auto content = path(decodeOrThrow(second), {"choices", 0, "message", "content"}))
                    text = JsonText::textOf(*content).trimmed();
            }
        }
        co_return text.isEmpty() ? placeholder(false) : answered(text);
    } catch (const std::exception& error) {
        const QString reason = hide(QString::fromStdString(error.what()));
        ServiceLog::warn(lcBot(), QStringLiteral("AiService testConnection error: ") + reason);
        co_return failed(QStringLiteral("Excepción de red o configuración: ") + reason);
    }
}
