#include "LocalApiFixture.h"

#include "support/TestRegistry.h"

#include "bot/BotBookings.h"
#include "core/database/AppDatabase.h"
#include "support/FileDamage.h"

#include <QSqlQuery>

#include <sqlite3.h>

#include <memory>

using namespace LocalApi;

// Bookings through the local API from many clients at once, and the requests it refuses: each
// request is one write, so a lost race stores nothing and free rooms are never refused.
class LocalApiBookingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void manyClientsForOneRoom();
    void manyClientsForAnyRoom();
    void refusedRequests_data();
    void refusedRequests();
    void roomWithoutPriceIsNotBooked();
    void availabilityOffersWhatBookingTakes();
    void busyDatabaseIsServiceUnavailable_data();
    void busyDatabaseIsServiceUnavailable();
    void diskFullIsInsufficientStorage();
    void damagedFileIsServiceUnavailable();
    void botStoresWhatTheApiStores_data();
    void botStoresWhatTheApiStores();
};

namespace {

// Sends every request on its own connection at once and answers each one's status and body.
QList<Wire> exchangeAtOnce(quint16 port, const QList<QByteArray>& requests, int timeoutMs = 30000)
{
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (const QByteArray& text : requests) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        if (!socket->waitForConnected(5000))
            return {};
        socket->write(text);
        socket->flush();
        sockets.push_back(std::move(socket));
    }
    QList<QByteArray> data(static_cast<qsizetype>(requests.size()));
    QList<Wire> answers(static_cast<qsizetype>(requests.size()));
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    while (done < requests.size() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        done = 0;
        for (qsizetype i = 0; i < requests.size(); ++i) {
            data[i] += sockets[static_cast<std::size_t>(i)]->readAll();
            const qsizetype split = data[i].indexOf("\r\n\r\n");
            if (split < 0)
                continue;
            qsizetype length = 0;
            const QList<QByteArray> lines = data[i].left(split).split('\n');
            for (const QByteArray& line : lines) {
                if (line.trimmed().toLower().startsWith("content-length:"))
                    length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
            if (data[i].size() - split - 4 < length)
                continue;
            answers[i].status = lines.value(0).split(' ').value(1).toInt();
            answers[i].body = data[i].mid(split + 4, length);
            ++done;
        }
    }
    return answers;
}

QByteArray bookingRequest(const ApiWorld& world, const QByteArray& body)
{
    return request("POST", "/api/v1/reservations", body, {{"X-Bot-Token", world.token}});
}

qint64 guestCount()
{
    return Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM guests"));
}

qint64 stayCount()
{
    return Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM reservations"));
}

} // namespace

void LocalApiBookingTest::manyClientsForOneRoom()
{
    ApiWorld world;
    const qint64 guests = guestCount();
    const qint64 stays = stayCount();
    QList<QByteArray> requests;
    for (int i = 0; i < 20; ++i) {
        requests << bookingRequest(world, QStringLiteral(R"({"first_name":"Cliente %1","doc_number":"%2",)"
                                                         R"("room_number":"102","check_in":"2027-03-15",)"
                                                         R"("check_out":"2027-03-17"})")
                                              .arg(i)
                                              .arg(40000000 + i)
                                              .toUtf8());
    }
    const QList<Wire> answers = exchangeAtOnce(world.port(), requests);
    QCOMPARE(answers.size(), 20);
    int created = 0;
    for (const Wire& answer : answers) {
        if (answer.status == 201) {
            ++created;
            QVERIFY(answer.json()["room_number"] == "102");
        } else {
            QCOMPARE(answer.status, 400);
            QCOMPARE(JsonText::text(answer.json()["message"].get<std::string>()),
                     QStringLiteral("La habitación 102 no está disponible en esas fechas."));
        }
    }
    QCOMPARE(created, 1);
    QCOMPARE(stayCount(), stays + 1);
    QCOMPARE(guestCount(), guests + 1); // the winner's guest, and nobody else's
    QCOMPARE(Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM reservations r LEFT JOIN guests g ON g.id = r.guest_id "
                                        "WHERE g.id IS NULL AND r.guest_id <> 'system_block'")),
             qint64(0));
    Ops::drain();
}

