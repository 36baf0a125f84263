/*
 * Accepts loopback connections, gathers each socket's bytes until a whole request is there,
 * records it and answers it at most once. Each readyRead first tries handOverUpgrade, which may
 * pass the socket on to the attached WebSocket server; other requests are answered from a handler,
 * else a canned reply, else with 404. Late answers keep the socket in a QPointer, because the
 * client may have gone by then. m_requests holds what came in and m_answered counts what went out,
 * so a test can tell the two apart.
 */
#include "fakes/FakeHttpServer.h"

#include "fakes/FakeWebSocketServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace {
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Parses the head (request line and headers) of `head`, which ends before the blank line.
FakeHttpServer::Request parseHead(const QByteArray& head)
{
    FakeHttpServer::Request request;
    // Splitting at '\n' leaves a '\r' on each line, which trimmed() takes off. value() gives an
    // empty array for a missing part, so a short request line yields empty fields.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    // For "/a?x=1" the path is "/a" and the query "x=1". The split comes before decoding, so an
    // encoded "%3F" stays part of the path.
    const qsizetype question = request.target.indexOf('?');
    const QByteArray rawPath = question < 0 ? request.target : request.target.left(question);
    request.path = QUrl::fromPercentEncoding(rawPath);
    request.query = question < 0 ? QString() : QString::fromLatin1(request.target.mid(question + 1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return request;
}
} // namespace

QByteArray FakeHttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool FakeHttpServer::Request::hasHeader(const QByteArray& name) const
{
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

FakeHttpServer::FakeHttpServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
}

FakeHttpServer::~FakeHttpServer() = default;

bool FakeHttpServer::listen()
{
    // Port 0 lets the system pick a free port, so port() and baseUrl() are of use only after this
    // has succeeded.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl FakeHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()));
}

quint16 FakeHttpServer::port() const
{
    return m_server->serverPort();
}

void FakeHttpServer::setReply(const QString& path, const Reply& reply)
{
    m_replies.insert(path, reply);
}

void FakeHttpServer::setJson(const QString& path, int status, const QByteArray& body)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    setReply(path, reply);
}

void FakeHttpServer::setHandler(const QString& path, Handler handler)
{
    if (handler) {
        m_handlers.insert(path, std::move(handler));
    } else {
        m_handlers.remove(path);
        m_replies.remove(path);
    }
}

QList<FakeHttpServer::Request> FakeHttpServer::requestsTo(const QString& path) const
{
    QList<Request> found;
    for (const Request& request : m_requests) {
        if (request.path == path)
            found.append(request);
    }
    return found;
}

int FakeHttpServer::requestCount(const QString& path) const
{
    return static_cast<int>(requestsTo(path).size());
}

void FakeHttpServer::onConnection()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Buffers are keyed by the socket's address. A later socket at the same address would
            // otherwise start with the old one's bytes.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

bool FakeHttpServer::handOverUpgrade(QTcpSocket* socket)
{
    // Only a socket from which onReadable has taken nothing can be handed over, since the
    // WebSocket server must read the handshake itself; for the same reason the head is peeked at,
    // not read.
    if (!m_webSocket || m_buffers.value(socket).size() > 0)
        return false;
    const QByteArray available = socket->peek(socket->bytesAvailable());
    const qsizetype headEnd = available.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    Request request = parseHead(available.left(headEnd));
    if (request.header("upgrade").compare("websocket", Qt::CaseInsensitive) != 0)
        return false;
    m_requests.append(request);
    Q_EMIT requestReceived(request);
    // Drops this server's slots on the socket, so that its further bytes and its end are the new
    // owner's business alone.
    socket->disconnect(this);
    m_buffers.remove(socket);
    m_webSocket->adopt(socket, request);
    return true;
}

void FakeHttpServer::onReadable(QTcpSocket* socket)
{
    if (handOverUpgrade(socket))
        return;
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;

    Request request = parseHead(buffer.left(headEnd));
    const qsizetype contentLength = request.header("content-length").toLongLong();
    // Waits for the whole body: with headEnd at 100 and a Content-Length of 20, 124 bytes are
    // needed, 4 of them for the blank line. A missing header reads as 0.
    if (buffer.size() < headEnd + 4 + contentLength)
        return;
    request.body = buffer.mid(headEnd + 4, contentLength);
    buffer.clear();
    m_requests.append(request);
    Q_EMIT requestReceived(request);

    Reply reply;
    if (const auto handler = m_handlers.constFind(request.path); handler != m_handlers.cend()) {
        reply = (*handler)(request);
    } else if (const auto it = m_replies.constFind(request.path); it != m_replies.cend()) {
        reply = *it;
    } else {
        reply.status = 404;
        reply.body = R"({"error":"not found"})";
    }
    if (reply.hang)
        return;
    if (reply.held) {
        m_held.append({QPointer<QTcpSocket>(socket), reply, request.path});
        return;
    }
    if (reply.delayMs > 0) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(reply.delayMs, this, [this, guard, reply, path = request.path] {
            if (guard) {
                answer(guard, reply);
                ++m_answered[path];
            }
        });
        return;
    }
    answer(socket, reply);
    ++m_answered[request.path];
}

int FakeHttpServer::releaseHeld()
{
    // The list is emptied before anything is written, so a request held meanwhile waits for the
    // next release. The returned count includes entries whose client has gone.
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held& entry : held) {
        if (entry.socket) {
            answer(entry.socket, entry.reply);
            ++m_answered[entry.path];
        }
    }
    return int(held.size());
}

int FakeHttpServer::answeredCount(const QString& path) const
{
    return m_answered.value(path);
}

void FakeHttpServer::answer(QTcpSocket* socket, const Reply& reply)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    // Content-Length already gives the full size, so the client knows that a body is still to
    // come. disconnectFromHost() sends pending bytes before it closes.
    if (reply.bodyDelayMs > 0) {
        socket->write(head);
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(reply.bodyDelayMs, this, [guard, body = reply.body] {
            if (guard) {
                guard->write(body);
                guard->disconnectFromHost();
            }
        });
        return;
    }
    socket->write(head + reply.body);
    socket->disconnectFromHost();
}
