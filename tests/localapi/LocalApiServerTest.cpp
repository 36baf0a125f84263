/*
 * Runs the bot API service against a seeded store and compares its answers over loopback sockets
 * with exact JSON, with the store's contents or with a second calculation. Most tests create their
 * own ApiWorld, which supplies the service, the store, a token and a fake AI server, so what one
 * test writes doesn't reach the next. Requests go through world.get and world.post, or through
 * exchange where headers or a missing token matter. Rows changed by direct SQL become visible to
 * the API after the store is loaded again, so each such change is followed by a reload. The clock
 * stands at 2027-03-10, and the dates and "today" in the expectations depend on it.
 */
#include "LocalApiFixture.h"

#include "providers/ReservationSearch.h"
#include "support/TestRegistry.h"

#include <QNetworkInterface>
#include <QSet>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

using namespace LocalApi;
using Messaging::LogCapture;

// The local bot API over real loopback sockets: binding, the token channels, CORS, every route's
// answer on the seed, bookings through the store's overlap rule and the slow agent route.
class LocalApiServerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bindsLoopbackSkippingTakenPorts();
    void healthAndPreflightWithoutToken();
    void tokenChannels_data();
    void tokenChannels();
    void webhookHandOff();
    void unknownRoutesListTheEndpoints();
    void availabilityOnTheSeed();
    void availabilityRules_data();
    void availabilityRules();
    void availabilitySeesALongBlockAtOnce();
    void availabilityRefusesWhatBookingRefuses_data();
    void availabilityRefusesWhatBookingRefuses();
    void reservationsListAndSearch();
    void searchRuleLowerCasesAsQt_data();
    void searchRuleLowerCasesAsQt();
    void searchIndexAnswersAsTheList_data();
    void searchIndexAnswersAsTheList();
    void bookingTakesOnlyAFreeRoom();
    void unreadableBodies_data();
    void unreadableBodies();
    void askRunsOneAgentTurn();
    void clientLeavingMidAnswer();
};

namespace {
// Three consecutive ports of 127.0.0.1 that are free now.
int freePortRun()
{
    // The start depends on the process id so that test processes running side by side tend to
    // probe different ranges: id 1234 gives 20000 + 234 * 20 = 24680.
    for (int base = 20000 + (QCoreApplication::applicationPid() % 500) * 20; base < 60000; base += 7) {
        bool free = true;
        for (int port = base; port < base + 3 && free; ++port) {
            // The probe is destroyed at the end of each round and gives its port back. The result
            // is therefore a snapshot, and the caller has to take the ports right away.
            QTcpServer probe;
            free = probe.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
        }
        if (free)
            return base;
    }
    // 0 says that no run was found below 60000; the caller checks for it before using the base.
    return 0;
}

QString roomId(const TaveloProvider& store, const QString& number)
{
    return Ops::roomByNumber(store, number).id;
}

QString planId(const TaveloProvider& store, const QString& code)
{
    return Ops::planByCode(store, code).id;
}

// `count` past stays of one night each, one a day from 2012-01-01, all of "Grupo Lote" in the
// seeded stay's room (codes LOTE-00001...), written straight into the file.
void addCrowd(int count)
{
    // The recursive part counts i from 1 to count, and each i yields one stay: i = 1 checks in on
    // 2012-01-02 and out on 2012-01-03. Guest id and room come from an existing reservation, so
    // with an empty table nothing is inserted. The store isn't told about the new rows; the caller
    // must refresh the reservations.
    Ops::exec(QStringLiteral(
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                  "INSERT INTO reservations (id, reservation_code, guest_id, guest_name, guest_phone, room_id, "
                  "room_number, check_in_date, check_out_date, nights, adults, children, room_rate, total_amount, "
                  "paid_amount, status, created_at, updated_at) "
                  "SELECT printf('lote-%05d', i), printf('LOTE-%05d', i), r.guest_id, 'Grupo Lote', "
                  "printf('+58212%07d', i), r.room_id, r.room_number, date('2012-01-01', '+' || i || ' days'), "
                  "date('2012-01-02', '+' || i || ' days'), 1, 1, 0, 10.0, 10.0, 0.0, 'checked_out', "
                  "date('2012-01-01', '+' || i || ' days') || 'T12:00:00.000', "
                  "date('2012-01-01', '+' || i || ' days') || 'T12:00:00.000' FROM n, (SELECT * FROM reservations LIMIT 1) AS r"),
              {count});
}

QByteArray bookingBody(const QString& first, const QString& last, const QString& document, const QString& phone,
                       const QString& room, const QString& checkIn, const QString& checkOut)
{
    // One adult and the status "confirmed" are fixed; the callers vary the names, phone and dates.
    // Texts pass through JsonText::utf8, so letters beyond ASCII reach the API as UTF-8.
    OrderedJson body;
    body["first_name"] = JsonText::utf8(first);
    body["last_name"] = JsonText::utf8(last);
    body["doc_number"] = JsonText::utf8(document);
    body["phone"] = JsonText::utf8(phone);
    body["room_number"] = JsonText::utf8(room);
    body["check_in"] = JsonText::utf8(checkIn);
    body["check_out"] = JsonText::utf8(checkOut);
    body["adults"] = 1;
    body["status"] = "confirmed";
    return JsonText::encode(body);
}

// Where the API's answer to `query` differs from a look through the store's whole list (its first
// 20 matches, in order), or the index (when it follows the list and names candidates) leaves out a
// stay the rule matches: empty when they agree. `matched` gets the number of stays that match.
QString disagreement(const ApiWorld& world, const QString& query, qsizetype* matched = nullptr)
{
    // The comparison works on the trimmed, lower-cased text, while the API gets the query as typed
    // and has to do its own trimming and folding.
    const QString lowered = query.trimmed().toLower();
    const DayRows<Reservation>& list = world.store->reservations();
    QStringList scanned;
    // This is the reference answer: the same limit of 20 applied to a walk through the list, with
    // no index candidates passed in.
    for (const Reservation& stay : ReservationSearch::find(list, lowered, 20, std::nullopt))
        scanned << stay.id;
    QStringList answered;
    // Percent-encoding matters for phone texts, because a bare plus sign in a query can be read as
    // a space.
    const Wire wire = world.get("/api/v1/reservations?query=" + QUrl::toPercentEncoding(query));
    if (wire.status != 200)
        return QStringLiteral("status %1").arg(wire.status);
    const OrderedJson body = wire.json();
    for (const auto& stay : body["reservations"])
        answered << QString::fromStdString(stay["id"].get<std::string>());
    // The lists are compared in order, so the right stays in a different sequence also count as a
    // disagreement.
    if (answered != scanned)
        return QStringLiteral("the API answered [%1], the list holds [%2]").arg(answered.join(u','), scanned.join(u','));

    // Counted over the whole list without the limit of 20, because the checks on the index below
    // depend on the true number of matches. The early returns above leave `matched` untouched.
    qsizetype matches = 0;
    for (const Reservation& stay : list)
        matches += ReservationSearchRule::matches(stay, lowered) ? 1 : 0;
    if (matched)
        *matched = matches;
    ReservationSearch& index = world.store->reservationIndex();
    // While the index isn't built there are no candidates to judge, and agreement with the list is
    // enough.
    if (!index.isReady())
        return QString();
    const std::optional<QList<ReservationSearch::Candidate>> candidates = index.candidates(lowered);
    // The index may decline to name candidates in two cases: a text shorter than 3 UTF-16 units,
    // or more matches than kMostCandidates. Declining in another case is reported, as it would
    // quietly bring back the walk through the list.
    if (!candidates)
        return lowered.size() < 3 || matches > ReservationSearch::kMostCandidates
                   ? QString()
                   : QStringLiteral("the index named nothing for a text of %1 matches").arg(matches);
    QSet<QString> named;
    for (const ReservationSearch::Candidate& candidate : *candidates)
        named.insert(candidate.id);
    // The check runs in one direction. Extra candidates are tolerated, but a missing one would be
    // a stay that the search can't find.
    for (const Reservation& stay : list) {
        if (ReservationSearchRule::matches(stay, lowered) && !named.contains(stay.id))
            return QStringLiteral("the index leaves out %1 (%2, %3)").arg(stay.reservationCode, stay.guestName,
                                                                           stay.checkInDate);
    }
    return QString();
}
} // namespace

