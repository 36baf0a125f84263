#include "bot/LocalHttpServer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// One accepted connection: reads one request at a time (the next one waits in the socket until
// the answer has been handed to the system), enforces the limits and writes the answer. It takes
// from the socket no more than the request being read can use, so a pipelining client's further
// requests stay in the system's buffers, not here.
class LocalHttpConnection : public QObject {
public:
    LocalHttpConnection(LocalHttpServer* server, QTcpSocket* socket);
    ~LocalHttpConnection() override;

    // Waiting for a request's head (a new or kept connection, or a head that is not complete).
    bool awaitingHead() const { return m_stage == Stage::Head; }
    // How long the client has kept this connection waiting on itself: for a complete head, or for
    // its answers to be taken (an answer still in our buffer, or more sent before it was handed
    // over: a client that does not wait for its answers). -1 while it only waits on us.
    qint64 stalledMs() const
    {
        qint64 stalled = m_unread.isValid() ? m_unread.elapsed() : -1;
        if (m_stage == Stage::Head)
            stalled = std::max(stalled, m_since.elapsed());
        return stalled;
    }
    // Bytes received and not yet handled.
    qint64 bufferedInput() const { return m_buffer.size() + m_socket->bytesAvailable(); }

private:
    // Writing: an answer is out on a kept connection, and the next request waits until the
    // client has taken it.
    enum class Stage { Head, Body, Answering, Writing, Closing };
    enum class Chunks { NeedMore, Done, Refused };

    void onReadable();
    void process();
    qint64 pull();
    bool inputWaits() const { return !m_buffer.isEmpty() || m_socket->bytesAvailable() > 0; }
    bool unreadTooLong() const { return m_unread.isValid() && m_unread.elapsed() >= m_limits.writeTimeoutMs; }
    // How the request's body is framed, as its headers say.
    struct Framing {
        std::optional<qint64> length;
        bool chunked = false;
        bool continueWanted = false;
    };

    bool startRequest(const QByteArray& head);
    bool readRequestLine(const QByteArray& line);
    bool readHeaders(const QList<QByteArray>& lines, Framing& framing);
    Chunks takeChunks();
    void dispatch();
    QCoro::Task<void> answer(LocalBotApi::Request request);
    void send(const LocalBotApi::Answer& answer, bool close);
    void refuse(int status, const QString& message);
    void awaitRequest();
    void armDeadline();
    void onDeadline();
    void onWritten();

    LocalHttpServer* m_server;
    QTcpSocket* m_socket;
    LocalHttpServer::Limits m_limits;
    QByteArray m_buffer;
    Stage m_stage = Stage::Head;
    LocalBotApi::Request m_request;
    bool m_keepAlive = true;
    bool m_headOnly = false;
    bool m_chunked = false;
    qint64 m_contentLength = 0;
    // Chunked bodies: bytes still owed by the current chunk (-1 while its size line is awaited).
    qint64 m_chunkLeft = -1;
    bool m_inTrailers = false;
    QElapsedTimer m_since;
    // Since the oldest answer the client has not been seen to take (invalid when none).
    QElapsedTimer m_unread;
    QTimer m_deadline;
};

namespace {

const QString kHeadTooLarge = QStringLiteral("Las cabeceras de la solicitud superan el límite de 64 KB.");
const QString kBodyTooLarge = QStringLiteral("El cuerpo de la solicitud supera el límite de 1 MB.");
const QString kMalformed = QStringLiteral("Solicitud HTTP mal formada.");
const QString kTooSlow = QStringLiteral("La solicitud no llegó completa a tiempo.");
const QString kUnsupportedEncoding = QStringLiteral("Transfer-Encoding no admitido.");

// The most taken from a socket at once, and the most Qt keeps for one: a client that sends more
// than its request waits in the system's buffers.
constexpr qint64 kSlice = 16 * 1024;

// Where the head ends: the index just past its last line's '\n', and the length of the blank
// line that follows ("\r\n" or "\n"); -1 while it is not complete.
qsizetype headEnd(const QByteArray& buffer, int* blankLength)
{
    const qsizetype crlf = buffer.indexOf("\n\r\n");
    const qsizetype lf = buffer.indexOf("\n\n");
    if (crlf < 0 && lf < 0)
        return -1;
    if (lf < 0 || (crlf >= 0 && crlf < lf)) {
        *blankLength = 2;
        return crlf + 1;
    }
    *blankLength = 1;
    return lf + 1;
}

bool isTokenText(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c > 32 && c < 127 && c != '(' && c != ')' && c != ',' && c != '/' && c != ':' && c != ';' && c != '<'
               && c != '=' && c != '>' && c != '?' && c != '@' && c != '[' && c != '\\' && c != ']' && c != '{'
               && c != '}' && c != '"';
    });
}

