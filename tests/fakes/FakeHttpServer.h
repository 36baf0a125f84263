#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 peer on 127.0.0.1 for tests. Each path answers with a canned status and
// body, optionally after a delay, or never (to drive time-outs). Unknown paths answer 404.
class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        int delayMs = 0;
        bool hang = false;
    };

    struct Request {
        QByteArray method;
        QString path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
    };

    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    // Listens on a free port of 127.0.0.1; false when that fails.
    bool listen();
    QUrl baseUrl() const;

    void setReply(const QString& path, const Reply& reply);
    void setJson(const QString& path, int status, const QByteArray& body);

    const QList<Request>& requests() const { return m_requests; }
    int requestCount(const QString& path) const;

private:
    void onConnection();
    void onReadable(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Reply& reply);

    QTcpServer* m_server;
    QHash<QString, Reply> m_replies;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<Request> m_requests;
};