// Occupies the first two ports of a free run and expects the service on the third, then narrows
// the range to the two occupied ports to see a start without a server.
void LocalApiServerTest::bindsLoopbackSkippingTakenPorts()
{
    Ops::Environment env;
    auto store = Ops::loadedStore();
    LogCapture log;

    const int base = freePortRun();
    QVERIFY(base > 0);
    QTcpServer first;
    QTcpServer second;
    QVERIFY(first.listen(QHostAddress::LocalHost, static_cast<quint16>(base)));
    QVERIFY(second.listen(QHostAddress::LocalHost, static_cast<quint16>(base + 1)));
    LocalBotApiService::Options options = OfflineServices::localApi();
    options.firstPort = base;
    options.lastPort = base + 2;
    // Held by pointer so that the service can be destroyed midway, before a second one is tried on
    // the narrower range.
    auto api = std::make_unique<LocalBotApiService>(options, nullptr);
    LocalBotApiService& service = *api;
    // Before a start, port() gives the class's default firstPort and not the first port set in the
    // options.
    QCOMPARE(service.port(), LocalBotApiService::firstPort);
    syncAwait(service.start(false, *store));
    QVERIFY(service.isServerRunning());
    QCOMPARE(service.port(), base + 2);
    // The log names the port that was skipped and the one that was taken, so the log alone tells
    // where the API listens.
    QVERIFY(log.contains(QStringLiteral("Puerto %1 ocupado, probando siguiente...").arg(base)));
    QVERIFY(log.contains(QStringLiteral("Servidor API local escuchando en http://127.0.0.1:%1").arg(base + 2)));

    // A second start keeps the one server.
    syncAwait(service.start(false, *store));
    QCOMPARE(service.port(), base + 2);

    // Only the loopback address answers.
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        // Loopback and IPv6 addresses are passed over; what remains are the machine's own IPv4
        // addresses, where connecting to the port must fail. On a machine without such addresses
        // the loop checks nothing.
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        QTcpSocket outside;
        outside.connectToHost(address, static_cast<quint16>(base + 2));
        QVERIFY2(!outside.waitForConnected(1000), qPrintable(address.toString()));
    }

    // Every port taken: no server, the port stays, a later start tries again.
    api.reset();
    // The range is now base and base + 1, both still held by the two plain servers, so no port is
    // left to fall back on.
    options.lastPort = base + 1;
    LocalBotApiService crowded(options, nullptr);
    syncAwait(crowded.start(false, *store));
    QVERIFY(!crowded.isServerRunning());
    // A failed start must not leave the last port tried behind; the value is the same as before a
    // start.
    QCOMPARE(crowded.port(), LocalBotApiService::firstPort);
    // Said in the log (a warning, which velmora.log keeps).
    QVERIFY(log.contains(QStringLiteral("LocalBotApiService: no hay ningún puerto libre entre %1 y %2; la API "
                                               "local no se inicia")
                                    .arg(base)
                                    .arg(base + 1)));
    // Freeing base + 1 while base stays occupied makes the expected port of the second attempt
    // unambiguous, and shows that a failed start doesn't block a later one.
    second.close();
    syncAwait(crowded.start(false, *store));
    QCOMPARE(crowded.port(), base + 1);
}

// Checks the requests that have to work without a token: three health addresses with one identical
// answer, and the preflight a browser sends before the real request.
void LocalApiServerTest::healthAndPreflightWithoutToken()
{
    ApiWorld world;
    const QByteArray expected =
        R"({"status":"ok","service":"Velmora Local Bot API","property":"Tavelo Brisolta","timestamp":"2027-03-10T10:30:00.000"})";
    for (const QByteArray& target : {QByteArray("/"), QByteArray("/health"), QByteArray("/api/v1/health")}) {
        const Wire health = exchange(world.port(), request("GET", target));
        QCOMPARE(health.status, 200);
        // The comparison is byte for byte, so the order of the keys and the timestamp format are
        // part of what is fixed here.
        QCOMPARE(health.body, expected);
        QCOMPARE(health.header("Access-Control-Allow-Origin"), QByteArray("*"));
        QCOMPARE(health.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    }

    // A browser sends its OPTIONS preflight without the custom headers, so demanding a token here
    // would block calls from web pages before they start. The answer has to name the methods and
    // headers the page may use, including X-Bot-Token.
    const Wire preflight = exchange(world.port(), request("OPTIONS", "/api/v1/reservations"));
    QCOMPARE(preflight.status, 200);
    QVERIFY(preflight.body.isEmpty());
    QCOMPARE(preflight.header("Access-Control-Allow-Origin"), QByteArray("*"));
    QCOMPARE(preflight.header("Access-Control-Allow-Methods"), QByteArray("GET, POST, OPTIONS"));
    QCOMPARE(preflight.header("Access-Control-Allow-Headers"), QByteArray("Content-Type, Authorization, X-Bot-Token"));

    // Without a store nothing but health answers.
    LocalBotApiService bareApi(OfflineServices::localApi(), nullptr);
    // This store is never loaded, so it has no property name to report, and the answer falls back
    // to "Tavelo".
    TaveloProvider empty(testDatabase(), OfflineServices::noPeers());
    syncAwait(bareApi.start(false, empty));
    const Wire bare = exchange(static_cast<quint16>(bareApi.port()), request("GET", "/health"));
    QVERIFY(bare.json()["property"] == "Tavelo");
}

// Covers the three ways to hand over the token: the Authorization header, X-Bot-Token and the
// query parameter. Each has a right and a wrong value, and further rows test the edges of the
// comparison.
void LocalApiServerTest::tokenChannels_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("status");
    // TOKEN stands for the store's token.
    QTest::newRow("none") << QByteArray("/api/v1/info") << QByteArray() << QByteArray() << 401;
    QTest::newRow("bearer") << QByteArray("/api/v1/info") << QByteArray("Authorization") << QByteArray("Bearer TOKEN") << 200;
    // The scheme word is matched without regard to case, and the blanks before and after the token
    // are dropped.
    QTest::newRow("BEARER any case") << QByteArray("/api/v1/info") << QByteArray("Authorization")
                                     << QByteArray("bEaReR   TOKEN  ") << 200;
    QTest::newRow("bare in Authorization") << QByteArray("/api/v1/info") << QByteArray("Authorization") << QByteArray("TOKEN")
                                           << 200;
    // One extra character must be enough to fail, which rules out comparing just the beginning of
    // the value.
    QTest::newRow("bearer wrong") << QByteArray("/api/v1/info") << QByteArray("Authorization") << QByteArray("Bearer TOKENx")
                                  << 401;
    QTest::newRow("X-Bot-Token") << QByteArray("/api/v1/info") << QByteArray("X-Bot-Token") << QByteArray("TOKEN") << 200;
    QTest::newRow("X-Bot-Token wrong") << QByteArray("/api/v1/info") << QByteArray("X-Bot-Token") << QByteArray("TOKEN1")
                                       << 401;
    // A wrong value in one channel doesn't end the check: the right token in the query still lets
    // the request in.
    QTest::newRow("wrong header, right query") << QByteArray("/api/v1/info?token=TOKEN") << QByteArray("X-Bot-Token")
                                               << QByteArray("nope") << 200;
    QTest::newRow("query") << QByteArray("/api/v1/info?token=TOKEN") << QByteArray() << QByteArray() << 200;
    QTest::newRow("query wrong") << QByteArray("/api/v1/info?token=nope") << QByteArray() << QByteArray() << 401;
    // An empty token parameter has to count as a missing token and not as a match for anything.
    QTest::newRow("empty query") << QByteArray("/api/v1/info?token=") << QByteArray() << QByteArray() << 401;
}

