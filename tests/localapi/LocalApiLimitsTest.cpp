/*
 * Drives the local HTTP server with raw bytes and checks what comes back: the status, the message
 * and whether the connection is closed afterwards. Data rows build requests with head() and
 * chunked(), talk() sends them and reads one answer into an Outcome, and the test slots compare
 * that Outcome with the row. Server and client sockets share one thread and event loop, so a wait
 * here has to keep that loop running or the server makes no progress. Limits are changed on the
 * world's own server after it has been created and before the first connection. Tests end by
 * waiting for the open-connection count to settle, because the server learns of a closed client
 * through later events.
 */
#include "LocalApiFixture.h"

#include "bot/LocalHttpServer.h"
#include "support/TestRegistry.h"

using namespace LocalApi;

// The local bot API against careless and hostile clients over real loopback sockets: oversized
// heads and bodies, requests that never complete, too many connections, overlong booking texts.
class LocalApiLimitsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls the slot with the _data suffix first and then runs the slot of the same name
    // once per row, so the two must keep matching column names and types.
    void oversizedAndSlowRequests_data();
    void oversizedAndSlowRequests();
    void keptConnectionServesInTurn();
    void connectionCap();
    void bookingTextLimits_data();
    void bookingTextLimits();
};

namespace {

// What came back on one connection: the answer (status 0 when none) and whether the server
// closed the connection after it.
struct Outcome {
    Wire wire;
    bool closed = false;
};

// Writes the parts with a pause between them, then reads one answer and waits a moment for the
// server to close.
Outcome talk(quint16 port, const QList<QByteArray>& parts, int pauseMs = 0, int timeoutMs = 10000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A failed connect gives the default Outcome, with closed still false, so it can't be mistaken
    // for a server that accepted and then hung up.
    if (!socket.waitForConnected(3000))
        return {};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // qWait runs the event loop, so the server reads the previous part and its timers advance
        // before the next part goes out.
        if (i > 0 && pauseMs > 0)
            QTest::qWait(pauseMs);
        // The server may have answered and closed between two parts. The rest is then skipped, and
        // the answer already received is still read below.
        if (socket.state() == QAbstractSocket::ConnectedState)
            socket.write(parts.at(i));
    }
    QByteArray data;
    Outcome outcome;
    QElapsedTimer clock;
    clock.start();
    // The clock starts after the last part is written, so the pauses between parts don't count
    // against timeoutMs.
    while (clock.elapsed() < timeoutMs) {
        // Both calls are needed: processEvents lets the server side work on this thread, while
        // waitForReadyRead serves just this socket.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        socket.waitForReadyRead(20);
        data += socket.readAll();
        const qsizetype split = data.indexOf("\r\n\r\n");
        // Status 0 means the answer hasn't been taken yet; once it is set, later rounds only watch
        // for the close.
        if (split >= 0 && outcome.wire.status == 0) {
            const QList<QByteArray> lines = data.left(split).split('\n');
            // Without a Content-Length header the length stays 0 and the answer counts as complete
            // at the blank line.
            qsizetype length = 0;
            for (const QByteArray& raw : lines.mid(1)) {
                const QByteArray line = raw.trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).compare("content-length", Qt::CaseInsensitive) == 0)
                    length = line.mid(colon + 1).trimmed().toLongLong();
            }
            // The body starts 4 bytes after split. With the blank line at 100 and a length of 20,
            // the answer is complete from 124 bytes on.
            if (data.size() - split - 4 >= length) {
                outcome.wire.status = lines.value(0).split(' ').value(1).toInt();
                outcome.wire.body = data.mid(split + 4, length);
                // An answer that ends the connection is followed by the close at once; a kept
                // connection stays open far longer than this.
                clock.restart();
                timeoutMs = 200;
            }
        }
        // Checked after reading and parsing, so an answer that arrives together with the close is
        // kept. A close without an answer leaves status 0 and sets closed.
        if (socket.state() != QAbstractSocket::ConnectedState) {
            outcome.closed = true;
            break;
        }
    }
    return outcome;
}

// Returns a complete head including its blank line, so a body can be appended directly. Extra
// lines are given without CRLF, and an empty token leaves the token header out.
QByteArray head(const QByteArray& method, const QByteArray& target, const QByteArray& token,
                const QList<QByteArray>& extra = {})
{
    QByteArray text = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty())
        text += "X-Bot-Token: " + token + "\r\n";
    for (const QByteArray& line : extra)
        text += line + "\r\n";
    return text + "\r\n";
}

