#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A local HTTP peer for package downloads: bodies with or without an announced length, and
// bodies that stop after a number of bytes while the connection stays open (a stalled server).
class DownloadPeer : public QObject {
public:
    struct Route {
        int status = 200;
        QByteArray body;
        bool announceLength = true;
        qsizetype stallAfter = -1; // bytes sent before the peer falls silent; -1: never
    };

    DownloadPeer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_sockets.append(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    void setRoute(const QString& path, const Route& route) { m_routes.insert(path, route); }
    const QStringList& requested() const { return m_requested; }

private:
    void onReadable(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QString path = QString::fromLatin1(buffer.left(buffer.indexOf("\r\n")).split(' ').value(1));
        buffer.clear();
        m_requested.append(path);
        const Route route = m_routes.value(path, Route{404, "missing", true, -1});
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\n";
        head += "Content-Type: application/octet-stream\r\n";
        if (route.announceLength)
            head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        if (route.stallAfter >= 0) {
            socket->write(route.body.left(route.stallAfter));
            return; // stays open and silent
        }
        for (qsizetype at = 0; at < route.body.size(); at += 65536)
            socket->write(route.body.mid(at, 65536));
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QList<QTcpSocket*> m_sockets;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QHash<QString, Route> m_routes;
    QStringList m_requested;
};