void LocalApiServerTest::tokenChannels()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, value);
    QFETCH(int, status);
    ApiWorld world;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Rows without a header name send no header at all, which differs from sending one with an
    // empty value.
    if (!header.isEmpty())
        headers.append({header, value.replace("TOKEN", world.token)});
    const Wire wire = exchange(world.port(), request("GET", target.replace("TOKEN", world.token), {}, headers));
    QCOMPARE(wire.status, status);
    // The CORS header is expected on the 401 as well, because without it a web page could not read
    // why it was refused.
    QCOMPARE(wire.header("Access-Control-Allow-Origin"), QByteArray("*"));
    if (status == 401) {
        // <TOKEN> is part of the message as sent to the client. It is not the placeholder of the
        // rows and stays unreplaced.
        QCOMPARE(wire.body, QByteArray(R"({"status":"unauthorized","message":"Token de acceso inválido. Envíe )"
                                       R"(Authorization: Bearer <TOKEN> o ?token=<TOKEN>."})"));
    } else {
        QVERIFY(wire.json()["status"] == "ok");
    }
}

// The webhook confirms what it receives with 200 even when the body can't be read; the difference
// shows in the status field of the answer. A missing token is still refused.
void LocalApiServerTest::webhookHandOff()
{
    ApiWorld world;
    const QByteArray event = R"({"event":"CONNECTION_UPDATE","data":{"state":"open"}})";
    QCOMPARE(exchange(world.port(), request("POST", "/api/v1/evolution-webhook", event)).status, 401);

    // The path carries an event name after the webhook's own name, and the token travels in the
    // query.
    const QByteArray withToken = "/api/v1/evolution-webhook/messages-upsert?token=" + world.token;
    const Wire received = exchange(world.port(), request("POST", withToken, event));
    QCOMPARE(received.status, 200);
    QCOMPARE(received.body, QByteArray(R"({"status":"received"})"));
    // An empty body counts as received here, whereas the booking and ask routes treat an
    // unreadable body as the client's error.
    QCOMPARE(exchange(world.port(), request("POST", withToken, QByteArray())).body, QByteArray(R"({"status":"received"})"));

    const Wire garbled = exchange(world.port(), request("POST", withToken, "{not json"));
    QCOMPARE(garbled.status, 200);
    QVERIFY(garbled.json()["status"] == "ignored");
    // The reason's wording is left open; it just has to be there.
    QVERIFY(!garbled.json()["reason"].get<std::string>().empty());
    // The bytes FF FE are not valid UTF-8, so this body fails as text and not merely as JSON. It
    // must be ignored in the same way.
    QVERIFY(exchange(world.port(), request("POST", withToken, "\xff\xfe")).json()["status"] == "ignored");
}

void LocalApiServerTest::unknownRoutesListTheEndpoints()
{
    ApiWorld world;
    const QByteArray expected =
        R"({"status":"not_found","endpoints":["GET /api/v1/info","GET /api/v1/availability?check_in=YYYY-MM-DD&)"
        R"(check_out=YYYY-MM-DD&adults=2","GET /api/v1/reservations?query=...","POST /api/v1/reservations","POST /api/v1/ask"]})";
    // Two of these paths exist for POST. With GET they are answered like an unknown path, with 404
    // and the list of endpoints, and not with a status of their own for a wrong method.
    for (const QByteArray& target : {QByteArray("/api/v1/evolution-webhook"), QByteArray("/api/v1/nothing"),
                                     QByteArray("/api/v1/ask")}) {
        const Wire wire = world.get(target);
        QCOMPARE(wire.status, 404);
        QCOMPARE(wire.body, expected);
    }
    // The reverse case: a path that exists for GET is unknown to POST.
    QCOMPARE(world.post("/api/v1/info", "{}").status, 404);
}

// Compares one complete availability answer with an expectation built from small JSON pieces, so
// that prices, totals, plan order, room order and number format are all fixed at once.
void LocalApiServerTest::availabilityOnTheSeed()
{
    ApiWorld world;
    // One tariff left: plan EP, Doble Superior, weekdays at $80. Everything else is priced at the
    // room type's base price ($75 for Doble Superior; the rooms themselves carry $0).
    Ops::exec(QStringLiteral("DELETE FROM rate_tariffs WHERE NOT (plan_name LIKE '%(EP)' AND room_type_name = "
                             "'Doble Superior' AND season_name LIKE 'Temporada Regular%')"));
    Ops::exec(QStringLiteral("UPDATE rate_tariffs SET price_usd = 80"));
    // The two statements went past the store to the database, so the prices it holds in memory
    // have to be loaded again before the request.
    syncAwait(world.store->loadAll());

    // Two nights for 3 adults and 1 child. Children count as guests, so a per-person price is
    // multiplied by 4.
    const Wire wire = world.get("/api/v1/availability?check_in=2027-03-10&check_out=2027-03-12&adults=3&children=1");
    QCOMPARE(wire.status, 200);
    const auto quotes = [&](double ep) {
        // Ids come from the store, as they aren't fixed in the test. Amounts are printed with one
        // decimal to match the JSON, and the bolívar total is the dollar total times 42.5: 600.0
        // becomes 25500.0.
        const auto quote = [&](const char* code, const char* name, const char* basis, double rate, double total) {
            return QStringLiteral(R"({"plan_id":"%1","plan_code":"%2","plan_name":"%3","pricing_basis":"%4",)"
                                  R"("rate_per_night_usd":%5,"total_stay_usd":%6,"total_stay_ves":%7})")
                .arg(planId(*world.store, QLatin1String(code)), QLatin1String(code), QString::fromUtf8(name),
                     QLatin1String(basis), QString::number(rate, 'f', 1), QString::number(total, 'f', 1),
                     QString::number(total * 42.5, 'f', 1));
        };
        // Per person the total is 75 * 2 nights * 4 guests = 600; per room it is 75 * 2 = 150. The
        // one tariff that was kept gives plan EP 80 * 2 = 160, while the other plans fall back to
        // the base price.
        return QStringList{quote("CP", "Plan Desayuno Criollo (CP)", "per_person", 75, 600),
                           quote("ROM", "Plan Romántico & Tours Zeri", "per_room", 75, 150),
                           quote("EP", "Plan Solo Alojamiento (EP)", "per_room", ep, ep * 2),
                           quote("AP", "Plan Todo Incluido Tavelo (AP)", "per_person", 75, 600)}
            .join(QLatin1Char(','));
    };
    const auto room = [&](const char* number, const char* name) {
        return QStringLiteral(R"({"room_id":"%1","room_number":"%2","name":"%3","room_type":"Doble Superior",)"
                              R"("max_capacity":4,"base_price_usd":75.0,"quotes_by_plan":[%4]})")
            .arg(roomId(*world.store, QLatin1String(number)), QLatin1String(number), QString::fromUtf8(name),
                 quotes(80));
    };
    // The season's name ends in a parenthesis followed by a quote, which would end a plain raw
    // string; that piece therefore uses the delimiter J.
    const QString expected = QStringLiteral(R"({"status":"ok","check_in":"2027-03-10","check_out":"2027-03-12",)"
                                            R"J("nights":2,"guests":4,"detected_season":"Temporada Regular (Entre Semana)",)J"
                                            R"("available_count":2,"available_rooms":[%1,%2]})")
                                 .arg(room("102", "Brisa Marina"), room("203", "Zeri Azul"));
    QCOMPARE(QString::fromUtf8(wire.body), expected);
}

