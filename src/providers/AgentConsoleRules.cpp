#include "providers/AgentConsoleRules.h"


namespace AgentConsoleRules {

namespace {

const QList<QPair<QString, QStringList>>& providerModels()
{
    static const QList<QPair<QString, QStringList>> table{
        {QStringLiteral("deepseek"),
         {QStringLiteral("deepseek-chat"), QStringLiteral("deepseek-reasoner"), QStringLiteral("deepseek-v3.2"),
          QStringLiteral("deepseek-v3-0324"), QStringLiteral("deepseek-r1-0528"), QStringLiteral("deepseek-r1"),
          QStringLiteral("deepseek-r1-distill-llama-70b"), QStringLiteral("deepseek-r1-distill-qwen-32b"),
          QStringLiteral("deepseek-coder")}},
        {QStringLiteral("gemini"),
         {QStringLiteral("gemini-2.5-pro"), QStringLiteral("gemini-2.5-flash"), QStringLiteral("gemini-2.5-flash-lite"),
          QStringLiteral("gemini-2.0-flash"), QStringLiteral("gemini-2.0-flash-thinking-exp"),
          QStringLiteral("gemini-1.5-pro"), QStringLiteral("gemini-1.5-flash")}},
        {QStringLiteral("openai"),
         {QStringLiteral("gpt-4.1"), QStringLiteral("gpt-4.1-mini"), QStringLiteral("gpt-4.1-nano"),
          QStringLiteral("gpt-4o"), QStringLiteral("gpt-4o-mini"), QStringLiteral("o3"), QStringLiteral("o4-mini"),
          QStringLiteral("o3-mini"), QStringLiteral("o1")}},
        {QStringLiteral("anthropic"),
         {QStringLiteral("claude-sonnet-4-20250514"), QStringLiteral("claude-opus-4-20250514"),
          QStringLiteral("claude-3-7-sonnet-latest"), QStringLiteral("claude-3-5-sonnet-latest"),
          QStringLiteral("claude-3-5-haiku-latest")}},
        {QStringLiteral("xai"),
         {QStringLiteral("grok-3"), QStringLiteral("grok-3-mini"), QStringLiteral("grok-3-fast"),
          QStringLiteral("grok-2-latest"), QStringLiteral("grok-2-vision-latest")}},
        {QStringLiteral("openrouter"),
         {QStringLiteral("deepseek/deepseek-chat-v3-0324"), QStringLiteral("deepseek/deepseek-r1-0528"),
          QStringLiteral("deepseek/deepseek-r1"), QStringLiteral("google/gemini-2.5-pro-preview"),
          QStringLiteral("anthropic/claude-sonnet-4"), QStringLiteral("openai/gpt-4.1"),
          QStringLiteral("meta-llama/llama-4-maverick"), QStringLiteral("meta-llama/llama-3.3-70b-instruct"),
          QStringLiteral("qwen/qwen3-235b-a22b"), QStringLiteral("mistralai/mistral-large-2411"),
          QStringLiteral("auto")}},
        {QStringLiteral("ollama"),
         {QStringLiteral("deepseek-r1:14b"), QStringLiteral("deepseek-r1:8b"), QStringLiteral("deepseek-v3"),
          QStringLiteral("qwen3:14b"), QStringLiteral("qwen2.5:14b"), QStringLiteral("llama3.3"),
          QStringLiteral("llama3.2"), QStringLiteral("mistral"), QStringLiteral("gemma3:12b")}},
    };
    return table;
}

bool endsInBlank(const QString& text)
{
    if (text.isEmpty())
        return true;
    const QChar last = text.back();
    return last == QLatin1Char(' ') || last == QLatin1Char('\n') || last == QLatin1Char('\t') ||
           last == QLatin1Char('\r');
}

} // namespace

const QList<Choice>& tones()
{
    static const QList<Choice> list{
        {QStringLiteral("hospitalario"), QStringLiteral("Cálido y Hospitalario")},
        {QStringLiteral("turistico"), QStringLiteral("Playero y Cercano (Emojis)")},
        {QStringLiteral("vendedor"), QStringLiteral("Comercial / Cierre de Ventas")},
        {QStringLiteral("ejecutivo"), QStringLiteral("Ejecutivo y Formal")},
    };
    return list;
}

const QList<Choice>& languages()
{
    static const QList<Choice> list{
        {QStringLiteral("auto"), QStringLiteral("Auto-detectar")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("en"), QStringLiteral("Inglés")},
    };
    return list;
}

const QList<Choice>& reasoningEfforts()
{
    static const QList<Choice> list{
        {QStringLiteral("low"), QStringLiteral("Low")},
        {QStringLiteral("medium"), QStringLiteral("Medium")},
        {QStringLiteral("high"), QStringLiteral("High")},
    };
    return list;
}

const QList<Choice>& goalActions()
{
    static const QList<Choice> list{
        {QStringLiteral("create_pre_reservation"), QStringLiteral("Registrar Pre-Reserva / Solicitar Abono")},
        {QStringLiteral("send_payment_details"), QStringLiteral("Enviar Datos Bancarios / Pago Móvil")},
        {QStringLiteral("notify_reception"), QStringLiteral("Notificar a Recepción")},
        {QStringLiteral("handover_human"), QStringLiteral("Transferir a Operador Humano")},
    };
    return list;
}

const QList<Choice>& placeholders()
{
    static const QList<Choice> list{
        {QStringLiteral("{nombre_tavelo}"), QStringLiteral("Nombre de la Tavelo")},
        {QStringLiteral("{eslogan_tavelo}"), QStringLiteral("Eslogan de la Propiedad")},
        {QStringLiteral("{ubicacion_tavelo}"), QStringLiteral("Dirección y Ubicación")},
        {QStringLiteral("{horarios_checkin_checkout}"), QStringLiteral("Horarios Check-In / Check-Out")},
        {QStringLiteral("{tasa_cambio_bcv}"), QStringLiteral("Tasa Oficial BCV del Día")},
        {QStringLiteral("{habitaciones_disponibles}"), QStringLiteral("Habitaciones Disponibles Ahora")},
        {QStringLiteral("{catalogo_planes}"), QStringLiteral("Planes de Hospedaje Activos")},
        {QStringLiteral("{temporadas_y_tarifas}"), QStringLiteral("Matriz de Temporadas y Tarifas")},
        {QStringLiteral("{servicios_adicionales}"), QStringLiteral("Servicios, Tours y Lanchas")},
        {QStringLiteral("{datos_bancarios_pagos}"), QStringLiteral("Cuentas Bancarias y Pago Móvil / Zelle")},
    };
    return list;
}

QStringList modelsOf(const QString& provider)
{
    for (const auto& [key, models] : providerModels()) {
        if (key == provider)
            return models;
    }
    return {QStringLiteral("deepseek-chat")};
}

QString knownProvider(const QString& provider)
{
    for (const auto& entry : providerModels()) {
        if (entry.first == provider)
            return provider;
    }
    return QStringLiteral("deepseek");
}

QString modelFor(const QString& provider, const QString& model)
{
    const QStringList models = modelsOf(provider);
    return models.contains(model) ? model : models.first();
}

QString temperatureLabel(double temperature)
{
    // Compared in tenths, so that 0.3 typed or slid is "Preciso" despite binary fractions.
    const double tenths = temperature * 10.0;
    if (tenths <= 3.0 + 1e-9)
        return QStringLiteral("Preciso");
    if (tenths <= 7.0 + 1e-9)
        return QStringLiteral("Equilibrado");
    return QStringLiteral("Creativo");
}

QString apiKeyHint(const QString& provider)
{
    if (provider == QLatin1String("ollama"))
        return QStringLiteral("No requerido para Ollama local");
    return QStringLiteral("sk-xxxx… o clave oficial del proveedor");
}

Insertion insertPlaceholder(const QString& text, int start, int end, const QString& tag)
{
    if (start > end)
        std::swap(start, end);
    if (start >= 0 && end >= 0 && end <= text.size()) {
        QString result = text;
        result.replace(start, end - start, tag);
        return {result, static_cast<int>(start + tag.size())};
    }
    return {text + (endsInBlank(text) ? QString() : QStringLiteral(" ")) + tag, -1};
}

QByteArray qrImageData(const QString& qrText)
{
    const qsizetype comma = qrText.lastIndexOf(QLatin1Char(','));
    const QString data = (comma >= 0 ? qrText.mid(comma + 1) : qrText).trimmed();
    if (data.isEmpty())
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

BridgeTexts bridgeTexts(const BridgeLive& live)
{
    BridgeTexts t;
    t.listenerActive = live.listenerState == QLatin1String("listening") ||
                       live.listenerState == QLatin1String("polling_fallback");
    if (live.listenerState == QLatin1String("listening")) {
        t.listenerBadge = QStringLiteral("WebSocket en Vivo");
        t.listenerTone = QStringLiteral("green");
    } else if (live.listenerState == QLatin1String("polling_fallback")) {
        t.listenerBadge = QStringLiteral("Escucha Activa (Sync)");
        t.listenerTone = QStringLiteral("sky");
    } else {
        t.listenerBadge = QStringLiteral("En Espera");
        t.listenerTone = QStringLiteral("grey");
    }
    if (live.repliesSent >= 1) {
        t.listenerLine = QStringLiteral("Respuestas en sesión: ") + QString::number(live.repliesSent) +
                         QStringLiteral(" (Último: ") + live.lastRepliedContact + QLatin1Char(')');
    } else if (t.listenerActive) {
        t.listenerLine = QStringLiteral("Escuchando mensajes entrantes de WhatsApp (messages.upsert)");
    } else {
        t.listenerLine = QStringLiteral("Vincula WhatsApp y activa el Agente para iniciar la escucha en vivo");
    }

    t.tunnelConnected = live.tunnelState == QLatin1String("connected");
    if (t.tunnelConnected)
        t.tunnelBadge = QStringLiteral("Túnel HTTPS Activo");
    else if (live.tunnelState == QLatin1String("downloading"))
        t.tunnelBadge = QStringLiteral("Instalando cloudflared...");
    else if (live.tunnelState == QLatin1String("starting"))
        t.tunnelBadge = QStringLiteral("Creando túnel...");
    else
        t.tunnelBadge = QStringLiteral("Local :") + QString::number(live.localPort);

    const QString loopback = QStringLiteral("http://127.0.0.1:") + QString::number(live.localPort);
    if (!live.publicUrl.isEmpty()) {
        t.tunnelLine = QStringLiteral("URL Pública: ") + live.publicUrl;
        t.copyAddress = live.publicUrl;
    } else {
        t.tunnelLine = QStringLiteral("API Local activa en ") + loopback + QStringLiteral(" (") +
                       (live.tunnelError.isEmpty() ? QStringLiteral("Zero-Touch Tunnel listo") : live.tunnelError) +
                       QLatin1Char(')');
        t.copyAddress = loopback;
    }
    t.endpoint = t.copyAddress + QStringLiteral("/api/v1/availability");
    return t;
}

} // namespace AgentConsoleRules
