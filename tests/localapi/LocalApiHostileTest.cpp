#include "LocalApiFixture.h"

#include "bot/LocalHttpServer.h"
#include "support/TestRegistry.h"

#include <memory>
#include <vector>

using namespace LocalApi;

// The local bot API against hostile clients over real loopback sockets: bodies that nest without
// end, client mistakes that must be told apart from our failures, answers never read, and
// clients that hold every slot with half a head.
class LocalApiHostileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void depthLimit_data();
    void depthLimit();
    void clientMistakes_data();
    void clientMistakes();
    void unreadAnswersCloseTheConnection();
    void halfHeadsCannotHoldEverySlot();
    void unreadPipelinesKeepCallersServed_data();
    void unreadPipelinesKeepCallersServed();
};

namespace {

QByteArray nested(int levels, char open, char close, const QByteArray& inner = {})
{
    return QByteArray(levels, open) + inner + QByteArray(levels, close);
}

// {"a":{"a":...{}...}}: `levels` objects, one inside the other.
QByteArray nestedObjects(int levels)
{
    QByteArray text;
    text.reserve(levels * 6 + 2);
    for (int i = 1; i < levels; ++i)
        text += "{\"a\":";
    text += "{}";
    text += QByteArray(levels - 1, '}');
    return text;
}

QByteArray post(const QByteArray& target, const QByteArray& contentType, const QByteArray& body,
                const QByteArray& token)
{
    QByteArray text = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Bot-Token: " + token + "\r\n";
    if (!contentType.isEmpty())
        text += "Content-Type: " + contentType + "\r\n";
    return text + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

qint64 stayCount()
{
    return Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM reservations"));
}

} // namespace

void LocalApiHostileTest::depthLimit_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("tooDeep");

    QTest::newRow("64 arrays") << nested(64, '[', ']') << true << false;
    QTest::newRow("65 arrays") << nested(65, '[', ']') << false << true;
    QTest::newRow("64 objects") << nestedObjects(64) << true << false;
    QTest::newRow("65 objects") << nestedObjects(65) << false << true;
    QTest::newRow("100,000 arrays") << nested(100000, '[', ']') << false << true;
    QTest::newRow("100,000 objects") << nestedObjects(100000) << false << true;
    QTest::newRow("100,000 open, never closed") << QByteArray(100000, '[') << false << true;
    QTest::newRow("40 open, never closed") << QByteArray(40, '[') << false << false;
    QTest::newRow("wide, not deep") << "[" + QByteArray("[1],").repeated(50000) + "[2]]" << true << false;
}

// Every reader of outside JSON goes through the one bounded parse: too deep is refused while
// parsing, without recursing, for both JSON types the readers use.
void LocalApiHostileTest::depthLimit()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    QFETCH(bool, tooDeep);
    const JsonText::Decoded decoded = JsonText::read(text);
    QCOMPARE(decoded.value.has_value(), accepted);
    QCOMPARE(decoded.refusal == JsonText::Refusal::TooDeep, tooDeep);
    QCOMPARE(decoded.refusal == JsonText::Refusal::NotJson, !accepted && !tooDeep);
    QCOMPARE(JsonText::decode(text).has_value(), accepted);
    QCOMPARE(JsonText::decodePlain(text).has_value(), accepted);
}