bool hasToken(const QByteArray& list, const QByteArray& token)
{
    for (const QByteArray& part : list.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::optional<qint64> lengthValue(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return text.toLongLong();
}

} // namespace

// ---- Server ---------------------------------------------------------------------------------

LocalHttpServer::Limits LocalHttpServer::standardLimits(ServiceTiming timing)
{
    Limits limits;
    limits.headTimeoutMs = timing.scaled(limits.headTimeoutMs);
    limits.requestTimeoutMs = timing.scaled(limits.requestTimeoutMs);
    limits.acceptRetryMs = timing.scaled(limits.acceptRetryMs);
    return limits;
}

LocalHttpServer::LocalHttpServer(Screen screen, Handler handler, ServiceTiming timing, QObject* parent)
    : QTcpServer(parent), m_screen(std::move(screen)), m_handler(std::move(handler)), m_limits(standardLimits(timing))
{
    // With no file descriptor left the server stops accepting; it tries again shortly, so the
    // API comes back by itself once the descriptors are released.
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        QTimer::singleShot(m_limits.acceptRetryMs, this, [this] {
            if (isListening())
                resumeAccepting();
        });
    });
}

LocalHttpServer::~LocalHttpServer()
{
    // The connections count themselves out of this server: they go while it is whole.
    QList<LocalHttpConnection*> connections;
    for (QObject* child : children()) {
        if (auto* connection = dynamic_cast<LocalHttpConnection*>(child))
            connections.append(connection);
    }
    qDeleteAll(connections);
}

void LocalHttpServer::incomingConnection(qintptr descriptor)
{
    // Full: the connection whose client has stalled longest makes room, so clients that send
    // half a head, or pipeline without reading, and keep reconnecting cannot hold every slot.
    if (m_open >= m_limits.maxConnections && !evictSlowest()) {
#ifdef Q_OS_UNIX
        ::close(static_cast<int>(descriptor));
#else
        QTcpSocket refused;
        refused.setSocketDescriptor(descriptor);
        refused.abort();
#endif
        return;
    }
    auto* socket = new QTcpSocket();
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    ++m_open;
    new LocalHttpConnection(this, socket);
}

int LocalHttpServer::connectionsAwaitingHead() const
{
    return int(std::count_if(m_connections.cbegin(), m_connections.cend(),
                             [](const LocalHttpConnection* connection) { return connection->awaitingHead(); }));
}

qint64 LocalHttpServer::bufferedInput() const
{
    qint64 total = 0;
    for (const LocalHttpConnection* connection : m_connections)
        total += connection->bufferedInput();
    return total;
}

bool LocalHttpServer::evictSlowest()
{
    LocalHttpConnection* slowest = nullptr;
    qint64 longest = -1;
    for (LocalHttpConnection* connection : std::as_const(m_connections)) {
        const qint64 stalled = connection->stalledMs();
        if (stalled > longest) {
            slowest = connection;
            longest = stalled;
        }
    }
    if (!slowest)
        return false;
    // It goes at once and gives its slot back; an answer still being computed for it is dropped
    // when it comes (the answer checks that its connection still stands).
    delete slowest;
    return true;
}

QByteArray LocalHttpServer::reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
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
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    case 507:
        return "Insufficient Storage";
    default:
        return "Status";
    }
}

// ---- Connection -----------------------------------------------------------------------------

LocalHttpConnection::LocalHttpConnection(LocalHttpServer* server, QTcpSocket* socket)
    : QObject(server), m_server(server), m_socket(socket), m_limits(server->limits())
{
    m_socket->setParent(this);
    // Qt takes no more from the system than this while a request is being answered: the rest
    // waits in the kernel, so a client that keeps sending costs no memory here.
    m_socket->setReadBufferSize(kSlice);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &LocalHttpConnection::onDeadline);
    connect(m_socket, &QTcpSocket::readyRead, this, &LocalHttpConnection::onReadable);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &LocalHttpConnection::onWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            deleteLater();
    });
    m_server->m_connections.append(this);
    awaitRequest();
    if (m_socket->bytesAvailable() > 0)
        onReadable();
}

LocalHttpConnection::~LocalHttpConnection()
{
    m_server->m_connections.removeOne(this);
    --m_server->m_open;
}

