#include "LocalApiFixture.h"

#include "support/TestRegistry.h"

#include "bot/BotBookings.h"
#include "providers/BookingRules.h"

using namespace LocalApi;

// The rules a booking from outside meets at every door (the local API, the bot's booking tag, the
// bot's reading of a conversation): the party placed in the rooms it asks for, only rooms whose
// status lets them be booked (checked on the rows as stored), and the refusal that names the room.
class BookingDoorsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void partyPlacedInTheRooms_data();
    void partyPlacedInTheRooms();
    void partyPlacedOverTheRoomsLeft_data();
    void partyPlacedOverTheRoomsLeft();
    void onlyBookableRooms_data();
    void onlyBookableRooms();
    void roomNamesReadAsNumbers_data();
    void roomNamesReadAsNumbers();
    void conversationSkipsRoomUnderMaintenance();
    void namesNoRoomHasDoNotCutTheRooms();
    void guestWithoutLastName();
};

namespace {

const QString kLead = QStringLiteral("No pudimos registrar la reserva: ");
const QString kPhone = QStringLiteral("584241112233");

qint64 stayCount()
{
    return Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM reservations"));
}

Reservation stayWithCode(const TaveloProvider& store, const QString& code)
{
    return Ops::findIn(store.reservations(), [&code](const Reservation& r) { return r.reservationCode == code; });
}

// "adults+children" of each stay, in the order given.
QString partyText(const QList<Reservation>& stays)
{
    QStringList parts;
    for (const Reservation& stay : stays)
        parts << QStringLiteral("%1+%2").arg(stay.adults).arg(stay.children);
    return parts.join(QLatin1Char(','));
}

OrderedJson tagFor(const QStringList& rooms, int adults, int children)
{
    OrderedJson tag;
    tag["guest_name"] = "Marta Díaz";
    tag["rooms"] = OrderedJson::array();
    for (const QString& room : rooms)
        tag["rooms"].push_back(JsonText::utf8(room));
    tag["check_in"] = "2027-04-01";
    tag["check_out"] = "2027-04-03";
    tag["adults"] = adults;
    tag["children"] = children;
    tag["plan_code"] = "CP"; // priced per person
    return tag;
}

} // namespace

void BookingDoorsTest::partyPlacedInTheRooms_data()
{
    QTest::addColumn<QStringList>("rooms");
    QTest::addColumn<int>("adults");
    QTest::addColumn<int>("children");
    QTest::addColumn<QString>("placed");  // "adults+children" per room, in the order asked
    QTest::addColumn<QString>("refusal"); // the API's message (the bot's behind its lead)

    // Rooms of the seed: 102 and 203 hold 4, 103 and 202 hold 2.
    QTest::newRow("6 adults in a room for 2 and one for 4")
        << QStringList{"103", "102"} << 6 << 0 << "2+0,4+0" << QString();
    QTest::newRow("2 adults and 4 children in the same")
        << QStringList{"103", "102"} << 2 << 4 << "1+1,1+3" << QString();
    QTest::newRow("3 adults in two rooms for 2") << QStringList{"103", "202"} << 3 << 0 << "2+0,1+0" << QString();
    QTest::newRow("5 adults and a child in three rooms")
        << QStringList{"102", "203", "202"} << 5 << 1 << "2+1,2+0,1+0" << QString();
    QTest::newRow("2 adults and 2 children in two rooms for 4")
        << QStringList{"102", "203"} << 2 << 2 << "1+1,1+1" << QString();
    QTest::newRow("a family of 4 in a room for 4") << QStringList{"102"} << 2 << 2 << "2+2" << QString();
    QTest::newRow("one adult in a room for 2") << QStringList{"103"} << 1 << 0 << "1+0" << QString();
    QTest::newRow("5 people in a room for 4") << QStringList{"102"} << 3 << 2 << QString()
                                              << QStringLiteral("La habitación 102 admite como máximo 4 personas.");
    QTest::newRow("7 people in rooms for 2 and 4")
        << QStringList{"103", "102"} << 5 << 2 << QString()
        << QStringLiteral("El grupo de 7 personas es más grande de lo que admiten las habitaciones 103, 102: como "
                          "máximo 6 personas entre todas.");
    QTest::newRow("one adult for two rooms")
        << QStringList{"103", "202"} << 1 << 1 << QString()
        << QStringLiteral("Cada habitación necesita al menos un adulto: la reserva trae 1 adulto para 2 "
                          "habitaciones.");
}