void LocalApiBookingTest::manyClientsForAnyRoom()
{
    ApiWorld world;
    // Every room that the API would take without a room number for a couple on these nights.
    int free = 0;
    for (const Room& room : world.store->rooms()) {
        if (room.status == QLatin1String("available") && room.maxCapacity >= 2)
            ++free;
    }
    QVERIFY(free >= 3);
    const qint64 stays = stayCount();
    const QByteArray body = R"({"check_in":"2027-04-01","check_out":"2027-04-03","adults":2})";
    const QList<Wire> answers = exchangeAtOnce(world.port(), QList<QByteArray>(free, bookingRequest(world, body)));
    QCOMPARE(answers.size(), free);
    QSet<std::string> rooms;
    for (const Wire& answer : answers) {
        QCOMPARE(answer.status, 201);
        rooms.insert(answer.json()["room_number"].get<std::string>());
    }
    QCOMPARE(rooms.size(), free); // each on a room of its own
    QCOMPARE(stayCount(), stays + free);

    // One more finds none, and stores nothing.
    const qint64 guests = guestCount();
    QCOMPARE(world.post("/api/v1/reservations", body).status, 400);
    QCOMPARE(guestCount(), guests);
    Ops::drain();
}

void LocalApiBookingTest::refusedRequests_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");

    // Today is 2027-03-10.
    QTest::newRow("stay in the past") << QByteArray(R"({"check_in":"2026-01-01","check_out":"2026-01-03"})")
                                      << "La fecha de entrada ya pasó: la reserva debe comenzar hoy o después.";
    QTest::newRow("check-in yesterday") << QByteArray(R"({"check_in":"2027-03-09"})")
                                        << "La fecha de entrada ya pasó: la reserva debe comenzar hoy o después.";
    QTest::newRow("unreadable check-in") << QByteArray(R"({"check_in":"abc"})")
                                         << "La fecha de entrada no es válida: use el formato AAAA-MM-DD.";
    QTest::newRow("unreadable check-out") << QByteArray(R"({"check_in":"2027-04-01","check_out":"01/04/2027x"})")
                                          << "La fecha de salida no es válida: use el formato AAAA-MM-DD.";
    QTest::newRow("check-out before check-in") << QByteArray(R"({"check_in":"2027-04-05","check_out":"2027-04-01"})")
                                               << "La fecha de salida debe ser posterior a la fecha de entrada.";
    QTest::newRow("no adult") << QByteArray(R"({"check_in":"2027-04-01","adults":0,"children":2})")
                              << "La reserva debe incluir al menos un adulto.";
    QTest::newRow("negative children") << QByteArray(R"({"check_in":"2027-04-01","children":-1})")
                                       << "La cantidad de niños no puede ser negativa.";
}

void LocalApiBookingTest::refusedRequests()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    ApiWorld world;
    const qint64 guests = guestCount();
    const qint64 stays = stayCount();
    const Wire answer = world.post("/api/v1/reservations", body);
    QCOMPARE(answer.status, 400);
    QVERIFY(answer.json()["status"] == "error");
    QCOMPARE(QString::fromStdString(answer.json()["message"].get<std::string>()), message);
    QCOMPARE(guestCount(), guests);
    QCOMPARE(stayCount(), stays);
}