void LocalApiHostileTest::clientMistakes_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // the answer's message; for the webhook its reason

    const QByteArray json = "application/json";
    const QByteArray book = "/api/v1/reservations";
    const QString deep = QStringLiteral("El cuerpo de la solicitud anida más de 64 niveles de JSON.");
    const QString notJson = QStringLiteral("El cuerpo de la solicitud no es JSON válido.");
    const QString notObject = QStringLiteral("El cuerpo de la solicitud debe ser un objeto JSON.");
    const QString empty = QStringLiteral("El cuerpo de la solicitud está vacío: envíe un objeto JSON.");
    const QString wrongType = QStringLiteral("El cuerpo de la solicitud debe ser JSON (Content-Type: application/json).");
    const QString noRoom = QStringLiteral("No hay habitaciones disponibles.");
    const QString adultsRange =
        QStringLiteral("El campo adults no puede ser mayor que 4 (la capacidad de la habitación más grande).");
    const QString adultsWhole = QStringLiteral("El campo adults debe ser un número entero.");
    const QByteArray dates = R"("check_in":"2027-04-01","check_out":"2027-04-03")";

    QTest::newRow("100,000 nested arrays in a booking")
        << book << json << "{\"first_name\":" + nested(100000, '[', ']') + "}" << 400 << deep;
    QTest::newRow("100,000 nested objects to ask") << QByteArray("/api/v1/ask") << json << nestedObjects(100000) << 400
                                                   << deep;
    QTest::newRow("100,000 nested objects to the webhook")
        << QByteArray("/api/v1/evolution-webhook") << json << nestedObjects(100000) << 200 << deep;
    QTest::newRow("malformed") << book << json << QByteArray(R"({"first_name":)") << 400 << notJson;
    QTest::newRow("null") << book << json << QByteArray("null") << 400 << notObject;
    QTest::newRow("a list") << book << json << QByteArray("[1]") << 400 << notObject;
    QTest::newRow("NaN") << book << json << QByteArray(R"({"adults":NaN})") << 400 << notJson;
    QTest::newRow("1e400") << book << json << QByteArray(R"({"adults":1e400})") << 400 << notJson;
    QTest::newRow("lone surrogate") << book << json << QByteArray(R"({"first_name":"\ud800"})") << 400 << notJson;
    QTest::newRow("not UTF-8") << book << json << QByteArray("{\"first_name\":\"\xff\"}") << 400
                               << QStringLiteral("El cuerpo de la solicitud no es UTF-8 válido.");
    QTest::newRow("form") << book << QByteArray("application/x-www-form-urlencoded")
                          << QByteArray("first_name=Ana&adults=2") << 415 << wrongType;
    QTest::newRow("multipart") << book << QByteArray("multipart/form-data; boundary=x")
                               << QByteArray("--x\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--x--\r\n")
                               << 415 << wrongType;
    QTest::newRow("empty ask") << QByteArray("/api/v1/ask") << json << QByteArray() << 400 << empty;
    QTest::newRow("blank booking") << book << QByteArray() << QByteArray("  ") << 400 << empty;
    QTest::newRow("check-out 9999-12-31")
        << book << json << QByteArray(R"({"check_in":"2027-04-01","check_out":"9999-12-31"})") << 400
        << QStringLiteral("La estadía es demasiado larga: como máximo 365 noches.");
    QTest::newRow("check-in years ahead")
        << book << json << QByteArray(R"({"check_in":"2031-04-01"})") << 400
        << QStringLiteral("La fecha de entrada está demasiado lejos: se reserva hasta 730 días por adelantado.");
    QTest::newRow("adults 1e10") << book << json << "{\"adults\":1e10," + dates + "}" << 400 << adultsRange;
    QTest::newRow("adults 10000000000") << book << json << "{\"adults\":10000000000," + dates + "}" << 400
                                        << adultsRange;
    QTest::newRow("adults 2.7") << book << json << "{\"adults\":2.7," + dates + "}" << 400 << adultsWhole;
    QTest::newRow("adults as words") << book << json << "{\"adults\":\"dos\"," + dates + "}" << 400 << adultsWhole;
    QTest::newRow("adults true") << book << json << "{\"adults\":true," + dates + "}" << 400 << adultsWhole;
    QTest::newRow("children 5") << book << json << "{\"children\":5," + dates + "}" << 400
                                << QStringLiteral("El campo children no puede ser mayor que 4 (la capacidad de la "
                                                  "habitación más grande).");
    QTest::newRow("party larger than any room") << book << json << "{\"adults\":3,\"children\":2," + dates + "}"
                                                << 400 << noRoom;
    QTest::newRow("room that does not exist") << book << json << "{\"room_number\":\"999\"," + dates + "}" << 400
                                              << QStringLiteral("No hay una habitación 999.");
    QTest::newRow("first_name a number") << book << json << "{\"first_name\":5," + dates + "}" << 400
                                         << QStringLiteral("El campo first_name debe ser texto.");
    QTest::newRow("last_name an object") << book << json << "{\"last_name\":{\"a\":1}," + dates + "}" << 400
                                         << QStringLiteral("El campo last_name debe ser texto.");
    QTest::newRow("phone a list") << book << json << "{\"phone\":[1]," + dates + "}" << 400
                                  << QStringLiteral("El campo phone debe ser texto.");
    // Within the rules: the mistakes above are refused, not everything that looks unusual.
    QTest::newRow("adults 2.0, document as a number")
        << book << json << "{\"adults\":2.0,\"doc_number\":12345678," + dates + "}" << 201 << QString();
    QTest::newRow("adults as text, JSON without a content type")
        << book << QByteArray() << "{\"adults\":\"3\"," + dates + "}" << 201 << QString();
}

