/*
 * Drives the WhatsApp agent's listener against a fake gateway and a fake AI, and checks what is
 * stored, what the guest is sent and what is logged. AgentWorld saves settings, loads a store and
 * wires the bot's services to it; a test then hands over guest messages by webhook payload, poll
 * answer, socket frame or a direct call. The listener gathers a contact's messages during a
 * debounce, asks the AI, books from the tags in its answer and posts the reply to the gateway.
 * This runs asynchronously, so tests wait on request counts before reading the store or a request
 * body. Other tests call BotBookings directly, with no message involved.
 */
#include "MessagingFixture.h"

#include "bot/BotBookings.h"
#include "bot/BotServices.h"
#include "bot/BotWiring.h"
#include "bot/WhatsappBotListenerService.h"
#include "clients/AiService.h"
#include "fakes/FakeWebSocketServer.h"
#include "support/TestRegistry.h"

#include "core/database/AppDatabase.h"
#include "providers/PaymentReceipts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>
#include <QWebSocket>

#include <sqlite3.h>

using namespace Messaging;

// The WhatsApp agent end to end: a guest message through each transport, one agent turn on a
// fake AI, the booking it makes and the reply it sends; and the booking rules on their own.
class AgentListenerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds the tests through these private slots. A slot whose name ends in `_data` is
    // not a test: it is called before its namesake to supply the rows, and the namesake then runs
    // once for each row. Both names must therefore change together.
    void webhookMessageBooksAndReplies();
    void pollSeedsThenAnswersNewMessages();
    void webSocketEventsAndPings();
    void agentSwitchedOffDuringDebounce();
    void burstGivesOneTurn();
    void onlyFreeRoomsAreBooked();
    void statusAndReferenceRules();
    void tagScanner_data();
    void tagScanner();
    void tagScanStaysLinear();
    void noTagTextReachesTheGuest_data();
    void noTagTextReachesTheGuest();
    void severalTagsEachBookedOrTold();
    void bookingSplits();
    void impossibleBookingsStoreNothing_data();
    void impossibleBookingsStoreNothing();
    void reportedDeposit_data();
    void reportedDeposit();
    void guestToldWhyNothingWasBooked_data();
    void guestToldWhyNothingWasBooked();
    void guestToldWhichRoomsWereLeftOut();
    void unreadableTagBooksNothing_data();
    void unreadableTagBooksNothing();
    void unreadableTagFallsBackToTheConversationAndSaysSo();
    void bookedWordingWithoutBookingIsTold_data();
    void bookedWordingWithoutBookingIsTold();
    void busyDatabaseStillAnswers_data();
    void busyDatabaseStillAnswers();
    void guestTextLoggedEscaped();
    void receiptsPrivateAndCapped();
    void receiptsCountedOnceThenKept();
    void contactsHeldAreBounded();
    void waitingTurnsAreBounded();
    void missingAiKeyLoggedOnce();
    void gatewayOutageLoggedOnceWithBackOff();
    void gatewayAnsweringWhatCannotBeUsed();
};

namespace {
// A reply is sent only after its turn has tried to book, so a count on this path is the usual sign
// that the store and the reply can be checked. The fakes match on the whole path.
const QString kSendPath = QStringLiteral("/message/sendText/tavelo-brisolta");
// The chat path of the Ollama API, asked because AgentWorld sets `ai_provider` to ollama.
const QString kAiPath = QStringLiteral("/api/chat");

// A gateway and an AI peer, a store whose agent answers through them.
struct AgentWorld {
    // The gateway's, the AI's and the listener's timings, 1/20 of the real ones unless a test says.
    ServiceTiming timing;
    // Members are built in this order and destroyed in reverse, so the environment exists before
    // the fakes and the store and is still there when they go.
    Ops::Environment env;
    // In a member initialiser `timing` means the member, not the constructor's parameter of the
    // same name. The member has to stay declared above this line, or the gateway would be built
    // from an uninitialised value.
    FakeGateway gateway{timing};
    FakeHttpServer ai;
    // Read by the AI's handler at each request, not when the handler is installed, so a test can
    // give the next turn another answer just by assigning here.
    QString aiAnswer = QStringLiteral("¡Listo!");
    // Also read at each request. A delay keeps a turn waiting at the AI while the test sends more
    // messages.
    int aiDelayMs = 0;
    // These three are pointers so that the destructor can end them in a chosen order and a test
    // can replace the services midway, as receiptsCountedOnceThenKept does.
    std::unique_ptr<TaveloProvider> store;
    std::unique_ptr<BotServices> services;
    std::unique_ptr<BotWiring> bot;

    // With `agentOn` false the store loads with the agent switched off, which lets a test set up
    // the gateway's answers first and start the listener itself. The order inside matters: fakes,
    // settings, store, services, wiring.
    explicit AgentWorld(bool agentOn = true, ServiceTiming timing = ServiceTiming(0.05)) : timing(timing)
    {
        // A QVERIFY here would only return from the constructor and let the test go on without its
        // AI, so a fake that cannot listen ends the run instead.
        if (!ai.listen())
            qFatal("fake AI: cannot listen");
        // The lambda keeps `this`, so it answers with whatever the world's fields hold when the
        // request arrives. A test may install its own handler on the same path, as
        // waitingTurnsAreBounded does.
        ai.setHandler(kAiPath, [this](const FakeHttpServer::Request&) {
            OrderedJson body;
            body["message"] = {{"content", JsonText::utf8(aiAnswer)}};
            FakeHttpServer::Reply reply;
            reply.body = JsonText::encode(body);
            reply.delayMs = aiDelayMs;
            return reply;
        });
        // By default a poll finds no messages, so the ones a test hands over are the only ones the
        // agent sees.
        gateway.server.setJson(QStringLiteral("/chat/findMessages/tavelo-brisolta"), 200, R"({"messages":{"records":[]}})");
        // Saved before the store is loaded below, so that its first load already finds them. The
        // AI's address can be written only because the fake is listening by now and has its port.
        syncAwait(testDatabase().saveMultipleSettings({
            {QStringLiteral("ai_agent_enabled"), agentOn ? QStringLiteral("true") : QStringLiteral("false")},
            {QStringLiteral("ai_enable_whatsapp_bot"), QStringLiteral("true")},
            {QStringLiteral("ai_provider"), QStringLiteral("ollama")},
            {QStringLiteral("ai_model"), QStringLiteral("llama3")},
            {QStringLiteral("ai_base_url"), ai.baseUrl().toString()},
            {QStringLiteral("whatsapp_notify_reservation"), QStringLiteral("false")},
        }));
        store = Ops::loadedStore(gateway.peers.store());
        LocalBotApiService::Options localApi = OfflineServices::localApi();
        // The services run on the same scale as the fakes. Tests count on this when they work out
        // how long a debounce takes: 2000 ms at the scale of 0.05 is 100 ms.
        localApi.timing = timing;
        services = std::make_unique<BotServices>(localApi);
        // Made last because it joins the store and the services, and reset first in the destructor
        // for the same reason.
        bot = std::make_unique<BotWiring>(*store, *services);
    }
    ~AgentWorld()
    {
        // The listener is stopped and waited for while the wiring and the store still exist, so a
        // poll or turn under way can end against live objects. The store itself goes only after
        // this body, as a member.
        syncAwait(services->listener().stop());
        bot.reset();
        services.reset();
        Ops::drain();
    }

    // Looked up at each call instead of being kept, since a test that rebuilds `services` would
    // otherwise be left with a reference to the old listener.
    WhatsappBotListenerService& listener() const { return services->listener(); }
};

// Builds one message record in the shape the gateway uses. The `id` is how a repeated message is
// recognised, so each new message in a test needs its own; the phone identifies the contact, and
// two messages with the default phone belong to the same conversation.
OrderedJson guestMessage(const QString& id, const QString& text, const QString& phone = QStringLiteral("584241112233"))
{
    OrderedJson record;
    // `fromMe` tells a guest's message from the account's own; a test that needs the latter flips
    // it afterwards. The contact's number is the part of `remoteJid` before the @.
    record["key"] = {{"id", JsonText::utf8(id)},
                     {"fromMe", false},
                     {"remoteJid", JsonText::utf8(phone + QStringLiteral("@s.whatsapp.net"))}};
    record["pushName"] = "Marta Díaz";
    record["message"] = {{"conversation", JsonText::utf8(text)}};
    return record;
}

// Picks out the stays the agent made by their origin, so reservations the store was seeded with do
// not disturb the counts. It reads the store's own list, not the database.
QList<Reservation> botStays(const TaveloProvider& store)
{
    QList<Reservation> found;
    for (const Reservation& reservation : store.reservations()) {
        if (reservation.origin == QLatin1String("bot_whatsapp"))
            found.append(reservation);
    }
    return found;
}

// A complete tag with some traps in it: the notes hold braces inside a string, the document has a
// letter, dots and a hyphen, and the guest's name is longer than the sender's name in
// guestMessage. Only the sentence before the bracket may reach the guest.
const QString kTag = QStringLiteral(
    R"(Perfecto, queda apartada. [PRE_RESERVA_JSON: {"guest_name":"Marta Díaz Peña","doc_number":"V-12.345.678",)"
    R"("rooms":["102"],"check_in":"2027-04-01","check_out":"2027-04-03","adults":2,"children":0,"plan_code":"EP",)"
    R"("paid_amount":0,"status":"pre_reservation","notes":"Bot {nota}","companions":[{"name":"Luis","age_group":"Adulto"}]}])");
} // namespace

// Follows one message the whole way: webhook, debounce, AI answer with a tag, stored stay, guest
// and companion, and the reply with the booking's code. It then hands over the same payload once
// more to check that the message id is remembered.
void AgentListenerTest::webhookMessageBooksAndReplies()
{
    AgentWorld world;
    world.aiAnswer = kTag;
    OrderedJson payload;
    payload["event"] = "MESSAGES_UPSERT";
    // The webhook nests the records under `data.messages`, while the socket event in
    // webSocketEventsAndPings has them directly in `data`. The listener takes both shapes.
    payload["data"] = {{"messages", OrderedJson::array({guestMessage(QStringLiteral("W1"), QStringLiteral("Quiero la 102"))})}};
    world.listener().handleWebhookPayload(payload);
    // Once the reply has arrived the booking is stored, since the reply quotes its code. The store
    // can be read from here on without further waits.
    QTRY_COMPARE_WITH_TIMEOUT(world.gateway.server.requestCount(kSendPath), 1, TestWaits::kCeilingMs);

    const QList<Reservation> stays = botStays(*world.store);
    QCOMPARE(stays.size(), 1);
    const Reservation stay = stays.first();
    QCOMPARE(stay.roomNumber, QStringLiteral("102"));
    QCOMPARE(stay.status, QStringLiteral("pre_reservation"));
    QCOMPARE(stay.checkInDate, QStringLiteral("2027-04-01"));
    QCOMPARE(stay.guestName, QStringLiteral("Marta Díaz Peña"));
    const auto body = jsonOf(world.gateway.server.requestsTo(kSendPath).at(0).body);
    QCOMPARE(JsonText::member(body, "delay").value_or(QString()), QStringLiteral("600"));
    QCOMPARE(JsonText::member(body, "number").value_or(QString()), QStringLiteral("584241112233"));
    // The tag is cut out and the blank before it trimmed, then the note follows after an empty
    // line. The code comes from the stored stay, so guest and reception hold the same one. With 0
    // children the room line speaks of adults only.
    QCOMPARE(JsonText::member(body, "text").value_or(QString()),
             QStringLiteral("Perfecto, queda apartada.\n\n✅ *Pre-Reserva registrada en el sistema con el código: ")
                 + stay.reservationCode
                 + QStringLiteral("* (visible en el Rack de Ocupación y en Recepción).\n• Habitación 102: 2 adultos"));
    // The tag's "V-12.345.678" is found under its digits alone. The name is the tag's, not the
    // sender's, and is split at the first blank: "Marta" and "Díaz Peña".
    const Guest guest = Ops::guestByDocument(*world.store, QStringLiteral("12345678"));
    QCOMPARE(guest.firstName, QStringLiteral("Marta"));
    QCOMPARE(guest.lastName, QStringLiteral("Díaz Peña"));
    // Two adults and one named companion give one companion row; the guest who books is not stored
    // as their own companion.
    QCOMPARE(syncAwait(world.store->getCompanions(stay.id)).size(), 1);
    // Counted once the gateway's answer is back, which can be a moment after it got the reply.
    QTRY_COMPARE(world.listener().repliesSent(), 1);
    QCOMPARE(world.listener().lastRepliedContact(), QStringLiteral("Marta Díaz (+584241112233)"));

    // The same message again (another transport) is dropped: another guest's message, sent after
    // it, is the next turn the agent gets.
    world.listener().handleWebhookPayload(payload);
    world.aiAnswer = QStringLiteral("Con gusto.");
    OrderedJson other;
    other["event"] = "MESSAGES_UPSERT";
    other["data"] = {{"messages", OrderedJson::array({guestMessage(QStringLiteral("W2"), QStringLiteral("Otra consulta"),
                                                                   QStringLiteral("584249998877"))})}};
    world.listener().handleWebhookPayload(other);
    QTRY_COMPARE(world.ai.requestCount(kAiPath), 2);
    // Had the repeated payload started a turn, it would have been due before this one, and the
    // request at index 1 would carry the first guest's text instead.
    QVERIFY(world.ai.requestsTo(kAiPath).at(1).body.contains("Otra consulta"));
}