void LocalHttpConnection::awaitRequest()
{
    m_stage = Stage::Head;
    m_request = LocalBotApi::Request();
    m_keepAlive = true;
    m_headOnly = false;
    m_chunked = false;
    m_contentLength = 0;
    m_chunkLeft = -1;
    m_inTrailers = false;
    m_since.start();
    armDeadline();
}

void LocalHttpConnection::armDeadline()
{
    qint64 left = 0;
    switch (m_stage) {
    case Stage::Head:
        left = m_limits.headTimeoutMs - m_since.elapsed();
        break;
    case Stage::Body:
        left = m_limits.requestTimeoutMs - m_since.elapsed();
        break;
    case Stage::Writing:
    case Stage::Closing:
        left = m_limits.writeTimeoutMs - (m_unread.isValid() ? m_unread.elapsed() : m_since.elapsed());
        break;
    case Stage::Answering:
        m_deadline.stop();
        return;
    }
    // Answers left unread end the connection in time whatever it is doing meanwhile.
    if (m_unread.isValid() && m_stage != Stage::Writing && m_stage != Stage::Closing)
        left = std::min<qint64>(left, m_limits.writeTimeoutMs - m_unread.elapsed());
    m_deadline.start(static_cast<int>(std::clamp<qint64>(left, 0, std::numeric_limits<int>::max())));
}

void LocalHttpConnection::onDeadline()
{
    if (unreadTooLong()) {
        m_socket->abort();
        return;
    }
    switch (m_stage) {
    case Stage::Head:
        // A kept connection that stays quiet just ends; a request that started gets told why.
        if (m_buffer.isEmpty())
            m_socket->abort();
        else
            refuse(408, kTooSlow);
        break;
    case Stage::Body:
        refuse(408, kTooSlow);
        break;
    case Stage::Writing:
    case Stage::Closing:
        // The client does not read its answer.
        m_socket->abort();
        break;
    case Stage::Answering:
        break;
    }
}

void LocalHttpConnection::onWritten()
{
    if (m_stage != Stage::Writing || m_socket->bytesToWrite() > 0)
        return;
    // The answer is with the system. A client that waited for it has nothing more sent: it takes
    // its answers. One that sent on without waiting may never read: the system's buffers hide
    // that for megabytes, so its answers count as unread until it waits for one, and after the
    // write time it goes.
    if (!inputWaits()) {
        m_unread.invalidate();
    } else if (unreadTooLong()) {
        m_stage = Stage::Closing;
        m_socket->abort();
        return;
    }
    // The next request, which may already wait in the buffer.
    awaitRequest();
    if (inputWaits())
        QTimer::singleShot(0, this, &LocalHttpConnection::onReadable);
}

void LocalHttpConnection::onReadable()
{
    while (m_stage == Stage::Head || m_stage == Stage::Body) {
        process();
        if (m_stage != Stage::Head && m_stage != Stage::Body)
            return;
        if (pull() <= 0)
            return;
    }
}

// Moves bytes from the socket into the buffer, no more than the request being read can use: a
// head up to its blank line (at most the head limit), a body up to its length, chunks a slice at
// a time. Nothing while a complete request waits. The bytes moved.
qint64 LocalHttpConnection::pull()
{
    if (m_stage == Stage::Head) {
        const qint64 room = m_limits.maxHeadBytes + 1 - m_buffer.size();
        if (room <= 0)
            return 0;
        const QByteArray ahead = m_socket->peek(std::min(room, kSlice));
        if (ahead.isEmpty())
            return 0;
        // The blank line may have begun in what is already buffered.
        const qsizetype kept = std::min<qsizetype>(m_buffer.size(), 3);
        int blank = 0;
        const qsizetype end = headEnd(m_buffer.right(kept) + ahead, &blank);
        qint64 take = ahead.size();
        if (end >= 0 && end + blank - kept > 0)
            take = end + blank - kept;
        m_buffer += m_socket->read(take);
        return take;
    }
    if (m_stage != Stage::Body)
        return 0;
    qint64 room = kSlice;
    if (!m_chunked)
        room = std::min(room, m_contentLength - m_buffer.size());
    if (room <= 0)
        return 0;
    const QByteArray more = m_socket->read(room);
    m_buffer += more;
    return more.size();
}

