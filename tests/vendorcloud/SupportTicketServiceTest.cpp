#include "clients/ServiceTiming.h"
#include "clients/SupportTicketService.h"
#include "core/database/AppDatabase.h"

#include "fakes/FakeHttpServer.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace {

struct Part {
    QByteArray headers;
    QByteArray body;
    QByteArray name() const
    {
        const qsizetype at = headers.indexOf("name=\"");
        return at < 0 ? QByteArray() : headers.mid(at + 6, headers.indexOf('"', at + 6) - at - 6);
    }
};

// The parts of a multipart/form-data body, in order.
QList<Part> partsOf(const FakeHttpServer::Request& request)
{
    const QByteArray type = request.header("Content-Type");
    QByteArray boundary = type.mid(type.indexOf("boundary=") + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    QList<Part> parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype at = request.body.indexOf(delimiter);
    while (at >= 0) {
        const qsizetype start = at + delimiter.size();
        if (request.body.mid(start, 2) == "--")
            break;
        const qsizetype next = request.body.indexOf(delimiter, start);
        if (next < 0)
            break;
        const QByteArray chunk = request.body.mid(start + 2, next - start - 4); // drop CRLFs around
        const qsizetype split = chunk.indexOf("\r\n\r\n");
        parts.append({chunk.left(split), chunk.mid(split + 4)});
        at = next;
    }
    return parts;
}

QByteArray names(const QList<Part>& parts)
{
    QByteArrayList list;
    for (const Part& part : parts)
        list << part.name();
    return list.join(',');
}

} // namespace

// The ticket client against a local fake of the vendor's ticket endpoint.
class SupportTicketServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void ticketFromJson();
    void messageFromJson();
    void labels();
    void formChecks_data();
    void formChecks();
    void listQuery_data();
    void listQuery();
    void listAnswers_data();
    void listAnswers();
    void details_data();
    void details();
    void createSendsFieldsThenFiles();
    void createAnswers_data();
    void createAnswers();
    void replySendsFields();
    void replyAnswers_data();
    void replyAnswers();
    void sendLimitRunsUntilHeaders();

private:
    std::unique_ptr<TestAppData> m_data;
    std::unique_ptr<FakeHttpServer> m_vendor;
    SupportTicketService m_tickets{testDatabase(), OfflineServices::cloudBase()};
};

void SupportTicketServiceTest::init()
{
    m_data = std::make_unique<TestAppData>();
    m_vendor = std::make_unique<FakeHttpServer>();
    QVERIFY(m_vendor->listen());
    syncAwait(testDatabase().saveSetting(QStringLiteral("cloud_api_url"),
                                         m_vendor->baseUrl().toString() + QStringLiteral("/api/")));
}

void SupportTicketServiceTest::cleanup()
{
    m_vendor.reset();
    m_data.reset();
}

void SupportTicketServiceTest::ticketFromJson()
{
    const auto parse = [](const char* text) { return SupportTicket::fromJson(OrderedJson::parse(text)); };
    const SupportTicket bare = parse(R"({"id":"42"})");
    QCOMPARE(bare.id, 42);
    QCOMPARE(bare.ticketNumber, QString());
    QCOMPARE(bare.subject, QString());
    QCOMPARE(bare.createdAt, QString());
    QCOMPARE(bare.category, QStringLiteral("tecnico"));
    QCOMPARE(bare.priority, QStringLiteral("media"));
    QCOMPARE(bare.status, QStringLiteral("abierto"));
    QCOMPARE(bare.messagesCount, 1);
    const auto parsed1 = parse(R"({"id":7.0})");
    QCOMPARE(parsed1.id, 0);
    const auto parsed2 = parse(R"({"messages_count":"3"})");
    QCOMPARE(parsed2.messagesCount, 3);
    const auto parsed3 = parse(R"({"messages_count":"tres"})");
    QCOMPARE(parsed3.messagesCount, 1);
    const auto parsed4 = parse(R"({"messages_count":null})");
    QCOMPARE(parsed4.messagesCount, 1);
    const auto parsed5 = parse(R"({"ticket_number":1024})");
    QCOMPARE(parsed5.ticketNumber, QStringLiteral("1024"));
    const auto parsed6 = parse(R"({"status":null,"subject":true})");
    QCOMPARE(parsed6.status, QStringLiteral("abierto"));
    const auto parsed7 = parse(R"({"subject":true})");
    QCOMPARE(parsed7.subject, QStringLiteral("true"));
}