// One table through the rule itself, the bot's booking tag and (one room asked for) the API: the
// same placement stored, priced by the people of each room, or the same refusal with nothing
// stored.
void BookingDoorsTest::partyPlacedInTheRooms()
{
    QFETCH(QStringList, rooms);
    QFETCH(int, adults);
    QFETCH(int, children);
    QFETCH(QString, placed);
    QFETCH(QString, refusal);

    {
        ApiWorld world;
        QList<Room> asked;
        for (const QString& number : rooms)
            asked << Ops::roomByNumber(*world.store, number);
        const BookingRules::Placement placement = BookingRules::placeParty(adults, children, asked);
        QCOMPARE(placement.refusal, refusal);
        QStringList parts;
        for (const BookingRules::RoomParty& party : placement.rooms)
            parts << QStringLiteral("%1+%2").arg(party.adults).arg(party.children);
        QCOMPARE(parts.join(QLatin1Char(',')), placed);
    }

    // The bot.
    {
        ApiWorld world;
        const qint64 stays = stayCount();
        const auto created = syncAwait(BotBookings::create(tagFor(rooms, adults, children), kPhone, world.store.get(),
                                                           QStringLiteral("Marta"), std::nullopt));
        QVERIFY(created);
        if (!refusal.isEmpty()) {
            QCOMPARE(created->refusal.value_or(QString()), kLead + refusal);
            QVERIFY(created->codes.isEmpty());
            QCOMPARE(stayCount(), stays);
        } else {
            QVERIFY2(!created->refusal, qPrintable(created->refusal.value_or(QString())));
            QVERIFY(!created->roomsLeftOut);
            QList<Reservation> booked;
            for (const QString& code : created->codes)
                booked << stayWithCode(*world.store, code);
            QCOMPARE(booked.size(), rooms.size());
            for (qsizetype i = 0; i < rooms.size(); ++i)
                QCOMPARE(booked.at(i).roomNumber, rooms.at(i));
            QCOMPARE(partyText(booked), placed);
            // Per person: each stay priced by its own people.
            for (const Reservation& stay : booked) {
                QVERIFY(stay.roomRate > 0);
                QCOMPARE(stay.totalAmount,
                         BookingRules::stayTotal(stay.roomRate, true, stay.adults, stay.children, stay.nights));
            }
        }
    }

    // The API names one room.
    if (rooms.size() != 1)
        return;
    ApiWorld world;
    const qint64 stays = stayCount();
    const QByteArray body = QStringLiteral(R"({"room_number":"%1","check_in":"2027-04-01","check_out":"2027-04-03",)"
                                           R"("adults":%2,"children":%3})")
                                .arg(rooms.first())
                                .arg(adults)
                                .arg(children)
                                .toUtf8();
    const Wire answer = world.post("/api/v1/reservations", body);
    if (!refusal.isEmpty()) {
        QCOMPARE(answer.status, 400);
        QCOMPARE(JsonText::text(answer.json()["message"].get<std::string>()), refusal);
        QCOMPARE(stayCount(), stays);
        return;
    }
    QCOMPARE(answer.status, 201);
    const Reservation stay =
        stayWithCode(*world.store, JsonText::text(answer.json()["reservation_code"].get<std::string>()));
    QCOMPARE(partyText({stay}), placed);
}