QByteArray chunked(qint64 total)
{
    // The total is rounded up to whole 64 KB pieces: 1100 * 1024 bytes become 18 chunks, 1179648
    // bytes of data, each announced as hexadecimal 10000.
    QByteArray out;
    const QByteArray piece(64 * 1024, 'a');
    for (qint64 sent = 0; sent < total; sent += piece.size())
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    return out + "0\r\n\r\n";
}

} // namespace

// An empty message means the text is not compared. The closed column tells a refusal that ends the
// connection from one after which it is kept.
void LocalApiLimitsTest::oversizedAndSlowRequests_data()
{
    QTest::addColumn<QList<QByteArray>>("parts"); // TOKEN stands for the store's token
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("closed");

    const QString body = QStringLiteral("El cuerpo de la solicitud supera el límite de 1 MB.");
    const QString slow = QStringLiteral("La solicitud no llegó completa a tiempo.");
    const QString malformed = QStringLiteral("Solicitud HTTP mal formada.");
    // Only the head is sent: an answer proves that nothing waited for the body.
    QTest::newRow("body over 1 MB announced")
        << QList<QByteArray>{head("POST", "/api/v1/reservations", "TOKEN", {"Content-Length: 1048577"})} << 0 << 413
        << body << true;
    QTest::newRow("length of 99999999999")
        << QList<QByteArray>{head("POST", "/api/v1/ask", "TOKEN", {"Content-Length: 99999999999"})} << 0 << 413
        << body << true;
    // The expected 401 instead of 413 fixes the order: the token is judged before the announced
    // size.
    QTest::newRow("no token, 300 MB announced")
        << QList<QByteArray>{head("POST", "/api/v1/ask", {}, {"Content-Length: 314572800"})} << 0 << 401
        << QStringLiteral("Token de acceso inválido. Envíe Authorization: Bearer <TOKEN> o ?token=<TOKEN>.") << true;
    // Health needs no token and answers without the 300 MB, but the connection must still end, as
    // the announced body never follows.
    QTest::newRow("health with a body announced")
        << QList<QByteArray>{head("POST", "/health", {}, {"Content-Length: 314572800"})} << 0 << 200 << QString()
        << true;
    QTest::newRow("chunked body over 1 MB")
        << QList<QByteArray>{head("POST", "/api/v1/ask", "TOKEN", {"Transfer-Encoding: chunked"}),
                             chunked(1100 * 1024)}
        << 0 << 413 << body << true;
    QTest::newRow("head over 64 KB")
        << QList<QByteArray>{head("GET", "/api/v1/info", "TOKEN", {"X-Filler: " + QByteArray(70 * 1024, 'x')})}
        << 0 << 431 << QStringLiteral("Las cabeceras de la solicitud superan el límite de 64 KB.") << true;
    // There is no line end at all, so the limit has to act on the bytes gathered so far and not on
    // finished lines.
    QTest::newRow("endless head line")
        << QList<QByteArray>{"GET /api/v1/info?q=" + QByteArray(80 * 1024, 'x')} << 0 << 431
        << QStringLiteral("Las cabeceras de la solicitud superan el límite de 64 KB.") << true;
    QTest::newRow("head never completes")
        << QList<QByteArray>{"GET /api/v1/info HTTP/1.1\r\nHost: 127.0.0.1\r\n"} << 0 << 408 << slow << true;
    // Each pause of 150 ms is shorter than the 400 ms allowed for a head, but the last part is due
    // at 600 ms. The time must therefore run from the start of the head and not restart with new
    // bytes.
    QTest::newRow("head trickles past its time")
        << QList<QByteArray>{"GET /api/v1/info HTTP/1.1\r\n", "Host: 127.0.0.1\r\n", "X-A: 1\r\n", "X-B: 2\r\n",
                             "\r\n"}
        << 150 << 408 << slow << true;
    // The head is complete and 11 of the 100 announced bytes follow, so here the wait is for the
    // body.
    QTest::newRow("body never completes")
        << QList<QByteArray>{head("POST", "/api/v1/ask", "TOKEN", {"Content-Length: 100"}), "{\"message\":"} << 0
        << 408 << slow << true;
    QTest::newRow("two framings")
        << QList<QByteArray>{head("POST", "/api/v1/ask", "TOKEN",
                                  {"Content-Length: 4", "Transfer-Encoding: chunked"}) + "0\r\n\r\n"}
        << 0 << 400 << malformed << true;
    QTest::newRow("not HTTP") << QList<QByteArray>{"HELLO\r\n\r\n"} << 0 << 400 << malformed << true;
    // A chunk's size is hexadecimal digits from the line's start, nothing before or after them but
    // an extension after ";".
    for (const QByteArray& size : {QByteArray("0x3"), QByteArray("+3"), QByteArray(" 3 "), QByteArray("3 "),
                                   QByteArray(" 3"), QByteArray("-3"), QByteArray("3x"), QByteArray("")}) {
        // The chunk data {"m is three bytes long, so a plain 3 would make the body well framed;
        // the spelling of the size is what earns the 400.
        QTest::newRow(("chunk size \"" + size + "\"").constData())
            << QList<QByteArray>{head("POST", "/api/v1/ask", "TOKEN", {"Transfer-Encoding: chunked"}) + size +
                                 "\r\n{\"m\r\n0\r\n\r\n"}
            << 0 << 400 << malformed << true;
    }
    // Within every limit: a body of exactly 1 MB reaches its route, chunked bodies are read whole.
    QTest::newRow("body of exactly 1 MB")
        << QList<QByteArray>{head("POST", "/api/v1/ask", "TOKEN", {"Content-Length: 1048576"}),
                             "{\"message\":\"" + QByteArray(1048576 - 14, ' ') + "\"}"}
        << 0 << 400 << QStringLiteral("El campo message es requerido") << false;
    // The chunks hold 4 and 12 (hexadecimal C) bytes and join to a message of two blanks. A blank
    // before the extension's semicolon and a trailer line are both accepted.
    QTest::newRow("chunked within the limit")
        << QList<QByteArray>{head("POST", "/api/v1/ask", "TOKEN", {"Transfer-Encoding: chunked"}),
                             "4\r\n{\"me\r\n", "C ;ext=1\r\nssage\":\"  \"}\r\n0\r\nX-Trailer: 1\r\n\r\n"}
        << 100 << 400 << QStringLiteral("El campo message es requerido") << false;
}

