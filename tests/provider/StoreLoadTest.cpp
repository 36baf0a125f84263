/*
 * Runs full loads of the store against a test database and compares what it holds afterwards with
 * the tables, the settings and the state of its timers and services. Most tests prepare the
 * database with SQL or seeded settings first, because the load is what picks those values up. Two
 * tests break a table on purpose to fix which lists are renewed and which are not when a load
 * fails part way. The last ones check the narrowed reservation view and the text matching with
 * wildcards.
 */
#include "ProviderFixture.h"

#include "bot/BotWiring.h"
#include "bot/LocalBotApiService.h"
#include "bot/WhatsappBotListenerService.h"
#include "clients/BackgroundSyncService.h"
#include "models/TextFold.h"
#include "models/Uuid.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTimer>

using namespace ProviderFixture;

// Each test builds its own Environment and declares it before the store, so the peers that the
// store was given are destroyed after it.
class StoreLoadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fullLoadReadsCompleteListsAndRaisesLoadingFlag();
    void emptyUsersTableIsRefilled();
    void failureOnThirdQueryKeepsWhatWasRead();
    void failedLargeListKeepsItAndWhatFollows_data();
    void failedLargeListKeepsItAndWhatFollows();
    void backupPolicyComesFromSettings_data();
    void backupPolicyComesFromSettings();
    void fullLoadStartsTheServices();
    void directoryViewNarrowsOnlyItself_data();
    void directoryViewNarrowsOnlyItself();
    void likeMatchesFoldsCaseAndAccents_data();
    void likeMatchesFoldsCaseAndAccents();
};

// Loads once and compares the size of each list with a COUNT(*) on its table, then checks the
// loading flag, the two timers and their removal by dispose.
void StoreLoadTest::fullLoadReadsCompleteListsAndRaisesLoadingFlag()
{
    Environment env;
    TaveloProvider store(testDatabase(), env.peers.store());
    // The flag is already up before loadAll is called, so a store that was never loaded does not
    // look like an empty one.
    QVERIFY(store.isLoading());
    QList<bool> loadingAtEachNotice;
    connect(&store, &TaveloProvider::changed, this, [&] { loadingAtEachNotice.append(store.isLoading()); });

    syncAwait(store.loadAll());

    QVERIFY(!store.isLoading());
    // At least two notices are needed: the first is sent while the load is running and the last
    // once the flag is down. How many come between them is left open.
    QVERIFY(loadingAtEachNotice.size() >= 2);
    QCOMPARE(loadingAtEachNotice.first(), true);
    QCOMPARE(loadingAtEachNotice.last(), false);

    QVERIFY(store.property().has_value());
    QCOMPARE(store.rooms().size(), scalar(QStringLiteral("SELECT COUNT(*) FROM rooms")));
    QCOMPARE(store.roomTypes().size(), scalar(QStringLiteral("SELECT COUNT(*) FROM room_types")));
    QCOMPARE(store.guests().size(), scalar(QStringLiteral("SELECT COUNT(*) FROM guests")));
    QCOMPARE(store.reservations().size(), scalar(QStringLiteral("SELECT COUNT(*) FROM reservations")));
    QCOMPARE(store.payments().size(), scalar(QStringLiteral("SELECT COUNT(*) FROM payments")));
    QCOMPARE(store.session().users().size(), scalar(QStringLiteral("SELECT COUNT(*) FROM users")));
    QCOMPARE(store.catalogues().staff().size(), scalar(QStringLiteral("SELECT COUNT(*) FROM staff")));
    QCOMPARE(store.catalogues().services().size(), scalar(QStringLiteral("SELECT COUNT(*) FROM services")));
    QCOMPARE(store.catalogues().supplies().size(), scalar(QStringLiteral("SELECT COUNT(*) FROM supplies")));
    QCOMPARE(store.catalogues().products().size(), scalar(QStringLiteral("SELECT COUNT(*) FROM products")));
    QCOMPARE(store.catalogues().jobPositions().size(), scalar(QStringLiteral("SELECT COUNT(*) FROM job_positions")));
    QCOMPARE(store.session().rolePermissions().size(), scalar(QStringLiteral("SELECT COUNT(*) FROM role_permissions")));
    QCOMPARE(store.catalogues().seasons().size(), scalar(QStringLiteral("SELECT COUNT(*) FROM seasons")));
    QCOMPARE(store.catalogues().plans().size(), scalar(QStringLiteral("SELECT COUNT(*) FROM plans")));
    QCOMPARE(store.catalogues().rateTariffs().size(), scalar(QStringLiteral("SELECT COUNT(*) FROM rate_tariffs")));
    QCOMPARE(store.cashClosings().size(), scalar(QStringLiteral("SELECT COUNT(*) FROM cash_closings")));
    // Items are held inside their plans, so they are summed over all plans. An item attached to no
    // plan, or to two, would make the sum differ from the table.
    qsizetype items = 0;
    for (const PlanModel& plan : store.catalogues().plans())
        items += plan.items.size();
    QCOMPARE(items, scalar(QStringLiteral("SELECT COUNT(*) FROM plan_items")));
    // Without these checks, an empty table and an empty list would pass the comparisons above as 0
    // equal to 0.
    QVERIFY(!store.rooms().isEmpty());
    QVERIFY(!store.catalogues().seasons().isEmpty());
    QVERIFY(!store.settings().values().isEmpty());

    QVERIFY(store.backups().backupTimer());
    QVERIFY(store.backups().backupTimer()->isActive());
    // Timer intervals are in milliseconds: 900 seconds is a quarter of an hour for the backup, and
    // 3600 seconds is one hour for the rate.
    QCOMPARE(store.backups().backupTimer()->interval(), 900 * 1000);
    QVERIFY(store.rateSyncTimer());
    QVERIFY(store.rateSyncTimer()->isActive());
    QCOMPARE(store.rateSyncTimer()->interval(), 3600 * 1000);

    // After dispose the accessors must give null, not a stopped timer.
    store.dispose();
    QVERIFY(!store.backups().backupTimer());
    QVERIFY(!store.rateSyncTimer());
}