void SupportTicketServiceTest::messageFromJson()
{
    const auto parse = [](const char* text) { return SupportTicketMessage::fromJson(OrderedJson::parse(text)); };
    const SupportTicketMessage bare = parse(R"({"id":3,"ticket_id":4,"message":"Hola"})");
    QCOMPARE(bare.senderType, QStringLiteral("client"));
    QVERIFY(!bare.isAdmin());
    QCOMPARE(bare.message, QStringLiteral("Hola"));
    const auto parsed8 = parse(R"({"sender_type":"admin"})");
    QVERIFY(parsed8.isAdmin());
    const auto parsed9 = parse(R"({"sender_type":"Admin"})");
    QVERIFY(!parsed9.isAdmin());
    const auto parsed10 = parse(R"({"attachments":"https://x/a.png"})");
    QVERIFY(parsed10.attachments.isEmpty());
    const auto parsed11 = parse(R"({"attachments":[5,"a.png"]})");
    QCOMPARE(parsed11.attachments, (QStringList{"5", "a.png"}));
    QVERIFY(SupportTicketMessage::isLocalAttachment(QStringLiteral("/home/u/a.png")));
    QVERIFY(SupportTicketMessage::isLocalAttachment(QStringLiteral("C:\\Users\\a.png")));
    QVERIFY(!SupportTicketMessage::isLocalAttachment(QStringLiteral("https://x/a.png")));
    SupportTicketMessage timed;
    timed.createdAt = QStringLiteral("2026-03-14 10:30:59");
    QCOMPARE(timed.shownTime(), QStringLiteral("2026-03-14 10:30"));
    timed.createdAt = QStringLiteral("2026-03-14");
    QCOMPARE(timed.shownTime(), QStringLiteral("2026-03-14"));
}

void SupportTicketServiceTest::labels()
{
    SupportTicket ticket;
    ticket.status = QStringLiteral("en_progreso");
    QCOMPARE(ticket.statusLabel(), QStringLiteral("En Progreso"));
    ticket.status = QStringLiteral("pausado");
    QCOMPARE(ticket.statusLabel(), QStringLiteral("pausado"));
    QCOMPARE(SupportTicket::categoryCardLabel(QStringLiteral("operativo")), QStringLiteral("Duda Operativa"));
    QCOMPARE(SupportTicket::categoryFormLabel(QStringLiteral("operativo")), QStringLiteral("Duda Operativa / Uso"));
    QCOMPARE(SupportTicket::categoryCardLabel(QStringLiteral("otra")), QStringLiteral("otra"));
    QCOMPARE(SupportTicket::listHeader(1), QStringLiteral("1 ticket registrado"));
    QCOMPARE(SupportTicket::listHeader(3), QStringLiteral("3 tickets registrados"));
    ticket.messagesCount = 1;
    QCOMPARE(ticket.messagesText(), QStringLiteral("1 mensaje"));
    ticket.messagesCount = 0;
    QCOMPARE(ticket.messagesText(), QStringLiteral("0 mensajes"));
    ticket.createdAt = QStringLiteral("2026-03-1");
    QCOMPARE(ticket.cardDate(), QString());
    ticket.createdAt = QStringLiteral("2026-03-14 10:30:00");
    QCOMPARE(ticket.cardDate(), QStringLiteral("2026-03-14"));
}

void SupportTicketServiceTest::formChecks_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("errors"); // which fields are refused
    QTest::newRow("all good") << "Asunto" << "a@" << "  0123456789  " << "";
    QTest::newRow("nine characters") << "Asunto" << "a@b" << " 012345678 " << "description";
    QTest::newRow("blank subject") << "   " << "a@b" << "0123456789" << "subject";
    QTest::newRow("no at sign") << "Asunto" << "correo" << "0123456789" << "email";
}