void LocalApiServerTest::availabilityRules_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QString>("blockStatus"); // a stay put on room 202 for 2027-03-20..22 first, or empty
    QTest::addColumn<int>("nights");
    QTest::addColumn<int>("guests");
    QTest::addColumn<bool>("offers202");
    QTest::addColumn<double>("perPersonTotal"); // first quote of room 202 (plan CP, per person)

    QTest::newRow("no parameters: today, 1 night, 2 adults") << QByteArray("") << QString() << 1 << 2 << true << 0.0;
    // A stay that was cancelled, or in the next row checked out, keeps its dates in the database
    // but must no longer hold the room.
    QTest::newRow("cancelled stay frees the room") << QByteArray("check_in=2027-03-20&check_out=2027-03-22") << "cancelled"
                                                   << 2 << 2 << true << 0.0;
    QTest::newRow("checked-out stay frees the room") << QByteArray("check_in=2027-03-20&check_out=2027-03-22") << "checked_out"
                                                     << 2 << 2 << true << 0.0;
    // The block covers the nights of the 20th and 21st, and the request starts on the 21st, so one
    // shared night is enough to withhold the room.
    QTest::newRow("block holds the room") << QByteArray("check_in=2027-03-21&check_out=2027-03-23") << "blocked" << 2 << 2
                                          << false << 0.0;
    // The day a stay ends is free for the next arrival: the block leaves on the 22nd and the
    // request begins on the 22nd.
    QTest::newRow("stay ending on check-in day") << QByteArray("check_in=2027-03-22&check_out=2027-03-23") << "blocked" << 1
                                                 << 2 << true << 0.0;
}

void LocalApiServerTest::availabilityRules()
{
    QFETCH(QByteArray, query);
    QFETCH(QString, blockStatus);
    QFETCH(int, nights);
    QFETCH(int, guests);
    QFETCH(bool, offers202);
    QFETCH(double, perPersonTotal);
    ApiWorld world;
    if (!blockStatus.isEmpty()) {
        const Room room = Ops::roomByNumber(*world.store, QStringLiteral("202"));
        // A room block is stored as a reservation. That is why the statement below can turn it
        // into a cancelled or checked-out stay by changing its status.
        syncAwait(world.store->createRoomBlock(room, QDateTime(QDate(2027, 3, 20), QTime(0, 0)),
                                               QDateTime(QDate(2027, 3, 22), QTime(0, 0)), QStringLiteral("Pintura")));
        if (blockStatus != QLatin1String("blocked"))
            Ops::exec(QStringLiteral("UPDATE reservations SET status = ? WHERE room_id = ?"), {blockStatus, room.id});
        // Makes the status written by SQL visible to the availability route, which answers from
        // the store.
        syncAwait(world.store->loadAll());
    }
    const OrderedJson answer = world.get("/api/v1/availability?" + query).json();
    QCOMPARE(answer["nights"].get<int>(), nights);
    QCOMPARE(answer["guests"].get<int>(), guests);
    // Without parameters the dates are filled in: check-in is the fixed today and check-out the
    // day after.
    if (query.isEmpty()) {
        QVERIFY(answer["check_in"] == "2027-03-10");
        QVERIFY(answer["check_out"] == "2027-03-11");
    }
    bool found = false;
    for (const OrderedJson& room : answer["available_rooms"]) {
        if (room["room_number"] != "202")
            continue;
        found = true;
        if (perPersonTotal > 0) {
            const OrderedJson& quote = room["quotes_by_plan"][0];
            QVERIFY(quote["pricing_basis"] == "per_person");
            QCOMPARE(quote["total_stay_usd"].get<double>(), quote["rate_per_night_usd"].get<double>() * nights);
        }
    }
    QCOMPARE(found, offers202);
}

// Each row is a faulty request with the one message expected for it. Where several things are
// wrong at once, the row also fixes which check speaks first.
void LocalApiServerTest::availabilityRefusesWhatBookingRefuses_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QString>("message");

    // Today is 2027-03-10. What a booking would refuse is not quoted.
    const QString whole = QStringLiteral("El campo %1 debe ser un número entero.");
    QTest::newRow("check-out before check-in") << QByteArray("check_in=2027-03-20&check_out=2027-03-18")
                                               << QStringLiteral("La fecha de salida debe ser posterior a la fecha de "
                                                                 "entrada.");
    // Both dates are unreadable, and the answer speaks of the check-in, so that date is judged
    // first.
    QTest::newRow("dates x and y") << QByteArray("check_in=x&check_out=y")
                                   << QStringLiteral("La fecha de entrada no es válida: use el formato AAAA-MM-DD.");
    // The span is also far longer than allowed, but the check-in in the past is reported first.
    QTest::newRow("0001 to 9999") << QByteArray("check_in=0001-01-01&check_out=9999-12-31")
                                  << QStringLiteral("La fecha de entrada ya pasó: la reserva debe comenzar hoy o "
                                                    "después.");
    // February 2028 has 29 days, so these dates are 367 nights apart, two more than the 365
    // allowed.
    QTest::newRow("a year of nights and more") << QByteArray("check_in=2027-04-01&check_out=2028-04-02")
                                               << QStringLiteral("La estadía es demasiado larga: como máximo 365 "
                                                                 "noches.");
    // The first ten characters are a valid date. The text after them must still spoil it, so
    // cutting the value to ten characters would be wrong.
    QTest::newRow("check-out with words after it") << QByteArray("check_in=2027-04-01&check_out=2027-04-05Tbasura")
                                                   << QStringLiteral("La fecha de salida no es válida: use el formato "
                                                                     "AAAA-MM-DD.");
    QTest::newRow("adults in words") << QByteArray("check_in=2027-03-20&adults=x") << whole.arg(QStringLiteral("adults"));
    // A fraction is refused as not being a whole number; it is neither rounded nor cut off.
    QTest::newRow("children 1.5") << QByteArray("check_in=2027-03-20&children=1.5")
                                  << whole.arg(QStringLiteral("children"));
    QTest::newRow("adults -5") << QByteArray("check_in=2027-03-20&adults=-5")
                               << QStringLiteral("La reserva debe incluir al menos un adulto.");
    QTest::newRow("nobody") << QByteArray("check_in=2027-03-20&adults=0&children=0")
                            << QStringLiteral("La reserva debe incluir al menos un adulto.");
    // The 4 in the message comes from the largest room of the seed, so a larger room there would
    // change this text.
    QTest::newRow("adults 50") << QByteArray("check_in=2027-03-20&adults=50")
                               << QStringLiteral("El campo adults no puede ser mayor que 4 (la capacidad de la "
                                                 "habitación más grande).");
}

