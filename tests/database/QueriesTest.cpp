/*
 * Checks the functions of Queries against a real test database: searching, sorting, the totals
 * kept on a stay, refused amounts, upserts, usage counts and writes to rows that do not exist. A
 * test builds records with the helpers, hands them to Queries through onWorker, which runs one
 * transaction and waits for it, and reads the outcome back with stored() or a count. A stay has to
 * be inserted before its folio lines and payments, because those inserts update the totals on its
 * row. A new database may already hold rows, so tests that expect exact table contents clear the
 * table first.
 */
#include "core/database/AppDatabase.h"
#include "core/database/Queries.h"
#include "core/database/Sql.h"
#include "models/Uuid.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace {

AppDatabase& db()
{
    return testDatabase();
}

// Runs fn on the database worker in a transaction of its own, as the store's jobs do, and waits.
template <typename F> auto onWorker(F fn)
{
    // The job gets its own copy of `fn`, but the lambdas passed in mostly capture the caller's
    // locals by reference. That holds because syncAwait below does not return before the job has
    // ended; returning the job unawaited would leave those references dangling.
    auto job = db().run([fn](QSqlDatabase& d) {
        Sql::Transaction transaction(d);
        // A void result cannot be kept in a variable, so it needs its own branch. In both branches
        // the commit follows `fn`: when `fn` throws, the commit is never reached and the exception
        // comes out of syncAwait, where QVERIFY_THROWS_EXCEPTION can see it.
        if constexpr (std::is_void_v<std::invoke_result_t<F, QSqlDatabase&>>) {
            fn(d);
            transaction.commit();
        } else {
            auto result = fn(d);
            transaction.commit();
            return result;
        }
    });
    return syncAwait(std::move(job));
}

// The check-out date is worked out to agree with the fixed two nights: 2026-03-01 gives
// 2026-03-03. The guest and room ids are new and belong to no stored guest or room. The total
// starts at zero, so a figure found later comes from folio lines, unless the test sets it.
Reservation reservation(const QString& code, const QString& guest, const QString& room, const QString& checkIn,
                        const QString& status)
{
    Reservation r;
    r.id = newUuid();
    r.reservationCode = code;
    r.guestId = newUuid();
    r.guestName = guest;
    r.roomId = newUuid();
    r.roomNumber = room;
    r.checkInDate = checkIn;
    r.checkOutDate = QDate::fromString(checkIn, Qt::ISODate).addDays(2).toString(Qt::ISODate);
    r.nights = 2;
    r.totalAmount = 0;
    r.status = status;
    // A fixed time, so that a test can tell whether a later write put a new updatedAt in its
    // place.
    r.createdAt = r.updatedAt = QStringLiteral("2026-01-01T10:00:00.000");
    return r;
}

// The amount goes into both unitPrice and total, so a test value such as infinity or a negative
// discount reaches both fields. A "charged" line counts towards the stay's total; a "void" one
// does not.
FolioItem folioItem(const QString& reservationId, double total, const QString& status = QStringLiteral("charged"))
{
    FolioItem item;
    item.id = newUuid();
    item.reservationId = reservationId;
    item.description = QStringLiteral("Consumo");
    item.unitPrice = total;
    item.total = total;
    item.date = QStringLiteral("2026-01-02");
    item.status = status;
    item.createdAt = item.updatedAt = QStringLiteral("2026-01-02T10:00:00.000");
    return item;
}

// Both amounts carry the same figure, as fits a payment made in dollars. The bolívar case in
// amountGuard starts from this record and then replaces the currency, the rate and the original
// amount.
Payment payment(const QString& reservationId, double usd)
{
    Payment p;
    p.id = newUuid();
    p.reservationId = reservationId;
    p.method = QStringLiteral("USD Efectivo");
    p.amountUsd = usd;
    p.amountOriginal = usd;
    p.date = QStringLiteral("2026-01-02");
    p.createdAt = p.updatedAt = QStringLiteral("2026-01-02T10:00:00.000");
    return p;
}