void LocalApiBookingTest::roomWithoutPriceIsNotBooked()
{
    ApiWorld world;
    // No tariff and no base price anywhere: the room asked for is told by its number, a booking
    // that names none is answered as when no room is free.
    Ops::exec(QStringLiteral("DELETE FROM rate_tariffs"));
    Ops::exec(QStringLiteral("UPDATE room_types SET base_price = 0"));
    syncAwait(world.store->loadAll());
    const qint64 guests = guestCount();
    const qint64 stays = stayCount();
    const QList<QPair<QByteArray, QByteArray>> cases{
        {R"({"room_number":"102","check_in":"2027-04-01"})",
         R"({"status":"error","message":"La habitación 102 no tiene tarifa configurada."})"},
        {R"({"check_in":"2027-04-01"})", R"({"status":"error","message":"No hay habitaciones disponibles."})"}};
    for (const auto& [body, told] : cases) {
        const Wire answer = world.post("/api/v1/reservations", body);
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.body, told);
    }
    QCOMPARE(guestCount(), guests);
    QCOMPARE(stayCount(), stays);
}

// Availability lists exactly the rooms (and prices) that bookings without a room number then
// take, one after the other: not a room that is not available today, not one without a price.
void LocalApiBookingTest::availabilityOffersWhatBookingTakes()
{
    ApiWorld world;
    const Room unpriced = Ops::roomByNumber(*world.store, QStringLiteral("103"));
    Ops::exec(QStringLiteral("DELETE FROM rate_tariffs WHERE room_type_id = ?"), {unpriced.roomTypeId});
    Ops::exec(QStringLiteral("UPDATE room_types SET base_price = 0 WHERE id = ?"), {unpriced.roomTypeId});
    syncAwait(world.store->loadAll());

    const Wire offer = world.get("/api/v1/availability?check_in=2027-04-01&check_out=2027-04-03&adults=2");
    QCOMPARE(offer.status, 200);
    const OrderedJson offerJson = offer.json();
    QStringList offered;
    for (const OrderedJson& room : offerJson["available_rooms"]) {
        offered << JsonText::text(room["room_number"].get<std::string>());
        for (const OrderedJson& quote : room["quotes_by_plan"])
            QVERIFY(quote["rate_per_night_usd"].get<double>() > 0);
    }
    QVERIFY(!offered.contains(QStringLiteral("103"))); // no price
    QVERIFY(!offered.contains(QStringLiteral("101"))); // occupied today
    QVERIFY(!offered.contains(QStringLiteral("201"))); // being cleaned
    QVERIFY(!offered.contains(QStringLiteral("204"))); // maintenance
    QVERIFY(!offered.isEmpty());
    QCOMPARE(qsizetype(offerJson["available_count"].get<int>()), offered.size());

    QStringList booked;
    const QByteArray body = R"({"check_in":"2027-04-01","check_out":"2027-04-03","adults":2})";
    for (qsizetype i = 0; i < offered.size(); ++i) {
        const Wire answer = world.post("/api/v1/reservations", body);
        QCOMPARE(answer.status, 201);
        booked << JsonText::text(answer.json()["room_number"].get<std::string>());
    }
    QCOMPARE(booked, offered);
    QCOMPARE(world.post("/api/v1/reservations", body).status, 400);
    QCOMPARE(world.get("/api/v1/availability?check_in=2027-04-01&check_out=2027-04-03&adults=2")
                 .json()["available_count"]
                 .get<int>(),
             0);
}

void LocalApiBookingTest::busyDatabaseIsServiceUnavailable_data()
{
    QTest::addColumn<QByteArray>("lock"); // what the other program holds
    // The booking's first write meets it.
    QTest::newRow("another program writing") << QByteArray("BEGIN IMMEDIATE");
    // Only the booking's commit meets it (a lone booking, committed on its own).
    QTest::newRow("another program reading") << QByteArray("BEGIN; SELECT count(*) FROM rooms;");
}

