/*
 * Turns loopback TCP connections, its own or those given to adopt(), into WebSocket clients. Both
 * ways end in onConnection, which wires each client so that a text frame is recorded, then
 * signalled, then passed to the script. Entries of m_clients are not removed when a client goes;
 * their QPointers turn null, so each loop tests them.
 */
#include "fakes/FakeWebSocketServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

FakeWebSocketServer::FakeWebSocketServer(QObject* parent)
    : QObject(parent), m_server(new QWebSocketServer(QStringLiteral("fake"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &FakeWebSocketServer::onConnection);
}

FakeWebSocketServer::~FakeWebSocketServer()
{
    // abort() drops the connection at once, without the closing handshake that close() starts.
    for (const QPointer<QWebSocket>& client : m_clients) {
        if (client)
            client->abort();
    }
}

bool FakeWebSocketServer::listen()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl FakeWebSocketServer::baseUrl() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server->serverPort()));
}

void FakeWebSocketServer::adopt(QTcpSocket* socket, const FakeHttpServer::Request& handshake)
{
    m_handshakes.append(handshake);
    m_server->handleConnection(socket);
    // The handshake bytes already sit in the socket's buffer; make sure they are read.
    QPointer<QTcpSocket> guard(socket);
    // The readyRead for these bytes has already been spent on FakeHttpServer, so it is raised
    // again from the event loop, unless the handshake has been read by then.
    QTimer::singleShot(0, socket, [guard] {
        if (guard && guard->bytesAvailable() > 0)
            Q_EMIT guard->readyRead();
    });
}

void FakeWebSocketServer::onConnection()
{
    while (QWebSocket* client = m_server->nextPendingConnection()) {
        client->setParent(this);
        m_clients.append(client);
        connect(client, &QWebSocket::textMessageReceived, this, [this, client](const QString& frame) {
            m_received.append(frame);
            Q_EMIT textReceived(frame);
            if (m_script)
                m_script(client, frame);
        });
        connect(client, &QWebSocket::disconnected, client, &QObject::deleteLater);
        Q_EMIT clientConnected();
    }
}

void FakeWebSocketServer::sendText(const QString& frame)
{
    for (const QPointer<QWebSocket>& client : m_clients) {
        // A client that is closing still has a live pointer until deleteLater takes effect, hence
        // the test of its state.
        if (client && client->state() == QAbstractSocket::ConnectedState)
            client->sendTextMessage(frame);
    }
}

void FakeWebSocketServer::closeClients()
{
    for (const QPointer<QWebSocket>& client : m_clients) {
        if (client)
            client->close();
    }
}

int FakeWebSocketServer::openClients() const
{
    int count = 0;
    for (const QPointer<QWebSocket>& client : m_clients) {
        if (client && client->state() == QAbstractSocket::ConnectedState)
            ++count;
    }
    return count;
}
