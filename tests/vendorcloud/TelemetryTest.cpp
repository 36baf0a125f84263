/*
 * Runs the telemetry sync of BackgroundSyncService against a local HTTP fake and checks the body
 * that is sent, the setting a successful sync writes and the flag behind isSyncing(). The database
 * carries both ends of a sync: tests store the fake's address under cloud_api_url, and an accepted
 * sync leaves its time under last_cloud_sync_at. Tests that use the network create their
 * TestAppData first, then store the address, then call syncNow() or start(). The address rules and
 * the room counts are checked separately through static functions, with no server involved.
 */
#include "clients/BackgroundSyncService.h"
#include "clients/CloudApiConfig.h"
#include "clients/ServiceTiming.h"
#include "core/database/AppDatabase.h"
#include "core/database/Sql.h"

#include "fakes/FakeHttpServer.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QSemaphore>
#include <QTest>
#include <QTimer>

namespace {

// The instant that FixedClock is given. It decides which payments count as today's, and it appears
// as 2026-03-14T10:30:00.000 in the expected bodies and in last_cloud_sync_at.
const QDateTime kNow(QDate(2026, 3, 14), QTime(10, 30, 0));

// Only id and status differ between rows. The id doubles as room number and name, since the
// summary is checked for counts by status.
QVariantMap roomRow(const QString& id, const QString& status)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("room_number"), id},
            {QStringLiteral("name"), id},
            {QStringLiteral("room_type_id"), QStringLiteral("t")},
            {QStringLiteral("room_type_name"), QStringLiteral("T")},
            {QStringLiteral("floor"), QStringLiteral("1")},
            {QStringLiteral("status"), status},
            {QStringLiteral("created_at"), QStringLiteral("2026-01-01")},
            {QStringLiteral("updated_at"), QStringLiteral("2026-01-01")}};
}

// createdAt must be ISO text, because its first ten characters become the date column:
// "2026-03-13T23:59:00.000" gives "2026-03-13". With USD and a rate of 1.0 the original amount
// equals the dollar amount.
QVariantMap paymentRow(const QString& id, double usd, const QString& createdAt)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("reservation_id"), QStringLiteral("r")},
            {QStringLiteral("method"), QStringLiteral("cash")},
            {QStringLiteral("amount_usd"), usd},
            {QStringLiteral("amount_original"), usd},
            {QStringLiteral("currency"), QStringLiteral("USD")},
            {QStringLiteral("exchange_rate"), 1.0},
            {QStringLiteral("date"), createdAt.left(10)},
            {QStringLiteral("created_at"), createdAt},
            {QStringLiteral("updated_at"), createdAt}};
}

// A database with four rooms (one of each kind, two available), no guests, one active
// reservation's worth of payments today and one from yesterday.
void fillDatabase(const QString& tunnelUrl)
{
    auto job = testDatabase().run([](QSqlDatabase& db) {
        // Emptied first, so that the counts in the expected body depend on the rows below alone;
        // the zeros for guests and active reservations come from here.
        for (const char* table : {"rooms", "guests", "reservations", "payments"})
            Sql::exec(db, QStringLiteral("DELETE FROM ") + QLatin1String(table));
        // The statuses mix languages and letter case on purpose: the first counts as occupied, the
        // second as maintenance, and "cleaning" joins "available", which gives 4 rooms, 1
        // occupied, 2 available, 1 in maintenance.
        Sql::insert(db, QStringLiteral("rooms"), roomRow(QStringLiteral("101"), QStringLiteral("Ocupada")));
        Sql::insert(db, QStringLiteral("rooms"), roomRow(QStringLiteral("102"), QStringLiteral("MANTENIMIENTO")));
        Sql::insert(db, QStringLiteral("rooms"), roomRow(QStringLiteral("103"), QStringLiteral("cleaning")));
        Sql::insert(db, QStringLiteral("rooms"), roomRow(QStringLiteral("104"), QStringLiteral("available")));
        Sql::insert(db, QStringLiteral("payments"),
                    paymentRow(QStringLiteral("p1"), 40.5, QStringLiteral("2026-03-14T08:00:00.000")));
        Sql::insert(db, QStringLiteral("payments"),
                    paymentRow(QStringLiteral("p2"), 2, QStringLiteral("2026-03-14T09:00:00.000")));
        // One minute before the midnight that begins the day of kNow, so it must stay out of
        // today's income: 40.5 + 2 = 42.5, not 142.5.
        Sql::insert(db, QStringLiteral("payments"),
                    paymentRow(QStringLiteral("p3"), 100, QStringLiteral("2026-03-13T23:59:00.000")));
    });
    syncAwait(std::move(job));
    syncAwait(testDatabase().saveSetting(QStringLiteral("ai_detected_tunnel_url"), tunnelUrl));
}