// Sends each faulty request twice, as an availability query and as a booking, and expects the same
// status and words, so that a bot isn't offered something it can't book.
void LocalApiServerTest::availabilityRefusesWhatBookingRefuses()
{
    QFETCH(QByteArray, query);
    QFETCH(QString, message);
    ApiWorld world;
    const Wire answer = world.get("/api/v1/availability?" + query);
    QCOMPARE(answer.status, 400);
    QVERIFY(answer.json()["status"] == "error");
    QCOMPARE(JsonText::text(answer.json()["message"].get<std::string>()), message);
    // The same request as a booking is refused with the same words.
    const QUrlQuery params{QString::fromUtf8(query)};
    // The parameters become JSON strings, so the booking route sees "50" and "-5" as texts. It has
    // to read numbers given that way, or it would answer with a different message.
    OrderedJson body = OrderedJson::object();
    for (const auto& [key, value] : params.queryItems())
        body[key.toStdString()] = value.toStdString();
    const Wire booking = world.post("/api/v1/reservations", JsonText::encode(body));
    QCOMPARE(booking.status, 400);
    QCOMPARE(JsonText::text(booking.json()["message"].get<std::string>()), message);
}

// Availability looks only at the stays that check in within the longest hold before the dates:
// a block longer than any stay before it, stored a moment ago, still holds its last nights.
void LocalApiServerTest::availabilitySeesALongBlockAtOnce()
{
    ApiWorld world;
    const Room room = Ops::roomByNumber(*world.store, QStringLiteral("202"));
    // The block spans 92 nights against the 3 of the seeded stay. There is no reload afterwards,
    // so the store itself has to take the new longest hold into account as it saves the block.
    syncAwait(world.store->createRoomBlock(room, QDateTime(QDate(2027, 3, 20), QTime(0, 0)),
                                           QDateTime(QDate(2027, 6, 20), QTime(0, 0)), QStringLiteral("Obra")));
    const auto offers202 = [&world](const QByteArray& query) {
        const OrderedJson answer = world.get("/api/v1/availability?" + query).json();
        // A refusal has no list: it offers nothing (and a missing key is not read).
        if (!answer.is_object() || !answer.contains("available_rooms"))
            return false;
        for (const OrderedJson& entry : answer["available_rooms"]) {
            if (entry["room_number"] == "202")
                return true;
        }
        return false;
    };
    // The night of June 19 is the block's last and lies 91 days after its check-in, so a search
    // reaching back by the earlier longest stay would miss it.
    QVERIFY(!offers202("check_in=2027-06-19&check_out=2027-06-21"));
    // June 20 is the block's check-out day and the room is free again.
    QVERIFY(offers202("check_in=2027-06-20&check_out=2027-06-21"));
    // From today (the fixed 2027-03-10) into the block's first night.
    QVERIFY(!offers202("check_in=2027-03-10&check_out=2027-03-21"));
    // Leaving on March 20, the day the block begins, shares no night with it; a day longer, as in
    // the line before, does.
    QVERIFY(offers202("check_in=2027-03-10&check_out=2027-03-20"));
}

// Fixes the exact JSON of a listed stay, then checks the limit, the order and the fields that the
// search covers.
void LocalApiServerTest::reservationsListAndSearch()
{
    ApiWorld world;
    const Reservation seed = world.store->reservations().first();
    // The balance is calculated: 285 - 200 = 85 dollars, and 85 * 42.5 = 3612.5 bolívares. A stay
    // without plan or season shows null for them.
    const QString expected =
        QStringLiteral(R"({"status":"ok","count":1,"reservations":[{"id":"%1","reservation_code":"RES-2026-001",)"
                       R"("guest_name":"Carolina Mendoza","guest_phone":"+584145550111","room_number":"101",)"
                       R"("check_in_date":"%2","check_out_date":"%3","nights":3,"plan_name":null,"season_name":null,)"
                       R"("status":"checked_in","total_usd":285.0,"paid_usd":200.0,"balance_usd":85.0,)"
                       R"("balance_ves":3612.5}]})")
            .arg(seed.id, seed.checkInDate, seed.checkOutDate);
    QCOMPARE(QString::fromUtf8(world.get("/api/v1/reservations").body), expected);

    // 25 more stays: the newest check-in first, at most 20 answered; the search looks at code,
    // guest name, phone and room number.
    const Guest guest = Ops::secondGuest(*world.store);
    const Room room = Ops::roomByNumber(*world.store, QStringLiteral("202"));
    for (int i = 0; i < 25; ++i) {
        NewReservation stay;
        stay.guest = guest;
        stay.room = room;
        // Stays of one night, begun two days apart, never overlap, so all 25 fit into one room
        // without breaking the overlap rule.
        stay.checkIn = QDateTime(QDate(2027, 4, 1).addDays(2 * i), QTime(0, 0));
        stay.checkOut = stay.checkIn.addDays(1);
        syncAwait(world.store->createReservation(stay));
    }
    const OrderedJson all = world.get("/api/v1/reservations").json();
    // The store now holds 26 stays, so the count gives the number answered and not the number
    // stored.
    QCOMPARE(all["count"].get<int>(), 20);
    // Dates written year first sort as text in the order of time, so comparing the strings is
    // enough.
    QVERIFY(all["reservations"][0]["check_in_date"].get<std::string>() >
            all["reservations"][19]["check_in_date"].get<std::string>());
    // The encoded blanks around the name have to be trimmed before the search, or nothing would be
    // found.
    QCOMPARE(world.get("/api/v1/reservations?query=%20mendoza%20").json()["count"].get<int>(), 1);
    // The phone is stored with +58 in front; a run of digits from inside it is enough.
    QCOMPARE(world.get("/api/v1/reservations?query=4145550111").json()["count"].get<int>(), 1);
    QCOMPARE(world.get("/api/v1/reservations?query=RES-2026-00").json()["count"].get<int>(), 1);
    QCOMPARE(world.get("/api/v1/reservations?query=101").json()["count"].get<int>(), 1);
    QCOMPARE(world.get("/api/v1/reservations?query=nadie").json()["count"].get<int>(), 0);
}