void SupportTicketServiceTest::formChecks()
{
    QFETCH(QString, subject);
    QFETCH(QString, email);
    QFETCH(QString, description);
    QFETCH(QString, errors);
    const SupportTicketFormErrors result = SupportTicketFormErrors::check(subject, email, description);
    QStringList refused;
    if (!result.subject.isEmpty())
        refused << QStringLiteral("subject");
    if (!result.email.isEmpty())
        refused << QStringLiteral("email");
    if (!result.description.isEmpty())
        refused << QStringLiteral("description");
    QCOMPARE(refused.join(','), errors);
    QCOMPARE(result.ok(), errors.isEmpty());
}

void SupportTicketServiceTest::listQuery_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("query");
    QTest::newRow("both") << "a@b.test" << "Posada Sol" << "action=list&email=a@b.test&tavelo_name=Posada%20Sol";
    QTest::newRow("neither") << "" << "" << "action=list";
    QTest::newRow("property only") << "" << "P" << "action=list&tavelo_name=P";
}

void SupportTicketServiceTest::listQuery()
{
    QFETCH(QString, email);
    QFETCH(QString, property);
    QFETCH(QString, query);
    m_vendor->setJson(QStringLiteral("/api/tickets.php"), 200, R"({"success":true,"tickets":[]})");
    syncAwait(m_tickets.fetchTickets(email, property));
    const FakeHttpServer::Request request = m_vendor->requestsTo(QStringLiteral("/api/tickets.php")).first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.query, query);
}

void SupportTicketServiceTest::listAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("count");
    QTest::newRow("two") << 200 << QByteArray(R"({"success":true,"tickets":[{"id":1},{"id":2,"subject":"B"}]})") << 2;
    QTest::newRow("no tickets key") << 200 << QByteArray(R"({"success":true})") << 0;
    QTest::newRow("null tickets") << 200 << QByteArray(R"({"success":true,"tickets":null})") << 0;
    QTest::newRow("success as text") << 200 << QByteArray(R"({"success":"true","tickets":[{"id":1}]})") << 0;
    QTest::newRow("success as 1") << 200 << QByteArray(R"({"success":1,"tickets":[{"id":1}]})") << 0;
    QTest::newRow("element not an object") << 200 << QByteArray(R"({"success":true,"tickets":[{"id":1},2]})") << 0;
    QTest::newRow("server error") << 500 << QByteArray(R"({"success":true,"tickets":[{"id":1}]})") << 0;
    QTest::newRow("not json") << 200 << QByteArray("<html>") << 0;
}

void SupportTicketServiceTest::listAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(int, count);
    m_vendor->setJson(QStringLiteral("/api/tickets.php"), status, answer);
    const QList<SupportTicket> tickets = syncAwait(m_tickets.fetchTickets({}, {}));
    QCOMPARE(tickets.size(), count);
    if (count == 2)
        QCOMPARE(tickets.at(1).subject, QStringLiteral("B"));
}

void SupportTicketServiceTest::details_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("messages"); // -1: no details
    QTest::newRow("two messages")
        << QByteArray(R"({"success":true,"ticket":{"id":9},"messages":[{"message":"a"},{"sender_type":"admin"}]})") << 2;
    QTest::newRow("null messages") << QByteArray(R"({"success":true,"ticket":{"id":9},"messages":null})") << 0;
    QTest::newRow("no messages") << QByteArray(R"({"success":true,"ticket":{"id":9}})") << 0;
    QTest::newRow("messages as text") << QByteArray(R"({"success":true,"ticket":{"id":9},"messages":"x"})") << -1;
    QTest::newRow("message not an object") << QByteArray(R"({"success":true,"ticket":{"id":9},"messages":[1]})") << -1;
    QTest::newRow("ticket missing") << QByteArray(R"({"success":true})") << -1;
    QTest::newRow("not successful") << QByteArray(R"({"success":false,"ticket":{"id":9}})") << -1;
}