// An empty result means that the key is not stored, which is how the tests recognise that no sync
// has succeeded yet.
std::optional<QString> setting(const QString& key)
{
    return syncAwait(testDatabase().getSetting(key));
}

} // namespace

// The vendor API base and the telemetry sync against a local fake of the vendor.
class TelemetryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls a slot whose name ends in _data to fill a table, then runs the slot of the
    // same name once per row.
    void apiBase_data();
    void apiBase();
    void roomClassification_data();
    void roomClassification();
    void bodyIsByteExact();
    void acceptance_data();
    void acceptance();
    void overlappingSyncIsSkipped();
    void timeOutClearsFlag();
    void failingCollectionSendsPartialSummary();
    void letGoWhileTheDatabaseAnswers();
    void scheduleSendsAfterDelay();
};

void TelemetryTest::apiBase_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << std::optional<QString>() << OfflineServices::cloudBase();
    QTest::newRow("spaces only") << std::optional<QString>(QStringLiteral("   ")) << OfflineServices::cloudBase();
    QTest::newRow("spaces and slashes") << std::optional<QString>(QStringLiteral("  https://v.test/api///  "))
                                        << QStringLiteral("https://v.test/api");
    QTest::newRow("not an address") << std::optional<QString>(QStringLiteral("nonsense"))
                                    << QStringLiteral("nonsense");
}

void TelemetryTest::apiBase()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(QString, expected);
    QCOMPARE(CloudApiConfig::baseFor(stored, OfflineServices::cloudBase()), expected);
    // Only the scheme and the tail are fixed here. The base must end without a slash, like the
    // trimmed ones above.
    QVERIFY(CloudApiConfig::builtInBaseUrl().startsWith(QLatin1String("https://")));
    QVERIFY(CloudApiConfig::builtInBaseUrl().endsWith(QLatin1String("/admin/api")));
}

void TelemetryTest::roomClassification_data()
{
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QByteArray>("counts"); // total, occupied, available, maintenance
    QTest::newRow("spanish words") << QStringList{"Ocupada", "MANTENIMIENTO", "cleaning", "available"}
                                   << QByteArray("4,1,2,1");
    // "Maintenance-ish" shows that the word is matched as a part of the status and without regard
    // to case. "blocked" matches neither word and so counts as available: 1 + 2 + 1 = 4.
    QTest::newRow("english words") << QStringList{"occupied", "maintenance", "Maintenance-ish", "blocked"}
                                   << QByteArray("4,1,2,1");
    // A room is counted once even if its status holds both words, and occupied is the kind that
    // wins. An empty status counts as available, hence 2,1,1,0.
    QTest::newRow("occupied wins") << QStringList{"ocupado en mantenimiento", ""} << QByteArray("2,1,1,0");
    QTest::newRow("none") << QStringList{} << QByteArray("0,0,0,0");
}