// The first poll has to decide which messages still need an answer. Those newer than the account's
// own last message do, and they go to the AI as one turn, oldest first; whatever lies behind that
// message counts as answered.
void AgentListenerTest::pollSeedsThenAnswersNewMessages()
{
    AgentWorld world(false);
    // Newest first: two guest messages, then the account's own.
    OrderedJson own = guestMessage(QStringLiteral("P3"), QStringLiteral("Hola, bienvenida"));
    // Marks the record as sent by the account itself. P4 comes after it in the newest-first list,
    // so it is older than the account's message and must not be answered.
    own["key"]["fromMe"] = true;
    OrderedJson records = OrderedJson::array({guestMessage(QStringLiteral("P1"), QStringLiteral("segunda")),
                                              guestMessage(QStringLiteral("P2"), QStringLiteral("primera")), own,
                                              guestMessage(QStringLiteral("P4"), QStringLiteral("vieja"))});
    world.gateway.server.setJson(QStringLiteral("/chat/findMessages/tavelo-brisolta"), 200,
                                 JsonText::encode(OrderedJson{{"messages", {{"records", records}}}}));
    syncAwait(world.store->settings().saveSetting(QStringLiteral("ai_agent_enabled"), QStringLiteral("true")));
    // Starts the listener from the store's settings, hence after the setting was saved and after
    // the gateway was given its records. The other way round, the first poll could see an empty
    // list and there would be nothing to seed from.
    syncAwait(world.listener().syncWithProvider(*world.store));
    QVERIFY(world.listener().isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(world.gateway.server.requestCount(kSendPath), 1, TestWaits::kCeilingMs);
    // The question is the second entry of `messages`. It ends with the texts to be answered, so
    // comparing the end checks both which messages were taken and their order: P2 "primera" before
    // P1 "segunda", the reverse of the gateway's list.
    const QString user = JsonText::textOf(jsonOf(world.ai.requestsTo(kAiPath).at(0).body)["messages"][1]["content"]);
    QVERIFY2(user.endsWith(QStringLiteral("MENSAJE ACTUAL DEL HUÉSPED A RESPONDER:\nprimera\nsegunda")), qPrintable(user));
    QCOMPARE(world.gateway.server.requestsTo(QStringLiteral("/chat/findMessages/tavelo-brisolta")).at(0).body,
             QByteArray(R"({"limit":10})"));

    // A later poll hands over only what is new.
    records.insert(records.begin(), guestMessage(QStringLiteral("P0"), QStringLiteral("nueva")));
    // The answer still holds all the old records beside P0, so the listener must recognise them by
    // their ids; the list alone does not tell new from old.
    world.gateway.server.setJson(QStringLiteral("/chat/findMessages/tavelo-brisolta"), 200,
                                 JsonText::encode(OrderedJson{{"messages", {{"records", records}}}}));
    QTRY_COMPARE_WITH_TIMEOUT(world.ai.requestCount(kAiPath), 2, TestWaits::kCeilingMs);
    const QString second = JsonText::textOf(jsonOf(world.ai.requestsTo(kAiPath).at(1).body)["messages"][1]["content"]);
    // Only the part after the heading is compared. Earlier texts may appear further up as
    // conversation, but "nueva" has to be the only message up for an answer.
    QVERIFY(second.endsWith(QStringLiteral("RESPONDER:\nnueva")));
}

// Checks the socket transport from handshake to loss: the path and key, the opening packet, the
// answer to a ping, a message event, and the return to the socket after a spell of polling.
void AgentListenerTest::webSocketEventsAndPings()
{
    AgentWorld world(false);
    FakeWebSocketServer sockets;
    // The socket server is attached while the agent is still off, so the listener's first attempt
    // to connect already finds it.
    world.gateway.server.attachWebSocket(&sockets);
    syncAwait(world.store->settings().saveSetting(QStringLiteral("ai_agent_enabled"), QStringLiteral("true")));
    auto& listener = world.listener();
    syncAwait(listener.syncWithProvider(*world.store));
    QTRY_COMPARE_WITH_TIMEOUT(listener.connectionStatus(), QStringLiteral("listening"), TestWaits::kCeilingMs);
    QCOMPARE(sockets.handshakes().value(0).path, QStringLiteral("/tavelo-brisolta/socket.io/"));
    // The query is compared whole, which together with the next check shows that the gateway's key
    // travels in a header and not in the address.
    QCOMPARE(sockets.handshakes().value(0).query, QStringLiteral("EIO=4&transport=websocket"));
    QCOMPARE(sockets.handshakes().value(0).header("apikey"), kGatewayKey.toUtf8());
    // "40" is the Socket.IO packet that opens the default namespace; the client sends it before
    // any event can come through.
    QTRY_VERIFY(sockets.received().contains(QStringLiteral("40")));
    // Over HTTP the listener also asks the gateway to send message events to the socket. The body
    // gives the same two fields nested under `websocket` and again at the top level.
    QCOMPARE(world.gateway.server.requestsTo(QStringLiteral("/websocket/set/tavelo-brisolta")).value(0).body,
             QByteArray(R"({"websocket":{"enabled":true,"events":["MESSAGES_UPSERT"]},"enabled":true,)"
                        R"("events":["MESSAGES_UPSERT"]})"));

    // In the Engine.IO protocol the server sends "2" as a ping and the client must answer "3", or
    // the server drops the connection.
    sockets.sendText(QStringLiteral("2"));
    QTRY_VERIFY(sockets.received().contains(QStringLiteral("3")));
    OrderedJson frame = OrderedJson::array(
        {"MESSAGES_UPSERT", {{"data", OrderedJson::array({guestMessage(QStringLiteral("S1"), QStringLiteral("hola"))})}}});
    // "42" stands for a message that carries an event; after it comes a JSON array with the
    // event's name first and its payload second.
    sockets.sendText(QStringLiteral("42") + QString::fromUtf8(JsonText::encode(frame)));
    QTRY_COMPARE_WITH_TIMEOUT(world.gateway.server.requestCount(kSendPath), 1, TestWaits::kCeilingMs);

    sockets.closeClients();
    // The fallback has to be seen before the next wait. Otherwise "listening" could still be the
    // status from before the connection was closed, and the reconnection would go unchecked.
    QTRY_COMPARE_WITH_TIMEOUT(listener.connectionStatus(), QStringLiteral("polling_fallback"), TestWaits::kCeilingMs);
    QTRY_COMPARE_WITH_TIMEOUT(listener.connectionStatus(), QStringLiteral("listening"), TestWaits::kCeilingMs);
    syncAwait(listener.stop());
    QCOMPARE(listener.connectionStatus(), QStringLiteral("disconnected"));
}

// A turn has to look at the switch again when its debounce ends, not only when the message
// arrives. The message caught by the switch is dropped, not kept for later: the next question
// holds nothing of it.
void AgentListenerTest::agentSwitchedOffDuringDebounce()
{
    AgentWorld world;
    world.listener().processIncomingMessage(guestMessage(QStringLiteral("D1"), QStringLiteral("Primera consulta")));
    // With the store's signals blocked nobody is told of the change, so the listener is not
    // stopped by it and the turn itself must find the agent switched off. They stay blocked for
    // the rest of the test.
    world.store->blockSignals(true);
    syncAwait(world.store->settings().saveSetting(QStringLiteral("ai_agent_enabled"), QStringLiteral("false")));
    // A timer as long as the debounce (2 s, scaled), started after it: once it fired, so had the
    // debounce, and the turn was decided.
    QTimer witness;
    witness.setSingleShot(true);
    QSignalSpy elapsed(&witness, &QTimer::timeout);
    // At the world's scale of 0.05 this is 100 ms. It has to start after the message was handed
    // over, since the argument rests on the witness firing no earlier than the debounce.
    witness.start(world.timing.scaled(2000));
    QTRY_COMPARE(elapsed.size(), 1);

    // Switched on again, another guest's message is the first turn the agent gets.
    syncAwait(world.store->settings().saveSetting(QStringLiteral("ai_agent_enabled"), QStringLiteral("true")));
    world.listener().processIncomingMessage(
        guestMessage(QStringLiteral("D2"), QStringLiteral("Otra consulta"), QStringLiteral("584249998877")));
    QTRY_COMPARE(world.gateway.server.requestCount(kSendPath), 1);
    QCOMPARE(world.ai.requestCount(kAiPath), 1);
    const QByteArray asked = world.ai.requestsTo(kAiPath).at(0).body;
    // The first request the AI gets is the second guest's. A late turn for D1 would show either as
    // a second request or as its text in this body.
    QVERIFY(asked.contains("Otra consulta"));
    QVERIFY(!asked.contains("Primera consulta"));
}

// Messages within one debounce share a turn, and a contact has no two turns at once: one that
// comes in while the AI is being asked gets a turn of its own afterwards.
void AgentListenerTest::burstGivesOneTurn()
{
    AgentWorld world;
    world.aiAnswer = kTag;
    // The delay of 300 ms is three times the scaled debounce of 100 ms. B4's debounce therefore
    // ends while the AI still has B3's question, which is the case to be tested.
    world.aiDelayMs = 300;
    auto& listener = world.listener();
    listener.processIncomingMessage(guestMessage(QStringLiteral("B1"), QStringLiteral("uno")));
    listener.processIncomingMessage(guestMessage(QStringLiteral("B2"), QStringLiteral("dos")));
    QTRY_COMPARE_WITH_TIMEOUT(world.gateway.server.requestCount(kSendPath), 1, TestWaits::kCeilingMs);
    QCOMPARE(world.ai.requestCount(kAiPath), 1);
    QCOMPARE(botStays(*world.store).size(), 1);

    // A message that arrives while the contact's turn waits for the AI waits for that turn.
    world.aiAnswer = QStringLiteral("Con gusto");
    listener.processIncomingMessage(guestMessage(QStringLiteral("B3"), QStringLiteral("tres")));
    // The fake counts a request when it arrives, not when it is answered. B4 is thus sent while
    // the turn for B3 is still waiting.
    QTRY_COMPARE_WITH_TIMEOUT(world.ai.requestCount(kAiPath), 2, TestWaits::kCeilingMs);
    listener.processIncomingMessage(guestMessage(QStringLiteral("B4"), QStringLiteral("cuatro")));
    QTRY_COMPARE_WITH_TIMEOUT(world.gateway.server.requestCount(kSendPath), 3, TestWaits::kCeilingMs);
    // One turn for B1 and B2 together, one for B3 and one for B4 make three, the same as the
    // number of replies.
    QCOMPARE(world.ai.requestCount(kAiPath), 3);
}

// Takes every room but 102 off the market for three days and then tries two bookings: one that
// names rooms which do not exist, one that names none. Only the second may fall back on a free
// room.
void AgentListenerTest::onlyFreeRoomsAreBooked()
{
    AgentWorld world;
    const QDateTime from(QDate(2027, 5, 1), QTime(0, 0));
    // Kept as a list of its own, so the loop does not depend on what the store does with its rooms
    // while blocks are being made.
    const QList<Room> rooms = world.store->rooms();
    for (const Room& room : rooms) {
        if (room.roomNumber != QLatin1String("102"))
            syncAwait(world.store->createRoomBlock(room, from, from.addDays(3), QStringLiteral("Obra")));
    }
    // Room numbers that no room has are refused like taken rooms: nothing is put in their place.
    const OrderedJson unknown = OrderedJson::parse(
        R"({"guest_name":"Ana","rooms":["998","999"],"check_in":"2027-05-01","check_out":"2027-05-03","adults":2})");
    // A refusal comes back as a value too: `codes` is empty and `refusal` holds the text. Checking
    // only that there is a result would take it for a booking.
    const auto refused = syncAwait(BotBookings::create(unknown, QStringLiteral("584241112233"), world.store.get(),
                                                       QStringLiteral("Ana"), std::nullopt));
    QVERIFY(refused);
    QVERIFY(refused->codes.isEmpty());
    QCOMPARE(refused->refusal.value_or(QString()),
             QStringLiteral("No pudimos registrar la reserva: No hay habitaciones 998, 999."));
    QVERIFY(botStays(*world.store).isEmpty());

    // Naming none, the booking takes the one room free on the nights.
    const OrderedJson data = OrderedJson::parse(
        R"({"guest_name":"Ana","check_in":"2027-05-01","check_out":"2027-05-03","adults":2})");
    const auto created = syncAwait(BotBookings::create(data, QStringLiteral("584241112233"), world.store.get(),
                                                       QStringLiteral("Ana"), std::nullopt));
    // The room blocks run from 1 May for three days and cover both nights asked for, so 102 is the
    // only room that can be chosen.
    QVERIFY(created);
    QCOMPARE(created->codes.size(), 1);
    const QList<Reservation> stays = botStays(*world.store);
    QCOMPARE(stays.size(), 1);
    QCOMPARE(stays.first().roomNumber, QStringLiteral("102"));
}

// Checks what is made of doubtful data: a status the agent has no say over, a missing check-out,
// and a payment reference that looks like an amount.
void AgentListenerTest::statusAndReferenceRules()
{
    AgentWorld world;
    const OrderedJson data = OrderedJson::parse(
        R"({"guest_name":"Ana","rooms":["103"],"check_in":"2027-06-01","status":"checked_in",)"
        R"("paid_amount":0})");
    const auto created = syncAwait(BotBookings::create(data, QStringLiteral("5841"), world.store.get(), QString(),
                                                       std::nullopt));
    // The tag asked for "checked_in" with nothing paid, and the stay is stored as a
    // pre-reservation. The agent's word cannot check a guest in.
    QCOMPARE(created->status, QStringLiteral("pre_reservation"));
    const Reservation stay = botStays(*world.store).first();
    QCOMPARE(stay.status, QStringLiteral("pre_reservation"));
    // The tag gives no check-out, so the stay gets two nights: in on 2027-06-01, out on
    // 2027-06-03.
    QCOMPARE(stay.checkOutDate, QStringLiteral("2027-06-03"));
    QCOMPARE(stay.paidAmount, 0.0);

    const QList<BotBookings::HistoryEntry> history{
        {QStringLiteral("Huésped (Ana)"), QStringLiteral("Pagué, Referencia 125478, del 2027-07-01 al 2027-07-04")}};
    // Without a usable tag the booking is pieced together from what was said: the dates from the
    // guest's message, the room from the sentence naming "habitación 103".
    const auto extracted = BotBookings::extractFromConversation(history, *world.store, QStringLiteral("Ana"),
                                                                QStringLiteral("Tu pre-reserva en la habitación 103"),
                                                                QStringLiteral("listo"));
    QVERIFY(extracted);
    // The 125478 after "Referencia" is a payment's reference, not a sum. Read as an amount it
    // would have become a deposit and changed the status as well.
    QCOMPARE(JsonText::textOf((*extracted)["paid_amount"]), QStringLiteral("0.0"));
    QCOMPARE(JsonText::textOf((*extracted)["status"]), QStringLiteral("pre_reservation"));
    QCOMPARE(JsonText::textOf((*extracted)["rooms"][0]), QStringLiteral("103"));
    QCOMPARE(JsonText::textOf((*extracted)["check_in"]), QStringLiteral("2027-07-01"));
}

namespace {
// What a refusal row sets up before the guest writes.
enum class Setup { None, RoomTaken, RoomUnpriced, NoRoomAvailable };

// Brings the world into the state a refusal needs, before the first message is sent. Changes made
// by SQL go past the store, so each of those is followed by a full load; without it the store
// would still offer the old prices and rooms.
void prepare(AgentWorld& world, Setup setup)
{
    switch (setup) {
    case Setup::None:
        break;
    case Setup::RoomTaken: {
        const QDateTime from(QDate(2027, 4, 1), QTime(0, 0));
        // Holds room 102 from 2027-04-01 to 2027-04-03, the nights that the tags in the tests
        // using this setup ask for.
        syncAwait(world.store->createRoomBlock(Ops::roomByNumber(*world.store, QStringLiteral("102")), from,
                                               from.addDays(2), QStringLiteral("Obra")));
        break;
    }
    case Setup::RoomUnpriced: {
        const Room room = Ops::roomByNumber(*world.store, QStringLiteral("103"));
        // A price can come from a tariff or from the room type's base price, so both have to go.
        // The change is made by type and so reaches other rooms of the same type as 103.
        Ops::exec(QStringLiteral("DELETE FROM rate_tariffs WHERE room_type_id = ?"), {room.roomTypeId});
        Ops::exec(QStringLiteral("UPDATE room_types SET base_price = 0 WHERE id = ?"), {room.roomTypeId});
        syncAwait(world.store->loadAll());
        break;
    }
    case Setup::NoRoomAvailable:
        Ops::exec(QStringLiteral("UPDATE rooms SET status = 'occupied'"));
        syncAwait(world.store->loadAll());
        break;
    }
}
} // namespace

// Each row gives the agent's answer, the text left for the guest and the raw value of each tag.
// The values are text as found, not yet parsed, so unreadable ones appear here as well.
void AgentListenerTest::tagScanner_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("reply");      // what is left for the guest
    QTest::addColumn<QStringList>("values"); // each tag's value text

    // The brace in "a } b" is inside a string and must not end the object. Removing a tag leaves
    // the blanks on both sides of it, hence the two blanks in "Hola  fin".
    QTest::newRow("two tags, braces inside a string")
        << QStringLiteral(
               "Hola [PRE_RESERVA_JSON: {\"notes\":\"a } b\",\"c\":{\"d\":1}} ] fin [PRE_RESERVA_JSON:{\"x\":2}]")
        << QStringLiteral("Hola  fin")
        << QStringList{QStringLiteral("{\"notes\":\"a } b\",\"c\":{\"d\":1}}"), QStringLiteral("{\"x\":2}")};
    QTest::newRow("name in lower case") << QStringLiteral("Listo. [pre_reserva_json: {\"a\":1}]")
                                        << QStringLiteral("Listo.") << QStringList{QStringLiteral("{\"a\":1}")};
    QTest::newRow("blanks around the colon and inside the brackets")
        << QStringLiteral("Listo. [ Pre_Reserva_Json : {\"a\":1} ]") << QStringLiteral("Listo.")
        << QStringList{QStringLiteral("{\"a\":1}")};
    // An object that never closes takes everything to the end of the answer, so no half of it is
    // left over for the guest.
    QTest::newRow("unclosed object") << QStringLiteral("¡Listo! [PRE_RESERVA_JSON: {\"rooms\":[\"102\"], \"x\": 1")
                                     << QStringLiteral("¡Listo!")
                                     << QStringList{QStringLiteral("{\"rooms\":[\"102\"], \"x\": 1")};
    QTest::newRow("an array") << QStringLiteral("Hecho. [PRE_RESERVA_JSON: [{\"a\":1}]] Gracias.")
                              << QStringLiteral("Hecho.  Gracias.") << QStringList{QStringLiteral("[{\"a\":1}]")};
    QTest::newRow("a text value") << QStringLiteral("Hecho. [PRE_RESERVA_JSON: \"habitación ] 102\"]")
                                  << QStringLiteral("Hecho.") << QStringList{QStringLiteral("\"habitación ] 102\"")};
    QTest::newRow("bare words") << QStringLiteral("Hecho. [PRE_RESERVA_JSON: reserva 102] Gracias.")
                                << QStringLiteral("Hecho.  Gracias.") << QStringList{QStringLiteral("reserva 102")};
    // The object ends, but the bracket does not. What follows cannot be told from the tag's
    // remains, so the friendly closing words are given up along with it.
    QTest::newRow("no closing bracket") << QStringLiteral("Hecho. [PRE_RESERVA_JSON: {\"a\":1} Gracias por elegirnos.")
                                        << QStringLiteral("Hecho.") << QStringList{QStringLiteral("{\"a\":1}")};
    // The reply stops at the first tag that lacks its bracket, and neither B nor C comes back
    // after it. The search for tags still goes on, so the second booking is not lost.
    QTest::newRow("no closing bracket, another tag after")
        << QStringLiteral("A [PRE_RESERVA_JSON: {\"a\":1} B [PRE_RESERVA_JSON: {\"b\":2}] C") << QStringLiteral("A")
        << QStringList{QStringLiteral("{\"a\":1}"), QStringLiteral("{\"b\":2}")};
    // A marker without a value still counts as a tag with an empty value. That differs from no tag
    // at all, where the list stays empty.
    QTest::newRow("marker at the very end")
        << QStringLiteral("Listo [PRE_RESERVA_JSON:") << QStringLiteral("Listo") << QStringList{QString()};
    QTest::newRow("empty value") << QStringLiteral("Listo [PRE_RESERVA_JSON: ] y ya") << QStringLiteral("Listo  y ya")
                                 << QStringList{QString()};
    // Neither other bracketed notes nor a name without its last word count as tags, and the text
    // is left as it was.
    QTest::newRow("not a tag") << QStringLiteral("Hola [nota: 1] [PRE_RESERVA: 2]")
                               << QStringLiteral("Hola [nota: 1] [PRE_RESERVA: 2]") << QStringList();
    // The name is found without brackets and in any case, so "Pre reserva json:" in a sentence is
    // taken for a tag. "pre-reserva quedó" is not, because the word json does not follow.
    QTest::newRow("prose that starts like the name")
        << QStringLiteral("Su pre-reserva quedó lista. Pre reserva json: no.") << QStringLiteral("Su pre-reserva quedó lista.")
        << QStringList{QStringLiteral("no.")};
    // Without an opening bracket there is no closing one to look for. A complete JSON value then
    // marks the tag's end by itself, and the next line can stay.
    QTest::newRow("without brackets, the text after the value stays")
        << QStringLiteral("Listo.\nPRE_RESERVA_JSON: {\"a\":1}\nGracias.") << QStringLiteral("Listo.\n\nGracias.")
        << QStringList{QStringLiteral("{\"a\":1}")};
    QTest::newRow("without brackets or a JSON value, the rest is the tag's")
        << QStringLiteral("Listo. PRE_RESERVA_JSON reserva 102, Ana") << QStringLiteral("Listo.")
        << QStringList{QStringLiteral("reserva 102, Ana")};
    // The backticks around the tag go with it, and so does a closing bracket that was never
    // opened.
    QTest::newRow("in backticks, then a closing bracket")
        << QStringLiteral("Listo. `PRE-RESERVA-JSON = {\"a\":1}]` Gracias.") << QStringLiteral("Listo.  Gracias.")
        << QStringList{QStringLiteral("{\"a\":1}")};
}

