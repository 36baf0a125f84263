/*
 * Drives the gateway client against a local fake server and checks three places where its work
 * shows: the requests that arrive, the rows in the interactions table and the log. Sending follows
 * a strict order: arguments are checked, the dispatch row is written, and then the request goes
 * out. Linking first asks for the connection state, tries to create an unknown instance, and asks
 * to connect if that is refused. The phone and .env tests call static functions and need no
 * server. Tests that read the table set up their own environment first.
 */
#include "MessagingFixture.h"

#include "clients/ServiceLog.h"
#include "core/platform/LogCategories.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Messaging;

// The WhatsApp gateway client against a fake gateway: phone rules, the send body and its
// dispatch row, state words, QR linking, the .env file and today's chats.
class GatewayClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void phoneNumbers_data();
    void phoneNumbers();
    void environmentFile_data();
    void environmentFile();
    void environmentFileLivesInConfigFolder();
    void sendWritesDispatchRowThenPosts();
    void sendRefusedStillLeavesRow();
    void sendRejectsBlankText();
    void sendWithoutDelay();
    void sendTimesOut();
    void shortKeyRefused();
    void connectionState_data();
    void connectionState();
    void unreachableGatewayIsError();
    void linkingCreatesUnknownInstance();
    void linkingFallsBackToConnect();
    void todayChats();
};

void GatewayClientTest::phoneNumbers_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Punctuation is removed, leaving 04141234567; then the leading 0 gives way to the country
    // code 58.
    QTest::newRow("national mobile") << "0414-123.45.67" << "584141234567";
    QTest::newRow("ten digits") << "4141234567" << "584141234567";
    // Seven digits lack the operator code as well, so 58 and 414 are both put in front: 1234567
    // becomes 584141234567.
    QTest::newRow("seven digits") << "1234567" << "584141234567";
    // Also seven digits, but they already start with 58, so nothing is added.
    QTest::newRow("seven digits with 58") << "5812345" << "5812345";
    QTest::newRow("international") << "+58 414 1234567" << "584141234567";
    // Everything from the "@" on is dropped for this kind of id. An @lid id in the next row is
    // trimmed but keeps its ending, and its digits are not treated as a phone number.
    QTest::newRow("chat id") << "584141234567@s.whatsapp.net" << "584141234567";
    QTest::newRow("lid kept whole") << " 123456789012345@lid " << "123456789012345@lid";
    // Input without digits gives an empty string, not a bare country code.
    QTest::newRow("no digits") << "sin número" << "";
}

void GatewayClientTest::phoneNumbers()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(EvolutionService::formatPhoneNumber(input), expected);
}

void GatewayClientTest::environmentFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    // The quotes are removed before the slash at the end. The key is not in the file and so keeps
    // its default.
    QTest::newRow("quoted, trailing slash")
        << QByteArray("EVOLUTION_API_URL=\"https://gw.example.org/\"\n") << "https://gw.example.org" << "DEFAULTKEY";
    // A name with nothing after the "=" does not wipe out the default.
    QTest::newRow("empty value keeps default") << QByteArray("EVOLUTION_API_URL=\nEVOLUTION_API_KEY=\n")
                                               << "http://default" << "DEFAULTKEY";
    // The commented line is ignored, and so are the lines without a name or without "=". Spaces
    // around the name and the value go first, then the quotes, while the space inside the quotes
    // stays.
    QTest::newRow("comments, blanks, single quotes")
        << QByteArray("# EVOLUTION_API_KEY=COMMENTED\n  EVOLUTION_API_KEY  =  'ABC DEF'  \n=x\nnoequals\n")
        << "http://default" << "ABC DEF";
    QTest::newRow("later line wins") << QByteArray("EVOLUTION_API_KEY=ONE\nEVOLUTION_API_KEY=TWO\nOTHER=3\n")
                                     << "http://default" << "TWO";
}