namespace {

// What a row sets up before the booking: nothing (204 is under maintenance in the seed), 202 held
// on the nights by a block, or room 103's type (with 101) priced by nothing.
enum class RoomsSetup { None, Taken202, Unpriced103 };

void prepareRooms(TaveloProvider& store, RoomsSetup setup)
{
    if (setup == RoomsSetup::Taken202) {
        const QDateTime from(QDate(2027, 4, 1), QTime(0, 0));
        syncAwait(store.createRoomBlock(Ops::roomByNumber(store, QStringLiteral("202")), from, from.addDays(2),
                                        QStringLiteral("Obra")));
    } else if (setup == RoomsSetup::Unpriced103) {
        const Room room = Ops::roomByNumber(store, QStringLiteral("103"));
        Ops::exec(QStringLiteral("DELETE FROM rate_tariffs WHERE room_type_id = ?"), {room.roomTypeId});
        Ops::exec(QStringLiteral("UPDATE room_types SET base_price = 0 WHERE id = ?"), {room.roomTypeId});
        syncAwait(store.loadAll());
    }
}

// "room:adults+children" of each stay, sorted by room.
QString placedText(const QList<Reservation>& stays)
{
    QStringList parts;
    for (const Reservation& stay : stays)
        parts << QStringLiteral("%1:%2+%3").arg(stay.roomNumber).arg(stay.adults).arg(stay.children);
    parts.sort();
    return parts.join(QLatin1Char(','));
}

// The lines of the guest's confirmation for "room:adults+children" entries, sorted by room.
QStringList confirmationLines(const QString& placed)
{
    QStringList lines;
    for (const QString& entry : placed.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString room = entry.section(QLatin1Char(':'), 0, 0);
        const int adults = entry.section(QLatin1Char(':'), 1).section(QLatin1Char('+'), 0, 0).toInt();
        const int children = entry.section(QLatin1Char('+'), 1).toInt();
        QString line = QStringLiteral("Habitación %1: %2 %3").arg(room).arg(adults).arg(adults == 1 ? "adulto" : "adultos");
        if (children > 0)
            line += QStringLiteral(", %1 %2").arg(children).arg(children == 1 ? "niño" : "niños");
        lines << line;
    }
    lines.sort();
    return lines;
}

void checkPricedByTheirParty(const QList<Reservation>& stays)
{
    // Priced per person: each stay by its own people, as the plan says.
    for (const Reservation& stay : stays) {
        QVERIFY(stay.roomRate > 0);
        QCOMPARE(stay.totalAmount, BookingRules::stayTotal(stay.roomRate, true, stay.adults, stay.children, stay.nights));
    }
}

} // namespace