void LocalApiLimitsTest::oversizedAndSlowRequests()
{
    QFETCH(QList<QByteArray>, parts);
    QFETCH(int, pauseMs);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(bool, closed);
    ApiWorld world;
    LocalHttpServer* server = world.api().server();
    QVERIFY(server);
    // Changing a copy keeps the remaining limits at their defaults. The short times let the 408
    // rows finish well within talk()'s 10 seconds.
    LocalHttpServer::Limits limits = server->limits();
    limits.headTimeoutMs = 400;
    limits.requestTimeoutMs = 1200;
    server->setLimits(limits);
    // The token exists only once the world does, so the rows carry a placeholder. The expected
    // messages are left alone, since they contain the literal <TOKEN>.
    for (QByteArray& part : parts)
        part.replace("TOKEN", world.token);

    const Outcome outcome = talk(world.port(), parts, pauseMs);
    QCOMPARE(outcome.wire.status, status);
    if (!message.isEmpty())
        QCOMPARE(JsonText::text(outcome.wire.json().value("message", std::string())), message);
    // A 401 is left out because its body says "unauthorized" in place of "error".
    if (status >= 400 && status != 401)
        QVERIFY(outcome.wire.json()["status"] == "error");
    QCOMPARE(outcome.closed, closed);
    // talk() has destroyed its socket by now, so kept connections have to disappear from the count
    // too.
    QTRY_COMPARE(server->openConnections(), 0);
}

void LocalApiLimitsTest::keptConnectionServesInTurn()
{
    ApiWorld world;
    LocalHttpServer* server = world.api().server();
    LocalHttpServer::Limits limits = server->limits();
    limits.headTimeoutMs = 500;
    server->setLimits(limits);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, world.port());
    QVERIFY(socket.waitForConnected(3000));
    // Two requests in one write: answered one after the other on the same connection.
    socket.write(head("GET", "/health", {}) + head("GET", "/api/v1/reservations?query=zz", world.token));
    QByteArray data;
    // The macro evaluates its expression repeatedly, and each round appends the bytes that arrived
    // since the last one.
    QTRY_VERIFY((data += socket.readAll()).count("HTTP/1.1 200 OK") == 2);
    // The reservation answer must come last, which shows that the answers keep the order of the
    // requests.
    QVERIFY(data.endsWith(R"({"status":"ok","count":0,"reservations":[]})"));
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    // A kept connection that stays quiet is closed without a word.
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() != QAbstractSocket::ConnectedState, TestWaits::kCeilingMs);
    // Unlike a head that was begun and not finished, which gets a 408, a quiet connection receives
    // no bytes before the close.
    QVERIFY(socket.readAll().isEmpty());
}