void LocalHttpConnection::process()
{
    while (m_stage == Stage::Head || m_stage == Stage::Body) {
        if (m_stage == Stage::Head) {
            // Blank lines before a request line are tolerated.
            qsizetype skip = 0;
            while (skip < m_buffer.size() && (m_buffer.at(skip) == '\r' || m_buffer.at(skip) == '\n'))
                ++skip;
            m_buffer.remove(0, skip);
            int blank = 0;
            const qsizetype end = headEnd(m_buffer, &blank);
            if (end < 0) {
                if (m_buffer.size() > m_limits.maxHeadBytes)
                    refuse(431, kHeadTooLarge);
                return;
            }
            if (end > m_limits.maxHeadBytes) {
                refuse(431, kHeadTooLarge);
                return;
            }
            const QByteArray head = m_buffer.left(end);
            m_buffer.remove(0, end + blank);
            if (!startRequest(head))
                return;
            continue;
        }
        if (m_chunked) {
            const Chunks state = takeChunks();
            if (state != Chunks::Done)
                return;
        } else {
            if (m_buffer.size() < m_contentLength)
                return;
            m_request.body = m_buffer.left(m_contentLength);
            m_buffer.remove(0, m_contentLength);
        }
        dispatch();
        return;
    }
}

// The request line: method, target and version. False once refused.
bool LocalHttpConnection::readRequestLine(const QByteArray& line)
{
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !isTokenText(parts.at(0)) || parts.at(1).isEmpty()) {
        refuse(400, kMalformed);
        return false;
    }
    const QByteArray& version = parts.at(2);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        refuse(400, kMalformed);
        return false;
    }
    const QByteArray& target = parts.at(1);
    QUrl url;
    if (target.startsWith('/'))
        url = QUrl::fromEncoded(QByteArray("http://127.0.0.1") + target);
    else if (target.startsWith("http://") || target.startsWith("https://"))
        url = QUrl::fromEncoded(target);
    else if (target == "*")
        url = QUrl(QStringLiteral("http://127.0.0.1"));
    if (!url.isValid() || target.contains('#')) {
        refuse(400, kMalformed);
        return false;
    }

    m_request.method = parts.at(0);
    m_request.path = target == "*" ? QStringLiteral("*") : url.path();
    m_request.query = QUrlQuery(url);
    m_headOnly = m_request.method == "HEAD";
    m_keepAlive = version == "HTTP/1.1";
    return true;
}

// The header lines after the request line: kept in the request, with the body's framing and the
// connection's persistence read from them. False once refused.
bool LocalHttpConnection::readHeaders(const QList<QByteArray>& lines, Framing& framing)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // Folded lines and blanks inside a field name are refused, as the standard asks.
        if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t') || !isTokenText(line.left(colon))) {
            refuse(400, kMalformed);
            return false;
        }
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        m_request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            const std::optional<qint64> given = lengthValue(value);
            if (!given || (framing.length && *framing.length != *given)) {
                refuse(400, kMalformed);
                return false;
            }
            framing.length = given;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            if (value.compare("chunked", Qt::CaseInsensitive) != 0 || framing.chunked) {
                refuse(400, kUnsupportedEncoding);
                return false;
            }
            framing.chunked = true;
        } else if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
            if (hasToken(value, "close"))
                m_keepAlive = false;
            else if (hasToken(value, "keep-alive"))
                m_keepAlive = true;
        } else if (name.compare("Expect", Qt::CaseInsensitive) == 0) {
            framing.continueWanted = value.compare("100-continue", Qt::CaseInsensitive) == 0;
        }
    }
    // A body framed two ways could be read differently by a proxy in front: refused.
    if (framing.length && framing.chunked) {
        refuse(400, kMalformed);
        return false;
    }
    return true;
}

bool LocalHttpConnection::startRequest(const QByteArray& head)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    if (lines.isEmpty()) {
        refuse(400, kMalformed);
        return false;
    }
    Framing framing;
    if (!readRequestLine(lines.first()) || !readHeaders(lines, framing))
        return false;
    m_chunked = framing.chunked;
    m_contentLength = framing.length.value_or(0);
    const bool hasBody = m_chunked || m_contentLength > 0;

    // The token and the route are looked at before a single byte of the body is read.
    if (std::optional<LocalBotApi::Answer> early = m_server->m_screen(m_request)) {
        send(*early, hasBody || !m_keepAlive);
        return m_stage == Stage::Head;
    }
    if (m_contentLength > m_limits.maxBodyBytes) {
        refuse(413, kBodyTooLarge);
        return false;
    }
    if (!hasBody) {
        dispatch();
        return false;
    }
    if (framing.continueWanted && m_buffer.isEmpty())
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    m_stage = Stage::Body;
    armDeadline();
    return true;
}