void SupportTicketServiceTest::details()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, messages);
    m_vendor->setJson(QStringLiteral("/api/tickets.php"), 200, answer);
    const auto result = syncAwait(m_tickets.fetchTicketDetails(9));
    QCOMPARE(m_vendor->requestsTo(QStringLiteral("/api/tickets.php")).first().query,
             QStringLiteral("action=details&ticket_id=9"));
    QCOMPARE(result.has_value(), messages >= 0);
    if (result) {
        QCOMPARE(result->ticket.id, 9);
        QCOMPARE(result->messages.size(), messages);
    }
}

void SupportTicketServiceTest::createSendsFieldsThenFiles()
{
    QTemporaryDir folder;
    const QString first = folder.filePath(QStringLiteral("captura uno.png"));
    const QString second = folder.filePath(QStringLiteral("error.jpg"));
    for (const auto& [path, bytes] : {std::pair{first, QByteArray("PNG-BYTES")}, std::pair{second, QByteArray(3000, 'j')}}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    m_vendor->setJson(QStringLiteral("/api/tickets.php"), 200,
                      R"({"success":true,"message":"Creado","ticket_number":"TK-7","ticket_id":7})");
    const SupportTicketResult result = syncAwait(
        m_tickets.createTicket(QStringLiteral("Asunto"), QStringLiteral("tecnico"), QStringLiteral("alta"),
                               QStringLiteral("Descripción larga"), QStringLiteral("Ana"),
                               QStringLiteral("ana@inn.test"), QStringLiteral("+58 412"), QStringLiteral("Posada Sol"),
                               {first, folder.filePath(QStringLiteral("borrada.png")), second}));
    QVERIFY(result.success);
    QCOMPARE(result.message, QStringLiteral("Creado"));
    QCOMPARE(JsonText::textOf(result.ticketNumber), QStringLiteral("TK-7"));
    QCOMPARE(JsonText::encode(result.ticketId), QByteArray("7"));

    const FakeHttpServer::Request request = m_vendor->requestsTo(QStringLiteral("/api/tickets.php")).first();
    QCOMPARE(request.method, QByteArray("POST"));
    QVERIFY(request.query.isEmpty());
    QVERIFY(request.header("Content-Type").startsWith("multipart/form-data; boundary="));
    const QList<Part> parts = partsOf(request);
    QCOMPARE(names(parts), QByteArray("action,tavelo_name,contact_name,contact_email,contact_phone,subject,category,"
                                      "priority,message,attachments[],attachments[]"));
    QCOMPARE(parts.at(0).body, QByteArray("create"));
    QCOMPARE(parts.at(8).body, QStringLiteral("Descripción larga").toUtf8());
    QVERIFY(parts.at(9).headers.contains("filename=\"captura uno.png\""));
    QVERIFY(parts.at(9).headers.contains("Content-Type: application/octet-stream"));
    QVERIFY(parts.at(9).headers.contains("Content-Length: 9"));
    QCOMPARE(parts.at(9).body, QByteArray("PNG-BYTES"));
    QVERIFY(parts.at(10).headers.contains("filename=\"error.jpg\""));
    QCOMPARE(parts.at(10).body, QByteArray(3000, 'j'));

    // Without a phone the field is left out.
    syncAwait(m_tickets.createTicket(QStringLiteral("A"), QStringLiteral("tecnico"), QStringLiteral("media"),
                                     QStringLiteral("0123456789"), QStringLiteral("Ana"), QStringLiteral("a@b"),
                                     QString(), QStringLiteral("P"), {}));
    QCOMPARE(names(partsOf(m_vendor->requestsTo(QStringLiteral("/api/tickets.php")).last())),
             QByteArray("action,tavelo_name,contact_name,contact_email,subject,category,priority,message"));
}

void SupportTicketServiceTest::createAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused without message") << 200 << QByteArray(R"({"success":false})") << false << "Ticket procesado";
    QTest::newRow("accepted, no number") << 200 << QByteArray(R"({"success":true})") << true << "Ticket procesado";
    QTest::newRow("server error") << 500 << QByteArray("{}") << false << "Error del servidor (500): Internal Server Error";
    QTest::newRow("not an object") << 200 << QByteArray("[1]") << false
                                   << "Error de conexión con la nube de soporte: la respuesta no es un objeto JSON";
}