void TelemetryTest::roomClassification()
{
    QFETCH(QStringList, statuses);
    QFETCH(QByteArray, counts);
    // Only the statuses are filled in, so the income checked below is the zero of a day without
    // payments.
    BackgroundSyncService::Figures figures;
    figures.roomStatuses = statuses;
    const OrderedJson summary = BackgroundSyncService::summaryOf(figures, {}, QStringLiteral("t"));
    // The four counts are joined into one text so that a failing row shows them together, in the
    // order of the counts column.
    const QByteArray got = QByteArray::number(summary["total_rooms"].get<int>()) + ','
                           + QByteArray::number(summary["occupied_rooms"].get<int>()) + ','
                           + QByteArray::number(summary["available_rooms"].get<int>()) + ','
                           + QByteArray::number(summary["maintenance_rooms"].get<int>());
    QCOMPARE(got, counts);
    QVERIFY(!summary.contains("bot_tunnel_url"));
    // The income has to stay a floating-point number in the JSON even when it is zero: 0.0 and not
    // 0.
    QCOMPARE(JsonText::encode(summary["income_today_usd"]), QByteArray("0.0"));
}

// Follows one sync from the stored rows to the bytes on the wire. Since the body is compared as
// text, the order of keys and the form of numbers are part of what must not change.
void TelemetryTest::bodyIsByteExact()
{
    // Locals are destroyed in reverse order, so the service below goes before the test data
    // declared here.
    TestAppData data;
    // The second option is false wherever a test calls syncNow() itself, and true only in the test
    // that relies on start().
    BackgroundSyncService telemetry(testDatabase(),
                                    BackgroundSyncService::Options{OfflineServices::cloudBase(), false});
    FixedClock clock(kNow);
    FakeHttpServer vendor;
    QVERIFY(vendor.listen());
    vendor.setJson(QStringLiteral("/api/sync.php"), 200, R"({"success":true})");
    // The address is stored with a trailing slash, yet the request must arrive at /api/sync.php;
    // this ties the trimming rule to a real request.
    syncAwait(testDatabase().saveSetting(QStringLiteral("cloud_api_url"),
                                         vendor.baseUrl().toString() + QStringLiteral("/api/")));
    fillDatabase(QStringLiteral("https://bot.example.test"));

    syncAwait(telemetry.syncNow());
    // Checked before first() is called, which must not be used on an empty list. A failing
    // QCOMPARE leaves the test at once.
    QCOMPARE(vendor.requestCount(QStringLiteral("/api/sync.php")), 1);
    const FakeHttpServer::Request request = vendor.requestsTo(QStringLiteral("/api/sync.php")).first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    const QByteArray expected(
        R"({"app_version":"1.2.0","summary":{"total_rooms":4,"occupied_rooms":1,"available_rooms":2,)"
        R"("maintenance_rooms":1,"active_reservations":0,"total_guests":0,"income_today_usd":42.5,)"
        R"("bot_tunnel_url":"https://bot.example.test","sync_timestamp":"2026-03-14T10:30:00.000"}})");
    QCOMPARE(request.body, expected);
    // The stored time is the same instant as sync_timestamp in the body.
    QCOMPARE(setting(QStringLiteral("last_cloud_sync_at")), std::optional<QString>(QStringLiteral("2026-03-14T10:30:00.000")));
    QVERIFY(!telemetry.isSyncing());

    // Without a tunnel address the key is left out.
    syncAwait(testDatabase().saveSetting(QStringLiteral("ai_detected_tunnel_url"), QString()));
    syncAwait(telemetry.syncNow());
    // last() picks the second request; the first one did carry the key.
    QVERIFY(!vendor.requestsTo(QStringLiteral("/api/sync.php")).last().body.contains("bot_tunnel_url"));
}

// A sync counts as accepted only with status 200 and a JSON object whose "success" is the boolean
// true. The text "true", the number 1 and a 201 with an otherwise good body are turned down.
void TelemetryTest::acceptance_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("boolean true") << 200 << QByteArray(R"({"success":true,"extra":1})") << true;
    QTest::newRow("text true") << 200 << QByteArray(R"({"success":"true"})") << false;
    QTest::newRow("number 1") << 200 << QByteArray(R"({"success":1})") << false;
    QTest::newRow("not json") << 200 << QByteArray("<html>") << false;
    QTest::newRow("array") << 200 << QByteArray("[true]") << false;
    QTest::newRow("status 201") << 201 << QByteArray(R"({"success":true})") << false;
    QTest::newRow("status 500") << 500 << QByteArray(R"({"success":true})") << false;
}