// An emptied users table must get one administrator and one manager during the load, both in the
// store and in the database. A second load must not add more.
void StoreLoadTest::emptyUsersTableIsRefilled()
{
    Environment env;
    exec(QStringLiteral("DELETE FROM users"));
    auto store = loadedStore(env.peers.store());

    QCOMPARE(store->session().users().size(), 2);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM users")), 2);
    QStringList roles;
    for (const UserModel& user : store->session().users()) {
        roles << user.role;
        QVERIFY(user.isActive);
        QVERIFY(!user.email.isEmpty());
        QVERIFY(!user.createdAt.isEmpty());
        // Equal stamps and isSynced at 0 mark rows that were just created and have not been sent
        // anywhere yet.
        QCOMPARE(user.updatedAt, user.createdAt);
        QCOMPARE(user.isSynced, 0);
    }
    // Sorted because the order in which the two users are listed is not part of the check. Once
    // this comparison holds, the two searches below are sure to find a user and can be
    // dereferenced.
    roles.sort();
    QCOMPARE(roles, QStringList({QStringLiteral("admin"), QStringLiteral("manager")}));
    const auto admin = std::find_if(store->session().users().cbegin(), store->session().users().cend(),
                                    [](const UserModel& user) { return user.role == QLatin1String("admin"); });
    QCOMPARE(admin->name, QStringLiteral("SuperAdmin SaaS"));
    const auto manager = std::find_if(store->session().users().cbegin(), store->session().users().cend(),
                                      [](const UserModel& user) { return user.role == QLatin1String("manager"); });
    QVERIFY(manager->name.endsWith(QStringLiteral(" (Gerente)")));

    // A table that holds users is left alone by the next load.
    syncAwait(store->loadAll());
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM users")), 2);
}