// Reads all stays, with no search text and no status filter, and picks one by id. An unknown id
// gives a default-constructed Reservation and no failure, so a caller notices a missing stay only
// through the fields it compares.
Reservation stored(const QString& id)
{
    const QList<Reservation> all =
        onWorker([&](QSqlDatabase& d) { return Queries::getReservations(d, QString(), QStringLiteral("all")); });
    for (const Reservation& r : all) {
        if (r.id == id)
            return r;
    }
    return {};
}

// SQL cannot bind a table name, so it is joined into the statement and must be a fixed name from
// the test. A single DELETE is atomic by itself, so no explicit transaction is opened.
void clearTable(const QString& table)
{
    syncAwait(db().run([table](QSqlDatabase& conn) { Sql::exec(conn, QStringLiteral("DELETE FROM ") + table); }));
}

} // namespace

// Qt Test calls init() and cleanup() around each slot, and around each row of a slot that has a
// _data partner. What one row stores is therefore not there for the next.
class QueriesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_data = std::make_unique<TestAppData>(); }
    void cleanup() { m_data.reset(); }

    void reservationsFilterAndSearch();
    void roomsOrderAsText();
    void folioTotalSkipsVoidLines();
    void paidAmountSumsPayments();
    void amountGuard_data();
    void amountGuard();
    void tariffUpsertKeepsFirstRow();
    void botInteractionKeepsDigitsOnly_data();
    void botInteractionKeepsDigitsOnly();
    void uniqueContactsCountEachPhoneOnce();
    void guardCounts();
    void deletePlanLeavesNoItems();
    void updateOfMissingRowIsRefused();
    void targetedReservationUpdateKeepsFigures();

private:
    // Reset in cleanup() and not merely overwritten in init(): the assignment would build the next
    // fixture while the old one still existed.
    std::unique_ptr<TestAppData> m_data;
};

// The stays go in out of date order, so the expected list, latest check-in first, cannot come from
// the order of insertion.
void QueriesTest::reservationsFilterAndSearch()
{
    clearTable(QStringLiteral("reservations"));
    onWorker([&](QSqlDatabase& d) {
        return Queries::insertReservation(d, reservation("RES-2026-010", "Ana", "201", "2026-03-01", "cancelled"));
    });
    onWorker([&](QSqlDatabase& d) {
        return Queries::insertReservation(d, reservation("RES-2026-011", "Luis", "110", "2026-03-05", "cancelled"));
    });
    onWorker([&](QSqlDatabase& d) {
        return Queries::insertReservation(d, reservation("RES-2026-012", "Marta", "301", "2026-03-09", "confirmed"));
    });
    onWorker([&](QSqlDatabase& d) {
        return Queries::insertReservation(d, reservation("RES-2026-013", "Pedro", "302", "2026-03-07", "cancelled"));
    });

    const QList<Reservation> all =
        onWorker([&](QSqlDatabase& d) { return Queries::getReservations(d, QString(), QStringLiteral("all")); });
    QCOMPARE(all.size(), 4);
    QCOMPARE(all.first().checkInDate, QStringLiteral("2026-03-09"));
    QCOMPARE(all.last().checkInDate, QStringLiteral("2026-03-01"));

    // The spaces around 10 have to be trimmed, since no code or room number contains them. The
    // matches keep the date order, so the stay of 5 March comes before that of 1 March.
    const QList<Reservation> found = onWorker([&](QSqlDatabase& d) {
        return Queries::getReservations(d, QStringLiteral("  10 "), QStringLiteral("cancelled"));
    });
    QStringList codes;
    for (const Reservation& r : found)
        codes << r.reservationCode;
    // RES-2026-010 by its code, RES-2026-011 by its room 110; Pedro's cancelled stay holds no "10".
    QCOMPARE(codes, (QStringList{"RES-2026-011", "RES-2026-010"}));
}

// Room numbers are text and compare character by character. "10" is the beginning of "101" and so
// comes first, and both start with 1, which sorts before 9; as numbers, 9 would lead.
void QueriesTest::roomsOrderAsText()
{
    clearTable(QStringLiteral("rooms"));
    for (const QString& number : {QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("101")}) {
        Room room;
        room.id = newUuid();
        room.roomNumber = number;
        room.name = QStringLiteral("Hab ") + number;
        room.roomTypeId = QStringLiteral("t");
        room.createdAt = room.updatedAt = QStringLiteral("2026-01-01T00:00:00.000");
        onWorker([&](QSqlDatabase& d) { return Queries::insertRoom(d, room); });
    }
    QStringList numbers;
    for (const Room& room : onWorker([&](QSqlDatabase& d) { return Queries::getRooms(d); }))
        numbers << room.roomNumber;
    QCOMPARE(numbers, (QStringList{"10", "101", "9"}));
}