// While another program holds a lock on the database, a booking is answered 503 with Retry-After,
// and nothing is stored, whether its first write or only its commit meets the lock; once the lock
// is gone, the same request books.
void LocalApiBookingTest::busyDatabaseIsServiceUnavailable()
{
    QFETCH(QByteArray, lock);
    ApiWorld world;
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(AppDatabase::getDatabasePath().toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, lock.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    const qint64 stays = stayCount();
    const QByteArray body = R"({"check_in":"2027-04-01","check_out":"2027-04-03"})";
    const Wire refused = exchange(world.port(), bookingRequest(world, body), 30000);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QCOMPARE(refused.status, 503);
    QCOMPARE(refused.header("Retry-After"), QByteArray("5"));
    QVERIFY(refused.json()["status"] == "error");
    QCOMPARE(JsonText::text(refused.json()["message"].get<std::string>()),
             QStringLiteral("La base de datos está ocupada por otro programa; no se guardó nada. Inténtelo de nuevo "
                            "en unos segundos."));
    QCOMPARE(stayCount(), stays);
    QCOMPARE(world.post("/api/v1/reservations", body).status, 201);
}

// A disk without room: the booking is answered 507 in Spanish, nothing half stored, and with
// room again the API books.
void LocalApiBookingTest::diskFullIsInsufficientStorage()
{
    ApiWorld world;
    // No page more than the file has now: the next write that needs one fails as on a full disk.
    syncAwait(testDatabase().run([](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.exec(QStringLiteral("PRAGMA page_count"));
        query.next();
        const qint64 pages = query.value(0).toLongLong();
        query.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    }));
    Wire answer;
    QDate day(2027, 4, 1);
    // Each booking fills what room the pages still had, until one needs a new page.
    for (int attempt = 0; attempt < 200; ++attempt, day = day.addDays(2)) {
        const qint64 stays = stayCount();
        answer = world.post("/api/v1/reservations", QByteArray(R"({"guest_name":"Ana","allergies":")") +
                                                         QByteArray(900, 'a') + R"(","check_in":")" +
                                                         day.toString(Qt::ISODate).toUtf8() + R"("})");
        if (answer.status != 201) {
            QCOMPARE(stayCount(), stays);
            break;
        }
    }
    syncAwait(testDatabase().run(
        [](QSqlDatabase& db) { QSqlQuery(db).exec(QStringLiteral("PRAGMA max_page_count = 1073741823")); }));
    QCOMPARE(answer.status, 507);
    QCOMPARE(JsonText::text(answer.json()["message"].get<std::string>()),
             QStringLiteral("No se pudo guardar: el disco del equipo está lleno. No se guardó nada; libere espacio e "
                            "inténtelo de nuevo."));
    QCOMPARE(world.post("/api/v1/reservations", R"({"check_in":"2028-01-10"})").status, 201);
}