namespace {

// The size of a chunk's size line (without its line end): one to eight hexadecimal digits from
// its first character, then nothing, or blanks and tabs and the ";" of an extension. None for
// anything else ("0x3", "+3", " 3 ", "3 ").
std::optional<qint64> chunkSize(const QByteArray& line)
{
    qsizetype digits = 0;
    qint64 size = 0;
    while (digits < line.size() && std::isxdigit(static_cast<unsigned char>(line.at(digits)))) {
        const char c = line.at(digits);
        size = size * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        ++digits;
        if (digits > 8)
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    qsizetype at = digits;
    while (at < line.size() && (line.at(at) == ' ' || line.at(at) == '\t'))
        ++at;
    if (at == line.size() ? at != digits : line.at(at) != ';')
        return std::nullopt;
    return size;
}

} // namespace

LocalHttpConnection::Chunks LocalHttpConnection::takeChunks()
{
    while (true) {
        if (m_chunkLeft < 0) {
            const qsizetype newline = m_buffer.indexOf('\n');
            if (newline < 0) {
                if (m_buffer.size() > 1024) {
                    refuse(400, kMalformed);
                    return Chunks::Refused;
                }
                return Chunks::NeedMore;
            }
            QByteArray line = m_buffer.left(newline);
            m_buffer.remove(0, newline + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            if (m_inTrailers) {
                line = line.trimmed();
                // Trailer fields are read past and dropped; a blank line ends the body.
                if (line.isEmpty())
                    return Chunks::Done;
                if (line.size() > 1024) {
                    refuse(400, kMalformed);
                    return Chunks::Refused;
                }
                continue;
            }
            const std::optional<qint64> size = chunkSize(line);
            if (!size) {
                refuse(400, kMalformed);
                return Chunks::Refused;
            }
            if (*size == 0) {
                m_inTrailers = true;
                continue;
            }
            if (m_request.body.size() + *size > m_limits.maxBodyBytes) {
                refuse(413, kBodyTooLarge);
                return Chunks::Refused;
            }
            m_chunkLeft = *size;
        }
        // The chunk's data and the line end after it.
        if (m_buffer.size() < m_chunkLeft + 1)
            return Chunks::NeedMore;
        qsizetype ending = 0;
        if (m_buffer.at(m_chunkLeft) == '\n') {
            ending = 1;
        } else if (m_buffer.at(m_chunkLeft) == '\r') {
            if (m_buffer.size() < m_chunkLeft + 2)
                return Chunks::NeedMore;
            ending = m_buffer.at(m_chunkLeft + 1) == '\n' ? 2 : 0;
        }
        if (ending == 0) {
            refuse(400, kMalformed);
            return Chunks::Refused;
        }
        m_request.body += m_buffer.left(m_chunkLeft);
        m_buffer.remove(0, m_chunkLeft + ending);
        m_chunkLeft = -1;
    }
}

void LocalHttpConnection::dispatch()
{
    m_stage = Stage::Answering;
    m_deadline.stop();
    answer(std::move(m_request));
}

QCoro::Task<void> LocalHttpConnection::answer(LocalBotApi::Request request)
{
    QPointer<LocalHttpConnection> self(this);
    // Kept by value: the server and this connection may both go while the answer is computed.
    const LocalHttpServer::Handler handler = m_server->m_handler;
    LocalBotApi::Answer reply;
    try {
        auto handling = handler(std::move(request));
        reply = co_await std::move(handling);
    } catch (const std::exception&) {
        reply = LocalBotApi::errorAnswer(500, QStringLiteral("Error interno del servidor."));
    }
    if (!self || m_socket->state() != QAbstractSocket::ConnectedState)
        co_return;
    send(reply, !m_keepAlive);
}

void LocalHttpConnection::send(const LocalBotApi::Answer& answer, bool close)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' '
                     + LocalHttpServer::reasonPhrase(answer.status) + "\r\n";
    for (const auto& [name, value] : LocalBotApi::answerHeaders())
        out += name + ": " + value + "\r\n";
    for (const auto& [name, value] : answer.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (!m_headOnly)
        out += answer.body;
    m_socket->write(out);
    m_since.start();
    if (!m_unread.isValid())
        m_unread.start();
    if (m_socket->bytesToWrite() > m_limits.maxUnsentBytes) {
        m_stage = Stage::Closing;
        m_socket->abort();
        return;
    }
    if (close) {
        m_stage = Stage::Closing;
        m_buffer.clear();
        armDeadline();
        m_socket->disconnectFromHost();
        return;
    }
    // A request that came along behind this one is taken up once this answer has been taken.
    m_stage = Stage::Writing;
    armDeadline();
    onWritten();
}

void LocalHttpConnection::refuse(int status, const QString& message)
{
    send(LocalBotApi::errorAnswer(status, message), true);
}