// Inserting a folio line also works out the stay's total again: 120 after the first line, still
// 120 after a void line of 30, then 123.5 after one of 3.5. The void line is left out of the sum
// but stays in the list, hence three lines at the end.
void QueriesTest::folioTotalSkipsVoidLines()
{
    const Reservation r = reservation("RES-2026-020", "Ana", "101", "2026-04-01", "confirmed");
    onWorker([&](QSqlDatabase& d) { return Queries::insertReservation(d, r); });
    onWorker([&](QSqlDatabase& d) { return Queries::insertFolioItem(d, folioItem(r.id, 120.0)); });
    QCOMPARE(stored(r.id).totalAmount, 120.0);
    onWorker(
        [&](QSqlDatabase& d) { return Queries::insertFolioItem(d, folioItem(r.id, 30.0, QStringLiteral("void"))); });
    QCOMPARE(stored(r.id).totalAmount, 120.0);
    onWorker([&](QSqlDatabase& d) { return Queries::insertFolioItem(d, folioItem(r.id, 3.5)); });
    QCOMPARE(stored(r.id).totalAmount, 123.5);
    QCOMPARE(onWorker([&](QSqlDatabase& d) { return Queries::getFolioItems(d, r.id); }).size(), 3);
}

// Each payment is added to what was paid before and does not replace it: 40, then 40 + 60.25 =
// 100.25.
void QueriesTest::paidAmountSumsPayments()
{
    const Reservation r = reservation("RES-2026-021", "Ana", "101", "2026-04-01", "confirmed");
    onWorker([&](QSqlDatabase& d) { return Queries::insertReservation(d, r); });
    onWorker([&](QSqlDatabase& d) { return Queries::insertPayment(d, payment(r.id, 40.0)); });
    QCOMPARE(stored(r.id).paidAmount, 40.0);
    onWorker([&](QSqlDatabase& d) { return Queries::insertPayment(d, payment(r.id, 60.25)); });
    QCOMPARE(stored(r.id).paidAmount, 100.25);
    QCOMPARE(onWorker([&](QSqlDatabase& d) { return Queries::getPayments(d, r.id); }).size(), 2);
}

// The `write` text selects a branch in amountGuard. A name that matches none of the tests there
// ends up in the stock branch, so a new kind needs a branch of its own.
void QueriesTest::amountGuard_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("accepted");

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("stay total inf") << "reservation" << inf << false;
    // NaN compares false with any limit, so a plain "greater than the ceiling" test would let it
    // through; it needs a row apart from infinity.
    QTest::newRow("stay total nan") << "reservation" << nan << false;
    QTest::newRow("stay total at the ceiling") << "reservation" << 1e7 << true;
    // One cent over is refused while the ceiling itself, in the row above, is accepted, so the
    // limit is inclusive.
    QTest::newRow("stay total above") << "reservation" << 1e7 + 0.01 << false;
    QTest::newRow("folio line inf") << "folio" << inf << false;
    // A negative amount within the range is valid, as a discount is a folio line with a minus
    // sign.
    QTest::newRow("folio discount keeps its sign") << "folio" << -50.0 << true;
    // A finite number, so a check for infinity and NaN alone would accept it; the range has to
    // stop it.
    QTest::newRow("folio line 308 nines") << "folio" << 1e308 << false;
    QTest::newRow("payment eleven nines") << "payment" << 99999999999.0 << false;
    QTest::newRow("payment nan") << "payment" << nan << false;
    // 42.5 Bs. per dollar on the payment row: the bolívar ceiling is 425,000,000.
    QTest::newRow("bolívars at the ceiling") << "bolivars" << 4.25e8 << true;
    // At 42.5 the row above is exactly 10,000,000 dollars, while this one is about 10,023,529 and
    // so over the ceiling.
    QTest::newRow("bolívars above") << "bolivars" << 4.26e8 << false;
    // 1,000,001 would pass as a money amount, so this row shows that stock is held to a lower
    // limit of its own.
    QTest::newRow("stock above") << "stock" << 1e6 + 1 << false;
    QTest::newRow("stock inf") << "stock" << inf << false;
}