void GatewayClientTest::environmentFile()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral(".env")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes out what is still buffered, so that the function under test finds the full
    // content.
    file.close();
    // Both variables go in with the defaults and are overwritten just where the file has a value.
    QString url = QStringLiteral("http://default");
    QString key = QStringLiteral("DEFAULTKEY");
    QVERIFY(EvolutionService::readEnvironmentFile(file.fileName(), url, key));
    QTEST(url, "url");
    QTEST(key, "key");

    // A missing file is reported through the return value.
    QVERIFY(!EvolutionService::readEnvironmentFile(dir.filePath(QStringLiteral("missing.env")), url, key));
}

void GatewayClientTest::environmentFileLivesInConfigFolder()
{
    QTemporaryDir config;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString path = EvolutionService::environmentFilePath();
    // Put back before the checks, because a failing check leaves the function at once and would
    // leave the changed variable to later tests.
    qputenv("XDG_CONFIG_HOME", previous);
    QCOMPARE(path, QDir(config.path()).filePath(QStringLiteral("velmora/.env")));
    // The file must not lie below the working directory, unless the temporary config folder
    // happens to be there itself.
    QVERIFY(!path.startsWith(QDir::currentPath() + QLatin1Char('/')) || config.path().startsWith(QDir::currentPath()));
}

void GatewayClientTest::sendWritesDispatchRowThenPosts()
{
    Ops::Environment env;
    FakeGateway gateway;
    // Starts at -1 so that a handler that did not run can be told from one that found no rows.
    qint64 rowsWhenRequestArrived = -1;
    // Counts the rows at the moment the request arrives. A count of 1 proves that the row was
    // written before the message went out, which a check after the call could not show.
    gateway.server.setHandler(QStringLiteral("/message/sendText/inst"), [&](const FakeHttpServer::Request&) {
        rowsWhenRequestArrived = Ops::scalar(
            QStringLiteral("SELECT COUNT(*) FROM whatsapp_bot_interactions WHERE interaction_type = ?"),
            {QStringLiteral("whatsapp_bot_dispatch")});
        return FakeHttpServer::Reply{200, "{}"};
    });
    LogCapture log;
    // The instance name is trimmed before it goes into the path, while the message text keeps its
    // spaces, as the body below shows.
    QVERIFY(syncAwait(gateway.client().sendTextMessage(QStringLiteral(" inst "), QStringLiteral("0414-1234567"),
                                                       QStringLiteral("  Hola ñandú  "))));
    QCOMPARE(rowsWhenRequestArrived, 1);
    const auto request = gateway.server.requestsTo(QStringLiteral("/message/sendText/inst")).value(0);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.header("apikey"), kGatewayKey.toUtf8());
    QCOMPARE(request.header("content-type"), QByteArray("application/json"));
    // No delay was passed, so the 800 is the default. The letter ñ goes out as plain UTF-8 and not
    // as an escape.
    QCOMPARE(request.body, QByteArray(R"({"number":"584141234567","text":"  Hola ñandú  ","delay":800})"));
    const QVariantMap row = Ops::row(QStringLiteral("SELECT phone, contact_name, date FROM whatsapp_bot_interactions"));
    QCOMPARE(row.value(QStringLiteral("phone")).toString(), QStringLiteral("584141234567"));
    // A sent message knows the number but no name, so the column is NULL and not an empty text.
    QVERIFY(row.value(QStringLiteral("contact_name")).isNull());
    QCOMPARE(row.value(QStringLiteral("date")).toString(), Ops::today());
    QVERIFY(log.contains(QStringLiteral("EvolutionService: Mensaje enviado exitosamente a 584141234567")));
    QVERIFY(!log.contains(kGatewayKey));
}