void BookingDoorsTest::partyPlacedOverTheRoomsLeft_data()
{
    QTest::addColumn<QStringList>("rooms");
    QTest::addColumn<int>("adults");
    QTest::addColumn<int>("children");
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("placed");  // "room:adults+children", sorted; empty: nothing stored
    QTest::addColumn<QString>("leftOut"); // why the rooms left out were, when some were booked
    QTest::addColumn<QString>("refusal"); // what the guest and the API client are told otherwise

    const QString maintenance = QStringLiteral("la habitación 204 no está disponible en esas fechas");
    // Seed: 102 and 203 hold 4, 103 and 202 hold 2, 204 (holds 4) is under maintenance.
    QTest::newRow("204 under maintenance: the 4 adults in 203")
        << QStringList{"203", "204"} << 4 << 0 << int(RoomsSetup::None) << "203:4+0" << maintenance << QString();
    QTest::newRow("204 under maintenance: the 2 adults in 102")
        << QStringList{"102", "204"} << 2 << 0 << int(RoomsSetup::None) << "102:2+0" << maintenance << QString();
    QTest::newRow("204 under maintenance: a family of 4 in 102 and 203")
        << QStringList{"102", "204", "203"} << 3 << 1 << int(RoomsSetup::None) << "102:1+1,203:2+0" << maintenance
        << QString();
    QTest::newRow("204 under maintenance: 5 do not fit 203")
        << QStringList{"203", "204"} << 5 << 0 << int(RoomsSetup::None) << QString() << QString()
        << QStringLiteral("La habitación 204 no está disponible en esas fechas. El grupo no cabe en la habitación que "
                          "queda. La habitación 203 admite como máximo 4 personas.");
    QTest::newRow("202 taken: 3 adults do not fit 103")
        << QStringList{"103", "202"} << 3 << 0 << int(RoomsSetup::Taken202) << QString() << QString()
        << QStringLiteral("La habitación 202 no está disponible en esas fechas. El grupo no cabe en la habitación que "
                          "queda. La habitación 103 admite como máximo 2 personas.");
    QTest::newRow("103 without a price: the family in 102")
        << QStringList{"103", "102"} << 2 << 2 << int(RoomsSetup::Unpriced103) << "102:2+2"
        << QStringLiteral("la habitación 103 no tiene tarifa configurada") << QString();
    QTest::newRow("a name no room has: the party in 203")
        << QStringList{"999", "203"} << 3 << 1 << int(RoomsSetup::None) << "203:3+1"
        << QStringLiteral("no hay una habitación 999") << QString();
    QTest::newRow("nothing left out") << QStringList{"103", "202"} << 3 << 0 << int(RoomsSetup::None)
                                      << "103:2+0,202:1+0" << QString() << QString();
    QTest::newRow("the one room under maintenance")
        << QStringList{"204"} << 2 << 0 << int(RoomsSetup::None) << QString() << QString()
        << QStringLiteral("La habitación 204 no está disponible en esas fechas.");
    QTest::newRow("the one room taken") << QStringList{"202"} << 2 << 0 << int(RoomsSetup::Taken202) << QString()
                                        << QString() << QStringLiteral("La habitación 202 no está disponible en esas fechas.");
    QTest::newRow("the one room without a price")
        << QStringList{"103"} << 2 << 0 << int(RoomsSetup::Unpriced103) << QString() << QString()
        << QStringLiteral("La habitación 103 no tiene tarifa configurada.");
    QTest::newRow("both rooms left out")
        << QStringList{"202", "204"} << 2 << 0 << int(RoomsSetup::Taken202) << QString() << QString()
        << QStringLiteral("Las habitaciones 202, 204 no están disponibles en esas fechas.");
}