// The last guard under every door: a write with a non-finite or out-of-range amount is refused
// with the user's message, and nothing of the transaction it belongs to is stored.
void QueriesTest::amountGuard()
{
    QFETCH(QString, write);
    QFETCH(double, value);
    QFETCH(bool, accepted);
    const Reservation stay = reservation("RES-2026-030", "Ana", "101", "2026-04-01", "confirmed");
    // Stored in a transaction of its own, so the stay outlives the refused one and its totals can
    // be read afterwards.
    onWorker([&](QSqlDatabase& d) { return Queries::insertReservation(d, stay); });
    const QString probeId = newUuid();
    // The stock rows need an existing product, taken from those a new database already holds. With
    // none there, value(0) gives a default product and the next check stops the test on its empty
    // id.
    const QString productId = onWorker([&](QSqlDatabase& d) { return Queries::getProducts(d); }).value(0).id;
    QVERIFY(!productId.isEmpty());
    auto count = [](const QString& sql, const QVariantList& binds) {
        return syncAwait(db().run([sql, binds](QSqlDatabase& conn) { return Sql::scalarInt(conn, sql, binds); }));
    };
    // Counted after the stay was inserted, so a refusal must leave these numbers exactly as they
    // are.
    const qint64 reservationsBefore = count(QStringLiteral("SELECT COUNT(*) FROM reservations"), {});
    const qint64 paymentsBefore = count(QStringLiteral("SELECT COUNT(*) FROM payments"), {});
    const double stockBefore = onWorker([&](QSqlDatabase& d) { return Queries::getProducts(d); }).value(0).currentStock;

    QString refusal;
    try {
        syncAwait(db().run([=](QSqlDatabase& conn) {
            Sql::Transaction transaction(conn);
            // A sound first write of the same transaction, which must not survive a refusal.
            Queries::insertFolioItem(conn, folioItem(stay.id, 10.0));
            if (write == QLatin1String("reservation")) {
                Reservation other = reservation("RES-2026-031", "Luis", "102", "2026-05-01", "confirmed");
                other.id = probeId;
                other.totalAmount = value;
                Queries::insertReservation(conn, other);
            } else if (write == QLatin1String("folio")) {
                Queries::insertFolioItem(conn, folioItem(stay.id, value));
            } else if (write == QLatin1String("payment")) {
                Queries::insertPayment(conn, payment(stay.id, value));
            } else if (write == QLatin1String("bolivars")) {
                // The dollar amount is derived from the bolívar one at the same rate, so the two
                // figures of the payment agree: 4.25e8 / 42.5 gives 10,000,000.
                Payment bolivars = payment(stay.id, value / 42.5);
                bolivars.currency = QStringLiteral("VES");
                bolivars.exchangeRate = 42.5;
                bolivars.amountOriginal = value;
                Queries::insertPayment(conn, bolivars);
            } else {
                Queries::adjustProductStock(conn, productId, value);
            }
            transaction.commit();
        }));
    } catch (const Queries::AmountRefused& error) {
        // No other exception type is caught here. Anything else leaves the test as an error, so an
        // empty `refusal` below really means that the write was accepted.
        refusal = error.message();
    }
    QCOMPARE(refusal.isEmpty(), accepted);
    const qint64 lines = count(QStringLiteral("SELECT COUNT(*) FROM folio_items WHERE reservation_id = ?"), {stay.id.text()});
    if (accepted) {
        // The line of 10 written first is there once the transaction commits, and an accepted
        // folio row adds a second, so the exact number depends on the row.
        QVERIFY(lines >= 1);
        return;
    }
    QCOMPARE(refusal, QStringLiteral("No se guardó: un monto no es un número válido o supera el máximo permitido "
                                     "($10,000,000 o su equivalente en bolívares)."));
    QCOMPARE(lines, 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM reservations"), {}), reservationsBefore);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM payments"), {}), paymentsBefore);
    QCOMPARE(onWorker([&](QSqlDatabase& d) { return Queries::getProducts(d); }).value(0).currentStock, stockBefore);
    // Inserting the line of 10 had already raised this total inside the transaction. Zero shows
    // that the change to the stay's row was undone together with the line.
    QCOMPARE(stored(stay.id).totalAmount, 0.0);
    QCOMPARE(stored(stay.id).paidAmount, 0.0);
}