// Changes five tables behind a loaded store, one of them by dropping it, and loads again. The
// property and the rooms come before the failing read of room types and must be new; room types,
// guests and users must be as they were.
void StoreLoadTest::failureOnThirdQueryKeepsWhatWasRead()
{
    Environment env;
    auto store = loadedStore(env.peers.store());
    const qsizetype roomsBefore = store->rooms().size();
    const qsizetype roomTypesBefore = store->roomTypes().size();
    const qsizetype guestsBefore = store->guests().size();
    const qsizetype usersBefore = store->session().users().size();
    QVERIFY(roomTypesBefore > 0);

    exec(QStringLiteral("UPDATE properties SET name = 'Posada Renombrada'"));
    // A copy of an existing room with its own id and number, so the new row does not share either
    // with the room it came from.
    Room extraRoom = store->rooms().first();
    extraRoom.id = newUuid();
    extraRoom.roomNumber = QStringLiteral("999");
    onDatabase([extraRoom](QSqlDatabase& db) { return Queries::insertRoom(db, extraRoom); });
    // The extra guest must not appear afterwards: an unchanged guest count shows that the load did
    // not go on past the failure.
    Guest extraGuest = store->guests().first();
    extraGuest.id = newUuid();
    extraGuest.documentNumber = QStringLiteral("99999999");
    onDatabase([extraGuest](QSqlDatabase& db) { return Queries::insertGuest(db, extraGuest); });
    exec(QStringLiteral("DELETE FROM users"));
    // With the table gone, the read of room types fails as a whole, while the reads before it
    // still succeed.
    exec(QStringLiteral("DROP TABLE room_types"));

    QSignalSpy notices(store.get(), &TaveloProvider::changed);
    syncAwait(store->loadAll());

    QVERIFY(!store->isLoading());
    // A load that fails still has to notify and lower the loading flag, or a view would keep
    // showing it as loading.
    QCOMPARE(notices.size(), 2);
    QCOMPARE(store->property()->name, QStringLiteral("Posada Renombrada"));
    QCOMPARE(store->rooms().size(), roomsBefore + 1);
    QCOMPARE(store->roomTypes().size(), roomTypesBefore);
    QCOMPARE(store->guests().size(), guestsBefore);
    QCOMPARE(store->session().users().size(), usersBefore);
    // The load stopped before the users step: nobody was written into the emptied table.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM users")), 0);
}

namespace {

// Rebuilds `table` without its constraints (CREATE TABLE AS keeps none), so that a row can lack any
// value.
void loosen(const QString& table)
{
    // The name loose is free again after the rename, so this can be called for one table after
    // another. Dropping the old table also removes its indexes and triggers.
    exec(QStringLiteral("CREATE TABLE loose AS SELECT * FROM %1").arg(table));
    exec(QStringLiteral("DROP TABLE %1").arg(table));
    exec(QStringLiteral("ALTER TABLE loose RENAME TO %1").arg(table));
}

} // namespace

void StoreLoadTest::failedLargeListKeepsItAndWhatFollows_data()
{
    // The two flags say which lists must be complete after the failure. They follow the order
    // guests, reservations, payments: a list is complete only when the broken one comes after it.
    QTest::addColumn<QString>("broken");
    QTest::addColumn<bool>("guestsRead");
    QTest::addColumn<bool>("reservationsRead");
    // A record fails while it is built beside the stepping: the lists before it are the new
    // ones; the failed one and those after it are incomplete (a reload lets go of the lists it
    // reads again before it reads them), and the failure says so.
    QTest::newRow("a guest lacks a first name") << QStringLiteral("guests") << false << false;
    QTest::newRow("a stay lacks its guest") << QStringLiteral("reservations") << true << false;
    QTest::newRow("a payment lacks its method") << QStringLiteral("payments") << true << true;
}

// Adds two guests, two stays and one payment, one of which lacks a needed value, and loads again
// into a store that was already full. The load must end, report a failure and keep the lists that
// were read before the broken one.
void StoreLoadTest::failedLargeListKeepsItAndWhatFollows()
{
    QFETCH(QString, broken);
    QFETCH(bool, guestsRead);
    QFETCH(bool, reservationsRead);
    Environment env;
    auto store = loadedStore(env.peers.store());
    const qsizetype guestsBefore = store->guests().size();
    const qsizetype reservationsBefore = store->reservations().size();
    const qsizetype paymentsBefore = store->payments().size();

    // All three tables are loosened in each case, so the cases differ only in which value is NULL.
    for (const char* table : {"guests", "reservations", "payments"})
        loosen(QLatin1String(table));
    // The quotes are part of the value, because it is put into the SQL text as a literal. The same
    // holds for the replacements of %1 below, where NULL must stand without quotes.
    const QString stamp = QStringLiteral("'2026-01-02T10:00:00.000'");
    exec(QStringLiteral("INSERT INTO guests (id, first_name, last_name, document_number, created_at, updated_at) "
                        "VALUES ('g-new', 'Ana', 'Nueva', '55555555', %2, %2), ('g-bad', %1, 'Rota', '66666666', %2, %2)")
             .arg(broken == QLatin1String("guests") ? QStringLiteral("NULL") : QStringLiteral("'Luis'"), stamp));
    // The columns left out, such as the status, become NULL, since the rebuilt table has no
    // defaults. In the payments case the stays must still all be read, so those gaps alone do not
    // make a stay fail.
    exec(QStringLiteral("INSERT INTO reservations (id, reservation_code, guest_id, room_id, check_in_date, "
                        "check_out_date, created_at, updated_at) VALUES "
                        "('r-new', 'RES-N1', 'g-new', 'h1', '2026-01-02', '2026-01-04', %2, %2), "
                        "('r-bad', 'RES-N2', %1, 'h1', '2026-01-05', '2026-01-06', %2, %2)")
             .arg(broken == QLatin1String("reservations") ? QStringLiteral("NULL") : QStringLiteral("'g-bad'"), stamp));
    // This is the only new payment, so when its method is NULL the count cannot reach the old
    // number plus one.
    exec(QStringLiteral("INSERT INTO payments (id, reservation_id, method, amount_usd, amount_original, date, "
                        "created_at, updated_at) VALUES ('p-new', 'r-new', %1, 10, 10, '2026-01-02', %2, %2)")
             .arg(broken == QLatin1String("payments") ? QStringLiteral("NULL") : QStringLiteral("'Zelle'"), stamp));

    syncAwait(store->loadAll());

    QVERIFY(!store->isLoading());
    QVERIFY(store->loadFailure().has_value());
    if (guestsRead)
        QCOMPARE(store->guests().size(), guestsBefore + 2);
    else
        QVERIFY(store->guests().size() < guestsBefore + 2);
    if (reservationsRead)
        QCOMPARE(store->reservations().size(), reservationsBefore + 2);
    else
        QVERIFY(store->reservations().size() < reservationsBefore + 2);
    // Holds in all three cases: the load fails either before the payments or on them.
    QVERIFY(store->payments().size() < paymentsBefore + 1);
}

