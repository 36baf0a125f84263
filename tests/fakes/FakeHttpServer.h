#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;
class FakeWebSocketServer;

// A small HTTP/1.1 peer on 127.0.0.1 for tests. Each path answers with a canned status and
// body, optionally after a delay, or never (to drive time-outs), or through a handler that
// scripts the answer from the request. Unknown paths answer 404. With a WebSocket server
// attached, upgrade requests on this port are handed to it (one port, like a real gateway).
class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        int delayMs = 0;
        // The status line and headers go at once, the body this much later.
        int bodyDelayMs = 0;
        bool hang = false;
        // Answered only when the test calls releaseHeld().
        bool held = false;
    };

    struct Request {
        QByteArray method;
        QString path;
        QString query;     // the raw query, without "?"
        QByteArray target; // the request line's target as sent (path and query)
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // The value of the first header of that name (any letter case), empty when absent.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    // Listens on a free port of 127.0.0.1; false when that fails.
    bool listen();
    QUrl baseUrl() const;
    quint16 port() const;

    void setReply(const QString& path, const Reply& reply);
    void setJson(const QString& path, int status, const QByteArray& body);
    // The handler answers every request to `path` (it wins over a canned reply). An empty handler
    // leaves the path neither a handler nor a canned reply: it answers 404 from then on.
    void setHandler(const QString& path, Handler handler);
    // Upgrade requests go to `server` from now on (nullptr: answered like any other request).
    void attachWebSocket(FakeWebSocketServer* server) { m_webSocket = server; }

    const QList<Request>& requests() const { return m_requests; }
    QList<Request> requestsTo(const QString& path) const;
    int requestCount(const QString& path) const;
    // Answers written to requests for `path` (a delayed answer counts once it is written).
    int answeredCount(const QString& path) const;
    void clearRequests() { m_requests.clear(); }
    // Answers the requests held so far (Reply::held); answers how many.
    int releaseHeld();
    int heldCount() const { return int(m_held.size()); }

Q_SIGNALS:
    void requestReceived(const FakeHttpServer::Request& request);

private:
    void onConnection();
    void onReadable(QTcpSocket* socket);
    bool handOverUpgrade(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Reply& reply);

    QTcpServer* m_server;
    QHash<QString, Reply> m_replies;
    QHash<QString, Handler> m_handlers;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<Request> m_requests;
    QHash<QString, int> m_answered;
    FakeWebSocketServer* m_webSocket = nullptr;
    struct Held {
        QPointer<QTcpSocket> socket;
        Reply reply;
        QString path;
    };
    QList<Held> m_held;
};