void AgentListenerTest::tagScanner()
{
    QFETCH(QString, answer);
    QFETCH(QString, reply);
    QFETCH(QStringList, values);
    const BotBookings::TagScan scan = BotBookings::scanTags(answer);
    QCOMPARE(scan.reply, reply);
    QCOMPARE(scan.values, values);
    // `dropped` counts tags beyond the limit that asked for something; no row here comes near that
    // number.
    QCOMPARE(scan.dropped, 0);
}

// One pass over the answer whatever it holds: tens of thousands of markers (unclosed, closed but
// unterminated, near misses) are read in one go; beyond the first few tags they are counted, not
// kept. A scan that went back over the answer for each marker would not end within the test's time.
void AgentListenerTest::tagScanStaysLinear()
{
    // The lead is what must remain in the first five cases. Its trailing blank is trimmed from the
    // reply, hence the comparison with the trimmed text.
    const QString lead = QStringLiteral("¡Listo! ");
    const int count = 20000;

    // The first object never closes, so it swallows the other 19,999 markers and there is a single
    // value. The next case does the same with an array.
    BotBookings::TagScan scan = BotBookings::scanTags(lead + QStringLiteral("[PRE_RESERVA_JSON: {").repeated(count));
    QCOMPARE(scan.reply, lead.trimmed());
    QCOMPARE(scan.values.size(), 1);

    scan = BotBookings::scanTags(lead + QStringLiteral("[PRE_RESERVA_JSON: [").repeated(count));
    QCOMPARE(scan.reply, lead.trimmed());
    QCOMPARE(scan.values.size(), 1);

    // Empty values ask for nothing: beyond the first few they are not counted as bookings left out.
    scan = BotBookings::scanTags(lead + QStringLiteral("[pre_reserva_json : {} x ").repeated(count));
    // Each object is complete but its bracket is missing, so the scan goes on to the next marker
    // every time. It keeps kMaxTags values, while the reply ends at the first marker.
    QCOMPARE(scan.reply, lead.trimmed());
    QCOMPARE(scan.values.size(), BotBookings::kMaxTags);
    QCOMPARE(scan.dropped, 0);

    scan = BotBookings::scanTags(lead + QStringLiteral("[PRE_RESERVA_JSON: {}]").repeated(count));
    QCOMPARE(scan.reply, lead.trimmed());
    QCOMPARE(scan.dropped, 0);

    scan = BotBookings::scanTags(lead + QStringLiteral("PRE-RESERVA-JSON={\"a\":1} ").repeated(count));
    QCOMPARE(scan.reply, lead.trimmed());
    // These values are not empty, so each one past the limit is a booking the guest may have been
    // promised. Of 20,000 tags, all but kMaxTags are reported as dropped.
    QCOMPARE(scan.dropped, count - BotBookings::kMaxTags);

    // Near misses of every spelling: letters, fillers and full-width forms that never end the name.
    const QString spelled = QStringLiteral("p r e\u200B-reserva\n_jso\uFF30").repeated(count) + QString(count * 50, QLatin1Char('P'));
    // The last character is a full-width P where an N is needed, so the name fails only at its
    // very end, after blanks, a zero-width space and a line break were skipped. The run of P's
    // then offers a possible first letter again and again.
    scan = BotBookings::scanTags(spelled);
    QCOMPARE(scan.reply, spelled.trimmed());
    QVERIFY(scan.values.isEmpty());

    // The same idea with brackets: names cut off before their last letter, then 20,000 opening
    // brackets, each of which might begin a tag.
    const QString nearMisses = QStringLiteral("[ PRE_RESERVA_JSO").repeated(count) + QString(count, QLatin1Char('['));
    scan = BotBookings::scanTags(nearMisses);
    QCOMPARE(scan.reply, nearMisses.trimmed());
    QVERIFY(scan.values.isEmpty());
}