// The second column is handed to the rule as it stands, so it must already be in lower case. The
// rows concentrate on letters for which a shortcut for plain ASCII could give a different answer
// than Qt.
void LocalApiServerTest::searchRuleLowerCasesAsQt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lowered");
    QTest::addColumn<bool>("holds");

    QTest::newRow("code, capitals") << QStringLiteral("RES-2019-0042") << QStringLiteral("res-2019") << true;
    QTest::newRow("code, its end") << QStringLiteral("RES-2019-0042") << QStringLiteral("0042") << true;
    QTest::newRow("one character short") << QStringLiteral("RES-2019-0042") << QStringLiteral("res-2019-00421")
                                         << false;
    QTest::newRow("name, inside") << QStringLiteral("Gonzalez") << QStringLiteral("onz") << true;
    QTest::newRow("name, not held") << QStringLiteral("Gonzalez") << QStringLiteral("zz") << false;
    QTest::newRow("the whole text") << QStringLiteral("ABC") << QStringLiteral("abc") << true;
    QTest::newRow("empty text") << QString() << QStringLiteral("a") << false;
    QTest::newRow("phone signs") << QStringLiteral("+58 412-555.0199") << QStringLiteral("2-555.") << true;
    // These signs sit right beside the letters in ASCII. Lower-casing by setting one bit would
    // turn [ into {, so just A to Z may be changed; the next row checks the same from the other
    // side.
    QTest::newRow("signs around the capitals stay") << QStringLiteral("@[`{Z") << QStringLiteral("@[`{z") << true;
    QTest::newRow("a sign is no letter") << QStringLiteral("A[B") << QStringLiteral("a{b") << false;
    QTest::newRow("accents, capitals") << QStringLiteral("NÚÑEZ") << QStringLiteral("núñez") << true;
    QTest::newRow("accents asked, none held") << QStringLiteral("Nunez") << QStringLiteral("núñez") << false;
    QTest::newRow("no accents asked, held") << QStringLiteral("Núñez") << QStringLiteral("nunez") << false;
    // The long s is already a lower-case letter, so toLower() keeps it apart from a plain s. Full
    // case folding would make them equal and give the wrong answer here.
    QTest::newRow("long s asked of plain text") << QStringLiteral("Sello") << QStringLiteral("\u017Fello") << false;
    // The Kelvin sign lower-cases to a plain k, so a text with letters beyond ASCII can hold a
    // plain ASCII query. Such texts can't be skipped just because the query is plain.
    QTest::newRow("Kelvin sign lower-cased to k") << QStringLiteral("\u212AELVIN") << QStringLiteral("kelvin") << true;
    QTest::newRow("capital sharp s") << QStringLiteral("STRA\u1E9EE") << QStringLiteral("straße") << true;
    QTest::newRow("dotted capital I grows") << QStringLiteral("İLKER") << QStringLiteral("i\u0307lker") << true;
    // The combining dot stands between i and l, so the plain word isn't found.
    QTest::newRow("dotted capital I is not i") << QStringLiteral("İLKER") << QStringLiteral("ilker") << false;
    QTest::newRow("outside the BMP") << QStringLiteral("\U0001D49Cna") << QStringLiteral("\U0001D49Cn") << true;
}

// The search's rule compares each text as QString::toLower() gives it; plain ASCII texts are
// compared without that copy, with the same answers.
void LocalApiServerTest::searchRuleLowerCasesAsQt()
{
    QFETCH(QString, text);
    QFETCH(QString, lowered);
    QFETCH(bool, holds);
    // Checks the row itself against Qt first; a wrong expectation shows up here and not as a
    // failure of the rule.
    QCOMPARE(text.toLower().contains(lowered), holds);
    QCOMPARE(ReservationSearchRule::lowerContains(text, lowered), holds);
    // The other fields stay empty, so the result of matches() comes from the phone alone.
    Reservation stay;
    stay.guestPhone = text;
    QCOMPARE(ReservationSearchRule::matches(stay, lowered), holds);
}

void LocalApiServerTest::searchIndexAnswersAsTheList_data()
{
    QTest::addColumn<QString>("query");
    // The number of matches is compared with this before the index is built and again at the very
    // end, so the writes in between must not remove the last match.
    QTest::addColumn<bool>("held"); // whether some stay holds it throughout

    QTest::newRow("code") << QStringLiteral("RES-2026-001") << true;
    QTest::newRow("code, lower case, part") << QStringLiteral("res-2026") << true;
    QTest::newRow("code with a space after") << QStringLiteral("res-2026-001 ") << true;
    QTest::newRow("name, mixed case") << QStringLiteral("MenDoza") << true;
    QTest::newRow("name, spaces around") << QStringLiteral("  mendoza  ") << true;
    QTest::newRow("whole name, capitals") << QStringLiteral("CAROLINA MENDOZA") << true;
    // The query is searched as one continuous text and not word by word.
    QTest::newRow("words in another order") << QStringLiteral("mendoza carolina") << false;
    QTest::newRow("accents and ñ") << QStringLiteral("núñez") << true;
    QTest::newRow("accents and ñ, capitals") << QStringLiteral("NÚÑEZ") << true;
    QTest::newRow("name stored in capitals") << QStringLiteral("ñandú") << true;
    QTest::newRow("ñ inside") << QStringLiteral("peña") << true;
    QTest::newRow("one letter, ñ") << QStringLiteral("ñ") << true;
    QTest::newRow("two letters") << QStringLiteral("Ña") << true;
    QTest::newRow("a letter outside the BMP") << QStringLiteral("\U0001D49Cna") << true;
    // One visible letter but two UTF-16 units, so it is still shorter than the three units from
    // which the index is expected to name candidates.
    QTest::newRow("a letter outside the BMP alone") << QStringLiteral("\U0001D49C") << true;
    QTest::newRow("diaeresis") << QStringLiteral("ZOË") << true;
    QTest::newRow("dotted capital I") << QStringLiteral("İLKER") << true;
    QTest::newRow("phone digits") << QStringLiteral("4145550111") << true;
    QTest::newRow("phone with its plus") << QStringLiteral("+58412") << true;
    QTest::newRow("phone with dash and dot") << QStringLiteral("0414-555.01") << true;
    QTest::newRow("room number") << QStringLiteral("102") << true;
    // The crowd stays in the seeded stay's room, 101, so this number matches more stays than the
    // index will name, and the answer has to come from the list.
    QTest::newRow("room number of more stays than the index names") << QStringLiteral("101") << true;
    QTest::newRow("two digits") << QStringLiteral("20") << true;
    QTest::newRow("one letter") << QStringLiteral("a") << true;
    QTest::newRow("held by more stays than the index names") << QStringLiteral("lote") << true;
    // The crowd must hold at least 4100 stays for this code to exist, so the row depends on the
    // size of kMostCandidates.
    QTest::newRow("one of the many") << QStringLiteral("LOTE-04100") << true;
    QTest::newRow("no stay holds it") << QStringLiteral("nadie") << false;
    QTest::newRow("no stay holds any run of it") << QStringLiteral("xqzw") << false;
}

