/*
 * Builds the world the local API tests run in and gives them a plain HTTP client to reach it.
 * Constructing an ApiWorld starts a fake AI peer, saves settings that point at it, loads the
 * store, obtains the token and starts the bot API. Its get and post build a request text carrying
 * that token and pass it to exchange, which returns the parsed answer as a Wire. Tests can also
 * call request and exchange directly to leave out the token or send odd bytes.
 */
#pragma once

#include "bot/BotServices.h"
#include "bot/LocalBotApiService.h"
#include "bot/WhatsappBotListenerService.h"
#include "clients/AiService.h"
#include "clients/ServiceLog.h"
#include "fakes/FakeHttpServer.h"
#include "messaging/MessagingFixture.h"
#include "models/JsonText.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

namespace LocalApi {

// One HTTP answer as it came over the wire.
struct Wire {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The name matches in any letter case and the first match wins; an absent header and an empty
    // one both give an empty array.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return QByteArray();
    }
    // A body that does not decode gives a default OrderedJson instead of an error, so check the
    // status or a field as well.
    OrderedJson json() const { return JsonText::decode(body).value_or(OrderedJson()); }
};

// Sends one raw request to 127.0.0.1:port and reads one answer (by its Content-Length).
inline Wire exchange(quint16 port, const QByteArray& request, int timeoutMs = 10000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write(request);
    QByteArray data;
    // Started after connecting, so connecting and reading may each take up to timeoutMs.
    QElapsedTimer clock;
    clock.start();
    Wire wire;
    while (clock.elapsed() < timeoutMs) {
        const qsizetype split = data.indexOf("\r\n\r\n");
        if (split >= 0) {
            const QList<QByteArray> lines = data.left(split).split('\n');
            // QList::value gives an empty array past the end, so a malformed status line yields
            // status 0 rather than an assertion.
            wire.status = lines.value(0).split(' ').value(1).toInt();
            // The head is parsed again on every pass until the body is complete; without clearing,
            // headers would pile up.
            wire.headers.clear();
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon < 0)
                    continue;
                wire.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
                if (line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
                    length = line.mid(colon + 1).trimmed().toLongLong();
            }
            // With a head of 34 bytes and Content-Length 2, the answer is complete at 34 + 4 + 2 =
            // 40 bytes. Without that header, length stays 0 and the body is left empty.
            if (data.size() - split - 4 >= length) {
                wire.body = data.mid(split + 4, length);
                return wire;
            }
        }
        // Lets servers living in this same thread accept and answer while the call waits for them.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (socket.bytesAvailable() || socket.waitForReadyRead(20))
            data += socket.readAll();
    }
    // A timeout drops any partial answer; status 0 marks it, as for a failed connection.
    return {};
}

inline QByteArray request(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                          const QList<QPair<QByteArray, QByteArray>>& headers = {})
{
    QByteArray text = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [name, value] : headers)
        text += name + ": " + value + "\r\n";
    // A POST with an empty body still announces Content-Length: 0.
    if (!body.isEmpty() || method == "POST")
        text += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

// A seeded store at the fixed moment, the bot API bound to a free loopback port, and an AI peer.
struct ApiWorld {
    Ops::Environment env;
    FakeHttpServer ai;
    QString aiAnswer = QStringLiteral("Tenemos habitaciones libres.");
    int aiDelayMs = 0;
    TestPeers peers;
    std::unique_ptr<TaveloProvider> store;
    // The API (and the listener its webhook hands posts to), bound to a free loopback port.
    std::unique_ptr<BotServices> bot;
    QByteArray token;

    ApiWorld()
    {
        if (!ai.listen())
            qFatal("fake AI: cannot listen");
        // The handler reads aiAnswer and aiDelayMs on each request, so a test may change them
        // after construction.
        ai.setHandler(QStringLiteral("/api/chat"), [this](const FakeHttpServer::Request&) {
            OrderedJson body;
            body["message"] = {{"content", JsonText::utf8(aiAnswer)}};
            FakeHttpServer::Reply reply;
            reply.body = JsonText::encode(body);
            reply.delayMs = aiDelayMs;
            return reply;
        });
        // Needs the fake AI already listening, because its base URL is saved here, before the
        // store is loaded.
        syncAwait(testDatabase().saveMultipleSettings({
            {QStringLiteral("ai_provider"), QStringLiteral("ollama")},
            {QStringLiteral("ai_model"), QStringLiteral("llama3")},
            {QStringLiteral("ai_base_url"), ai.baseUrl().toString()},
            {QStringLiteral("whatsapp_notify_reservation"), QStringLiteral("false")},
        }));
        store = Ops::loadedStore(peers.store());
        token = syncAwait(store->settings().ensureAiBotApiToken()).toUtf8();
        bot = std::make_unique<BotServices>(OfflineServices::localApi());
        auto& service = bot->localApi();
        syncAwait(service.start(false, *store));
        if (!service.isServerRunning())
            qFatal("local bot API: no port");
    }
    ~ApiWorld()
    {
        // The API was started with a reference to the store, so it goes first, while the store and
        // the AI peer still exist for the drain.
        bot.reset();
        Ops::drain();
    }

    LocalBotApiService& api() const { return bot->localApi(); }
    quint16 port() const { return static_cast<quint16>(api().port()); }
    Wire get(const QByteArray& target) const
    {
        return exchange(port(), request("GET", target, {}, {{"X-Bot-Token", token}}));
    }
    Wire post(const QByteArray& target, const QByteArray& body) const
    {
        return exchange(port(), request("POST", target, body, {{"X-Bot-Token", token}}));
    }
};

} // namespace LocalApi