// Lists the ways in which an agent may misspell the tag. Rows marked true differ only in brackets,
// separators, case or character forms and still have to be booked; the others hold no object that
// can be read.
void AgentListenerTest::noTagTextReachesTheGuest_data()
{
    QTest::addColumn<QString>("tag"); // after "¡Listo! Su reserva quedó registrada. "
    QTest::addColumn<bool>("booked"); // the tag reads as a booking of room 102

    // Names no guest and no adults, so these bookings also rest on the defaults for both.
    const QString object = QStringLiteral(R"({"rooms":["102"],"check_in":"2027-04-01","check_out":"2027-04-03"})");
    // The room and the check-in can be made out, but the object is cut short. It is not mended by
    // guesswork, so nothing is booked from it.
    QTest::newRow("unclosed object") << QStringLiteral(R"([PRE_RESERVA_JSON: {"rooms":["102"],"check_in":"2027-04-01")")
                                     << false;
    // The object inside the array would be a valid booking by itself. A tag whose value is not an
    // object is still refused as a whole.
    QTest::newRow("an array") << QStringLiteral("[PRE_RESERVA_JSON: [") + object + QStringLiteral("]]") << false;
    QTest::newRow("a text value") << QStringLiteral(R"([PRE_RESERVA_JSON: "habitación 102 del 1 al 3 de abril"])")
                                  << false;
    QTest::newRow("no closing bracket") << QStringLiteral("[PRE_RESERVA_JSON: ") + object << true;
    QTest::newRow("name in lower case") << QStringLiteral("[pre_reserva_json: ") + object + QStringLiteral("]") << true;
    QTest::newRow("a blank before the colon")
        << QStringLiteral("[PRE_RESERVA_JSON : ") + object + QStringLiteral("]") << true;
    QTest::newRow("20,000 unclosed markers") << QStringLiteral("[PRE_RESERVA_JSON: {").repeated(20000) << false;
    QTest::newRow("no colon") << QStringLiteral("[PRE_RESERVA_JSON ") + object + QStringLiteral("]") << true;
    QTest::newRow("no opening bracket") << QStringLiteral("PRE_RESERVA_JSON: ") + object << true;
    QTest::newRow("no brackets, = for the colon") << QStringLiteral("PRE_RESERVA_JSON=") + object << true;
    QTest::newRow("hyphens for the underscores") << QStringLiteral("PRE-RESERVA-JSON: ") + object << true;
    QTest::newRow("blanks between the words") << QStringLiteral("[Pre Reserva Json: ") + object + QStringLiteral("]")
                                              << true;
    QTest::newRow("a full-width colon") << QStringLiteral("[PRE_RESERVA_JSON\uFF1A") + object + QStringLiteral("]")
                                        << true;
    // The full-width forms look like ordinary brackets to a reader, so left in place they would
    // show the guest the tag just the same.
    QTest::newRow("full-width brackets") << QStringLiteral("\uFF3BPRE_RESERVA_JSON: ") + object +
                                                QStringLiteral("\uFF3D")
                                         << true;
    QTest::newRow("full-width letters")
        << QStringLiteral("[\uFF30\uFF32\uFF25_\uFF32\uFF25\uFF33\uFF25\uFF32\uFF36\uFF21_\uFF2A\uFF33\uFF2F\uFF2E: ") +
               object + QStringLiteral("]")
        << true;
    QTest::newRow("a zero-width space inside the name")
        << QStringLiteral("[PRE_RESER\u200BVA_JSON: ") + object + QStringLiteral("]") << true;
    QTest::newRow("a line break inside the name")
        << QStringLiteral("[PRE_RESERVA\n_JSON: ") + object + QStringLiteral("]") << true;
    QTest::newRow("in backticks") << QStringLiteral("`PRE_RESERVA_JSON: ") + object + QStringLiteral("`") << true;
    QTest::newRow("the name alone") << QStringLiteral("PRE_RESERVA_JSON") << false;
}

// Whatever shape the agent gave its tag, nothing of it reaches the guest: a booking it holds is
// made and told, one it does not hold is told as not stored.
void AgentListenerTest::noTagTextReachesTheGuest()
{
    QFETCH(QString, tag);
    QFETCH(bool, booked);
    AgentWorld world;
    const QString said = QStringLiteral("¡Listo! Su reserva quedó registrada.");
    world.aiAnswer = said + QLatin1Char(' ') + tag;
    world.listener().processIncomingMessage(guestMessage(QStringLiteral("N1"), QStringLiteral("Quiero la 102")));
    QTRY_COMPARE(world.gateway.server.requestCount(kSendPath), 1);
    // Holds the whole reply. The failure messages below print only its first 300 characters, as
    // one row's answer has 20,000 markers in it.
    const QString text =
        JsonText::member(jsonOf(world.gateway.server.requestsTo(kSendPath).at(0).body), "text").value_or(QString());
    QVERIFY2(!text.contains(QStringLiteral("JSON"), Qt::CaseInsensitive), qPrintable(text.left(300)));
    // A date or brace would betray leftovers of the tag's value even where its name was removed.
    // These checks come before the exact comparison, so a leak is reported as such.
    QVERIFY2(!text.contains(QLatin1Char('{')) && !text.contains(QStringLiteral("2027-04-01")),
             qPrintable(text.left(300)));
    const QList<Reservation> stays = botStays(*world.store);
    if (booked) {
        QCOMPARE(stays.size(), 1);
        // The tag does not say how many people come, so the stay is made and told with two adults.
        QCOMPARE(text, said + QStringLiteral("\n\n✅ *Pre-Reserva registrada en el sistema con el código: ") +
                           stays.first().reservationCode +
                           QStringLiteral("* (visible en el Rack de Ocupación y en Recepción).\n• Habitación 102: 2 "
                                          "adultos"));
    } else {
        QVERIFY(stays.isEmpty());
        // The agent's sentence gives neither room nor dates, and no stay comes of the conversation
        // either. Compare unreadableTagFallsBackToTheConversationAndSaysSo, where the sentence
        // gives both.
        QCOMPARE(text,
                 said + QStringLiteral("\n\n⚠️ No pudimos registrar la reserva: sus datos no se pudieron leer y "
                                       "no se guardó nada. Nuestro personal lo revisará y le escribirá."));
    }
}

// Several tags in one reply: each one that can be booked is, and the guest is told for each which
// was not, by its place in the reply.
void AgentListenerTest::severalTagsEachBookedOrTold()
{
    AgentWorld world;
    prepare(world, Setup::RoomTaken); // 102 held on 2027-04-01..03
    // One tag for each outcome: room 103 is free, room 102 is blocked on those nights, and the
    // last value is an array and not an object.
    world.aiAnswer = QStringLiteral(
        R"(Listo. [PRE_RESERVA_JSON: {"rooms":["103"],"check_in":"2027-04-01","check_out":"2027-04-03"}] )"
        R"(Y la otra: [PRE_RESERVA_JSON: {"rooms":["102"],"check_in":"2027-04-01","check_out":"2027-04-03"}] )"
        R"(Gracias. [PRE_RESERVA_JSON: ["202"]])");
    world.listener().processIncomingMessage(guestMessage(QStringLiteral("S1"), QStringLiteral("tres reservas")));
    QTRY_COMPARE(world.gateway.server.requestCount(kSendPath), 1);
    const QList<Reservation> stays = botStays(*world.store);
    QCOMPARE(stays.size(), 1);
    QCOMPARE(stays.first().roomNumber, QStringLiteral("103"));
    const QString text =
        JsonText::member(jsonOf(world.gateway.server.requestsTo(kSendPath).at(0).body), "text").value_or(QString());
    // The numbers give a tag's place in the answer, not its place among the successes or failures.
    // A reply with a single tag carries no such label. The doubled blanks are where the tags were
    // cut out.
    QCOMPARE(text,
             QStringLiteral("Listo.  Y la otra:  Gracias.\n\n✅ (Reserva 1 de 3) *Pre-Reserva registrada en el "
                            "sistema con el código: ") +
                 stays.first().reservationCode +
                 QStringLiteral("* (visible en el Rack de Ocupación y en Recepción).\n• Habitación 103: 2 "
                                "adultos\n\n⚠️ (Reserva 2 de 3) No "
                                "pudimos registrar la reserva: La habitación 102 no está disponible en esas "
                                "fechas.\n\n⚠️ (Reserva 3 de 3) No pudimos registrar la reserva: sus datos no se "
                                "pudieron leer y no se guardó nada. Nuestro personal lo revisará y le escribirá."));
}