// A room named that cannot be booked when the write runs (its status, another stay on the nights,
// no price) drops out, and the party is placed again over the rooms left, each priced for its
// people; when it does not fit them nothing is stored and the refusal names the room and says so.
// One table through the bot's tag, its reading of a conversation and (one room named) the API.
void BookingDoorsTest::partyPlacedOverTheRoomsLeft()
{
    QFETCH(QStringList, rooms);
    QFETCH(int, adults);
    QFETCH(int, children);
    QFETCH(int, setup);
    QFETCH(QString, placed);
    QFETCH(QString, leftOut);
    QFETCH(QString, refusal);

    const auto checkBot = [&](const std::optional<BotBookings::Created>& created, const TaveloProvider& store,
                              qint64 staysBefore) {
        QVERIFY(created);
        if (placed.isEmpty()) {
            QCOMPARE(created->refusal.value_or(QString()), kLead + refusal);
            QVERIFY(created->codes.isEmpty());
            QCOMPARE(stayCount(), staysBefore);
            return;
        }
        QVERIFY2(!created->refusal, qPrintable(created->refusal.value_or(QString())));
        QList<Reservation> booked;
        for (const QString& code : created->codes)
            booked << stayWithCode(store, code);
        QCOMPARE(placedText(booked), placed);
        checkPricedByTheirParty(booked);
        QStringList told = created->rooms;
        told.sort();
        QCOMPARE(told, confirmationLines(placed));
        QCOMPARE(created->roomsLeftOut.value_or(QString()),
                 leftOut.isEmpty() ? QString()
                                   : QStringLiteral("No todas las habitaciones pedidas quedaron reservadas: ") +
                                         leftOut + QLatin1Char('.'));
    };

    // The bot's booking tag.
    {
        ApiWorld world;
        prepareRooms(*world.store, RoomsSetup(setup));
        const qint64 stays = stayCount();
        checkBot(syncAwait(BotBookings::create(tagFor(rooms, adults, children), kPhone, world.store.get(),
                                               QStringLiteral("Marta"), std::nullopt)),
                 *world.store, stays);
        if (QTest::currentTestFailed())
            return;
    }

    // The bot's reading of a conversation without a tag (it names only rooms the property has).
    const bool allExist = std::none_of(rooms.cbegin(), rooms.cend(), [](const QString& room) { return room == "999"; });
    if (allExist) {
        ApiWorld world;
        prepareRooms(*world.store, RoomsSetup(setup));
        QStringList named;
        for (const QString& room : rooms)
            named << QStringLiteral("la habitación ") + room;
        const std::optional<OrderedJson> data = BotBookings::extractFromConversation(
            {}, *world.store, QStringLiteral("Marta Díaz"),
            QStringLiteral("Su pre-reserva en ") + named.join(QStringLiteral(" y ")) +
                QStringLiteral(" quedó apartada del 2027-04-01 al 2027-04-03, plan CP."),
            QStringLiteral("Somos %1 adultos y %2 niños").arg(adults).arg(children));
        QVERIFY(data);
        const qint64 stays = stayCount();
        checkBot(syncAwait(BotBookings::create(*data, kPhone, world.store.get(), QStringLiteral("Marta Díaz"),
                                               std::nullopt)),
                 *world.store, stays);
        if (QTest::currentTestFailed())
            return;
    }

    // The API names one room.
    if (rooms.size() != 1)
        return;
    ApiWorld world;
    prepareRooms(*world.store, RoomsSetup(setup));
    const qint64 stays = stayCount();
    const QByteArray body = QStringLiteral(R"({"room_number":"%1","check_in":"2027-04-01","check_out":"2027-04-03",)"
                                           R"("adults":%2,"children":%3})")
                                .arg(rooms.first())
                                .arg(adults)
                                .arg(children)
                                .toUtf8();
    const Wire answer = world.post("/api/v1/reservations", body);
    if (placed.isEmpty()) {
        QCOMPARE(answer.status, 400);
        QCOMPARE(JsonText::text(answer.json()["message"].get<std::string>()), refusal);
        QCOMPARE(stayCount(), stays);
        return;
    }
    QCOMPARE(answer.status, 201);
    const Reservation stay =
        stayWithCode(*world.store, JsonText::text(answer.json()["reservation_code"].get<std::string>()));
    QCOMPARE(placedText({stay}), placed);
}

void BookingDoorsTest::onlyBookableRooms_data()
{
    QTest::addColumn<QString>("room");    // the room asked for; empty: none named
    QTest::addColumn<QString>("change");  // SQL run after the store read the rooms, without a reload
    QTest::addColumn<QString>("refusal"); // the API's message; empty: booked

    const QString notFree = QStringLiteral("La habitación %1 no está disponible en esas fechas.");
    QTest::newRow("under maintenance") << "204" << QString() << notFree.arg(QStringLiteral("204"));
    QTest::newRow("put under maintenance after the store read it")
        << "102"
        << "UPDATE rooms SET status = 'maintenance' WHERE room_number = '102'" << notFree.arg(QStringLiteral("102"));
    QTest::newRow("occupied today, free on the dates") << "101" << QString() << QString();
    QTest::newRow("being cleaned") << "201" << QString() << QString();
    QTest::newRow("back from maintenance after the store read it")
        << "204"
        << "UPDATE rooms SET status = 'available' WHERE room_number = '204'" << QString();
    QTest::newRow("none named, every free one put under maintenance")
        << QString() << "UPDATE rooms SET status = 'maintenance' WHERE status = 'available'"
        << QStringLiteral("No hay habitaciones disponibles.");
    QTest::newRow("a room no room has") << "999" << QString() << QStringLiteral("No hay una habitación 999.");
}