// Fills the server to its cap twice: with connections still waiting for a head, where one can be
// displaced, and with requests under way, where the newcomer is turned away.
void LocalApiLimitsTest::connectionCap()
{
    ApiWorld world;
    LocalHttpServer* server = world.api().server();
    const int cap = server->limits().maxConnections;
    QCOMPARE(cap, 64);
    std::vector<std::unique_ptr<QTcpSocket>> held;
    // Connected without blocking: the server accepts on this same event loop.
    for (int i = 0; i < cap; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, world.port());
    }
    QTRY_COMPARE(server->openConnections(), cap);

    // They all wait for a head: one more takes the place of the one that waited longest.
    QCOMPARE(talk(world.port(), {head("GET", "/health", {})}, 0, 3000).wire.status, 200);
    QTRY_VERIFY(std::any_of(held.cbegin(), held.cend(),
                            [](const auto& socket) { return socket->state() != QAbstractSocket::ConnectedState; }));
    QTRY_VERIFY(server->openConnections() <= cap);
    held.clear();
    QTRY_COMPARE(server->openConnections(), 0);

    // Every one past its head (a body still coming): one more is closed as soon as it is
    // accepted, without an answer.
    const QByteArray started = head("POST", "/api/v1/ask", world.token, {"Content-Length: 100"}) + "{";
    for (int i = 0; i < cap; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket* socket = held.back().get();
        // The write waits for the connected signal because connecting doesn't block here. With the
        // socket as context, the handler goes away together with it.
        connect(socket, &QTcpSocket::connected, socket, [socket, started] { socket->write(started); });
        socket->connectToHost(QHostAddress::LocalHost, world.port());
    }
    QTRY_COMPARE(server->openConnections(), cap);
    // The open count alone could be reached before the heads are read; none may still await its
    // head, or the newcomer would displace it.
    QTRY_COMPARE(server->connectionsAwaitingHead(), 0);
    const Outcome refused = talk(world.port(), {head("GET", "/health", {})}, 0, 3000);
    QCOMPARE(refused.wire.status, 0);
    QVERIFY(refused.closed);
    // The full count shows that none of the held requests was given up for the refused one.
    QCOMPARE(server->openConnections(), cap);

    // Released, the API answers again.
    held.clear();
    QTRY_COMPARE(server->openConnections(), 0);
    QCOMPARE(world.get("/health").status, 200);
}

void LocalApiLimitsTest::bookingTextLimits_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("limit"); // 0: within its limit

    QTest::newRow("first_name at its limit") << QByteArray("first_name") << 100 << 0;
    QTest::newRow("first_name") << QByteArray("first_name") << 101 << 100;
    // These 1024000 characters and the JSON around them stay below the 1 MB body limit, so the
    // field's own limit is what refuses them.
    QTest::newRow("guest_name") << QByteArray("guest_name") << 10 * 1024 * 100 << 100;
    QTest::newRow("last_name") << QByteArray("last_name") << 101 << 100;
    QTest::newRow("doc_number") << QByteArray("doc_number") << 41 << 40;
    QTest::newRow("phone") << QByteArray("phone") << 41 << 40;
    QTest::newRow("email") << QByteArray("email") << 255 << 254;
    QTest::newRow("special_conditions") << QByteArray("special_conditions") << 1001 << 1000;
    QTest::newRow("allergies at its limit") << QByteArray("allergies") << 1000 << 0;
}

void LocalApiLimitsTest::bookingTextLimits()
{
    QFETCH(QByteArray, key);
    QFETCH(int, length);
    QFETCH(int, limit);
    ApiWorld world;
    const qsizetype guests = world.store->guests().size();
    // The dates are valid and the text is plain ASCII, so bytes equal characters and the length is
    // the one thing that varies between the rows of a field.
    const QByteArray body = "{\"" + key + "\":\"" + QByteArray(length, 'n')
                            + R"(","check_in":"2027-03-20","check_out":"2027-03-21"})";
    const Wire wire = world.post("/api/v1/reservations", body);
    if (limit == 0) {
        QCOMPARE(wire.status, 201);
        return;
    }
    QCOMPARE(wire.status, 400);
    QCOMPARE(wire.body, QByteArray(R"({"status":"error","message":"El campo )") + key
                            + " supera el límite de " + QByteArray::number(limit) + " caracteres.\"}");
    // The refusal must come before the guest is stored, or a rejected booking would leave a guest
    // record behind.
    QCOMPARE(world.store->guests().size(), guests);
}

TAVELO_TEST(LocalApiLimitsTest)
#include "LocalApiLimitsTest.moc"
