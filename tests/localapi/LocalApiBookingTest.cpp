#include "LocalApiFixture.h"

#include "support/TestRegistry.h"

#include "core/database/AppDatabase.h"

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
    void busyDatabaseIsServiceUnavailable();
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
            QCOMPARE(answer.body, QByteArray(R"({"status":"error","message":"No hay habitaciones disponibles."})"));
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
    // No tariff and no base price anywhere: answered as when no room is free.
    Ops::exec(QStringLiteral("DELETE FROM rate_tariffs"));
    Ops::exec(QStringLiteral("UPDATE room_types SET base_price = 0"));
    syncAwait(world.store->loadAll());
    const qint64 guests = guestCount();
    const qint64 stays = stayCount();
    for (const QByteArray& body : {QByteArray(R"({"room_number":"102","check_in":"2027-04-01"})"),
                                  QByteArray(R"({"check_in":"2027-04-01"})")}) {
        const Wire answer = world.post("/api/v1/reservations", body);
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.body, QByteArray(R"({"status":"error","message":"No hay habitaciones disponibles."})"));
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

// While another program holds the database's write lock, a booking is answered 503 with
// Retry-After, and nothing is stored; once the lock is gone, the same request books.
void LocalApiBookingTest::busyDatabaseIsServiceUnavailable()
{
    ApiWorld world;
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(AppDatabase::getDatabasePath().toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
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

TAVELO_TEST(LocalApiBookingTest)
#include "LocalApiBookingTest.moc"