void StoreLoadTest::backupPolicyComesFromSettings_data()
{
    // The first two columns are the stored settings, where an absent value means that the test
    // does not seed the key. The other three are what the store must report after the load.
    QTest::addColumn<std::optional<QString>>("onLogout");
    QTest::addColumn<std::optional<QString>>("frequency");
    QTest::addColumn<bool>("expectOnLogout");
    QTest::addColumn<QString>("expectFrequency");
    QTest::addColumn<bool>("expectTimer");

    const std::optional<QString> absent;
    // The column type is an optional, and Qt Test needs the value to have exactly that type, hence
    // the explicit std::optional around each text.
    QTest::newRow("defaults") << absent << absent << true << "daily" << true;
    QTest::newRow("on 1") << std::optional<QString>("1") << absent << true << "daily" << true;
    // Only the text "0" turns the backup on logout off; "false" is not read as a no here.
    QTest::newRow("on false stays on") << std::optional<QString>("false") << absent << true << "daily" << true;
    QTest::newRow("only 0 turns off") << std::optional<QString>("0") << absent << false << "daily" << true;
    QTest::newRow("manual: no timer") << absent << std::optional<QString>("manual") << true << "manual" << false;
    QTest::newRow("every_1h") << absent << std::optional<QString>("every_1h") << true << "every_1h" << true;
    // An unknown frequency is kept as it is written and still gets a timer. Of the words tried
    // here, only "manual" goes without one.
    QTest::newRow("unknown word") << absent << std::optional<QString>("weekly") << true << "weekly" << true;
}

void StoreLoadTest::backupPolicyComesFromSettings()
{
    QFETCH(std::optional<QString>, onLogout);
    QFETCH(std::optional<QString>, frequency);
    QFETCH(bool, expectOnLogout);
    QFETCH(QString, expectFrequency);
    QFETCH(bool, expectTimer);

    Environment env;
    // Turns the automatic rate off in every case. The last check of this test shows that the rate
    // timer runs all the same.
    QMap<QString, QString> values{{QStringLiteral("rate_auto_sync"), QStringLiteral("0")}};
    if (onLogout)
        values.insert(QStringLiteral("backup_on_logout"), *onLogout);
    if (frequency)
        values.insert(QStringLiteral("backup_frequency"), *frequency);
    seedSettings(values);

    auto store = loadedStore(env.peers.store());
    QCOMPARE(store->backups().backupOnLogout(), expectOnLogout);
    QCOMPARE(store->backups().backupFrequency(), expectFrequency);
    // Compares presence with the expectation in both directions, so a timer that should not exist
    // fails the test too.
    QCOMPARE(store->backups().backupTimer() != nullptr, expectTimer);
    if (expectTimer)
        QVERIFY(store->backups().backupTimer()->isActive());
    QVERIFY(store->rateSyncTimer() && store->rateSyncTimer()->isActive());
}

