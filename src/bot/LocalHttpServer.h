#pragma once

#include "bot/LocalBotApiRoutes.h"
#include "clients/ServiceTiming.h"

#include <QList>
#include <QTcpServer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class LocalHttpConnection;

// The HTTP/1.1 side of the local bot API: reads requests from loopback sockets on the event loop
// and writes the answers that the routes give. Every limit a careless or hostile local client
// could push against is held here: the size of the head and of the body, the time a request may
// take to arrive, the output a client leaves unread, the number of open connections. A request
// is looked at (token, route) as soon as its head is in, so a refused request never has its body
// read; the next request of a connection is read only once the previous answer is written.
class LocalHttpServer : public QTcpServer {
    Q_OBJECT
public:
    struct Limits {
        qint64 maxHeadBytes = 64 * 1024;
        qint64 maxBodyBytes = 1024 * 1024;
        // From the moment a request is awaited (accept, or the previous answer on a kept
        // connection): its head must be in within the first, the whole request within the second.
        int headTimeoutMs = 10000;
        int requestTimeoutMs = 30000;
        // An answer not taken by the client within this is dropped with its connection, as is
        // a connection whose unsent output grows beyond the second. A client that sends on
        // without waiting for its answers is taken not to read them (the system's buffers hide
        // that): it has this long from its first answer on until it waits for one.
        int writeTimeoutMs = 30000;
        qint64 maxUnsentBytes = 1024 * 1024;
        // With this many open, a new connection takes the place of the one whose client has
        // stalled longest, waiting for a complete head or leaving its answers unread; when every
        // one is further along (a body coming, a first request being answered), it is closed.
        int maxConnections = 64;
        // An accept that failed (no file descriptors left) is retried after this pause.
        int acceptRetryMs = 1000;
    };
    // The limits above with their time-outs scaled by `timing`.
    static Limits standardLimits(ServiceTiming timing);

    // An answer given before the body (OPTIONS, health, a refused token) is sent at once and the
    // request's body, if any, is never read: the connection is closed after that answer.
    using Screen = std::function<std::optional<LocalBotApi::Answer>(const LocalBotApi::Request& head)>;
    using Handler = std::function<QCoro::Task<LocalBotApi::Answer>(LocalBotApi::Request request)>;

    LocalHttpServer(Screen screen, Handler handler, ServiceTiming timing, QObject* parent = nullptr);
    ~LocalHttpServer() override;

    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }
    int openConnections() const { return m_open; }
    // Open connections whose request head is not complete (new or kept ones included).
    int connectionsAwaitingHead() const;
    // Bytes received on every connection and not yet handled: at most a request's head and body
    // and one read slice each, however much the clients send.
    qint64 bufferedInput() const;

    // The status line's reason phrase for the codes the API answers with.
    static QByteArray reasonPhrase(int status);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class LocalHttpConnection;
    // Closes the connection whose client has stalled longest (no complete head, or answers left
    // unread); false when none has.
    bool evictSlowest();

    Screen m_screen;
    Handler m_handler;
    Limits m_limits;
    int m_open = 0;
    QList<LocalHttpConnection*> m_connections;
};