// The reservation search answered through the index names the same stays, in the same order, as a
// look through the whole list, and the index names every stay the rule matches: before it is built,
// once built, after writes stored since (a booking through the API, a cancellation, a room
// transfer and a guest's record edited at the desk) and after the list is read again whole.
void LocalApiServerTest::searchIndexAnswersAsTheList()
{
    QFETCH(QString, query);
    QFETCH(bool, held);
    ApiWorld world;
    TaveloProvider& store = *world.store;
    // Four more than kMostCandidates, so that a text shared by the crowd is certain to pass the
    // limit.
    addCrowd(int(ReservationSearch::kMostCandidates) + 4);
    syncAwait(store.refreshReservations());
    // All four guests book room 102 on separate dates, so no booking is refused for overlapping.
    // Their names and phones provide the accents, capitals, signs and unusual letters that the
    // rows ask for.
    const QList<QByteArray> bookings{
        bookingBody(QStringLiteral("José Ignacio"), QStringLiteral("Núñez Peña"), QStringLiteral("30111222"),
                    QStringLiteral("+584125550123"), QStringLiteral("102"), QStringLiteral("2027-04-01"),
                    QStringLiteral("2027-04-03")),
        bookingBody(QStringLiteral("ÁLVARO"), QStringLiteral("ÑANDÚ"), QStringLiteral("30111223"),
                    QStringLiteral("0414-555.0199"), QStringLiteral("102"), QStringLiteral("2027-04-05"),
                    QStringLiteral("2027-04-07")),
        bookingBody(QStringLiteral("\U0001D49Cna"), QStringLiteral("Zoë"), QStringLiteral("30111224"),
                    QStringLiteral("+58 412 555 0177"), QStringLiteral("102"), QStringLiteral("2027-04-09"),
                    QStringLiteral("2027-04-11")),
        bookingBody(QStringLiteral("İlker"), QStringLiteral("Şahin"), QStringLiteral("30111225"),
                    QStringLiteral("+584165550100"), QStringLiteral("102"), QStringLiteral("2027-04-13"),
                    QStringLiteral("2027-04-15")),
    };
    for (const QByteArray& body : bookings)
        QCOMPARE(world.post("/api/v1/reservations", body).status, 201);
    // Crowd, seeded stay and four bookings. Waiting for the full number keeps the comparison from
    // running on a list that is still being updated.
    QTRY_COMPARE_WITH_TIMEOUT(store.reservations().size(), ReservationSearch::kMostCandidates + 4 + 1 + 4,
                              TestWaits::kCeilingMs);

    // Before the index is built the list is looked through; that search has it built.
    ReservationSearch& index = store.reservationIndex();
    // Nothing has searched yet, so the index must not exist; this makes sure the first comparison
    // really tests the walk through the list.
    QVERIFY(!index.isReady());
    qsizetype matched = 0;
    QString differs = disagreement(world, query, &matched);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    QCOMPARE(matched > 0, held);
    // The build goes on in the background after the first search, so it is waited for before the
    // comparison is repeated through the index.
    QTRY_VERIFY_WITH_TIMEOUT(index.isReady(), TestWaits::kCeilingMs);
    differs = disagreement(world, query);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));

    // Writes stored after the build: the index follows each write's reload.
    const auto stayOf = [&store](const QString& name) {
        // Finds the stay anew on each call, because the writes below change the list and an
        // earlier copy would be out of date.
        return Ops::findIn(store.reservations(), [&name](const Reservation& r) { return r.guestName.contains(name); });
    };
    QCOMPARE(world.post("/api/v1/reservations",
                        bookingBody(QStringLiteral("Ñusta"), QStringLiteral("Núñez"), QStringLiteral("30111226"),
                                    QStringLiteral("+584241110000"), QStringLiteral("102"),
                                    QStringLiteral("2027-04-17"), QStringLiteral("2027-04-19")))
                 .status,
             201);
    // The lookups and comparisons that follow read the store's list, so the new booking has to
    // have arrived there first.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(store.reservations().cbegin(), store.reservations().cend(),
                                         [](const Reservation& r) { return r.guestName.contains(u"Ñusta"); }),
                             TestWaits::kCeilingMs);
    // A cancelled stay remains searchable: a row such as "+58412" finds just this guest and still
    // expects a match at the end.
    syncAwait(store.cancelOrUnblockReservation(stayOf(QStringLiteral("José Ignacio"))));
    QVERIFY(syncAwait(store.transferReservationRoom(Ops::roomByNumber(store, QStringLiteral("201")).id,
                                                    QStringLiteral("Ruido"), stayOf(QStringLiteral("ÁLVARO")).id)));
    QCOMPARE(stayOf(QStringLiteral("ÁLVARO")).roomNumber, QStringLiteral("201"));
    // The booking keeps the name it was made under. The rows for the letter outside the BMP still
    // expect their match after this guest's record says "Ana".
    Guest renamed = Ops::guestByDocument(store, QStringLiteral("30111224"));
    renamed.firstName = QStringLiteral("Ana");
    syncAwait(store.updateGuest(renamed));
    // Single writes must be carried into the existing index. If they discarded it, the comparison
    // below would pass through the list and prove nothing about the index.
    QVERIFY(index.isReady());
    differs = disagreement(world, query);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));

    // The list read again whole: looked through until the index is built anew.
    syncAwait(store.refreshReservations());
    // A complete reload drops the index, since its contents describe the previous list; the next
    // search answers from the list and starts the new build.
    QVERIFY(!index.isReady());
    differs = disagreement(world, query);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    QTRY_VERIFY_WITH_TIMEOUT(index.isReady(), TestWaits::kCeilingMs);
    differs = disagreement(world, query, &matched);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    QCOMPARE(matched > 0, held);
}