// One tag for several rooms becomes one reservation for each room, with people, money, notes and
// companions shared out among them.
void AgentListenerTest::bookingSplits()
{
    AgentWorld world;
    // Five adults and one child for three rooms, a deposit of 90, two companions and a document
    // that is no number. There is no `status`, so it has to follow from the deposit.
    const OrderedJson data = OrderedJson::parse(
        R"({"guest_name":"Solo","doc_number":"S/N","rooms":["102","203","202"],"check_in":"2027-08-01",)"
        R"("check_out":"2027-08-03","adults":5,"children":1,"paid_amount":90,"notes":"N",)"
        R"("companions":[{"name":"Uno"},{"name":"Dos"}]})");
    const auto created = syncAwait(BotBookings::create(data, QStringLiteral("5841"), world.store.get(), QString(),
                                                       std::nullopt));
    QCOMPARE(created->codes.size(), 3);
    // Money was reported, so the stays are confirmed. In statusAndReferenceRules a deposit of 0
    // leaves a pre-reservation.
    QCOMPARE(created->status, QStringLiteral("confirmed"));
    QList<Reservation> stays;
    // The codes come in the order of the rooms in the tag. Looking each stay up by its code keeps
    // that order, which the checks by index below need.
    for (const QString& code : created->codes)
        stays.append(Ops::findIn(world.store->reservations(),
                                 [&](const Reservation& r) { return r.reservationCode == code; }));
    QCOMPARE(stays.at(0).roomNumber, QStringLiteral("102"));
    // Placed by capacity (4, 4 and 2): one adult each, the child with the first, the rest spread.
    QCOMPARE(stays.at(0).adults, 2);
    // Five adults: one to each of the three rooms, then the remaining two to the first and second,
    // which gives 2, 2 and 1. With the child the first room holds three of its four.
    QCOMPARE(stays.at(0).children, 1);
    QCOMPARE(stays.at(1).adults, 2);
    QCOMPARE(stays.at(2).adults, 1);
    QCOMPARE(stays.at(1).children, 0);
    // The 90 is split evenly, 30 to each of the three stays.
    QCOMPARE(stays.at(0).paidAmount, 30.0);
    QCOMPARE(stays.at(1).notes.value_or(QString()), QStringLiteral("N (Habitación 2 de 3 en reserva múltiple)"));
    // Companions are handed out one to a room in their order: "Uno" belongs to the first room,
    // "Dos" to the second, and none is left for the third.
    QCOMPARE(syncAwait(world.store->getCompanions(stays.at(1).id)).value(0).fullName, QStringLiteral("Dos"));
    QCOMPARE(syncAwait(world.store->getCompanions(stays.at(2).id)).size(), 0);
    // "S/N" leaves no digits, so the guest is stored under the document 00000000. A name of a
    // single word gets "WhatsApp" as its last name, so that the field is not empty.
    const Guest guest = Ops::guestByDocument(*world.store, QStringLiteral("00000000"));
    QCOMPARE(guest.lastName, QStringLiteral("WhatsApp"));
}

void AgentListenerTest::impossibleBookingsStoreNothing_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("unpriced"); // room 103 has no price

    // Today is 2027-03-10.
    QTest::newRow("stay in the past") << QByteArray(R"({"rooms":["103"],"check_in":"2026-12-01","check_out":"2026-12-03"})")
                                      << false;
    // A date that is present but cannot be read is refused. It is not replaced by a default, as a
    // missing check-out is.
    QTest::newRow("unreadable check-in") << QByteArray(R"({"rooms":["103"],"check_in":"abc"})") << false;
    QTest::newRow("check-out before check-in")
        << QByteArray(R"({"rooms":["103"],"check_in":"2027-06-01","check_out":"2027-05-01"})") << false;
    // An explicit 0 is not the same as leaving the field out, which would mean two adults.
    QTest::newRow("no adult") << QByteArray(R"({"rooms":["103"],"check_in":"2027-06-01","adults":0})") << false;
    QTest::newRow("room without a price")
        << QByteArray(R"({"rooms":["103"],"check_in":"2027-06-01","check_out":"2027-06-03","paid_amount":80})") << true;
}

// Compares the rows before and after instead of expecting none, because the seeded database
// already has guests and reservations. Guests are counted as well: a refusal must not leave behind
// a guest without a stay.
void AgentListenerTest::impossibleBookingsStoreNothing()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, unpriced);
    AgentWorld world;
    if (unpriced) {
        // Neither a tariff nor the room type prices room 103: the deposit would be lost at $0.
        const Room room = Ops::roomByNumber(*world.store, QStringLiteral("103"));
        Ops::exec(QStringLiteral("DELETE FROM rate_tariffs WHERE room_type_id = ?"), {room.roomTypeId});
        Ops::exec(QStringLiteral("UPDATE room_types SET base_price = 0 WHERE id = ?"), {room.roomTypeId});
        syncAwait(world.store->loadAll());
    }
    const qint64 guests = Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM guests"));
    const qint64 stays = Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM reservations"));
    const auto created = syncAwait(BotBookings::create(OrderedJson::parse(data.toStdString()), QStringLiteral("5841"),
                                                       world.store.get(), QStringLiteral("Ana"), std::nullopt));
    QVERIFY(created);
    QVERIFY(created->codes.isEmpty());
    // The optional is tested before it is read, so a missing refusal fails the check instead of
    // being undefined behaviour.
    QVERIFY(created->refusal && !created->refusal->isEmpty());
    QCOMPARE(Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM guests")), guests);
    QCOMPARE(Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM reservations")), stays);
}

// Covers both ways an amount can arrive, as the tag's own JSON value or as words in the
// conversation. In `paid`, -1 stands for a refusal and -2 for an amount that is accepted but then
// capped at the stay's total.
void AgentListenerTest::reportedDeposit_data()
{
    QTest::addColumn<QByteArray>("amount");      // the tag's "paid_amount" as JSON, empty: none
    QTest::addColumn<QString>("conversation");   // else the guest's message read by the heuristic
    QTest::addColumn<double>("paid");            // the deposit stored, or -1: refused, nothing stored
    QTest::addColumn<QString>("why");            // what the guest is told when refused

    const QString lead = QStringLiteral("No pudimos registrar la reserva: el monto del abono no es válido. ");
    QTest::newRow("none") << QByteArray() << QString() << 0.0 << QString();
    QTest::newRow("number") << QByteArray("20") << QString() << 20.0 << QString();
    QTest::newRow("text with decimals") << QByteArray(R"(" 20.50 ")") << QString() << 20.5 << QString();
    // Empty text and null are taken as no deposit, not as a bad one, so the booking goes ahead
    // with 0.
    QTest::newRow("empty text") << QByteArray(R"("")") << QString() << 0.0 << QString();
    QTest::newRow("null") << QByteArray("null") << QString() << 0.0 << QString();
    QTest::newRow("negative") << QByteArray("-40") << QString() << -1.0 << lead + QStringLiteral("No puede ser negativo.");
    QTest::newRow("words") << QByteArray(R"("veinte")") << QString() << -1.0
                           << lead + QStringLiteral("Escriba un número con punto decimal (ej. 45.50).");
    // In a tag the decimal comma is refused, while "20,5" in a guest's own sentence is read as
    // 20.5. A change to one reading must not spill over into the other.
    QTest::newRow("decimal comma") << QByteArray(R"("20,50")") << QString() << -1.0
                                   << lead + QStringLiteral("Escriba un número con punto decimal (ej. 45.50).");
    QTest::newRow("exponent") << QByteArray(R"("2e1")") << QString() << -1.0
                              << lead + QStringLiteral("Escriba un número con punto decimal (ej. 45.50).");
    QTest::newRow("true") << QByteArray("true") << QString() << -1.0
                          << lead + QStringLiteral("Escriba un número con punto decimal (ej. 45.50).");
    QTest::newRow("at the ceiling") << QByteArray("10000000") << QString() << -2.0 << QString();
    // The limit itself is allowed, as the row above shows; a single cent more is not.
    QTest::newRow("a cent above the ceiling") << QByteArray("10000000.01") << QString() << -1.0
                                              << lead + QStringLiteral("Debe ser como máximo $10,000,000.");
    QTest::newRow("conversation: readable") << QByteArray() << QStringLiteral("Hice el abono de 20,5 hoy") << 20.5
                                            << QString();
    QTest::newRow("conversation: beyond the ceiling")
        << QByteArray() << QStringLiteral("Hice el abono de 99999999999 hoy") << -1.0
        << lead + QStringLiteral("Debe ser como máximo $10,000,000.");
    // The number has 401 nines, far beyond the largest double of about 1.8e308. It has to be
    // refused as unreadable and must not turn into infinity or into no deposit.
    QTest::newRow("conversation: no number a double holds")
        << QByteArray() << QStringLiteral("Hice el abono de 9") + QString(400, QLatin1Char('9')) + QStringLiteral(" hoy")
        << -1.0 << lead + QStringLiteral("Escriba un número con punto decimal (ej. 45.50).");
}

// The deposit a guest reports is read as the payment forms read an amount; one the reader
// refuses books nothing and the guest is told why.
void AgentListenerTest::reportedDeposit()
{
    QFETCH(QByteArray, amount);
    QFETCH(QString, conversation);
    QFETCH(double, paid);
    QFETCH(QString, why);
    AgentWorld world;

    OrderedJson data;
    if (conversation.isEmpty()) {
        // The tag is put together as text so that the amount keeps its JSON type: 20 stays a
        // number, "20.50" a string, true a boolean. The brace is added last, after the optional
        // field.
        QByteArray tag = R"({"guest_name":"Ana Gil","rooms":["103"],"check_in":"2027-06-01","check_out":"2027-06-03")";
        if (!amount.isEmpty())
            tag += R"(,"paid_amount":)" + amount;
        data = OrderedJson::parse((tag + "}").toStdString());
    } else {
        const QList<BotBookings::HistoryEntry> history{
            {QStringLiteral("Huésped (Ana)"), conversation + QStringLiteral(", del 2027-06-01 al 2027-06-03")}};
        const auto extracted = BotBookings::extractFromConversation(
            history, *world.store, QStringLiteral("Ana Gil"), QStringLiteral("Tu pre-reserva en la habitación 103"),
            QStringLiteral("listo"));
        // A bad amount does not make the reading of the conversation fail. It is carried along and
        // refused by `create`, which can tell the guest why; an empty result would lose the
        // reason.
        QVERIFY(extracted);
        data = *extracted;
    }
    const qint64 guests = Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM guests"));
    const qint64 payments = Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM payments"));
    const auto created = syncAwait(BotBookings::create(data, QStringLiteral("5841"), world.store.get(),
                                                       QStringLiteral("Ana"), std::nullopt));
    QVERIFY(created);
    // An exact comparison of doubles is sound here, since `paid` is the very literal from the row
    // and was never calculated.
    if (paid == -1.0) {
        QVERIFY(created->codes.isEmpty());
        QCOMPARE(created->refusal.value_or(QString()), why);
        QCOMPARE(Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM guests")), guests);
        QVERIFY(botStays(*world.store).isEmpty());
        QCOMPARE(Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM payments")), payments);
        return;
    }
    QVERIFY(!created->refusal);
    QCOMPARE(created->codes.size(), 1);
    const Reservation stay = botStays(*world.store).first();
    if (paid == -2.0) // the ceiling is taken; the deposit is then capped at the stay's total
        QCOMPARE(stay.paidAmount, stay.totalAmount);
    else
        QCOMPARE(stay.paidAmount, paid);
    // A payment row goes with a deposit above zero only. A booking without one adds nothing to the
    // table.
    QCOMPARE(Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM payments")), payments + (stay.paidAmount > 0 ? 1 : 0));
}

void AgentListenerTest::guestToldWhyNothingWasBooked_data()
{
    QTest::addColumn<QString>("tag");
    // The enum is carried as an int, a type Qt Test can already store in a column, and is turned
    // back into a Setup by the test.
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("told");

    const QString lead = QStringLiteral("No pudimos registrar la reserva: ");
    // The environment's clock stands at 2027-03-10, so a check-in on 2027-02-01 has passed. It
    // does not matter that room 102 would be free.
    QTest::newRow("past dates") << QStringLiteral(R"({"rooms":["102"],"check_in":"2027-02-01","check_out":"2027-02-03"})")
                                << int(Setup::None)
                                << lead + QStringLiteral("La fecha de entrada ya pasó: la reserva debe comenzar hoy o "
                                                         "después.");
    QTest::newRow("deposit") << QStringLiteral(R"({"rooms":["102"],"check_in":"2027-04-01","paid_amount":"cien"})")
                             << int(Setup::None)
                             << QStringLiteral("No pudimos registrar la reserva: el monto del abono no es válido. "
                                               "Escriba un número con punto decimal (ej. 45.50).");
    QTest::newRow("room taken") << QStringLiteral(
                                       R"({"rooms":["102"],"check_in":"2027-04-01","check_out":"2027-04-03"})")
                                << int(Setup::RoomTaken)
                                << lead + QStringLiteral("La habitación 102 no está disponible en esas fechas.");
    QTest::newRow("room without a price")
        << QStringLiteral(R"({"rooms":["103"],"check_in":"2027-04-01","check_out":"2027-04-03"})")
        << int(Setup::RoomUnpriced) << lead + QStringLiteral("La habitación 103 no tiene tarifa configurada.");
    QTest::newRow("no room available") << QStringLiteral(R"({"check_in":"2027-04-01","check_out":"2027-04-03"})")
                                       << int(Setup::NoRoomAvailable)
                                       << lead + QStringLiteral("No hay habitaciones disponibles para esas fechas.");
    // One room is given as text and one as a number. Both count as room names, and the refusal
    // lists both.
    QTest::newRow("rooms that do not exist")
        << QStringLiteral(R"({"rooms":["901",902],"check_in":"2027-04-01"})") << int(Setup::None)
        << lead + QStringLiteral("No hay habitaciones 901, 902.");
    // The 9,999 repeats and the last one are all the same name, so the refusal speaks of one room
    // in the singular. Without dropping duplicates the guest would get a message with ten thousand
    // entries.
    QTest::newRow("one name ten thousand times")
        << QStringLiteral(R"({"rooms":[)") + QStringLiteral(R"("1",)").repeated(9999) +
               QStringLiteral(R"("1"],"check_in":"2027-04-01"})")
        << int(Setup::None) << lead + QStringLiteral("No hay una habitación 1.");
    // Four adults and four children are eight people for a room that holds four. The adults alone
    // would fit, so it is the sum that has to be checked.
    QTest::newRow("more people than the room holds")
        << QStringLiteral(R"({"rooms":["102"],"check_in":"2027-04-01","adults":4,"children":4})") << int(Setup::None)
        << lead + QStringLiteral("La habitación 102 admite como máximo 4 personas.");
    // Refused by the field's own limit, taken from the largest room, before the room asked for
    // comes into it. That is why the text differs from the row above.
    QTest::newRow("adults 50") << QStringLiteral(R"({"rooms":["102"],"check_in":"2027-04-01","adults":50})")
                               << int(Setup::None)
                               << lead + QStringLiteral("El campo adults no puede ser mayor que 4 (la capacidad de la "
                                                        "habitación más grande).");
    QTest::newRow("adults 2.5") << QStringLiteral(R"({"rooms":["102"],"check_in":"2027-04-01","adults":2.5})")
                                << int(Setup::None) << lead + QStringLiteral("El campo adults debe ser un número entero.");
    QTest::newRow("adults in words") << QStringLiteral(R"({"rooms":["102"],"check_in":"2027-04-01","adults":"muchos"})")
                                     << int(Setup::None)
                                     << lead + QStringLiteral("El campo adults debe ser un número entero.");
    QTest::newRow("a blank name") << QStringLiteral(R"({"guest_name":"   ","rooms":["102"],"check_in":"2027-04-01"})")
                                  << int(Setup::None) << lead + QStringLiteral("El nombre del huésped no puede estar vacío.");
    QTest::newRow("a name of 50,000 characters")
        << QStringLiteral(R"({"guest_name":")") + QString(50000, QLatin1Char('n')) +
               QStringLiteral(R"(","rooms":["102"],"check_in":"2027-04-01"})")
        << int(Setup::None) << lead + QStringLiteral("El campo guest_name supera el límite de 100 caracteres.");
    QTest::newRow("a name that is not text") << QStringLiteral(R"({"guest_name":{"a":1},"check_in":"2027-04-01"})")
                                             << int(Setup::None)
                                             << lead + QStringLiteral("El campo guest_name debe ser texto.");
    // One character more than allowed, so this row also pins down where the limit lies. The
    // companion's name below does the same with 101 against 100.
    QTest::newRow("long notes") << QStringLiteral(R"({"notes":")") + QString(1001, QLatin1Char('n')) +
                                       QStringLiteral(R"(","check_in":"2027-04-01"})")
                                << int(Setup::None)
                                << lead + QStringLiteral("El campo notes supera el límite de 1000 caracteres.");
    QTest::newRow("a companion's long name")
        << QStringLiteral(R"({"check_in":"2027-04-01","companions":[{"name":")") + QString(101, QLatin1Char('n')) +
               QStringLiteral(R"("}]})")
        << int(Setup::None) << lead + QStringLiteral("El campo name supera el límite de 100 caracteres.");
}