// The second write has another id but the same season, plan and room type, and it is this
// combination that finds the existing row. That row keeps its id and createdAt and takes the new
// price, 55.5 in place of 40, so references to the first id stay valid.
void QueriesTest::tariffUpsertKeepsFirstRow()
{
    clearTable(QStringLiteral("rate_tariffs"));
    RateTariffModel tariff;
    tariff.id = QStringLiteral("first-id");
    tariff.seasonId = QStringLiteral("s");
    tariff.planId = QStringLiteral("p");
    tariff.roomTypeId = QStringLiteral("t");
    tariff.priceUsd = 40.0;
    tariff.createdAt = tariff.updatedAt = QStringLiteral("2026-01-01T00:00:00.000");
    onWorker([&](QSqlDatabase& d) { return Queries::upsertRateTariff(d, tariff); });
    tariff.id = QStringLiteral("second-id");
    tariff.priceUsd = 55.5;
    tariff.createdAt = QStringLiteral("2026-02-02T00:00:00.000");
    onWorker([&](QSqlDatabase& d) { return Queries::upsertRateTariff(d, tariff); });

    const QList<RateTariffModel> all = onWorker([&](QSqlDatabase& d) { return Queries::getRateTariffs(d); });
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first().id, QStringLiteral("first-id"));
    QCOMPARE(all.first().priceUsd, 55.5);
    QCOMPARE(all.first().createdAt, QStringLiteral("2026-01-01T00:00:00.000"));
}

// An empty `stored` does not stand for an empty phone: it means that no row is expected, because a
// phone without a single digit is not logged.
void QueriesTest::botInteractionKeepsDigitsOnly_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("stored");
    QTest::newRow("formatted") << QStringLiteral("+58 (412) 555-12-34") << QStringLiteral("584125551234");
    QTest::newRow("no digits") << QStringLiteral("+ ( ) -") << QString();
}

void QueriesTest::botInteractionKeepsDigitsOnly()
{
    QFETCH(QString, phone);
    // Hides the helper function of the same name for the rest of this slot.
    QFETCH(QString, stored);
    clearTable(QStringLiteral("whatsapp_bot_interactions"));
    onWorker([&](QSqlDatabase& d) {
        return Queries::logWhatsappBotInteraction(d, phone, QStringLiteral("Ana"), std::nullopt,
                                                  QStringLiteral("bot_attendance"));
    });
    const QStringList phones = syncAwait(db().run([](QSqlDatabase& conn) {
        QStringList all;
        QSqlQuery query = Sql::exec(conn, QStringLiteral("SELECT phone FROM whatsapp_bot_interactions"));
        while (query.next())
            all << query.value(0).toString();
        return all;
    }));
    // The whole column is compared, so a row logged with an empty phone would fail the "no digits"
    // case.
    QCOMPARE(phones, stored.isEmpty() ? QStringList() : QStringList{stored});
}

// Phones are compared by their digits: "+58 412 1" becomes 584121, the same as the second entry,
// although the two come from different sources. With 584122 that makes two contacts on 5 May;
// 584123 belongs to the next day. The day is passed in, so the result does not depend on when the
// test runs.
void QueriesTest::uniqueContactsCountEachPhoneOnce()
{
    clearTable(QStringLiteral("whatsapp_bot_interactions"));
    const QString day = QStringLiteral("2026-05-05");
    onWorker([&](QSqlDatabase& d) {
        return Queries::logWhatsappBotInteraction(d, QStringLiteral("+58 412 1"), std::nullopt, day,
                                                  QStringLiteral("bot_attendance"));
    });
    onWorker([&](QSqlDatabase& d) {
        return Queries::logWhatsappBotInteraction(d, QStringLiteral("584121"), std::nullopt, day,
                                                  QStringLiteral("whatsapp_bot_dispatch"));
    });
    onWorker([&](QSqlDatabase& d) {
        return Queries::logWhatsappBotInteraction(d, QStringLiteral("584122"), std::nullopt, day,
                                                  QStringLiteral("evolution_chat_sync"));
    });
    onWorker([&](QSqlDatabase& d) {
        return Queries::logWhatsappBotInteraction(d, QStringLiteral("584123"), std::nullopt,
                                                  QStringLiteral("2026-05-06"), QStringLiteral("bot_attendance"));
    });
    QCOMPARE(onWorker([&](QSqlDatabase& d) { return Queries::getTodayWhatsappBotUniqueContactsCount(d, day); }), 2);
}