// A room is booked from outside only when its status as stored, inside the write, lets it be; the
// refusal names it, the same at the API and (behind its lead) in the bot's reply.
void BookingDoorsTest::onlyBookableRooms()
{
    QFETCH(QString, room);
    QFETCH(QString, change);
    QFETCH(QString, refusal);
    const QString roomField = room.isEmpty() ? QString() : QStringLiteral(R"("room_number":"%1",)").arg(room);
    const QByteArray body =
        (QStringLiteral("{") + roomField + QStringLiteral(R"("check_in":"2027-04-01","check_out":"2027-04-03"})"))
            .toUtf8();

    {
        ApiWorld world;
        if (!change.isEmpty())
            Ops::exec(change);
        const qint64 stays = stayCount();
        const Wire answer = world.post("/api/v1/reservations", body);
        if (refusal.isEmpty()) {
            QCOMPARE(answer.status, 201);
            QCOMPARE(JsonText::text(answer.json()["room_number"].get<std::string>()), room);
        } else {
            QCOMPARE(answer.status, 400);
            QCOMPARE(JsonText::text(answer.json()["message"].get<std::string>()), refusal);
            QCOMPARE(stayCount(), stays);
        }
    }

    ApiWorld world;
    if (!change.isEmpty())
        Ops::exec(change);
    const qint64 stays = stayCount();
    const auto created = syncAwait(BotBookings::create(OrderedJson::parse(body.toStdString()), kPhone,
                                                       world.store.get(), QStringLiteral("Marta"), std::nullopt));
    QVERIFY(created);
    if (refusal.isEmpty()) {
        QCOMPARE(created->codes.size(), 1);
        QCOMPARE(stayWithCode(*world.store, created->codes.first()).roomNumber, room);
        return;
    }
    // The bot tells a stay without a room named that no room is free for those dates.
    const QString told = room.isEmpty() ? QStringLiteral("No hay habitaciones disponibles para esas fechas.") : refusal;
    QCOMPARE(created->refusal.value_or(QString()), kLead + told);
    QVERIFY(created->codes.isEmpty());
    QCOMPARE(stayCount(), stays);
}

void BookingDoorsTest::roomNamesReadAsNumbers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("room");    // the room booked; empty: refused
    QTest::addColumn<QString>("refusal"); // the API's message (the bot's behind its lead)

    QTest::newRow("Habitación 102") << "Habitación 102" << "102" << QString();
    QTest::newRow("hab. 203") << "hab. 203" << "203" << QString();
    QTest::newRow("#202") << "#202" << "202" << QString();
    QTest::newRow("HAB 103, blanks around") << "  HAB 103 " << "103" << QString();
    QTest::newRow("Habitación Nº 102") << "Habitación Nº 102" << "102" << QString();
    QTest::newRow("Habitación 999") << "Habitación 999" << QString() << "No hay una habitación 999.";
    QTest::newRow("999") << "999" << QString() << "No hay una habitación 999.";
    QTest::newRow("a name without a number") << "Suite" << QString() << "No hay una habitación Suite.";
    QTest::newRow("Habitación 204, under maintenance")
        << "Habitación 204" << QString() << "La habitación 204 no está disponible en esas fechas.";
}

// A room is asked for by the number its name holds, at the API and in the bot's tag (as a list of
// rooms and as its room_number); a name no room has is refused as such.
void BookingDoorsTest::roomNamesReadAsNumbers()
{
    QFETCH(QString, name);
    QFETCH(QString, room);
    QFETCH(QString, refusal);

    {
        ApiWorld world;
        const qint64 stays = stayCount();
        OrderedJson body = OrderedJson::parse(R"({"check_in":"2027-04-01","check_out":"2027-04-03"})");
        body["room_number"] = JsonText::utf8(name);
        const Wire answer = world.post("/api/v1/reservations", QByteArray::fromStdString(body.dump()));
        if (room.isEmpty()) {
            QCOMPARE(answer.status, 400);
            QCOMPARE(JsonText::text(answer.json()["message"].get<std::string>()), refusal);
            QCOMPARE(stayCount(), stays);
        } else {
            QCOMPARE(answer.status, 201);
            QCOMPARE(JsonText::text(answer.json()["room_number"].get<std::string>()), room);
        }
    }

    for (const char* field : {"rooms", "room_number"}) {
        ApiWorld world;
        const qint64 stays = stayCount();
        OrderedJson tag = OrderedJson::parse(R"({"check_in":"2027-04-01","check_out":"2027-04-03"})");
        if (qstrcmp(field, "rooms") == 0)
            tag["rooms"] = OrderedJson::array({JsonText::utf8(name)});
        else
            tag["room_number"] = JsonText::utf8(name);
        const auto created =
            syncAwait(BotBookings::create(tag, kPhone, world.store.get(), QStringLiteral("Marta"), std::nullopt));
        QVERIFY(created);
        if (room.isEmpty()) {
            QCOMPARE(created->refusal.value_or(QString()), kLead + refusal);
            QCOMPARE(stayCount(), stays);
        } else {
            QVERIFY2(!created->refusal, qPrintable(created->refusal.value_or(QString())));
            QCOMPARE(created->codes.size(), 1);
            QCOMPARE(stayWithCode(*world.store, created->codes.first()).roomNumber, room);
        }
    }
}