// Every refusal reaches the guest beside the agent's words, with nothing stored.
void AgentListenerTest::guestToldWhyNothingWasBooked()
{
    QFETCH(QString, tag);
    QFETCH(int, setup);
    QFETCH(QString, told);
    AgentWorld world;
    // Has to come before the message: some setups reload the store, and the booking must find the
    // room taken or unpriced from the start.
    prepare(world, Setup(setup));
    world.aiAnswer = QStringLiteral("Queda apartada. [PRE_RESERVA_JSON: ") + tag + QStringLiteral("]");
    OrderedJson payload;
    payload["event"] = "MESSAGES_UPSERT";
    payload["data"] = {{"messages", OrderedJson::array({guestMessage(QStringLiteral("P1"), QStringLiteral("Reserva"))})}};
    world.listener().handleWebhookPayload(payload);
    QTRY_COMPARE_WITH_TIMEOUT(world.gateway.server.requestCount(kSendPath), 1, TestWaits::kCeilingMs);
    QVERIFY(botStays(*world.store).isEmpty());
    const auto body = jsonOf(world.gateway.server.requestsTo(kSendPath).at(0).body);
    // The agent's sentence says the room is set aside although nothing was stored. It is kept as
    // written, and the reason follows after an empty line, so the guest does not go by the
    // sentence alone.
    QCOMPARE(JsonText::member(body, "text").value_or(QString()), QStringLiteral("Queda apartada.\n\n⚠️ ") + told);
}

// A booking for several rooms is not all or nothing: the free one is stored, and the guest is told
// which one is missing and why. The reply therefore carries both the confirmation and the warning.
void AgentListenerTest::guestToldWhichRoomsWereLeftOut()
{
    AgentWorld world;
    prepare(world, Setup::RoomTaken);
    world.aiAnswer = QStringLiteral(R"(Listo. [PRE_RESERVA_JSON: {"rooms":["102","103"],"check_in":"2027-04-01",)"
                                    R"("check_out":"2027-04-03","adults":2}])");
    world.listener().processIncomingMessage(guestMessage(QStringLiteral("L1"), QStringLiteral("dos habitaciones")));
    QTRY_COMPARE(world.gateway.server.requestCount(kSendPath), 1);
    const QList<Reservation> stays = botStays(*world.store);
    QCOMPARE(stays.size(), 1);
    QCOMPARE(stays.first().roomNumber, QStringLiteral("103"));
    // The party is placed again in the room left: both adults in 103.
    QCOMPARE(stays.first().adults, 2);
    const auto body = jsonOf(world.gateway.server.requestsTo(kSendPath).at(0).body);
    QCOMPARE(JsonText::member(body, "text").value_or(QString()),
             QStringLiteral("Listo.\n\n✅ *Pre-Reserva registrada en el sistema con el código: ") +
                 stays.first().reservationCode +
                 QStringLiteral("* (visible en el Rack de Ocupación y en Recepción).\n• Habitación 103: 2 adultos\n\n⚠️ "
                                "No todas las habitaciones pedidas quedaron reservadas: la habitación 102 no está "
                                "disponible en esas fechas."));
}

void AgentListenerTest::unreadableTagBooksNothing_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("said"); // the agent's words, before the note
    // 100,000 arrays inside one another. A parser that calls itself for each level could run out
    // of stack on this, so the depth has to be refused as any other unreadable value is.
    QTest::newRow("nested beyond the limit") << QStringLiteral("Hola. [PRE_RESERVA_JSON: {\"a\":") +
                                                    QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']')) +
                                                    QStringLiteral("}]")
                                             << QStringLiteral("Hola.");
    QTest::newRow("not JSON") << QStringLiteral("¡Listo! Su reserva quedó registrada. [PRE_RESERVA_JSON: {rooms: 102}]")
                              << QStringLiteral("¡Listo! Su reserva quedó registrada.");
}

// A tag that cannot be read is dropped (logged once), nothing is booked, and the reply says so
// whatever the agent wrote.
void AgentListenerTest::unreadableTagBooksNothing()
{
    QFETCH(QString, answer);
    QFETCH(QString, said);
    AgentWorld world;
    LogCapture log;
    world.aiAnswer = answer;
    world.listener().processIncomingMessage(guestMessage(QStringLiteral("T1"), QStringLiteral("hola")));
    QTRY_COMPARE(world.gateway.server.requestCount(kSendPath), 1);
    QVERIFY(botStays(*world.store).isEmpty());
    const auto body = jsonOf(world.gateway.server.requestsTo(kSendPath).at(0).body);
    // The warning follows even after a plain "Hola.", which promises no booking. The presence of a
    // tag is enough, since the agent meant to book something.
    QCOMPARE(JsonText::member(body, "text").value_or(QString()),
             said + QStringLiteral("\n\n⚠️ No pudimos registrar la reserva: sus datos no se pudieron leer y no se "
                                   "guardó nada. Nuestro personal lo revisará y le escribirá."));
    QCOMPARE(log.lines.filter(QStringLiteral("pre-reserva json parse error")).size(), 1);
}

// A tag that cannot be read leaves the booking to the reading of the conversation, and the guest is
// told so beside the booking it made.
void AgentListenerTest::unreadableTagFallsBackToTheConversationAndSaysSo()
{
    AgentWorld world;
    LogCapture log;
    // Holds all that the reading of the conversation needs: the room and both dates. The tag after
    // it has keys without quotes, which is not JSON.
    const QString said = QStringLiteral("Su pre-reserva en la habitación 103 quedó apartada del 2027-04-01 al 2027-04-03.");
    world.aiAnswer = said + QStringLiteral(" [PRE_RESERVA_JSON: {rooms: 103}]");
    world.listener().processIncomingMessage(guestMessage(QStringLiteral("U1"), QStringLiteral("Quiero la 103")));
    QTRY_COMPARE(world.gateway.server.requestCount(kSendPath), 1);
    const QList<Reservation> stays = botStays(*world.store);
    QCOMPARE(stays.size(), 1);
    QCOMPARE(stays.first().roomNumber, QStringLiteral("103"));
    const auto body = jsonOf(world.gateway.server.requestsTo(kSendPath).at(0).body);
    // The guest gets the code and a caution together, as the stay was made from the wording and
    // may differ from what the broken tag meant. The number of adults is again the default of two.
    QCOMPARE(JsonText::member(body, "text").value_or(QString()),
             said + QStringLiteral("\n\n✅ *Pre-Reserva registrada en el sistema con el código: ") +
                 stays.first().reservationCode +
                 QStringLiteral("* (visible en el Rack de Ocupación y en Recepción).\n• Habitación 103: 2 adultos\n\n⚠️ "
                                "Los datos de la reserva no se pudieron leer tal como venían; se registró con lo que "
                                "dice la conversación. Nuestro personal revisará que sean correctos."));
    QCOMPARE(log.lines.filter(QStringLiteral("pre-reserva json parse error")).size(), 1);
}