void TelemetryTest::acceptance()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(bool, accepted);
    TestAppData data;
    BackgroundSyncService telemetry(testDatabase(),
                                    BackgroundSyncService::Options{OfflineServices::cloudBase(), false});
    FixedClock clock(kNow);
    FakeHttpServer vendor;
    QVERIFY(vendor.listen());
    vendor.setJson(QStringLiteral("/sync.php"), status, answer);
    syncAwait(testDatabase().saveSetting(QStringLiteral("cloud_api_url"), vendor.baseUrl().toString()));
    // A known old value makes both outcomes visible: an accepted answer replaces it, a refused one
    // leaves it alone.
    syncAwait(testDatabase().saveSetting(QStringLiteral("last_cloud_sync_at"), QStringLiteral("before")));
    syncAwait(telemetry.syncNow());
    // Rules out that "before" survived merely because nothing was sent.
    QCOMPARE(vendor.requestCount(QStringLiteral("/sync.php")), 1);
    QCOMPARE(setting(QStringLiteral("last_cloud_sync_at")).value_or(QString()),
             accepted ? QStringLiteral("2026-03-14T10:30:00.000") : QStringLiteral("before"));
}

void TelemetryTest::overlappingSyncIsSkipped()
{
    TestAppData data;
    FakeHttpServer vendor;
    QVERIFY(vendor.listen());
    FakeHttpServer::Reply slow;
    slow.body = R"({"success":true})";
    // Keeps the first sync waiting for its answer long enough for the second call to fall inside
    // it.
    slow.delayMs = 300;
    vendor.setReply(QStringLiteral("/sync.php"), slow);
    syncAwait(testDatabase().saveSetting(QStringLiteral("cloud_api_url"), vendor.baseUrl().toString()));

    BackgroundSyncService service(testDatabase(), BackgroundSyncService::Options{OfflineServices::cloudBase(), false});
    auto first = service.syncNow();
    // The flag is already up when syncNow() returns, before anything is awaited. The second call
    // is recognised as overlapping by that.
    QVERIFY(service.isSyncing());
    syncAwait(service.syncNow()); // returns at once
    // The skipped call must not clear the flag, which still belongs to the first sync.
    QVERIFY(service.isSyncing());
    syncAwait(std::move(first));
    QVERIFY(!service.isSyncing());
    // Still one request after the first sync has ended, so the second call was dropped and not put
    // off until later.
    QCOMPARE(vendor.requestCount(QStringLiteral("/sync.php")), 1);
}

void TelemetryTest::timeOutClearsFlag()
{
    TestAppData data;
    // 3.5 s become 1.75 s: ample for the request to reach the fake, which never answers it.
    BackgroundSyncService telemetry(
        testDatabase(), BackgroundSyncService::Options{OfflineServices::cloudBase(), false, ServiceTiming(0.5)});
    FakeHttpServer vendor;
    QVERIFY(vendor.listen());
    FakeHttpServer::Reply never;
    never.hang = true;
    vendor.setReply(QStringLiteral("/sync.php"), never);
    syncAwait(testDatabase().saveSetting(QStringLiteral("cloud_api_url"), vendor.baseUrl().toString()));
    syncAwait(telemetry.syncNow());
    // The sync gave up on a request the server never answered.
    QCOMPARE(vendor.requestCount(QStringLiteral("/sync.php")), 1);
    // Nothing was answered, so it was the service's own time limit that ended the sync.
    QCOMPARE(vendor.answeredCount(QStringLiteral("/sync.php")), 0);
    QVERIFY(!telemetry.isSyncing());
    QVERIFY(!setting(QStringLiteral("last_cloud_sync_at")));
}