void SupportTicketServiceTest::createAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(bool, success);
    QFETCH(QString, message);
    m_vendor->setJson(QStringLiteral("/api/tickets.php"), status, answer);
    const SupportTicketResult result = syncAwait(m_tickets.createTicket(
        QStringLiteral("A"), QStringLiteral("tecnico"), QStringLiteral("media"), QStringLiteral("0123456789"),
        QStringLiteral("Ana"), QStringLiteral("a@b"), QString(), QStringLiteral("P"), {}));
    QCOMPARE(result.success, success);
    QCOMPARE(result.message, message);
    QVERIFY(result.ticketNumber.is_null());
}

void SupportTicketServiceTest::replySendsFields()
{
    QTemporaryDir folder;
    const QString image = folder.filePath(QStringLiteral("r.png"));
    QFile file(image);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("R");
    file.close();
    m_vendor->setJson(QStringLiteral("/api/tickets.php"), 200, R"({"success":true})");
    const SupportTicketResult result =
        syncAwait(m_tickets.replyTicket(12, QStringLiteral("Gracias"), QStringLiteral("Ana"), {image}));
    QVERIFY(result.success);
    QCOMPARE(result.message, QStringLiteral("Respuesta enviada"));
    const QList<Part> parts = partsOf(m_vendor->requestsTo(QStringLiteral("/api/tickets.php")).first());
    QCOMPARE(names(parts), QByteArray("action,ticket_id,sender_type,sender_name,message,attachments[]"));
    QCOMPARE(parts.at(0).body, QByteArray("reply"));
    QCOMPARE(parts.at(1).body, QByteArray("12"));
    QCOMPARE(parts.at(2).body, QByteArray("client"));
}

void SupportTicketServiceTest::replyAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused") << 200 << QByteArray(R"({"success":false,"message":"Ticket cerrado"})") << false
                             << "Ticket cerrado";
    QTest::newRow("server error") << 500 << QByteArray("{}") << false << "Error del servidor (500)";
    QTest::newRow("not json") << 200 << QByteArray("<html>") << false
                              << "Error enviando respuesta: la respuesta no es un objeto JSON";
}

void SupportTicketServiceTest::replyAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(bool, success);
    QFETCH(QString, message);
    m_vendor->setJson(QStringLiteral("/api/tickets.php"), status, answer);
    const SupportTicketResult result =
        syncAwait(m_tickets.replyTicket(1, QStringLiteral("x"), QStringLiteral("y"), {}));
    QCOMPARE(result.success, success);
    QCOMPARE(result.message, message);
}

void SupportTicketServiceTest::sendLimitRunsUntilHeaders()
{
    SupportTicketService tickets(testDatabase(), OfflineServices::cloudBase(), ServiceTiming(0.08)); // 25 s: 2 s
    // No answer at all: the limit ends the send.
    FakeHttpServer::Reply never;
    never.hang = true;
    m_vendor->setReply(QStringLiteral("/api/tickets.php"), never);
    SupportTicketResult result = syncAwait(tickets.replyTicket(1, QStringLiteral("x"), QStringLiteral("y"), {}));
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("Error enviando respuesta: tiempo de espera agotado (2000 ms)"));
    QCOMPARE(m_vendor->requestCount(QStringLiteral("/api/tickets.php")), 1);

    // Headers at once and the body only once the whole limit has passed after them: the limit
    // stopped at the headers, and the body is read to its end.
    FakeHttpServer::Reply slowBody;
    slowBody.body = R"({"success":true})";
    slowBody.bodyDelayMs = tickets.timing().scaled(SupportTicketService::sendTimeoutMs) + 500;
    m_vendor->setReply(QStringLiteral("/api/tickets.php"), slowBody);
    result = syncAwait(tickets.createTicket(QStringLiteral("A"), QStringLiteral("tecnico"), QStringLiteral("media"),
                                            QStringLiteral("0123456789"), QStringLiteral("Ana"), QStringLiteral("a@b"),
                                            QString(), QStringLiteral("P"), {}));
    QVERIFY2(result.success, qPrintable(result.message));
}

TAVELO_TEST(SupportTicketServiceTest)
#include "SupportTicketServiceTest.moc"