// A key of a few characters is refused, not masked: nothing is sent with it, and the log keeps
// those letters wherever else they appear.
void GatewayClientTest::shortKeyRefused()
{
    Ops::Environment env;
    FakeGateway gateway;
    // Must exist before the client is made, since the refusal of the key is logged during
    // construction.
    LogCapture log;
    EvolutionService client(testDatabase(), gateway.server.baseUrl().toString(), QStringLiteral("a"));
    QVERIFY(log.contains(QStringLiteral("la clave de la pasarela tiene menos de 8 caracteres; no se usa")));
    QVERIFY(!syncAwait(client.sendTextMessage(QStringLiteral("inst"), QStringLiteral("04141234567"),
                                              QStringLiteral("Hola"))));
    QCOMPARE(gateway.server.requestCount(QStringLiteral("/message/sendText/inst")), 0);
    // The text contains the letter "a" several times. If the one-letter key were masked, those
    // letters would be replaced and the check below would fail.
    ServiceLog::write(lcBot(), QStringLiteral("una línea cualquiera"));
    QVERIFY(log.contains(QStringLiteral("una línea cualquiera")));
}

void GatewayClientTest::sendRefusedStillLeavesRow()
{
    Ops::Environment env;
    FakeGateway gateway;
    gateway.server.setJson(QStringLiteral("/message/sendText/inst"), 500, R"({"error":"boom"})");
    LogCapture log;
    QVERIFY(!syncAwait(
        gateway.client().sendTextMessage(QStringLiteral("inst"), QStringLiteral("584141234567"), QStringLiteral("x"))));
    // The row is written before the request, so it stays when the gateway refuses the message. A
    // row therefore means an attempt, not a delivery.
    QCOMPARE(Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM whatsapp_bot_interactions")), 1);
    QVERIFY(log.contains(QStringLiteral("EvolutionService send error (500): {\"error\":\"boom\"}")));
}

void GatewayClientTest::sendRejectsBlankText()
{
    Ops::Environment env;
    FakeGateway gateway;
    LogCapture log;
    // Spaces and a line break count as empty, just like the blank instance name in the next call.
    // Both are turned down before a row or a request exists.
    QVERIFY(!syncAwait(gateway.client().sendTextMessage(QStringLiteral("inst"), QStringLiteral("584141234567"),
                                                        QStringLiteral(" \n "))));
    QVERIFY(!syncAwait(
        gateway.client().sendTextMessage(QStringLiteral("  "), QStringLiteral("584141234567"), QStringLiteral("x"))));
    QVERIFY(log.contains(QStringLiteral("EvolutionService: Parámetros inválidos para envío de mensaje")));
    QCOMPARE(Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM whatsapp_bot_interactions")), 0);
    QCOMPARE(gateway.server.requests().size(), 0);
}

void GatewayClientTest::sendWithoutDelay()
{
    Ops::Environment env;
    FakeGateway gateway;
    gateway.server.setJson(QStringLiteral("/message/sendText/inst"), 200, "{}");
    // A delay of 0 leaves the field out of the body instead of sending a zero.
    QVERIFY(syncAwait(gateway.client().sendTextMessage(QStringLiteral("inst"), QStringLiteral("584141234567"),
                                                       QStringLiteral("x"), 0)));
    QCOMPARE(gateway.server.requests().value(0).body, QByteArray(R"({"number":"584141234567","text":"x"})"));
}

void GatewayClientTest::sendTimesOut()
{
    Ops::Environment env;
    FakeGateway gateway{ServiceTiming(0.01)}; // time-outs at 1/100
    FakeHttpServer::Reply silent;
    silent.hang = true;
    gateway.server.setReply(QStringLiteral("/message/sendText/inst"), silent);
    LogCapture log;
    QVERIFY(!syncAwait(
        gateway.client().sendTextMessage(QStringLiteral("inst"), QStringLiteral("584141234567"), QStringLiteral("x"))));
    // A time-out takes another path than a refusal and is logged as an exception, without a status
    // code.
    QVERIFY(log.contains(QStringLiteral("EvolutionService sendTextMessage exception: ")));
}

void GatewayClientTest::connectionState_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    // The state is read from inside "instance" and turned to lower case. In the next row it is
    // found at the top level.
    QTest::newRow("nested OPEN") << 200 << QByteArray(R"({"instance":{"state":"OPEN"}})") << "open";
    QTest::newRow("top-level state") << 200 << QByteArray(R"({"state":"connecting"})") << "connecting";
    // An answer without a state is read as closed.
    QTest::newRow("empty object") << 200 << QByteArray("{}") << "close";
    // A 404 has a word of its own because linking needs it to decide on creating the instance.
    // Another error status, like the 500 below, counts as closed.
    QTest::newRow("not found") << 404 << QByteArray("{}") << "not_found";
    QTest::newRow("server error") << 500 << QByteArray("{}") << "close";
    // The status is fine but the body has the wrong shape, which is an error and not a closed
    // connection.
    QTest::newRow("list instead of object") << 200 << QByteArray("[]") << "error";
}

void GatewayClientTest::connectionState()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    FakeGateway gateway;
    gateway.server.setJson(QStringLiteral("/instance/connectionState/inst"), status, body);
    QTEST(syncAwait(gateway.client().getConnectionState(QStringLiteral(" inst "))), "expected");
    const auto request = gateway.server.requests().value(0);
    QCOMPARE(request.method, QByteArray("GET"));
    // A GET has no body, so no content type is sent with it.
    QVERIFY(!request.hasHeader("content-type"));
    QCOMPARE(request.header("apikey"), kGatewayKey.toUtf8());
    // A blank name gives the same word as an instance the gateway doesn't know.
    QCOMPARE(syncAwait(gateway.client().getConnectionState(QStringLiteral("  "))), QStringLiteral("not_found"));
}