void QueriesTest::guardCounts()
{
    const Reservation r = reservation("RES-2026-030", "Ana", "101", "2026-04-01", "confirmed");
    onWorker([&](QSqlDatabase& d) { return Queries::insertReservation(d, r); });
    FolioItem tours = folioItem(r.id, 10.0);
    tours.description = QStringLiteral("Dos TOURS al salto");
    onWorker([&](QSqlDatabase& d) { return Queries::insertFolioItem(d, tours); });
    // The service name is looked for anywhere in a line's description and without regard to case,
    // so "Tour" is found in "Dos TOURS al salto".
    QCOMPARE(onWorker([&](QSqlDatabase& d) { return Queries::checkServiceMovements(d, QStringLiteral("Tour")); }), 1);
    // The new id belongs to no product, so this match can only come from the name.
    QCOMPARE(onWorker([&](QSqlDatabase& d) {
                 return Queries::checkProductMovements(d, newUuid(), QStringLiteral("tours"));
             }),
             1);
    // The stay itself counts as a movement of its guest and of its room, through the ids it holds;
    // neither has a row of its own in this test.
    QCOMPARE(onWorker([&](QSqlDatabase& d) { return Queries::checkGuestMovements(d, r.guestId); }), 1);
    QCOMPARE(onWorker([&](QSqlDatabase& d) { return Queries::checkRoomMovements(d, r.roomId); }), 1);
    QCOMPARE(onWorker([&](QSqlDatabase& d) { return Queries::checkSupplyMovements(d, newUuid()); }), 0);

    // Users already present in a new database could add to the count of administrators.
    clearTable(QStringLiteral("users"));
    const auto addUser = [](const QString& role, bool active) {
        UserModel user;
        user.id = newUuid();
        user.name = role;
        user.email = role + QStringLiteral("@example.com");
        user.role = role;
        user.isActive = active;
        user.createdAt = user.updatedAt = QStringLiteral("2026-01-01T00:00:00.000");
        onWorker([&](QSqlDatabase& d) { return Queries::insertUser(d, user); });
    };
    addUser(QStringLiteral("admin"), true);
    addUser(QStringLiteral("admin"), false);
    addUser(QStringLiteral("administrador"), true);
    // Of the three, one counts: the second is inactive, and "administrador" is a different role,
    // since the role must match as a whole.
    QCOMPARE(onWorker([&](QSqlDatabase& d) { return Queries::getAdminUsersCount(d); }), 1);
}