// Each mistake is a 4xx in the error shape (the webhook answers "ignored"), nothing is stored,
// and the program goes on answering.
void LocalApiHostileTest::clientMistakes()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, message);
    ApiWorld world;
    const qint64 stays = stayCount();
    const Wire answer = exchange(world.port(), post(target, contentType, body, world.token), 30000);
    QCOMPARE(answer.status, status);
    const OrderedJson reply = answer.json();
    if (status == 201) {
        QCOMPARE(stayCount(), stays + 1);
        return;
    }
    if (status == 200) {
        QVERIFY(reply["status"] == "ignored");
        QCOMPARE(JsonText::text(reply.value("reason", std::string())), message);
    } else {
        QVERIFY(reply["status"] == "error");
        QCOMPARE(JsonText::text(reply.value("message", std::string())), message);
    }
    QCOMPARE(stayCount(), stays);
    QCOMPARE(world.get("/health").status, 200);
}

// A client that pipelines requests and never reads the answers gets the next answer only once
// the previous one is taken; when nothing is taken within the write time, the connection goes,
// long before its requests are all answered (each answer here is 64 KB: the system takes a few
// megabytes for a peer that does not read, then nothing more).
void LocalApiHostileTest::unreadAnswersCloseTheConnection()
{
    ApiWorld world;
    world.aiAnswer = QString(64 * 1024, QLatin1Char('x'));
    LocalHttpServer* server = world.api().server();
    LocalHttpServer::Limits limits = server->limits();
    limits.writeTimeoutMs = 1500;
    server->setLimits(limits);

    QTcpSocket greedy;
    greedy.setReadBufferSize(1); // takes (almost) nothing from the system
    greedy.connectToHost(QHostAddress::LocalHost, world.port());
    QVERIFY(greedy.waitForConnected(5000));
    const QByteArray one = request("POST", "/api/v1/ask", R"({"message":"hola"})", {{"X-Bot-Token", world.token}});
    const int count = 1000;
    greedy.write(one.repeated(count));
    QTRY_COMPARE_WITH_TIMEOUT(server->openConnections(), 0, 40000);
    QVERIFY2(world.ai.requestCount(QStringLiteral("/api/chat")) < count / 2,
             qPrintable(QString::number(world.ai.requestCount(QStringLiteral("/api/chat")))));
    // Afterwards the API answers others.
    QCOMPARE(world.get("/health").status, 200);
}

