#pragma once

#include "fakes/FakeHttpServer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// A WebSocket peer on 127.0.0.1 for tests: listens on its own port, or takes the upgrade
// requests of a FakeHttpServer (attachWebSocket) so that HTTP and WebSocket share one address.
// Records the handshakes and every text frame; a script may answer frames.
class FakeWebSocketServer : public QObject {
    Q_OBJECT
public:
    explicit FakeWebSocketServer(QObject* parent = nullptr);
    ~FakeWebSocketServer() override;

    // Own port on 127.0.0.1; false when that fails.
    bool listen();
    QUrl baseUrl() const; // ws://127.0.0.1:<port>

    // Called by FakeHttpServer with an upgrade request whose bytes are still unread.
    void adopt(QTcpSocket* socket, const FakeHttpServer::Request& handshake);

    // Answers each text frame of a client (after it is recorded).
    void setScript(std::function<void(QWebSocket* client, const QString& frame)> script) { m_script = std::move(script); }

    void sendText(const QString& frame); // to every open client
    void closeClients();
    int openClients() const;

    const QList<FakeHttpServer::Request>& handshakes() const { return m_handshakes; }
    const QStringList& received() const { return m_received; }

Q_SIGNALS:
    void clientConnected();
    void textReceived(const QString& frame);

private:
    void onConnection();

    QWebSocketServer* m_server;
    QList<QPointer<QWebSocket>> m_clients;
    QList<FakeHttpServer::Request> m_handshakes;
    QStringList m_received;
    std::function<void(QWebSocket*, const QString&)> m_script;
};