// Follows bookings from a full request to one with hardly any fields, and checks both the answer
// and what the store holds afterwards. The steps build on each other: the first booking is what
// makes room 102 unavailable later.
void LocalApiServerTest::bookingTakesOnlyAFreeRoom()
{
    ApiWorld world;
    // The first name and the allergies both carry blanks around them, and they are treated
    // differently: the name is stored trimmed, the allergies exactly as sent.
    const QByteArray body = R"({"first_name":" Marta ","last_name":"Díaz","doc_number":"12345678","phone":"+58414777",)"
                            R"("room_number":"102","check_in":"2027-03-15","check_out":"2027-03-17","adults":2,)"
                            R"("status":"confirmed","allergies":" maní "})";
    const Wire created = world.post("/api/v1/reservations", body);
    QCOMPARE(created.status, 201);
    const Reservation stay = Ops::findIn(world.store->reservations(), [](const Reservation& r) {
        return r.roomNumber == QLatin1String("102");
    });
    // The total is encoded with the API's own JSON writer, so the number's format can't cause a
    // difference; the amount itself is taken from the stored stay.
    QCOMPARE(QString::fromUtf8(created.body),
             QStringLiteral(R"({"status":"created","reservation_code":"%1","room_number":"102","total_usd":%2})")
                 .arg(stay.reservationCode, QString::fromUtf8(JsonText::encode(stay.totalAmount))));
    QCOMPARE(stay.status, QStringLiteral("confirmed"));
    QCOMPARE(stay.checkInDate.left(10), QStringLiteral("2027-03-15"));
    QCOMPARE(stay.checkOutDate.left(10), QStringLiteral("2027-03-17"));
    QCOMPARE(stay.notes.value_or(QString()), QStringLiteral("Creada automáticamente vía API Bot WhatsApp"));
    QVERIFY(stay.roomRate > 0); // a tariff or the room type's price, never the room's $0
    const Guest guest = Ops::guestByDocument(*world.store, QStringLiteral("12345678"));
    QCOMPARE(guest.firstName, QStringLiteral("Marta"));
    QCOMPARE(guest.allergies.value_or(QString()), QStringLiteral(" maní "));

    // The same room on overlapping nights is refused by its number, with nothing stored.
    const int before = world.store->reservations().size();
    // The stay from the 16th to the 18th shares the night of the 16th with the booking from the
    // 15th to the 17th.
    const QByteArray again = R"({"room_number":"102","check_in":"2027-03-16","check_out":"2027-03-18"})";
    const Wire refused = world.post("/api/v1/reservations", again);
    QCOMPARE(refused.status, 400);
    QCOMPARE(JsonText::text(refused.json()["message"].get<std::string>()),
             QStringLiteral("La habitación 102 no está disponible en esas fechas."));
    // The list must not grow: a refused booking leaves no stay behind.
    QCOMPARE(world.store->reservations().size(), before);

    // A room number no room has is refused as such, with nothing stored.
    const Wire unknown = world.post("/api/v1/reservations", R"({"room_number":"999","check_in":"2027-03-15"})");
    QCOMPARE(unknown.status, 400);
    QCOMPARE(JsonText::text(unknown.json()["message"].get<std::string>()),
             QStringLiteral("No hay una habitación 999."));
    QCOMPARE(world.store->reservations().size(), before);

    // Without a room number, the first available room that is free: 102 is taken on these nights.
    // Without a check-out the stay has one night.
    const Wire fallback = world.post("/api/v1/reservations", R"({"check_in":"2027-03-15"})");
    QCOMPARE(fallback.status, 201);
    // The answer names the room that was chosen, as the client didn't ask for one and has no other
    // way to learn it.
    QVERIFY(fallback.json()["room_number"] == "103");
    const Reservation pre = Ops::findIn(world.store->reservations(), [](const Reservation& r) {
        return r.roomNumber == QLatin1String("103");
    });
    // Without a status in the request the stay is stored as a pre-reservation, not as confirmed.
    QCOMPARE(pre.status, QStringLiteral("pre_reservation"));
    QCOMPARE(pre.checkOutDate.left(10), QStringLiteral("2027-03-16"));

    // No available room at all.
    Ops::exec(QStringLiteral("UPDATE rooms SET status = 'maintenance'"));
    syncAwait(world.store->loadAll());
    const Wire none = world.post("/api/v1/reservations", R"({"check_in":"2027-05-01"})");
    QCOMPARE(none.status, 400);
    QCOMPARE(none.body, QByteArray(R"({"status":"error","message":"No hay habitaciones disponibles."})"));
}

// Four ways for a body to be unusable: JSON of the wrong shape, no JSON, bytes that aren't UTF-8,
// and nothing at all.
void LocalApiServerTest::unreadableBodies_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("list body") << QByteArray("/api/v1/reservations") << QByteArray("[1,2]");
    QTest::newRow("not json") << QByteArray("/api/v1/reservations") << QByteArray("nombre=Ana");
    // E9 is an é in Latin-1 but not valid UTF-8 in this position. The JSON around it is well
    // formed, so the encoding alone has to cause the refusal.
    QTest::newRow("not utf-8") << QByteArray("/api/v1/ask") << QByteArray("{\"message\":\"\xe9t\xe9\"}");
    QTest::newRow("empty") << QByteArray("/api/v1/ask") << QByteArray();
}

void LocalApiServerTest::unreadableBodies()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    ApiWorld world;
    const int before = world.store->reservations().size();
    const Wire wire = world.post(target, body);
    QCOMPARE(wire.status, 400); // the client's mistake, not ours
    QVERIFY(wire.json()["status"] == "error");
    QVERIFY(!wire.json()["message"].get<std::string>().empty());
    // Both routes are checked against the number of stays, so a body that can't be read must not
    // create a booking with default values.
    QCOMPARE(world.store->reservations().size(), before);
}

// Follows one question from the HTTP request to the fake AI server and back, then lets the AI fail
// and looks at how the failure reaches the client.
void LocalApiServerTest::askRunsOneAgentTurn()
{
    ApiWorld world;
    // The message is judged after trimming, so blanks alone count as missing and get the same
    // answer as an absent field.
    const Wire blank = world.post("/api/v1/ask", R"({"message":"   "})");
    QCOMPARE(blank.status, 400);
    QCOMPARE(blank.body, QByteArray(R"({"status":"error","message":"El campo message es requerido"})"));

    const int contactsBefore = world.store->figures().todayBotContacts();
    const Wire answered = world.post("/api/v1/ask", R"({"message":" ¿Hay cupo? ","phone":"584241112233","name":"Ana"})");
    QCOMPARE(answered.status, 200);
    QCOMPARE(answered.body, QByteArray(R"({"status":"ok","reply":"Tenemos habitaciones libres."})"));
    // One answered question counts as one bot contact of the day.
    QCOMPARE(world.store->figures().todayBotContacts(), contactsBefore + 1);
    const FakeHttpServer::Request turn = world.ai.requestsTo(QStringLiteral("/api/chat")).last();
    const OrderedJson sent = JsonText::decode(turn.body).value_or(OrderedJson());
    // The question must be the last message of the conversation sent to the AI, trimmed of the
    // blanks the client put around it.
    QVERIFY(sent["messages"].back()["content"] == "¿Hay cupo?");

    // A failed turn still answers 200, with the AI client's message.
    world.ai.setHandler(QStringLiteral("/api/chat"), [](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        reply.status = 500;
        reply.body = R"({"error":"modelo caído"})";
        return reply;
    });
    // The HTTP status is 200 although the AI answered 500: the failure shows in the status field,
    // and the reply still carries a text for the client.
    const Wire failed = world.post("/api/v1/ask", R"({"message":"hola"})");
    QCOMPARE(failed.status, 200);
    QVERIFY(failed.json()["status"] == "error");
    QVERIFY(!failed.json()["reply"].get<std::string>().empty());
}

void LocalApiServerTest::clientLeavingMidAnswer()
{
    ApiWorld world;
    // The delay keeps the agent turn open long enough for the client to leave while its answer is
    // still being prepared.
    world.aiDelayMs = 600;
    {
        QTcpSocket leaving;
        leaving.connectToHost(QHostAddress::LocalHost, world.port());
        QVERIFY(leaving.waitForConnected(3000));
        leaving.write(request("POST", "/api/v1/ask", R"({"message":"hola"})", {{"X-Bot-Token", world.token}}));
        QVERIFY(leaving.waitForBytesWritten(3000));
        // Waiting until the AI has been asked places the disconnect inside the turn. Leaving
        // earlier would just test an abandoned request.
        QTRY_COMPARE(world.ai.requestCount(QStringLiteral("/api/chat")), 1);
        // abort() drops the connection at once, without the orderly close that would wait for
        // pending data.
        leaving.abort();
    }
    // The answer comes after the client left; the server goes on serving.
    QTRY_COMPARE(world.ai.answeredCount(QStringLiteral("/api/chat")), 1);
    world.aiDelayMs = 0;
    // Two requests show that the service survived the late answer: a simple one, and another agent
    // turn, which would hang or fail if the abandoned turn still held something.
    QCOMPARE(world.get("/api/v1/health").status, 200);
    QCOMPARE(world.post("/api/v1/ask", R"({"message":"sigue"})").status, 200);
}

TAVELO_TEST(LocalApiServerTest)
#include "LocalApiServerTest.moc"