// Loads a store, wires it to the bot services and checks that they run with that store as their
// provider. A second store with the agent turned off is then wired to the same services.
void StoreLoadTest::fullLoadStartsTheServices()
{
    Environment env;
    auto& listener = env.bot.listener();
    auto& localApi = env.bot.localApi();
    auto& telemetry = env.peers.sync();

    // Defaults: agent and bot on, an instance name set (and no official rate asked, which nothing
    // here would wait for).
    seedSettings({{QStringLiteral("ai_agent_enabled"), QStringLiteral("true")},
                  {QStringLiteral("rate_auto_sync"), QStringLiteral("0")}});
    auto store = loadedStore(env.peers.store());
    // The wiring takes a store that has finished loading, so the agent setting has already been
    // read when the services are started.
    BotWiring bot(*store, env.bot);
    TestWaits::drainStartedWork();
    QVERIFY(listener.isRunning());
    // Started: still connecting, or already polling because no gateway answers here.
    QVERIFY2(listener.connectionState() == QLatin1String("connecting")
                 || listener.connectionState() == QLatin1String("polling_fallback"),
             qPrintable(listener.connectionState()));
    QCOMPARE(listener.provider(), store.get());
    QCOMPARE(localApi.provider(), store.get());
    QVERIFY(localApi.tunnelWanted());
    QVERIFY(telemetry.periodicTimer()->isActive());
    // 120 seconds, so the telemetry goes out every two minutes.
    QCOMPARE(telemetry.periodicTimer()->interval(), 120 * 1000);

    // Both change callbacks make the store notify.
    QSignalSpy notices(store.get(), &TaveloProvider::changed);
    // Both callbacks are checked before they are called, since calling an empty std::function
    // throws. Each call must give exactly one notice, two in all.
    QVERIFY(listener.onChanged && localApi.onChanged);
    listener.onChanged();
    localApi.onChanged();
    QCOMPARE(notices.size(), 2);

    // With the agent off, the next load stops the listener and leaves the bot API alone.
    seedSettings({{QStringLiteral("ai_agent_enabled"), QStringLiteral("false")}});
    auto other = loadedStore(env.peers.store());
    BotWiring otherBot(*other, env.bot);
    // The stop may finish only after the wiring returns, so the event loop is run until the
    // listener is down.
    QTRY_VERIFY(!listener.isRunning());
    TestWaits::drainStartedWork();
    QCOMPARE(listener.connectionState(), QStringLiteral("disconnected"));
    QCOMPARE(localApi.provider(), store.get());
}

void StoreLoadTest::directoryViewNarrowsOnlyItself_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expectCodes");

    // The codes are expected in the order of check-in, latest first: 010 on 2026-03-01, 011 on
    // 2026-02-01 and 012 on 2026-01-01. A search of blanks counts as no search.
    QTest::newRow("everything") << "all" << "  " << QStringList{"RES-2026-010", "PRE-2026-011", "RES-2026-012"};
    QTest::newRow("status only") << "cancelled" << "" << QStringList{"RES-2026-012"};
    QTest::newRow("search trimmed, any case") << "all" << " res-2026-01 " << QStringList{"RES-2026-010", "RES-2026-012"};
    // Only RES-2026-010 contains "010", and it is confirmed, not cancelled, so both conditions
    // together leave nothing.
    QTest::newRow("status and search") << "cancelled" << "010" << QStringList{};
    QTest::newRow("guest name") << "all" << "zuloaga" << QStringList{"PRE-2026-011"};
    QTest::newRow("room number") << "all" << "7B" << QStringList{"RES-2026-012"};
    // The percent sign stands for any run of characters: RES, then "-2026-0", then 12.
    QTest::newRow("wildcard as in the database") << "all" << "RES%12" << QStringList{"RES-2026-012"};
}