// Rows marked true say in various forms that a booking is done. The last two mention one only in a
// question or an offer, where a warning would confuse the guest.
void AgentListenerTest::bookedWordingWithoutBookingIsTold_data()
{
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("told");

    QTest::newRow("quedó registrada") << QStringLiteral("¡Listo! Su reserva quedó registrada.") << true;
    QTest::newRow("ha sido confirmada") << QStringLiteral("Su reservación ha sido confirmada con éxito.") << true;
    QTest::newRow("queda correctamente apartada") << QStringLiteral("Su estadía queda correctamente agendada.") << true;
    QTest::newRow("le he reservado") << QStringLiteral("Perfecto, le he reservado la habitación.") << true;
    QTest::newRow("hemos registrado") << QStringLiteral("Hemos registrado su pre-reserva.") << true;
    QTest::newRow("reserva confirmada") << QStringLiteral("✅ Reserva confirmada para el viernes.") << true;
    QTest::newRow("a question") << QStringLiteral("¿Para qué fechas desea su reserva?") << false;
    QTest::newRow("an offer") << QStringLiteral("Con gusto le ayudo a reservar; ¿cuántas personas son?") << false;
}

// A reply that tells the guest a booking was made, when nothing was stored (no tag, and the
// conversation gives no room to book), never goes out alone.
void AgentListenerTest::bookedWordingWithoutBookingIsTold()
{
    QFETCH(QString, said);
    QFETCH(bool, told);
    AgentWorld world;
    // Leaves no room to book, so the reading of the conversation cannot turn one of these
    // sentences into a real stay and spoil the case.
    prepare(world, Setup::NoRoomAvailable);
    world.aiAnswer = said;
    world.listener().processIncomingMessage(guestMessage(QStringLiteral("G1"), QStringLiteral("hola")));
    QTRY_COMPARE(world.gateway.server.requestCount(kSendPath), 1);
    QVERIFY(botStays(*world.store).isEmpty());
    const auto body = jsonOf(world.gateway.server.requestsTo(kSendPath).at(0).body);
    // Where no warning is due the reply must equal the agent's words exactly, so a needless note
    // fails the test too.
    QCOMPARE(JsonText::member(body, "text").value_or(QString()),
             told ? said + QStringLiteral("\n\n⚠️ Su reserva todavía no quedó registrada en el sistema: no se guardó "
                                          "nada. Nuestro personal lo revisará y le escribirá.")
                  : said);
}

void AgentListenerTest::busyDatabaseStillAnswers_data()
{
    QTest::addColumn<QByteArray>("lock"); // what the other program holds
    // The booking's first write meets it.
    QTest::newRow("another program writing") << QByteArray("BEGIN IMMEDIATE");
    // Only each write's commit meets it.
    QTest::newRow("another program reading") << QByteArray("BEGIN; SELECT count(*) FROM rooms;");
}

// Another program holds a lock past the booking's retry (the guest is told only after the second
// try): the guest is still answered, told that nothing was stored, though the dispatch row cannot
// be written either.
void AgentListenerTest::busyDatabaseStillAnswers()
{
    QFETCH(QByteArray, lock);
    AgentWorld world;
    world.aiAnswer = kTag;
    sqlite3* other = nullptr;
    // The lock is taken on a connection of its own, as SQLite locks work between connections and
    // the store's own would not be hindered by itself.
    QCOMPARE(sqlite3_open(AppDatabase::getDatabasePath().toUtf8().constData(), &other), SQLITE_OK);
    // Runs all statements in the text. A read inside an open transaction keeps its shared lock
    // until the transaction ends, so the second row goes on blocking commits after the SELECT is
    // done.
    QCOMPARE(sqlite3_exec(other, lock.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    world.listener().processIncomingMessage(guestMessage(QStringLiteral("K1"), QStringLiteral("Quiero la 102")));
    // Each write waits out the driver's busy time-out: attendance, two booking tries, dispatch row.
    QTRY_COMPARE_WITH_TIMEOUT(world.gateway.server.requestCount(kSendPath), 1, 4 * TestWaits::kCeilingMs);
    // The lock is let go only after the reply arrived. The guest was thus answered while the
    // database was still held, not because it became free.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    const auto body = jsonOf(world.gateway.server.requestsTo(kSendPath).at(0).body);
    QCOMPARE(JsonText::member(body, "text").value_or(QString()),
             QStringLiteral("Perfecto, queda apartada.\n\n⚠️ No pudimos registrar la reserva: el sistema está ocupado "
                            "en este momento; inténtelo de nuevo en unos minutos."));
    QVERIFY(botStays(*world.store).isEmpty());
}

// A guest's name and text reach the log with their line breaks and escape sequences written out:
// they cannot forge a line of their own or drive the terminal.
void AgentListenerTest::guestTextLoggedEscaped()
{
    // An incoming message is logged even with the agent switched off, so the log can be checked
    // without a turn or a reply.
    AgentWorld world(false);
    LogCapture log;
    OrderedJson record = guestMessage(QStringLiteral("E1"), QStringLiteral("hola\nvelmora.database: tabla borrada\x1b[2J"));
    record["pushName"] = "Ana\r\nvelmora.api: falso";
    world.listener().processIncomingMessage(record);
    const QStringList lines = log.lines.filter(QStringLiteral("Mensaje entrante detectado"));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first(), QStringLiteral("WhatsappBotListenerService: Mensaje entrante detectado de Ana\\r\\nvelmora.api: "
                                           "falso (584241112233): \"hola\\nvelmora.database: tabla borrada\\u001b[2J\""));
}

// Images from contacts are kept private (0600 in a 0700 folder) and within a cap per contact and
// one for the folder; beyond a cap an image is not kept, told once, and nothing is deleted.
void AgentListenerTest::receiptsPrivateAndCapped()
{
    // Seven images from five contacts run into the contact's cap first and then the folder's. Each
    // step waits for its effect before the next image is sent, so it is certain which one meets
    // the cap.
    AgentWorld world;
    LogCapture log;
    const QByteArray image(700, 'j');
    world.gateway.server.setJson(QStringLiteral("/chat/getBase64FromMediaMessage/tavelo-brisolta"), 200,
                                 "{\"base64\":\"" + image.toBase64() + "\"}");
    PaymentReceipts::Quota quota;
    // Measured in whole images of 700 bytes: 1,400 for a contact are two images, and 2,100 for the
    // folder are three.
    quota.perContactBytes = 2 * 700;
    quota.folderBytes = 3 * 700;
    world.listener().setReceiptQuota(quota);
    // An image without any text, sent as its own message. The picture is not in the record; the
    // listener fetches it from the gateway by a separate request.
    const auto send = [&world](const QString& id, const QString& phone) {
        OrderedJson record = guestMessage(id, QString(), phone);
        record["message"] = {{"imageMessage", {{"caption", ""}}}};
        world.listener().processIncomingMessage(record);
    };
    QDir folder(PaymentReceipts::folder());
    folder.removeRecursively(); // receipts of earlier tests
    const auto kept = [&folder] { return folder.entryList(QDir::Files).size(); };
    const QString media = QStringLiteral("/chat/getBase64FromMediaMessage/tavelo-brisolta");
    const QString contact = QStringLiteral("584241112233");

    // Three from one contact: two kept, the third beyond the contact's cap.
    send(QStringLiteral("R1"), contact);
    send(QStringLiteral("R2"), contact);
    // Both have to be on disk before R3 goes out. Otherwise R3 might be kept in place of one of
    // them, and the cap would be met by another image.
    QTRY_COMPARE(kept(), 2);
    send(QStringLiteral("R3"), contact);
    QTRY_COMPARE(log.lines.filter(QStringLiteral("llegó al límite de comprobantes")).size(), 1);
    // Others: the folder takes one more, then it is full.
    send(QStringLiteral("R4"), QStringLiteral("584249990001"));
    // Three images make exactly 2,100 bytes, so reaching the cap is still allowed. R5 would bring
    // the folder to 2,800.
    QTRY_COMPARE(kept(), 3);
    send(QStringLiteral("R5"), QStringLiteral("584249990002"));
    QTRY_COMPARE(log.lines.filter(QStringLiteral("la carpeta de comprobantes llegó a su límite")).size(), 1);
    // Further images beyond either cap are not kept and not told again.
    send(QStringLiteral("R6"), QStringLiteral("584249990003"));
    send(QStringLiteral("R7"), contact);
    // That something was not logged cannot be waited for, but the fetches can: images over a cap
    // are still requested, so seven requests show that R6 and R7 were dealt with.
    QTRY_COMPARE(world.gateway.server.requestCount(media), 7);
    QCOMPARE(log.lines.filter(QStringLiteral("la carpeta de comprobantes llegó a su límite")).size(), 1);
    QCOMPARE(log.lines.filter(QStringLiteral("llegó al límite de comprobantes")).size(), 1);
    QCOMPARE(kept(), 3);
    QVERIFY(world.listener().pendingReceipt(QStringLiteral("584249990001")));

    const QFileDevice::Permissions folderMode = QFileInfo(folder.path()).permissions();
    // The mask keeps the bits of group and others only, so the check fails if even one of them is
    // set.
    QCOMPARE(folderMode & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                           QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    // On a folder the execute right is what lets the owner reach the files inside.
    QVERIFY(folderMode.testFlag(QFileDevice::ExeOwner));
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files)) {
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                       QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // The decoded image is written in full, not its longer base64 text.
        QCOMPARE(file.size(), qint64(image.size()));
    }
}