// The items are written along with the plan and follow it: two after the insert, one after an
// update with a shortened list, none after the deletion. An update therefore also removes the
// stored items that the plan no longer lists.
void QueriesTest::deletePlanLeavesNoItems()
{
    PlanModel plan;
    plan.id = newUuid();
    plan.name = QStringLiteral("Plan Prueba");
    plan.code = QStringLiteral("PLAN-T");
    plan.createdAt = plan.updatedAt = QStringLiteral("2026-01-01T00:00:00.000");
    for (int i = 0; i < 2; ++i) {
        PlanItemModel item;
        item.id = newUuid();
        item.planId = plan.id;
        item.itemId = newUuid();
        item.itemName = QStringLiteral("Desayuno %1").arg(i);
        plan.items << item;
    }
    onWorker([&](QSqlDatabase& d) { return Queries::insertPlan(d, plan); });
    // Counts in plan_items directly, because items left behind by a deleted plan would not show in
    // getPlans, which returns plans.
    const auto itemsOf = [](const QString& planId) {
        return syncAwait(db().run([planId](QSqlDatabase& conn) {
            return Sql::scalarInt(conn, QStringLiteral("SELECT COUNT(*) FROM plan_items WHERE plan_id = ?"), {planId});
        }));
    };
    QCOMPARE(itemsOf(plan.id), 2);
    const QList<PlanModel> plans = onWorker([&](QSqlDatabase& d) { return Queries::getPlans(d); });
    const auto stored = std::find_if(plans.cbegin(), plans.cend(), [&](const PlanModel& p) { return p.id == plan.id; });
    // Must come before `stored` is used, since reading through cend() is undefined behaviour.
    QVERIFY2(stored != plans.cend(), "the inserted plan is not read back");
    QCOMPARE(stored->items.size(), 2);
    plan.items.removeLast();
    QCOMPARE(onWorker([&](QSqlDatabase& d) { return Queries::updatePlan(d, plan); }), 1);
    QCOMPARE(itemsOf(plan.id), 1);
    QCOMPARE(onWorker([&](QSqlDatabase& d) { return Queries::deletePlan(d, plan.id); }), 1);
    QCOMPARE(itemsOf(plan.id), 0);
}

// The room exists only in memory and its id is new, so each write below finds no row to change.
// RecordGone leaves onWorker before the commit.
void QueriesTest::updateOfMissingRowIsRefused()
{
    Room ghost;
    ghost.id = newUuid();
    ghost.roomNumber = QStringLiteral("999");
    ghost.name = QStringLiteral("Fantasma");
    ghost.roomTypeId = QStringLiteral("t");
    ghost.createdAt = ghost.updatedAt = QStringLiteral("2026-01-01T00:00:00.000");
    // A write that changed no row is refused as a record gone, and writes nothing.
    QVERIFY_THROWS_EXCEPTION(RecordGone, onWorker([&](QSqlDatabase& d) { return Queries::updateRoom(d, ghost); }));
    QVERIFY_THROWS_EXCEPTION(RecordGone, onWorker([&](QSqlDatabase& d) { return Queries::deleteRoom(d, ghost.id); }));
    QVERIFY_THROWS_EXCEPTION(RecordGone, onWorker([&](QSqlDatabase& d) {
                                 return Queries::updateRoomStatus(d, ghost.id, QStringLiteral("cleaning"));
                             }));
    // A room's id stands in for a reservation's here; being new, it matches no stay either.
    QVERIFY_THROWS_EXCEPTION(RecordGone, onWorker([&](QSqlDatabase& d) {
                                 return Queries::updateReservationStatus(d, ghost.id, QStringLiteral("cancelled"));
                             }));
    // An update that inserted the missing room instead of refusing would show here.
    QCOMPARE(onWorker([&](QSqlDatabase& d) {
                 return Sql::scalarInt(d, QStringLiteral("SELECT COUNT(*) FROM rooms WHERE id = ?"), {ghost.id});
             }),
             qint64(0));
}

// `r` was filled in before the payment and does not know of it. Changing the status by id leaves
// the 25 in place, whereas writing the whole of `r` back would have overwritten the figure the
// payment had put there.
void QueriesTest::targetedReservationUpdateKeepsFigures()
{
    const Reservation r = reservation("RES-2026-040", "Ana", "101", "2026-04-01", "confirmed");
    onWorker([&](QSqlDatabase& d) { return Queries::insertReservation(d, r); });
    onWorker([&](QSqlDatabase& d) { return Queries::insertPayment(d, payment(r.id, 25.0)); });
    QCOMPARE(onWorker([&](QSqlDatabase& d) {
                 return Queries::updateReservationStatus(d, r.id, QStringLiteral("checked_in"));
             }),
             1);
    const Reservation after = stored(r.id);
    QCOMPARE(after.status, QStringLiteral("checked_in"));
    QCOMPARE(after.paidAmount, 25.0);
    // A change of status also renews updatedAt, which the helper had set to a fixed time.
    QVERIFY(after.updatedAt != r.updatedAt);
}

TAVELO_TEST(QueriesTest)
#include "QueriesTest.moc"