// When reading the figures fails, the sync still sends a request, but with a reduced summary: the
// timestamp and an error mark, without the room counts, although only the payments table is gone.
void TelemetryTest::failingCollectionSendsPartialSummary()
{
    TestAppData data;
    BackgroundSyncService telemetry(testDatabase(),
                                    BackgroundSyncService::Options{OfflineServices::cloudBase(), false});
    FixedClock clock(kNow);
    FakeHttpServer vendor;
    QVERIFY(vendor.listen());
    vendor.setJson(QStringLiteral("/sync.php"), 200, R"({"success":true})");
    syncAwait(testDatabase().saveSetting(QStringLiteral("cloud_api_url"), vendor.baseUrl().toString()));
    auto drop = testDatabase().run([](QSqlDatabase& db) { Sql::exec(db, QStringLiteral("DROP TABLE payments")); });
    syncAwait(std::move(drop));
    syncAwait(telemetry.syncNow());
    const QByteArray expected(R"({"app_version":"1.2.0","summary":{"sync_timestamp":"2026-03-14T10:30:00.000",)"
                              R"("error":"partial_telemetry"}})");
    // value(0) gives a default request if the list is empty, so a request that was never sent
    // shows up as a differing body instead of an invalid access.
    QCOMPARE(vendor.requestsTo(QStringLiteral("/sync.php")).value(0).body, expected);
}

void TelemetryTest::letGoWhileTheDatabaseAnswers()
{
    TestAppData data;
    FakeHttpServer vendor;
    QVERIFY(vendor.listen());
    vendor.setJson(QStringLiteral("/sync.php"), 200, R"({"success":true})");
    syncAwait(testDatabase().saveSetting(QStringLiteral("cloud_api_url"), vendor.baseUrl().toString()));

    // The worker is held, so that the sync is still waiting on the database when its owner lets
    // the service go; the sync then ends without touching it (the sanitizer build reads any use).
    QSemaphore release;
    // Waits with a ceiling, so that a test that ends early cannot block the database worker for
    // good. The semaphore is captured by reference and has to exist for as long as the job uses
    // it.
    const QFuture<void> hold = testDatabase().runRaw([&release] { release.tryAcquire(1, TestWaits::kCeilingMs); });
    auto* service =
        new BackgroundSyncService(testDatabase(), BackgroundSyncService::Options{OfflineServices::cloudBase(), false});
    auto sync = service->syncNow();
    // The order is what is being tested: start the sync, delete the service, and only then free
    // the worker. Freed earlier, the sync could get as far as sending.
    delete service;
    release.release();
    // The future belongs to the caller and must still finish although the service is gone.
    syncAwait(std::move(sync));
    QCOMPARE(vendor.requestCount(QStringLiteral("/sync.php")), 0);
    QVERIFY(!setting(QStringLiteral("last_cloud_sync_at")));
}

void TelemetryTest::scheduleSendsAfterDelay()
{
    TestAppData data;
    FakeHttpServer vendor;
    QVERIFY(vendor.listen());
    vendor.setJson(QStringLiteral("/sync.php"), 200, R"({"success":true})");
    syncAwait(testDatabase().saveSetting(QStringLiteral("cloud_api_url"), vendor.baseUrl().toString()));
    // One-off after 150 ms, then every 1.2 s.
    BackgroundSyncService service(
        testDatabase(), BackgroundSyncService::Options{OfflineServices::cloudBase(), true, ServiceTiming(0.01)});
    service.start();
    service.start(); // a second full load: its own one-off, still one periodic timer
    // The factor 0.01 turns 120 s into 1200 ms, and 15 s into the 150 ms of the one-off.
    QCOMPARE(service.periodicTimer()->interval(), 1200);
    QVERIFY(service.periodicTimer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(vendor.requestCount(QStringLiteral("/sync.php")) >= 1, TestWaits::kCeilingMs);
    // The second request may come from the other one-off or from the periodic timer; either
    // satisfies the check.
    QTRY_VERIFY_WITH_TIMEOUT(vendor.requestCount(QStringLiteral("/sync.php")) >= 2, TestWaits::kCeilingMs);
    // The accessor hands out a const pointer, hence the cast. With the timer stopped no further
    // periodic sync begins, and the wait below lets a running one finish before the service and
    // the fake are destroyed.
    const_cast<QTimer*>(service.periodicTimer())->stop();
    QTRY_VERIFY(!service.isSyncing());
}

// The include that follows is needed because a class with Q_OBJECT is defined in a source file, so
// its moc output has to be compiled here.
TAVELO_TEST(TelemetryTest)
#include "TelemetryTest.moc"