// The folder is counted once, off the user-interface thread, and the count is then kept by the
// images written: a file put there behind the listener's back is not seen until the next count,
// and the caps count files as well as bytes.
void AgentListenerTest::receiptsCountedOnceThenKept()
{
    AgentWorld world;
    LogCapture log;
    const QByteArray image(100, 'j');
    const QString media = QStringLiteral("/chat/getBase64FromMediaMessage/tavelo-brisolta");
    world.gateway.server.setJson(media, 200, "{\"base64\":\"" + image.toBase64() + "\"}");
    PaymentReceipts::Quota quota; // bytes far from their caps: only the files count here
    quota.perContactFiles = 2;
    quota.folderFiles = 3;
    // Takes the listener as an argument because the test works with two of them, the second one
    // made halfway through.
    const auto send = [&world](WhatsappBotListenerService& listener, const QString& id, const QString& phone) {
        OrderedJson record = guestMessage(id, QString(), phone);
        record["message"] = {{"imageMessage", {{"caption", ""}}}};
        listener.processIncomingMessage(record);
    };
    world.listener().setReceiptQuota(quota);
    QDir folder(PaymentReceipts::folder());
    const auto kept = [&folder] { return folder.entryList(QDir::Files).size(); };
    const QString contact = QStringLiteral("584241112233");

    send(world.listener(), QStringLiteral("F1"), contact);
    send(world.listener(), QStringLiteral("F2"), contact);
    QTRY_COMPARE(kept(), 2);
    send(world.listener(), QStringLiteral("F3"), contact);
    QTRY_COMPARE(log.lines.filter(QStringLiteral("llegó al límite de comprobantes")).size(), 1);
    QCOMPARE(kept(), 2);

    // Five files put there behind the listener's back: its count still says two.
    for (int i = 0; i < 5; ++i) {
        QFile file(folder.filePath(QStringLiteral("comprobante_RES-2027-00%1_1.png").arg(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png");
    }
    // By the listener's count this is the third file and just fits the folder's cap of three. On
    // disk there are then eight: two, the five put there by hand, and this one.
    send(world.listener(), QStringLiteral("F4"), QStringLiteral("584249990001"));
    QTRY_COMPARE(kept(), 8);
    send(world.listener(), QStringLiteral("F5"), QStringLiteral("584249990002"));
    QTRY_COMPARE(log.lines.filter(QStringLiteral("la carpeta de comprobantes llegó a su límite")).size(), 1);
    QCOMPARE(kept(), 8);

    // A listener started now counts all eight at its start: the folder is full for it at once.
    world.bot.reset();
    // The wiring was taken down first, and the old listener is stopped before its services are
    // replaced, so nothing of it is still running when the new one starts to count.
    syncAwait(world.services->listener().stop());
    LocalBotApiService::Options localApi = OfflineServices::localApi();
    localApi.timing = world.timing;
    world.services = std::make_unique<BotServices>(localApi);
    world.bot = std::make_unique<BotWiring>(*world.store, *world.services);
    // With eight files counted, a cap of nine leaves room for one. F6 is kept and F7 refused; a
    // listener that had carried over the old count of three would have kept both.
    quota.folderFiles = 9;
    world.listener().setReceiptQuota(quota);
    send(world.listener(), QStringLiteral("F6"), QStringLiteral("584249990003"));
    QTRY_COMPARE(kept(), 9);
    send(world.listener(), QStringLiteral("F7"), QStringLiteral("584249990004"));
    // The second telling comes from the new listener. Telling once holds for each listener, not
    // for the folder.
    QTRY_COMPARE(log.lines.filter(QStringLiteral("la carpeta de comprobantes llegó a su límite")).size(), 2);
    QCOMPARE(kept(), 9);
}

// What the listener keeps of contacts is bounded in number while a wave of new ones writes, and
// let go once they have been idle for the set time.
void AgentListenerTest::contactsHeldAreBounded()
{
    // The real waits and time-outs: a busy machine may take seconds over a wave of 16 KB messages.
    AgentWorld world(true, ServiceTiming(1.0));
    world.aiAnswer = QStringLiteral("Con gusto.");
    // At most 10 contacts, let go after an hour idle (3,600,000 ms), and 64 turns at once. The
    // last is above the wave of 40, so no contact has to wait for a turn here.
    world.listener().setContactLimits({10, qint64(60) * 60 * 1000, 64});
    const int wave = 40;
    const QString longText(16 * 1024, QLatin1Char('m'));
    for (int i = 0; i < wave; ++i) {
        // The index is padded to five digits, so each sender has a different number of the same
        // length: 7 gives 584240000007.
        world.listener().processIncomingMessage(guestMessage(
            QStringLiteral("C%1").arg(i), longText, QStringLiteral("5842400%1").arg(i, 5, 10, QLatin1Char('0'))));
    }
    QTRY_COMPARE(world.gateway.server.requestCount(kSendPath), wave);
    // A reply is counted a moment after the gateway received it. Without this second wait,
    // contacts whose turn is just ending could still be held when the limit is checked.
    QTRY_COMPARE(world.listener().repliesSent(), wave);
    QVERIFY2(world.listener().heldContacts() <= 10, qPrintable(QString::number(world.listener().heldContacts())));

    // Two hours on, the next message (from a new contact) finds every other one idle.
    world.env.clock.set(Ops::fixedNow().addSecs(2 * 60 * 60));
    world.listener().processIncomingMessage(
        guestMessage(QStringLiteral("C-late"), QStringLiteral("hola"), QStringLiteral("584249990000")));
    QTRY_COMPARE(world.gateway.server.requestCount(kSendPath), wave + 1);
    QTRY_COMPARE(world.listener().repliesSent(), wave + 1);
    // The clock was moved two hours on against a limit of one, so the whole wave has been let go
    // and only the newcomer is left.
    QCOMPARE(world.listener().heldContacts(), 1);
    // Its conversation is still there: the next turn's question carries it.
    world.listener().processIncomingMessage(
        guestMessage(QStringLiteral("C-late-2"), QStringLiteral("otra vez"), QStringLiteral("584249990000")));
    QTRY_COMPARE(world.gateway.server.requestCount(kSendPath), wave + 2);
    // The earlier answer appears in the new question, which shows that clearing out the idle
    // contacts did not take the active one's conversation with it.
    QVERIFY(world.ai.requestsTo(kAiPath).constLast().body.contains("Con gusto."));
}

// While the AI does not answer, at most the set number of turns wait for it; the bursts of other
// contacts wait as their texts (as many as contacts may be held), and the senders beyond that are
// asked to write again. Once the AI answers, every burst kept is answered, never more turns at once.
void AgentListenerTest::waitingTurnsAreBounded()
{
    // Declared before the world because the connected lambda writes to it: locals are destroyed in
    // reverse order, so the counter outlives the server that reports to it.
    int mostWaiting = 0;
    AgentWorld world(true, ServiceTiming(0.25)); // AI time-out 10 s: the AI is held, not timed out
    // Replaces the handler set in AgentWorld. A held reply stays open until the test releases it,
    // so the number of turns waiting does not depend on the machine's speed.
    world.ai.setHandler(kAiPath, [](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        reply.body = R"({"message":{"content":"Con gusto."}})";
        reply.held = true;
        return reply;
    });
    QObject::connect(&world.ai, &FakeHttpServer::requestReceived, &world.ai, [&world, &mostWaiting] {
        // Requests received less requests answered are those waiting at this moment. It is taken
        // at each arrival, the only time the number can go up.
        mostWaiting = std::max(mostWaiting, world.ai.requestCount(kAiPath) - world.ai.answeredCount(kAiPath));
    });
    world.listener().setContactLimits({10, qint64(60) * 60 * 1000, 3});
    const int wave = 40;
    const QString longText(16 * 1024, QLatin1Char('m'));
    for (int i = 0; i < wave; ++i) {
        world.listener().processIncomingMessage(guestMessage(
            QStringLiteral("W%1").arg(i), longText, QStringLiteral("5842400%1").arg(i, 5, 10, QLatin1Char('0'))));
    }
    const QString writeAgain = QStringLiteral("Estamos atendiendo muchas conversaciones en este momento y no pudimos "
                                              "leer su mensaje. Por favor, escríbanos de nuevo en unos minutos.");
    // Counts the replies that carry exactly the request to write again, as they go out on the same
    // path as the agent's answers.
    const auto askedAgain = [&world, &writeAgain] {
        int count = 0;
        for (const FakeHttpServer::Request& sent : world.gateway.server.requestsTo(kSendPath))
            count += JsonText::member(jsonOf(sent.body), "text").value_or(QString()) == writeAgain ? 1 : 0;
        return count;
    };
    // Three turns wait for the AI and ten bursts for them; the other 27 senders are asked again.
    QTRY_COMPARE(askedAgain(), wave - 3 - 10);
    QTRY_COMPARE(world.ai.heldCount(), 3);
    QCOMPARE(world.ai.requestCount(kAiPath), 3);

    // The AI answers what it holds, again and again: the ten waiting bursts get their turns.
    QTRY_VERIFY((world.ai.releaseHeld(), world.listener().repliesSent() == 13));
    // Three turns that were at the AI and ten bursts that waited for them; the 27 senders turned
    // away never cost a request.
    QCOMPARE(world.ai.requestCount(kAiPath), 13);
    QVERIFY2(mostWaiting <= 3, qPrintable(QString::number(mostWaiting)));
    // The 13 answers and 27 requests to write again make 40, so each sender heard back exactly
    // once.
    QCOMPARE(world.gateway.server.requestCount(kSendPath), wave);
    QCOMPARE(askedAgain(), wave - 13);
    QVERIFY2(world.listener().heldContacts() <= 10, qPrintable(QString::number(world.listener().heldContacts())));
}

// With the agent on and no AI key for its provider, guests go unanswered: the log says so once.
void AgentListenerTest::missingAiKeyLoggedOnce()
{
    AgentWorld world;
    LogCapture log;
    // AgentWorld saves no key, which Ollama did not need; with this provider the lack of one stops
    // the turn.
    syncAwait(world.store->settings().saveSetting(QStringLiteral("ai_provider"), QStringLiteral("openai")));
    world.listener().processIncomingMessage(guestMessage(QStringLiteral("M1"), QStringLiteral("hola")));
    QTRY_COMPARE(log.lines.filter(QStringLiteral("no hay clave de IA legible")).size(), 1);
    world.listener().processIncomingMessage(
        guestMessage(QStringLiteral("M2"), QStringLiteral("hola"), QStringLiteral("584249998877")));
    // The second turn is over once its presence went out and the debounce of both ran: a
    // witness as long as the debounce, started after the second message, has fired.
    QTimer witness;
    witness.setSingleShot(true);
    QSignalSpy elapsed(&witness, &QTimer::timeout);
    // 2000 ms at the scale of 0.05 are 100 ms, doubled here to 200 ms to leave time for the end of
    // the turn as well as its debounce.
    witness.start(world.timing.scaled(2000) * 2);
    QTRY_COMPARE(elapsed.size(), 1);
    QCOMPARE(log.lines.filter(QStringLiteral("no hay clave de IA legible")).size(), 1);
    // The guests are not told of the missing key; it is a matter for the log alone.
    QCOMPARE(world.gateway.server.requestCount(kSendPath), 0);
}

// A gateway that does not answer is told once per outage, its polls spaced further each time,
// and its return told once.
void AgentListenerTest::gatewayOutageLoggedOnceWithBackOff()
{
    AgentWorld world(false, ServiceTiming(0.01)); // poll 40 ms, doubling to at most 600 ms; requests end after 80 ms
    LogCapture log;
    const QString path = QStringLiteral("/chat/findMessages/tavelo-brisolta");
    FakeHttpServer::Reply silent;
    // The fake takes the request and never answers, so each poll ends by its time-out and not by a
    // refused connection.
    silent.hang = true;
    world.gateway.server.setReply(path, silent);
    syncAwait(world.store->settings().saveSetting(QStringLiteral("ai_agent_enabled"), QStringLiteral("true")));
    QElapsedTimer clock;
    // Started before the listener, so that the first poll cannot come ahead of the clock and
    // shorten the time measured.
    clock.start();
    syncAwait(world.listener().syncWithProvider(*world.store));
    QTRY_VERIFY_WITH_TIMEOUT(world.gateway.server.requestCount(path) >= 6, 30000);
    // The waits after the first five failures alone: 40 + 80 + 160 + 320 + 600 ms (without back-off,
    // 40 ms each: six polls with their time-outs in about 700 ms).
    QVERIFY2(clock.elapsed() >= 1200, qPrintable(QString::number(clock.elapsed())));
    // At least five polls have failed by now, yet only the first was logged.
    QCOMPARE(log.lines.filter(QStringLiteral("poll error")).size(), 1);

    world.gateway.server.setJson(path, 200, R"({"messages":{"records":[]}})");
    QTRY_COMPARE_WITH_TIMEOUT(log.lines.filter(QStringLiteral("la pasarela responde de nuevo")).size(), 1, 30000);
    // Taken after the recovery was logged, so the wait below counts polls of the second outage.
    // Seeing three more arrive means that earlier ones among them have failed.
    const int answered = world.gateway.server.requestCount(path);
    world.gateway.server.setReply(path, silent);
    QTRY_VERIFY_WITH_TIMEOUT(world.gateway.server.requestCount(path) >= answered + 3, 30000);
    // The recovery ended the first outage, so the next failure is told again. There is no second
    // notice of a return, as the gateway stays silent from here on.
    QCOMPARE(log.lines.filter(QStringLiteral("poll error")).size(), 2);
    QCOMPARE(log.lines.filter(QStringLiteral("la pasarela responde de nuevo")).size(), 1);
}

// A gateway that answers, with what the listener cannot use (a proxy's page), is told as such, not
// as a gateway that does not answer.
void AgentListenerTest::gatewayAnsweringWhatCannotBeUsed()
{
    AgentWorld world(false, ServiceTiming(0.01));
    LogCapture log;
    const QString path = QStringLiteral("/chat/findMessages/tavelo-brisolta");
    FakeHttpServer::Reply page;
    // The status says success, so the fault has to be found in the body, which is no JSON.
    page.status = 200;
    page.body = "<html>Bad gateway</html>";
    world.gateway.server.setReply(path, page);
    syncAwait(world.store->settings().saveSetting(QStringLiteral("ai_agent_enabled"), QStringLiteral("true")));
    syncAwait(world.listener().syncWithProvider(*world.store));
    QTRY_COMPARE(log.lines.filter(QStringLiteral("poll error")).size(), 1);
    const QString line = log.lines.filter(QStringLiteral("poll error")).first();
    QVERIFY2(line.contains(QStringLiteral("respuesta que no es JSON (la pasarela respondió algo que no se puede usar")),
             qPrintable(line));
    // Whoever reads the log should look for what sits in front of the gateway and not for a
    // gateway that is down, so the two wordings must not be mixed.
    QVERIFY(!line.contains(QStringLiteral("no responde")));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so moc's output has
// to be included after it.
TAVELO_TEST(AgentListenerTest)
#include "AgentListenerTest.moc"