// A file found damaged by a booking's statement: that booking and every later one are answered 503
// with the reason, and nothing is written to the file.
void LocalApiBookingTest::damagedFileIsServiceUnavailable()
{
    ApiWorld world;
    // Whatever happens here, the next test's folder may be opened again.
    struct LetOpenAgain {
        ~LetOpenAgain() { testDatabase().clearFileLost(); }
    } letOpenAgain;
    const QString path = AppDatabase::getDatabasePath();
    // Another program's write makes the worker read the pages afresh; then a disk fault spoils the
    // index every booking writes to.
    QVERIFY(FileDamage::writeFromAnotherProgram(path));
    QVERIFY(FileDamage::spoilIndexRoot(path, "idx_reservations_code", false));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray damaged = file.readAll();
    file.close();
    for (const char* day : {"2027-05-01", "2027-05-05"}) {
        const Wire answer = world.post("/api/v1/reservations", QByteArray(R"({"check_in":")") + day + R"("})");
        QCOMPARE(answer.status, 503);
        QCOMPARE(JsonText::text(answer.json()["message"].get<std::string>()),
                 QStringLiteral("La base de datos está dañada; no se guardó nada."));
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == damaged);
}

void LocalApiBookingTest::botStoresWhatTheApiStores_data()
{
    QTest::addColumn<QByteArray>("request"); // the API's body and the booking tag alike
    QTest::addColumn<bool>("block102");      // room 102 blocked on 2027-04-01..03 first
    QTest::addColumn<QString>("refusal");    // the API's message; empty: both book
    QTest::addColumn<QString>("botRefusal"); // the bot's, when it is not the API's behind its lead

    // Today is 2027-03-10; room 102 holds 4, 103 holds 2, the largest room 4.
    const QString range = QStringLiteral("El campo %1 no puede ser mayor que 4 (la capacidad de la habitación más grande).");
    const QString whole = QStringLiteral("El campo adults debe ser un número entero.");
    QTest::newRow("same-day stay") << QByteArray(R"({"room_number":"102","check_in":"2027-04-01","check_out":"2027-04-01"})")
                                   << false << QString() << QString();
    QTest::newRow("two nights, a child")
        << QByteArray(R"({"room_number":"102","check_in":"2027-04-01","check_out":"2027-04-03","adults":3,"children":1})")
        << false << QString() << QString();
    QTest::newRow("no room named, 102 taken")
        << QByteArray(R"({"check_in":"2027-04-01","check_out":"2027-04-03"})") << true << QString() << QString();
    QTest::newRow("adults 50") << QByteArray(R"({"room_number":"102","check_in":"2027-04-01","adults":50})") << false
                               << range.arg(QStringLiteral("adults")) << QString();
    QTest::newRow("children 50") << QByteArray(R"({"room_number":"102","check_in":"2027-04-01","children":50})") << false
                                 << range.arg(QStringLiteral("children")) << QString();
    QTest::newRow("children 1e9") << QByteArray(R"({"check_in":"2027-04-01","children":1e9})") << false
                                  << range.arg(QStringLiteral("children")) << QString();
    QTest::newRow("adults 1e10") << QByteArray(R"({"check_in":"2027-04-01","adults":1e10})") << false
                                 << range.arg(QStringLiteral("adults")) << QString();
    QTest::newRow("adults 2.5") << QByteArray(R"({"check_in":"2027-04-01","adults":2.5})") << false << whole << QString();
    QTest::newRow("adults muchos") << QByteArray(R"({"check_in":"2027-04-01","adults":"muchos"})") << false << whole
                                   << QString();
    QTest::newRow("adults -5") << QByteArray(R"({"check_in":"2027-04-01","adults":-5})") << false
                               << QStringLiteral("La reserva debe incluir al menos un adulto.") << QString();
    QTest::newRow("4 adults and 4 children in a room for 4")
        << QByteArray(R"({"room_number":"102","check_in":"2027-04-01","adults":4,"children":4})") << false
        << QStringLiteral("La habitación 102 admite como máximo 4 personas.") << QString();
    QTest::newRow("3 in a room for 2") << QByteArray(R"({"room_number":"103","check_in":"2027-04-01","adults":3})")
                                       << false << QStringLiteral("La habitación 103 admite como máximo 2 personas.")
                                       << QString();
    QTest::newRow("a room no room has") << QByteArray(R"({"room_number":"999","check_in":"2027-04-01"})") << false
                                        << QStringLiteral("No hay una habitación 999.")
                                        << QString();
    QTest::newRow("room taken") << QByteArray(
                                       R"({"room_number":"102","check_in":"2027-04-01","check_out":"2027-04-03"})")
                                << true << QStringLiteral("La habitación 102 no está disponible en esas fechas.")
                                << QString();
    QTest::newRow("room number as a JSON number") << QByteArray(R"({"room_number":102,"check_in":"2027-04-01"})")
                                                  << false << QStringLiteral("El campo room_number debe ser texto.")
                                                  << QString();
    QTest::newRow("check-out with words after the date")
        << QByteArray(R"({"check_in":"2027-04-01","check_out":"2027-04-05Tbasura"})") << false
        << QStringLiteral("La fecha de salida no es válida: use el formato AAAA-MM-DD.") << QString();
    QTest::newRow("check-in with a time of day")
        << QByteArray(R"({"room_number":"102","check_in":"2027-04-01T14:00:00","check_out":"2027-04-02"})") << false
        << QString() << QString();
    QTest::newRow("reversed dates") << QByteArray(R"({"check_in":"2027-04-05","check_out":"2027-04-01"})") << false
                                    << QStringLiteral("La fecha de salida debe ser posterior a la fecha de entrada.")
                                    << QString();
    QTest::newRow("blank name") << QByteArray(R"({"guest_name":"   ","check_in":"2027-04-01"})") << false
                                << QStringLiteral("El nombre del huésped no puede estar vacío.") << QString();
    QTest::newRow("empty name") << QByteArray(R"({"guest_name":"","check_in":"2027-04-01"})") << false
                                << QStringLiteral("El nombre del huésped no puede estar vacío.") << QString();
}

// The same request through the API and as the bot's booking tag: refused with the same message
// (the bot's behind its lead), or stored as the same stay.
void LocalApiBookingTest::botStoresWhatTheApiStores()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, block102);
    QFETCH(QString, refusal);
    QFETCH(QString, botRefusal);
    struct Stored {
        QString room, checkIn, checkOut;
        int nights = 0, adults = 0, children = 0;
    };
    const auto stayOf = [](const TaveloProvider& store, const QString& code) {
        const Reservation stay =
            Ops::findIn(store.reservations(), [&code](const Reservation& r) { return r.reservationCode == code; });
        return Stored{stay.roomNumber, stay.checkInDate.left(10), stay.checkOutDate.left(10), stay.nights, stay.adults,
                      stay.children};
    };
    const auto prepare = [block102](ApiWorld& world) {
        if (block102) {
            const QDateTime from(QDate(2027, 4, 1), QTime(0, 0));
            syncAwait(world.store->createRoomBlock(Ops::roomByNumber(*world.store, QStringLiteral("102")), from,
                                                   from.addDays(2), QStringLiteral("Obra")));
        }
    };

    Stored api;
    {
        ApiWorld world;
        prepare(world);
        const qint64 stays = stayCount();
        const Wire answer = world.post("/api/v1/reservations", request);
        if (!refusal.isEmpty()) {
            QCOMPARE(answer.status, 400);
            QCOMPARE(JsonText::text(answer.json()["message"].get<std::string>()), refusal);
            QCOMPARE(stayCount(), stays);
        } else {
            QCOMPARE(answer.status, 201);
            api = stayOf(*world.store, JsonText::text(answer.json()["reservation_code"].get<std::string>()));
        }
    }
    ApiWorld world;
    prepare(world);
    const qint64 stays = stayCount();
    const auto created = syncAwait(BotBookings::create(OrderedJson::parse(request.toStdString()),
                                                       QStringLiteral("584241112233"), world.store.get(),
                                                       QStringLiteral("Marta"), std::nullopt));
    QVERIFY(created);
    if (!refusal.isEmpty()) {
        QVERIFY(created->codes.isEmpty());
        QCOMPARE(created->refusal.value_or(QString()),
                 botRefusal.isEmpty() ? QStringLiteral("No pudimos registrar la reserva: ") + refusal : botRefusal);
        QCOMPARE(stayCount(), stays);
        return;
    }
    QVERIFY(!created->refusal);
    QCOMPARE(created->codes.size(), 1);
    const Stored bot = stayOf(*world.store, created->codes.first());
    QCOMPARE(bot.room, api.room);
    QCOMPARE(bot.checkIn, api.checkIn);
    QCOMPARE(bot.checkOut, api.checkOut);
    QCOMPARE(bot.nights, api.nights);
    QCOMPARE(bot.adults, api.adults);
    QCOMPARE(bot.children, api.children);
    if (block102)
        QVERIFY(bot.room != QLatin1String("102"));
}

TAVELO_TEST(LocalApiBookingTest)
#include "LocalApiBookingTest.moc"