// Seventy clients that send half a head and reconnect as soon as they are cut off: every health
// probe is still answered, each new connection taking the place of the one that waited longest.
void LocalApiHostileTest::halfHeadsCannotHoldEverySlot()
{
    ApiWorld world;
    LocalHttpServer* server = world.api().server();
    const quint16 port = world.port();
    std::vector<std::unique_ptr<QTcpSocket>> holders;
    int reconnects = 0;
    for (int i = 0; i < 70; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket* raw = socket.get();
        QObject::connect(raw, &QTcpSocket::connected, raw, [raw] { raw->write("GET /api/v1/info HTTP/1.1\r\nHo"); });
        QObject::connect(raw, &QTcpSocket::disconnected, raw, [raw, port, &reconnects] {
            ++reconnects;
            raw->connectToHost(QHostAddress::LocalHost, port);
        });
        raw->connectToHost(QHostAddress::LocalHost, port);
        holders.push_back(std::move(socket));
    }
    QTRY_COMPARE(server->openConnections(), server->limits().maxConnections);
    QTRY_VERIFY(reconnects > 0);

    int answered = 0;
    for (int probe = 0; probe < 50; ++probe) {
        if (exchange(port, request("GET", "/health"), 10000).status == 200)
            ++answered;
    }
    QCOMPARE(answered, 50);
    for (auto& socket : holders)
        socket->disconnect();
    holders.clear();
    QTRY_COMPARE(server->openConnections(), 0);
}

void LocalApiHostileTest::unreadPipelinesKeepCallersServed_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("withToken");
    QTest::newRow("health, no token") << QByteArray("/health") << false;
    QTest::newRow("reservations, token") << QByteArray("/api/v1/reservations?query=zz") << true;
}

// Seventy clients pipeline requests as fast as they are taken, never read an answer and
// reconnect as soon as they are cut off. What the server holds of their input stays within a head
// per connection, each is closed once its answers have gone unread for the write time (the
// system's buffers would take megabytes first), and health probes and authorized calls are
// answered meanwhile, each taking the place of a connection that leaves its answers unread.
void LocalApiHostileTest::unreadPipelinesKeepCallersServed()
{
    QFETCH(QByteArray, target);
    QFETCH(bool, withToken);
    ApiWorld world;
    LocalHttpServer* server = world.api().server();
    LocalHttpServer::Limits limits = server->limits();
    limits.writeTimeoutMs = 1500;
    server->setLimits(limits);
    const quint16 port = world.port();
    const QByteArray burst =
        request("GET", target, {}, withToken ? QList<QPair<QByteArray, QByteArray>>{{"X-Bot-Token", world.token}}
                                             : QList<QPair<QByteArray, QByteArray>>{})
            .repeated(1000);

    std::vector<std::unique_ptr<QTcpSocket>> flooders;
    int cutOff = 0;
    for (int i = 0; i < 70; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket* raw = socket.get();
        raw->setReadBufferSize(1); // takes (almost) nothing of its answers
        const auto topUp = [raw, burst] {
            if (raw->state() == QAbstractSocket::ConnectedState && raw->bytesToWrite() < burst.size())
                raw->write(burst);
        };
        QObject::connect(raw, &QTcpSocket::connected, raw, topUp);
        QObject::connect(raw, &QTcpSocket::bytesWritten, raw, topUp);
        QObject::connect(raw, &QTcpSocket::disconnected, raw, [raw, port, &cutOff] {
            ++cutOff;
            raw->connectToHost(QHostAddress::LocalHost, port);
        });
        raw->connectToHost(QHostAddress::LocalHost, port);
        flooders.push_back(std::move(socket));
    }
    QTRY_VERIFY(server->openConnections() >= limits.maxConnections - 1);
    // Connections are closed for their unread answers, not left to the system's buffers.
    QTRY_VERIFY(cutOff >= 70);

    int health = 0;
    int authorized = 0;
    for (int probe = 0; probe < 20; ++probe) {
        if (exchange(port, request("GET", "/health")).status == 200)
            ++health;
        if (world.get("/api/v1/reservations?query=zz").status == 200)
            ++authorized;
        QVERIFY2(server->bufferedInput() <= qint64(server->openConnections()) * limits.maxHeadBytes,
                 qPrintable(QString::number(server->bufferedInput())));
    }
    QCOMPARE(health, 20);
    QCOMPARE(authorized, 20);

    for (auto& socket : flooders)
        socket->disconnect();
    flooders.clear();
    QTRY_COMPARE(server->openConnections(), 0);
    QCOMPARE(server->bufferedInput(), qint64(0));
}

TAVELO_TEST(LocalApiHostileTest)
#include "LocalApiHostileTest.moc"