// The bot's reading of a conversation without a tag books through the same write: a room under
// maintenance is not taken, and the guest is told so by the room's number.
void BookingDoorsTest::conversationSkipsRoomUnderMaintenance()
{
    ApiWorld world;
    const std::optional<OrderedJson> data = BotBookings::extractFromConversation(
        {}, *world.store, QStringLiteral("Marta Díaz"),
        QStringLiteral("Su pre-reserva en la habitación 204 quedó apartada del 2027-04-01 al 2027-04-03."),
        QStringLiteral("Quiero la 204"));
    QVERIFY(data);
    const qint64 stays = stayCount();
    const auto created =
        syncAwait(BotBookings::create(*data, kPhone, world.store.get(), QStringLiteral("Marta Díaz"), std::nullopt));
    QVERIFY(created);
    QVERIFY(created->codes.isEmpty());
    QCOMPARE(created->refusal.value_or(QString()),
             kLead + QStringLiteral("La habitación 204 no está disponible en esas fechas."));
    QCOMPARE(stayCount(), stays);
}

// On a property of seven rooms, seven names that no room has do not use up the count: the free
// rooms named after them are booked, the others told by name.
void BookingDoorsTest::namesNoRoomHasDoNotCutTheRooms()
{
    ApiWorld world;
    QCOMPARE(world.store->rooms().size(), 7);
    const QStringList rooms{"X1", "X2", "X3", "X4", "X5", "X6", "X7", "102", "203"};
    const auto created = syncAwait(
        BotBookings::create(tagFor(rooms, 2, 0), kPhone, world.store.get(), QStringLiteral("Marta"), std::nullopt));
    QVERIFY(created);
    QVERIFY(!created->refusal);
    QCOMPARE(created->codes.size(), 2);
    QCOMPARE(stayWithCode(*world.store, created->codes.at(0)).roomNumber, QStringLiteral("102"));
    QCOMPARE(stayWithCode(*world.store, created->codes.at(1)).roomNumber, QStringLiteral("203"));
    QCOMPARE(created->roomsLeftOut.value_or(QString()),
             QStringLiteral("No todas las habitaciones pedidas quedaron reservadas: no hay habitaciones X1, X2, X3, X4, "
                            "X5, X6, X7."));
}

// A guest given without a last name is stored under the first name alone, with no blank after it.
void BookingDoorsTest::guestWithoutLastName()
{
    ApiWorld world;
    const Wire answer = world.post("/api/v1/reservations", R"({"first_name":"Ana","check_in":"2027-04-01"})");
    QCOMPARE(answer.status, 201);
    const Reservation stay =
        stayWithCode(*world.store, JsonText::text(answer.json()["reservation_code"].get<std::string>()));
    QCOMPARE(stay.guestName, QStringLiteral("Ana"));
    QCOMPARE(Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM reservations WHERE guest_name = 'Ana'")), 1);
}

TAVELO_TEST(BookingDoorsTest)
#include "BookingDoorsTest.moc"