void GatewayClientTest::unreachableGatewayIsError()
{
    FakeGateway gateway;
    // Points at an address where nothing listens, so the connection itself fails and there is no
    // status code to read.
    EvolutionService closed(testDatabase(), OfflineServices::closed(), kGatewayKey);
    QCOMPARE(syncAwait(closed.getConnectionState(QStringLiteral("inst"))), QStringLiteral("error"));
    const QVariantMap linked = syncAwait(closed.connectOrGetQr(QStringLiteral("inst")));
    // Linking reports the failure inside the map it returns instead of passing an exception on to
    // the caller.
    QCOMPARE(linked.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
}

void GatewayClientTest::linkingCreatesUnknownInstance()
{
    FakeGateway gateway;
    gateway.server.setJson(QStringLiteral("/instance/connectionState/inst"), 404, "{}");
    // The code is given twice with different values to show which one counts: for a create answer
    // it is the nested one.
    gateway.server.setJson(QStringLiteral("/instance/create"), 201,
                           R"({"base64":"TOP","qrcode":{"base64":"NESTED","pairingCode":"PAIR"}})");
    const QVariantMap linked = syncAwait(gateway.client().connectOrGetQr(QStringLiteral("inst")));
    QCOMPARE(linked.value(QStringLiteral("status")).toString(), QStringLiteral("qrcode"));
    QCOMPARE(linked.value(QStringLiteral("base64")).toString(), QStringLiteral("NESTED"));
    QCOMPARE(linked.value(QStringLiteral("pairingCode")).toString(), QStringLiteral("PAIR"));
    // Creating the instance already delivered a code, so there is no reason to ask to connect as
    // well.
    QCOMPARE(gateway.server.requestCount(QStringLiteral("/instance/connect/inst")), 0);
    QCOMPARE(gateway.server.requestsTo(QStringLiteral("/instance/create")).value(0).body,
             QByteArray(R"({"instanceName":"inst","qrcode":true,"integration":"WHATSAPP-BAILEYS"})"));
}

void GatewayClientTest::linkingFallsBackToConnect()
{
    FakeGateway gateway;
    gateway.server.setJson(QStringLiteral("/instance/connectionState/inst"), 404, "{}");
    // Refusing the creation forces the second route, through the connect request.
    gateway.server.setJson(QStringLiteral("/instance/create"), 400, "{}");
    gateway.server.setJson(QStringLiteral("/instance/connect/inst"), 200,
                           R"({"base64":"TOP","qrcode":{"base64":"NESTED"}})");
    const QVariantMap linked = syncAwait(gateway.client().connectOrGetQr(QStringLiteral("inst")));
    QCOMPARE(linked.value(QStringLiteral("status")).toString(), QStringLiteral("qrcode"));
    // For a connect answer the top-level code wins, the reverse of the create answer above.
    QCOMPARE(linked.value(QStringLiteral("base64")).toString(), QStringLiteral("TOP"));
    QVERIFY(linked.value(QStringLiteral("pairingCode")).isNull());

    // State and creation still answer 404 and 400, so the call takes the same route again and
    // fails at its last step, whose status goes into the message.
    gateway.server.setJson(QStringLiteral("/instance/connect/inst"), 502, "{}");
    const QVariantMap refused = syncAwait(gateway.client().connectOrGetQr(QStringLiteral("inst")));
    QCOMPARE(refused.value(QStringLiteral("message")).toString(),
             QStringLiteral("No se pudo obtener el código QR (Código 502)."));
}

void GatewayClientTest::todayChats()
{
    Ops::Environment env;
    FakeGateway gateway;
    const qint64 todaySeconds = Ops::fixedNow().toSecsSinceEpoch();
    // Three chats count as today's: one with a time in seconds, one with a date text and "id"
    // instead of "remoteJid", and one in milliseconds. The group chat is left out although it is
    // from today, 1000 seconds falls on 1 January 1970, and the last entry is not an object.
    const QByteArray body = QStringLiteral(R"({"chats":[
        {"remoteJid":"584141110001@s.whatsapp.net","name":"Ana","conversationTimestamp":%1},
        {"id":"584141110002@s.whatsapp.net","updatedAt":"%3T08:00:00.000Z"},
        {"remoteJid":"584141110003@s.whatsapp.net","conversationTimestamp":%2},
        {"remoteJid":"1203630@g.us","conversationTimestamp":%1},
        {"remoteJid":"584141110004@s.whatsapp.net","conversationTimestamp":1000},
        "not an object"]})")
                               .arg(todaySeconds)
                               .arg(todaySeconds * 1000)
                               .arg(Ops::today())
                               .toUtf8();
    gateway.server.setJson(QStringLiteral("/chat/findChats/inst"), 200, body);
    syncAwait(gateway.client().syncTodayChatsFromEvolution(QStringLiteral("inst")));
    // Ordering by phone gives the rows fixed places, so that 0 to 2 match the numbers ending in
    // 0001 to 0003.
    const auto rows = Ops::rows(QStringLiteral(
        "SELECT phone, contact_name, interaction_type FROM whatsapp_bot_interactions ORDER BY phone"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).value(QStringLiteral("phone")).toString(), QStringLiteral("584141110001"));
    QCOMPARE(rows.at(0).value(QStringLiteral("contact_name")).toString(), QStringLiteral("Ana"));
    QCOMPARE(rows.at(1).value(QStringLiteral("phone")).toString(), QStringLiteral("584141110002"));
    QCOMPARE(rows.at(2).value(QStringLiteral("phone")).toString(), QStringLiteral("584141110003"));
    QCOMPARE(rows.at(2).value(QStringLiteral("interaction_type")).toString(), QStringLiteral("evolution_chat_sync"));
    // The request carries an empty object and thus no filter, so picking today's chats is left to
    // the client.
    QCOMPARE(gateway.server.requests().value(0).body, QByteArray("{}"));
}

// The moc include that follows is needed because the Q_OBJECT class is declared in this source
// file and not in a header.
TAVELO_TEST(GatewayClientTest)
#include "GatewayClientTest.moc"