// Sets a filter and a search and checks three things: the narrowed view holds the expected codes,
// the full list keeps its three rows, and the database's own query gives the same codes in the
// same order.
void StoreLoadTest::directoryViewNarrowsOnlyItself()
{
    QFETCH(QString, filter);
    QFETCH(QString, search);
    QFETCH(QStringList, expectCodes);

    Environment env;
    exec(QStringLiteral("DELETE FROM reservations"));
    struct Row {
        const char* code;
        const char* guest;
        const char* room;
        const char* status;
        const char* checkIn;
    };
    const Row rows[] = {
        {"RES-2026-010", "Ana Pérez", "101", "confirmed", "2026-03-01"},
        {"PRE-2026-011", "Luis Zuloaga", "102", "pre_reservation", "2026-02-01"},
        {"RES-2026-012", "Eva Díaz", "7B", "cancelled", "2026-01-01"},
    };
    // The guest and room ids are fresh and match no guest or room, so a search by name or room
    // number has to work from the fields of the reservation itself.
    for (const Row& row : rows) {
        Reservation reservation;
        reservation.id = newUuid();
        reservation.reservationCode = QString::fromUtf8(row.code);
        reservation.guestId = newUuid();
        reservation.guestName = QString::fromUtf8(row.guest);
        reservation.roomId = newUuid();
        reservation.roomNumber = QString::fromUtf8(row.room);
        reservation.status = QString::fromUtf8(row.status);
        reservation.checkInDate = QString::fromUtf8(row.checkIn);
        // Two nights after check-in, so 2026-03-01 gives 2026-03-03.
        reservation.checkOutDate = QDate::fromString(reservation.checkInDate, Qt::ISODate).addDays(2).toString(Qt::ISODate);
        reservation.createdAt = QStringLiteral("2025-12-01T10:00:00.000");
        reservation.updatedAt = reservation.createdAt;
        onDatabase([reservation](QSqlDatabase& db) { return Queries::insertReservation(db, reservation); });
    }

    auto store = loadedStore(env.peers.store());
    store->setReservationFilter(filter);
    store->setReservationSearch(search);
    // The directory may be narrowed after the setters return, so its list is read only once this
    // wait is over.
    waitForDirectory(*store);
    QStringList codes;
    for (const Reservation& reservation : store->directoryReservations())
        codes << reservation.reservationCode;
    QCOMPARE(codes, expectCodes);
    QCOMPARE(store->reservations().size(), 3);

    // The same narrowing as the database's own search.
    QStringList fromDatabase;
    // The query takes the search before the filter, and gets both as they were entered, with
    // blanks and case unchanged.
    const auto matching = onDatabase(
        [search, filter](QSqlDatabase& db) { return Queries::getReservations(db, search, filter); });
    for (const Reservation& reservation : matching)
        fromDatabase << reservation.reservationCode;
    QCOMPARE(codes, fromDatabase);

    // Filter and search survive a full load; the store's list stays complete.
    syncAwait(store->loadAll());
    QCOMPARE(store->reservationFilter(), filter);
    QCOMPARE(store->reservationSearch(), search);
    QCOMPARE(store->directoryReservations().size(), expectCodes.size());
    QCOMPARE(store->reservations().size(), 3);
}

void StoreLoadTest::likeMatchesFoldsCaseAndAccents_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");

    QTest::newRow("substring") << "RES-2026-001" << "%2026%" << true;
    QTest::newRow("ascii case") << "RES-2026-001" << "%res-%" << true;
    QTest::newRow("non-ascii case") << "ÑANDÚ" << "%ñandú%" << true;
    QTest::newRow("non-ascii same case") << "Ñandú" << "%Ñandú%" << true;
    // Accents are ignored on both sides: here the text has one that the pattern lacks, and in the
    // next row it is the other way round.
    QTest::newRow("accent in the text only") << "Ramón Pérez" << "%ramon%" << true;
    QTest::newRow("accent in the search only") << "Ramon Perez" << "%PÉREZ%" << true;
    // Folding joins only the case and accent forms of a letter; ramin and ramon still differ by a
    // vowel.
    QTest::newRow("another letter") << "Ramón" << "%ramin%" << false;
    // The underscore takes exactly one character: the 0 in 101. In 11 nothing stands between the
    // two ones, so the next row must not match.
    QTest::newRow("underscore one char") << "101" << "%1_1%" << true;
    QTest::newRow("underscore needs a char") << "11" << "%1_1%" << false;
    QTest::newRow("percent inside") << "Eva Díaz" << "%E%z%" << true;
    QTest::newRow("no match") << "Eva" << "%x%" << false;
    // The pattern "%%" is what an empty search becomes between its two percent signs, and it must
    // match even an empty text.
    QTest::newRow("empty text") << "" << "%%" << true;
    // With the first a at position 0, trying "ab" at position 1 finds "aa" and fails. The match is
    // found only when the second percent sign takes one more character and "ab" is tried at
    // position 2.
    QTest::newRow("backtracking") << "aaab" << "%a%ab%" << true;
}

void StoreLoadTest::likeMatchesFoldsCaseAndAccents()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(TextFold::likeMatches(text, pattern), matches);
}

// The .moc file is included below because the Q_OBJECT class is declared in a .cpp file; its
// generated code needs the full class and so must come after it.
TAVELO_TEST(StoreLoadTest)
#include "StoreLoadTest.moc"
