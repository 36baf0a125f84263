/*
 * Checks the sample data that opening a database writes, and the price formula behind its tariff
 * matrix. A fixed clock and one shared database are set up first; the slots up to
 * secondOpenAddsNothing read that database, so none of them may edit it. The slots that edit data
 * open their own, change some tables, call reopen() and compare what came back. A table is
 * refilled when it is empty, except that folio items and payments follow the sample reservation.
 * The last slot calls the price formula directly.
 */
#include "SqlTestHelpers.h"
#include "core/database/AppDatabase.h"
#include "core/database/SeedData.h"
#include "core/database/Sql.h"
#include "models/Money.h"
#include "models/Uuid.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace SqlTest;

namespace {

// The tables compared before and after a reopen. invoices, cash_closings and inventory_movements
// are absent because a new database leaves them empty. A newly seeded table has to be added here
// too, or emptiedTableIsRefilled would not notice changes in it.
const QStringList kSeededTables = {
    QStringLiteral("properties"),       QStringLiteral("room_types"),    QStringLiteral("rooms"),
    QStringLiteral("guests"),           QStringLiteral("reservations"),  QStringLiteral("folio_items"),
    QStringLiteral("payments"),         QStringLiteral("users"),         QStringLiteral("staff"),
    QStringLiteral("services"),         QStringLiteral("supplies"),      QStringLiteral("products"),
    QStringLiteral("equipment_assets"), QStringLiteral("job_positions"), QStringLiteral("role_permissions"),
    QStringLiteral("seasons"),          QStringLiteral("plans"),         QStringLiteral("plan_items"),
    QStringLiteral("rate_tariffs"),
};

// Keyed by table name, so two results compare with one == and a single table can be taken out of
// both, as emptiedTableIsRefilled does.
QMap<QString, qint64> countsOfSeededTables()
{
    QMap<QString, qint64> counts;
    for (const QString& table : kSeededTables)
        counts.insert(table, countOf(table));
    return counts;
}

// sampleStay expects the check-in on 2027-03-10, the check-out on 2027-03-13 and the stamp
// 2027-03-10T09:30:00.000 from this moment. Changing it means changing those texts as well.
const QDateTime kSeedMoment(QDate(2027, 3, 10), QTime(9, 30));

} // namespace

// The slots run in declaration order. m_clock stays in force for the whole run, also for the
// databases that single slots open, so a slot that moves it has to set it back.
class SeedDataTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void newDatabaseCounts_data();
    void newDatabaseCounts();
    void roomsFollowTheirTypes();
    void sampleStay();
    void usersHaveNoPassword();
    void sampleDataForms();
    void tariffMatrix_data();
    void tariffMatrix();
    void secondOpenAddsNothing();

    void emptiedTableIsRefilled_data();
    void emptiedTableIsRefilled();
    void roomsTakeTheOnlyRemainingType();
    void sampleStayReseededOnFirstRoomAndGuest();
    void tariffMatrixRebuiltOverCurrentCatalogues();
    void planWithoutPricingBasisStopsTheMatrix();

    void initialTariffPrice_data();
    void initialTariffPrice();

private:
    // One new database shared by the read-only checks; the tests that change data open their own.
    std::unique_ptr<FixedClock> m_clock;
    // Declared after the clock and so destroyed before it, the same order as in cleanupTestCase.
    std::unique_ptr<TestAppData> m_data;
};

// The clock has to be fixed before the database opens, because the sample stay takes its dates and
// stamps from the moment of seeding.
void SeedDataTest::initTestCase()
{
    m_clock = std::make_unique<FixedClock>(kSeedMoment);
    m_data = std::make_unique<TestAppData>();
    syncAwait(testDatabase().database());
}

// The reverse of the order in initTestCase: the database goes while the fixed clock still exists.
void SeedDataTest::cleanupTestCase()
{
    m_data.reset();
    m_clock.reset();
}

// The tariff count follows from other rows: 3 seasons × 4 plans × 3 room types = 36. Counts are
// taken after the whole open, so the 9 job positions include those that reconciliation adds. The
// three zeros at the end make sure that opening a new database leaves those tables empty.
void SeedDataTest::newDatabaseCounts_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<qint64>("expected");
    const QList<QPair<QString, qint64>> expected = {
        {QStringLiteral("properties"), 1},
        {QStringLiteral("room_types"), 3},
        {QStringLiteral("rooms"), 7},
        {QStringLiteral("guests"), 3},
        {QStringLiteral("reservations"), 1},
        {QStringLiteral("folio_items"), 1},
        {QStringLiteral("payments"), 1},
        {QStringLiteral("users"), 4},
        {QStringLiteral("staff"), 4},
        {QStringLiteral("services"), 5},
        {QStringLiteral("supplies"), 5},
        {QStringLiteral("products"), 6},
        {QStringLiteral("equipment_assets"), 3},
        {QStringLiteral("job_positions"), 9},
        {QStringLiteral("role_permissions"), 5},
        {QStringLiteral("seasons"), 3},
        {QStringLiteral("plans"), 4},
        {QStringLiteral("plan_items"), 5},
        {QStringLiteral("rate_tariffs"), 36},
        {QStringLiteral("invoices"), 0},
        {QStringLiteral("cash_closings"), 0},
        {QStringLiteral("inventory_movements"), 0},
    };
    for (const auto& [table, count] : expected)
        QTest::newRow(qPrintable(table)) << table << count;
}

void SeedDataTest::newDatabaseCounts()
{
    QFETCH(QString, table);
    QFETCH(qint64, expected);
    QCOMPARE(countOf(table), expected);
}

// Reads each room with the type its id points to, and compares both that name and the copy kept in
// the room. The inner join drops a room whose room_type_id matches no type, so the size check
// catches broken links as well. The expected list follows rowid order, the order in which the
// rooms were inserted.
void SeedDataTest::roomsFollowTheirTypes()
{
    const QList<QVariantMap> rooms =
        selectRows(QStringLiteral("SELECT r.room_number, r.status, r.room_type_name, r.images, r.price_per_night, "
                                  "t.name AS type_name FROM rooms r JOIN room_types t ON t.id = r.room_type_id "
                                  "ORDER BY r.rowid"));
    const QList<QStringList> expected = {
        {QStringLiteral("101"), QStringLiteral("occupied"), QStringLiteral("Suite Matrimonial Vista al Mar")},
        {QStringLiteral("102"), QStringLiteral("available"), QStringLiteral("Doble Superior")},
        {QStringLiteral("103"), QStringLiteral("available"), QStringLiteral("Suite Matrimonial Vista al Mar")},
        {QStringLiteral("201"), QStringLiteral("cleaning"), QStringLiteral("Estándar Jardín")},
        {QStringLiteral("202"), QStringLiteral("available"), QStringLiteral("Estándar Jardín")},
        {QStringLiteral("203"), QStringLiteral("available"), QStringLiteral("Doble Superior")},
        {QStringLiteral("204"), QStringLiteral("maintenance"), QStringLiteral("Doble Superior")},
    };
    // Must come before the loop, which indexes both lists with the same i.
    QCOMPARE(rooms.size(), expected.size());
    for (int i = 0; i < rooms.size(); ++i) {
        const QVariantMap& room = rooms.at(i);
        QCOMPARE(room.value(QStringLiteral("room_number")).toString(), expected.at(i).at(0));
        QCOMPARE(room.value(QStringLiteral("status")).toString(), expected.at(i).at(1));
        QCOMPARE(room.value(QStringLiteral("type_name")).toString(), expected.at(i).at(2));
        QCOMPARE(room.value(QStringLiteral("room_type_name")).toString(), expected.at(i).at(2));
        // A room starts with an empty JSON array for its images, not with NULL.
        QCOMPARE(room.value(QStringLiteral("images")).toString(), QStringLiteral("[]"));
        QCOMPARE(room.value(QStringLiteral("price_per_night")).toDouble(), 0.0);
    }
    // One of the seven rooms has a note; the other six hold NULL.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM rooms WHERE notes IS NOT NULL")), 1);
}

// The stay ties the first guest to the first room by rowid, and its figures must agree across
// three tables. 3 nights × 95.0 give 285.0 in the reservation and in the folio item; the payment
// of 200.0 equals paid_amount, which leaves 85.0 open.
void SeedDataTest::sampleStay()
{
    const QVariantMap guest = selectRows(QStringLiteral("SELECT * FROM guests ORDER BY rowid LIMIT 1")).value(0);
    const QVariantMap room = selectRows(QStringLiteral("SELECT * FROM rooms ORDER BY rowid LIMIT 1")).value(0);
    const QVariantMap reservation = selectRows(QStringLiteral("SELECT * FROM reservations")).value(0);
    // A fixed code, not built from the clock: the year in it is 2026 while the dates below are in
    // 2027.
    QCOMPARE(reservation.value(QStringLiteral("reservation_code")).toString(), QStringLiteral("RES-2026-001"));
    QCOMPARE(reservation.value(QStringLiteral("status")).toString(), QStringLiteral("checked_in"));
    QCOMPARE(reservation.value(QStringLiteral("guest_id")), guest.value(QStringLiteral("id")));
    // Name, phone and room number are copies kept beside the ids. Name and phone are compared with
    // the guest row itself, so the sample guest can change without touching these lines.
    QCOMPARE(reservation.value(QStringLiteral("guest_name")).toString(),
             guest.value(QStringLiteral("first_name")).toString() + QLatin1Char(' ') +
                 guest.value(QStringLiteral("last_name")).toString());
    QCOMPARE(reservation.value(QStringLiteral("guest_phone")), guest.value(QStringLiteral("phone")));
    QCOMPARE(reservation.value(QStringLiteral("room_id")), room.value(QStringLiteral("id")));
    QCOMPARE(reservation.value(QStringLiteral("room_number")).toString(), QStringLiteral("101"));
    QCOMPARE(reservation.value(QStringLiteral("check_in_date")).toString(), QStringLiteral("2027-03-10"));
    // The check-in day plus three nights: 10 + 3 = 13.
    QCOMPARE(reservation.value(QStringLiteral("check_out_date")).toString(), QStringLiteral("2027-03-13"));
    QCOMPARE(reservation.value(QStringLiteral("nights")).toInt(), 3);
    QCOMPARE(reservation.value(QStringLiteral("adults")).toInt(), 2);
    QCOMPARE(reservation.value(QStringLiteral("children")).toInt(), 0);
    QCOMPARE(reservation.value(QStringLiteral("room_rate")).toDouble(), 95.0);
    QCOMPARE(reservation.value(QStringLiteral("total_amount")).toDouble(), 285.0);
    QCOMPARE(reservation.value(QStringLiteral("paid_amount")).toDouble(), 200.0);
    QCOMPARE(reservation.value(QStringLiteral("origin")).toString(), QStringLiteral("puerta"));
    // The rate of 95.0 stands without a plan or a season, so both ids are NULL.
    QVERIFY(reservation.value(QStringLiteral("plan_id")).isNull());
    QVERIFY(reservation.value(QStringLiteral("season_id")).isNull());
    QCOMPARE(reservation.value(QStringLiteral("created_at")).toString(), QStringLiteral("2027-03-10T09:30:00.000"));
    QCOMPARE(reservation.value(QStringLiteral("updated_at")), reservation.value(QStringLiteral("created_at")));

    // A new database holds one folio item and one payment, so neither query needs a filter; the
    // reservation_id checks prove the links.
    const QVariantMap folio = selectRows(QStringLiteral("SELECT * FROM folio_items")).value(0);
    QCOMPARE(folio.value(QStringLiteral("reservation_id")), reservation.value(QStringLiteral("id")));
    QCOMPARE(folio.value(QStringLiteral("category")).toString(), QStringLiteral("Hospedaje"));
    QCOMPARE(folio.value(QStringLiteral("description")).toString(),
             QStringLiteral("Estancia 3 noches (Habitación 101)"));
    QCOMPARE(folio.value(QStringLiteral("quantity")).toInt(), 3);
    QCOMPARE(folio.value(QStringLiteral("unit_price")).toDouble(), 95.0);
    QCOMPARE(folio.value(QStringLiteral("total")).toDouble(), 285.0);
    QCOMPARE(folio.value(QStringLiteral("date")).toString(), QStringLiteral("2027-03-10"));
    QCOMPARE(folio.value(QStringLiteral("status")).toString(), QStringLiteral("charged"));

    const QVariantMap payment = selectRows(QStringLiteral("SELECT * FROM payments")).value(0);
    QCOMPARE(payment.value(QStringLiteral("reservation_id")), reservation.value(QStringLiteral("id")));
    QCOMPARE(payment.value(QStringLiteral("method")).toString(), QStringLiteral("USD Efectivo"));
    QCOMPARE(payment.value(QStringLiteral("amount_usd")).toDouble(), 200.0);
    // Paid in USD, so the original amount equals the converted one and the rate is 1.0, not the
    // 42.5 stored for the property.
    QCOMPARE(payment.value(QStringLiteral("amount_original")).toDouble(), 200.0);
    QCOMPARE(payment.value(QStringLiteral("currency")).toString(), QStringLiteral("USD"));
    QCOMPARE(payment.value(QStringLiteral("exchange_rate")).toDouble(), 1.0);
    QVERIFY(payment.value(QStringLiteral("reference")).isNull());
    QCOMPARE(payment.value(QStringLiteral("date")).toString(), QStringLiteral("2027-03-10"));
    QCOMPARE(payment.value(QStringLiteral("notes")).toString(), QStringLiteral("Anticipo en recepción al ingresar"));
}

// Every seeded user is active but has no password hash. Users are read in rowid order, and the
// lists of roles and name endings follow that order, so adding or moving a seeded user means
// changing both lists.
void SeedDataTest::usersHaveNoPassword()
{
    const QList<QVariantMap> users =
        selectRows(QStringLiteral("SELECT name, email, role, is_active, password_hash FROM users ORDER BY rowid"));
    // Any other count stops the slot here; with more users the loop below would index past the
    // four expected roles.
    QCOMPARE(users.size(), 4);
    // The first user is the built-in administrator, compared with the constants in SeedData, so a
    // change there needs no change here.
    QCOMPARE(users.at(0).value(QStringLiteral("name")).toString(), QString::fromUtf8(SeedData::kBuiltInAdminName));
    QCOMPARE(users.at(0).value(QStringLiteral("email")).toString(), QString::fromUtf8(SeedData::kBuiltInAdminEmail));
    const QStringList roles = {QStringLiteral("admin"), QStringLiteral("manager"), QStringLiteral("reception"),
                               QStringLiteral("cashier")};
    const QStringList suffixes = {QString(), QStringLiteral(" (Gerente)"), QStringLiteral(" (Recepción)"),
                                  QStringLiteral(" (Caja)")};
    for (int i = 0; i < users.size(); ++i) {
        QCOMPARE(users.at(i).value(QStringLiteral("role")).toString(), roles.at(i));
        QVERIFY(users.at(i).value(QStringLiteral("name")).toString().endsWith(suffixes.at(i)));
        QCOMPARE(users.at(i).value(QStringLiteral("is_active")).toInt(), 1);
        QVERIFY2(users.at(i).value(QStringLiteral("password_hash")).isNull(), "a seeded user must have no password");
    }
}

// Several identifying fields are checked by shape and not by value, so the sample people can
// change while the formats hold. The tax id is a letter, eight digits and one more digit, joined
// by hyphens. A document number is eight digits for type V and a letter with seven digits for type
// P.
void SeedDataTest::sampleDataForms()
{
    const QVariantMap property = selectRows(QStringLiteral("SELECT * FROM properties")).value(0);
    QCOMPARE(property.value(QStringLiteral("name")).toString(), QStringLiteral("Tavelo Brisolta"));
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Z]-\\d{8}-\\d$"))
                .match(property.value(QStringLiteral("tax_id")).toString())
                .hasMatch());
    QVERIFY(property.value(QStringLiteral("phone")).toString().startsWith(QStringLiteral("+58")));
    QCOMPARE(property.value(QStringLiteral("exchange_rate")).toDouble(), 42.5);

    const QList<QVariantMap> guests = selectRows(QStringLiteral("SELECT * FROM guests ORDER BY rowid"));
    QCOMPARE(guests.size(), 3);
    const QRegularExpression venezuelanId(QStringLiteral("^\\d{8}$"));
    const QRegularExpression passport(QStringLiteral("^[A-Z]\\d{7}$"));
    QCOMPARE(guests.at(0).value(QStringLiteral("document_type")).toString(), QStringLiteral("V"));
    QVERIFY(venezuelanId.match(guests.at(0).value(QStringLiteral("document_number")).toString()).hasMatch());
    QCOMPARE(guests.at(0).value(QStringLiteral("is_vip")).toInt(), 1);
    QCOMPARE(guests.at(1).value(QStringLiteral("is_vip")).toInt(), 0);
    QVERIFY(guests.at(1).value(QStringLiteral("notes")).isNull());
    QCOMPARE(guests.at(2).value(QStringLiteral("document_type")).toString(), QStringLiteral("P"));
    QVERIFY(passport.match(guests.at(2).value(QStringLiteral("document_number")).toString()).hasMatch());
    QVERIFY(guests.at(2).value(QStringLiteral("phone")).toString().startsWith(QStringLiteral("+1")));
    QCOMPARE(guests.at(2).value(QStringLiteral("nationality")).toString(), QStringLiteral("Estadounidense"));

    // Two items start below their minimum stock.
    QCOMPARE(selectRows(QStringLiteral("SELECT code AS c FROM supplies WHERE current_stock < min_stock "
                                       "UNION ALL SELECT sku FROM products WHERE current_stock < min_stock"))
                 .size(),
             2);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM staff WHERE email = ''")), 3);
    // The escaped quotes are part of the stored text, so this also shows that a value with quotes
    // reaches the table unchanged.
    QCOMPARE(selectRows(QStringLiteral("SELECT notes FROM staff WHERE role_title = ?"),
                        {QStringLiteral("Capitán de Lancha")})
                 .value(0)
                 .value(QStringLiteral("notes"))
                 .toString(),
             QStringLiteral("Patrón de la lancha \"Brisolta I\". Tours a Zeri y Tuja."));
    // The seeded maintenance role may read reports.
    QCOMPARE(scalar(QStringLiteral("SELECT can_reports FROM role_permissions WHERE role_key = 'maintenance'")), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM role_permissions WHERE is_system = 1")), 5);
    // Plan items hang off the plans just written.
    const QList<QVariantMap> items = selectRows(
        QStringLiteral("SELECT p.code, i.item_id FROM plan_items i JOIN plans p ON p.id = i.plan_id ORDER BY i.rowid"));
    // The plan code comes through the join, so an item whose plan_id leads to no plan would be
    // missing from the list. CP has one item, AP three and ROM one, which makes the five rows
    // expected in newDatabaseCounts_data; EP has none.
    QStringList pairs;
    for (const QVariantMap& item : items)
        pairs << item.value(QStringLiteral("code")).toString() + QLatin1Char('/') +
                     item.value(QStringLiteral("item_id")).toString();
    QCOMPARE(pairs, QStringList({QStringLiteral("CP/srv-desayuno"), QStringLiteral("AP/srv-desayuno"),
                                 QStringLiteral("AP/srv-almuerzo"), QStringLiteral("AP/srv-cena"),
                                 QStringLiteral("ROM/srv-lancha")}));
}

// Each row holds one season and one plan, with a price for each room type. The regular EP row
// shows the bases 95, 75 and 50. CP and AP take half the base and add 8 or 30; ROM takes the whole
// base and adds 40. The season then multiplies the sum by 1.35 for Alta or 1.15 for Fines.
void SeedDataTest::tariffMatrix_data()
{
    QTest::addColumn<QString>("season");
    QTest::addColumn<QString>("planCode");
    QTest::addColumn<QList<double>>("prices"); // suite, double superior, standard

    const QString high = QStringLiteral("Temporada Alta (Navidad / Fin de Año)");
    const QString weekend = QStringLiteral("Fines de Semana (Vie a Dom)");
    const QString regular = QStringLiteral("Temporada Regular (Entre Semana)");
    QTest::newRow("alta EP") << high << "EP" << QList<double>{128.25, 101.25, 67.5};
    // For the suite, 95 / 2 + 8 = 55.5, and 55.5 × 1.35 = 74.925, stored as 74.93.
    QTest::newRow("alta CP") << high << "CP" << QList<double>{74.93, 61.43, 44.55};
    QTest::newRow("alta AP") << high << "AP" << QList<double>{104.63, 91.13, 74.25};
    // For the suite, (95 + 40) × 1.35 = 182.25: the supplement is multiplied by the season factor
    // too.
    QTest::newRow("alta ROM") << high << "ROM" << QList<double>{182.25, 155.25, 121.5};
    QTest::newRow("fines EP") << weekend << "EP" << QList<double>{109.25, 86.25, 57.5};
    // For the suite, 55.5 × 1.15 is 63.825 on paper but falls just under it as a double, hence
    // 63.82. In the next row 77.5 × 1.15 = 89.125 goes up to 89.13.
    QTest::newRow("fines CP") << weekend << "CP" << QList<double>{63.82, 52.32, 37.95};
    QTest::newRow("fines AP") << weekend << "AP" << QList<double>{89.13, 77.63, 63.25};
    QTest::newRow("fines ROM") << weekend << "ROM" << QList<double>{155.25, 132.25, 103.5};
    QTest::newRow("regular EP") << regular << "EP" << QList<double>{95.0, 75.0, 50.0};
    QTest::newRow("regular CP") << regular << "CP" << QList<double>{55.5, 45.5, 33.0};
    QTest::newRow("regular AP") << regular << "AP" << QList<double>{77.5, 67.5, 55.0};
    QTest::newRow("regular ROM") << regular << "ROM" << QList<double>{135.0, 115.0, 90.0};
}

// Each data row checks three tariffs, so the twelve rows cover all 36. The order of roomTypes has
// to match the order of the prices in every data row.
void SeedDataTest::tariffMatrix()
{
    QFETCH(QString, season);
    QFETCH(QString, planCode);
    QFETCH(QList<double>, prices);
    const QStringList roomTypes = {QStringLiteral("Suite Matrimonial Vista al Mar"), QStringLiteral("Doble Superior"),
                                   QStringLiteral("Estándar Jardín")};
    for (int i = 0; i < roomTypes.size(); ++i) {
        // Finds the tariff by its copied season and type names, but by the plan's code through
        // plan_id. The inner joins drop a tariff whose ids lead to no plan, season or room type.
        const QList<QVariantMap> rows = selectRows(
            QStringLiteral("SELECT t.price_usd, t.notes, t.season_id, s.id AS real_season, t.plan_name, p.name AS "
                           "real_plan, t.room_type_id, r.id AS real_type FROM rate_tariffs t "
                           "JOIN plans p ON p.id = t.plan_id JOIN seasons s ON s.id = t.season_id "
                           "JOIN room_types r ON r.id = t.room_type_id "
                           "WHERE t.season_name = ? AND p.code = ? AND t.room_type_name = ?"),
            {season, planCode, roomTypes.at(i)});
        // No row would mean a missing combination or a broken link, two rows a duplicate.
        QCOMPARE(rows.size(), 1);
        const QVariantMap& row = rows.first();
        // Compared below with ==, because QCOMPARE on doubles accepts a small relative difference
        // and could let a badly rounded price pass.
        const double price = row.value(QStringLiteral("price_usd")).toDouble();
        // Exact: the stored double is the one nearest to the figure in cents.
        QVERIFY2(price == prices.at(i),
                 qPrintable(QStringLiteral("%1 / %2: %3, expected %4")
                                .arg(planCode, roomTypes.at(i), Money::format(price), Money::format(prices.at(i)))));
        QCOMPARE(row.value(QStringLiteral("notes")).toString(), QStringLiteral("Tarifa inicial calculada"));
        QCOMPARE(row.value(QStringLiteral("plan_name")), row.value(QStringLiteral("real_plan")));
    }
}

// Room ids are compared besides the counts, because rooms deleted and seeded afresh would give the
// same count with new ids.
void SeedDataTest::secondOpenAddsNothing()
{
    const QMap<QString, qint64> before = countsOfSeededTables();
    const QList<QVariantMap> idsBefore = selectRows(QStringLiteral("SELECT id FROM rooms ORDER BY rowid"));
    reopen();
    QCOMPARE(countsOfSeededTables(), before);
    QCOMPARE(selectRows(QStringLiteral("SELECT id FROM rooms ORDER BY rowid")), idsBefore);
}

// Each table here can be emptied and refilled without changing the count of another. reservations
// is not listed, because its new stay also adds a folio item and a payment;
// sampleStayReseededOnFirstRoomAndGuest covers that case.
void SeedDataTest::emptiedTableIsRefilled_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("properties") << QStringLiteral("properties") << qint64(1);
    QTest::newRow("rooms") << QStringLiteral("rooms") << qint64(7);
    QTest::newRow("guests") << QStringLiteral("guests") << qint64(3);
    QTest::newRow("users") << QStringLiteral("users") << qint64(4);
    QTest::newRow("staff") << QStringLiteral("staff") << qint64(4);
    QTest::newRow("services") << QStringLiteral("services") << qint64(5);
    QTest::newRow("supplies") << QStringLiteral("supplies") << qint64(5);
    QTest::newRow("products") << QStringLiteral("products") << qint64(6);
    QTest::newRow("equipment_assets") << QStringLiteral("equipment_assets") << qint64(3);
    QTest::newRow("seasons") << QStringLiteral("seasons") << qint64(3);
    // Rebuilt from the seasons, plans and room types still stored: 3 × 4 × 3.
    QTest::newRow("rate_tariffs") << QStringLiteral("rate_tariffs") << qint64(36);
}

// Every data row opens its own database, since the slot deletes rows. The counts of the other
// tables are taken before the delete and compared after the reopen. With guests, for example, the
// table returns to 3 while reservations has to stay at 1.
void SeedDataTest::emptiedTableIsRefilled()
{
    QFETCH(QString, table);
    QFETCH(qint64, expected);
    TestAppData data;
    syncAwait(testDatabase().database());
    QMap<QString, qint64> others = countsOfSeededTables();
    // SQL cannot bind a table name as a parameter, so it is put into the text; the names come from
    // the data rows above.
    execute(QStringLiteral("DELETE FROM %1").arg(table));
    // Shows that the delete worked; otherwise the old rows would satisfy the count after the
    // reopen.
    QCOMPARE(countOf(table), 0);
    reopen();
    QCOMPARE(countOf(table), expected);
    // Nothing else is touched.
    others.remove(table);
    QMap<QString, qint64> after = countsOfSeededTables();
    after.remove(table);
    QCOMPARE(after, others);
}

// Seeded rooms normally spread over three types. With one type left, all seven are expected to
// take it, in the id as well as in the copied name. room_types still has a row, so the deleted
// types must not return.
void SeedDataTest::roomsTakeTheOnlyRemainingType()
{
    TestAppData data;
    syncAwait(testDatabase().database());
    // Kept to show at the end that the reservation was not replaced and still holds its old room
    // id, although the rooms themselves are new.
    const QVariantMap reservationBefore = selectRows(QStringLiteral("SELECT id, room_id FROM reservations")).value(0);
    // Rooms go first, so that none is left pointing to a type deleted by the next statement.
    execute(QStringLiteral("DELETE FROM rooms"));
    execute(QStringLiteral("DELETE FROM room_types WHERE name <> ?"), {QStringLiteral("Doble Superior")});
    const QString typeId =
        selectRows(QStringLiteral("SELECT id FROM room_types")).value(0).value(QStringLiteral("id")).toString();
    reopen();

    QCOMPARE(countOf(QStringLiteral("room_types")), 1);
    QCOMPARE(countOf(QStringLiteral("rooms")), 7);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM rooms WHERE room_type_id = ? AND room_type_name = ?"),
                    {typeId, QStringLiteral("Doble Superior")}),
             7);
    // A reservation still exists, so no second stay is seeded.
    QCOMPARE(selectRows(QStringLiteral("SELECT id, room_id FROM reservations")), QList<QVariantMap>{reservationBefore});
}

// With the reservation gone, a new stay is seeded on the room and the guest that now come first by
// rowid. Deleting room 101 and the first guest leaves room 102 and the former second guest in
// those places.
void SeedDataTest::sampleStayReseededOnFirstRoomAndGuest()
{
    TestAppData data;
    syncAwait(testDatabase().database());
    // The reservation goes before the room and the guest it refers to.
    execute(QStringLiteral("DELETE FROM reservations"));
    execute(QStringLiteral("DELETE FROM rooms WHERE room_number = '101'"));
    execute(QStringLiteral("DELETE FROM guests WHERE rowid = (SELECT MIN(rowid) FROM guests)"));
    // Close to the end of the year, so that the three nights cross into the next one: 2028-12-30
    // plus 3 days is 2029-01-02.
    m_clock->set(QDateTime(QDate(2028, 12, 30), QTime(23, 15)));
    reopen();
    // Set back before the first check, because a failing QCOMPARE leaves the function at once and
    // the shared clock would stay in 2028 for the slots that follow.
    m_clock->set(kSeedMoment);

    const QVariantMap reservation = selectRows(QStringLiteral("SELECT * FROM reservations")).value(0);
    QCOMPARE(countOf(QStringLiteral("reservations")), 1);
    QCOMPARE(reservation.value(QStringLiteral("reservation_code")).toString(), QStringLiteral("RES-2026-001"));
    QCOMPARE(reservation.value(QStringLiteral("room_number")).toString(), QStringLiteral("102"));
    QCOMPARE(reservation.value(QStringLiteral("guest_id")),
             selectRows(QStringLiteral("SELECT id FROM guests ORDER BY rowid LIMIT 1"))
                 .value(0)
                 .value(QStringLiteral("id")));
    QCOMPARE(reservation.value(QStringLiteral("check_in_date")).toString(), QStringLiteral("2028-12-30"));
    QCOMPARE(reservation.value(QStringLiteral("check_out_date")).toString(), QStringLiteral("2029-01-02"));
    // Folio items and payments are not tested for emptiness: the new stay adds its own.
    QCOMPARE(countOf(QStringLiteral("folio_items")), 2);
    // The other row belongs to the deleted reservation, whose folio item and payment are not
    // removed along with it.
    QCOMPARE(countOf(QStringLiteral("payments")), 2);
    // Filtering by the new reservation's id singles out the new item, whose text has to name room
    // 102 and not 101.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM folio_items WHERE reservation_id = ? AND description = ?"),
                    {reservation.value(QStringLiteral("id")), QStringLiteral("Estancia 3 noches (Habitación 102)")}),
             1);
}

// An emptied rate_tariffs is rebuilt from the seasons, plans and room types stored at that time,
// not from the sample lists alone. One added season and one added plan raise the 36 tariffs to 60.
void SeedDataTest::tariffMatrixRebuiltOverCurrentCatalogues()
{
    TestAppData data;
    syncAwait(testDatabase().database());
    execute(QStringLiteral("DELETE FROM rate_tariffs"));
    const QString stamp = QStringLiteral("2027-03-10T09:30:00.000");
    const QString seasonId = newUuid();
    // The name contains "Alta", which brings in the factor 1.35; no other value that could affect
    // the price is set here.
    insertRow(QStringLiteral("seasons"), {{QStringLiteral("id"), seasonId},
                                          {QStringLiteral("name"), QStringLiteral("Semana Santa Alta Demanda")},
                                          {QStringLiteral("created_at"), stamp},
                                          {QStringLiteral("updated_at"), stamp}});
    const QString planId = newUuid();
    insertRow(QStringLiteral("plans"), {{QStringLiteral("id"), planId},
                                        {QStringLiteral("name"), QStringLiteral("Plan Desayuno y Todo Incluido")},
                                        {QStringLiteral("code"), QStringLiteral("DTI")},
                                        {QStringLiteral("pricing_basis"), QStringLiteral("per_person")},
                                        {QStringLiteral("created_at"), stamp},
                                        {QStringLiteral("updated_at"), stamp}});
    reopen();

    QCOMPARE(countOf(QStringLiteral("rate_tariffs")), 4 * 5 * 3);
    // In rowid order the three rows come out as suite, double and standard, the order in which the
    // expected prices are listed.
    const QList<QVariantMap> rows =
        selectRows(QStringLiteral("SELECT room_type_name, price_usd, season_name, plan_name FROM rate_tariffs "
                                  "WHERE season_id = ? AND plan_id = ? ORDER BY rowid"),
                   {seasonId, planId});
    QCOMPARE(rows.size(), 3);
    // (base / 2 + 8 + 30) × 1.35, each rounded on the double's exact value.
    const QList<double> expected = {115.43, 101.93, 85.05};
    for (int i = 0; i < rows.size(); ++i) {
        QVERIFY(rows.at(i).value(QStringLiteral("price_usd")).toDouble() == expected.at(i));
        QCOMPARE(rows.at(i).value(QStringLiteral("season_name")).toString(),
                 QStringLiteral("Semana Santa Alta Demanda"));
        QCOMPARE(rows.at(i).value(QStringLiteral("plan_name")).toString(),
                 QStringLiteral("Plan Desayuno y Todo Incluido"));
    }
}

// A plan whose pricing_basis is NULL makes the matrix step fail with a warning. The matrix is
// written season by season and, within each, plan by plan, and what was written before the failure
// stays: 12 of the 3 × 5 × 3 = 45 tariffs that a full matrix would hold.
void SeedDataTest::planWithoutPricingBasisStopsTheMatrix()
{
    TestAppData data;
    syncAwait(testDatabase().database());
    execute(QStringLiteral("DELETE FROM rate_tariffs"));
    const QString stamp = QStringLiteral("2027-03-10T09:30:00.000");
    // The null QVariant is stored as NULL. That is not the same as an unknown text such as
    // "Per_Person", which initialTariffPrice prices per room.
    insertRow(QStringLiteral("plans"), {{QStringLiteral("id"), newUuid()},
                                        {QStringLiteral("name"), QStringLiteral("Plan Importado")},
                                        {QStringLiteral("code"), QStringLiteral("IMP")},
                                        {QStringLiteral("pricing_basis"), QVariant()},
                                        {QStringLiteral("created_at"), stamp},
                                        {QStringLiteral("updated_at"), stamp}});
    // Has to come before the reopen that prints the warning. Qt Test fails the slot if an
    // announced message never appears, so this line is a check in itself.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error sembrando tarifas: ")));
    reopen();
    // The first season's four sample plans were priced before the unpriceable plan was reached.
    QCOMPARE(countOf(QStringLiteral("rate_tariffs")), 4 * 3);
    // A partial matrix is not completed later: the table is no longer empty.
    reopen();
    QCOMPARE(countOf(QStringLiteral("rate_tariffs")), 4 * 3);
    // The open itself went on: reconciliation still ran after the failed step.
    QCOMPARE(countOf(QStringLiteral("job_positions")), 9);
}

void SeedDataTest::initialTariffPrice_data()
{
    QTest::addColumn<double>("base");
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("basis");
    QTest::addColumn<QString>("season");
    QTest::addColumn<double>("expected");

    QTest::newRow("alta among other words") << 100.0 << "Plan Base"
                                            << "per_room"
                                            << "Semana Santa Alta" << 135.0;
    // No word matches, so no factor applies and the price stays at the base.
    QTest::newRow("alta only in lower case") << 100.0 << "Plan Base"
                                             << "per_room"
                                             << "temporada alta" << 100.0;
    // The factors do not combine: both together would give 100 × 1.35 × 1.15 = 155.25.
    QTest::newRow("alta and fines: alta only") << 100.0 << "Plan Base"
                                               << "per_room"
                                               << "Fines Alta" << 135.0;
    QTest::newRow("fines") << 100.0 << "Plan Base"
                           << "per_room"
                           << "Fines de Semana" << 115.0;
    QTest::newRow("fines only in lower case") << 100.0 << "Plan Base"
                                              << "per_room"
                                              << "los fines" << 100.0;
    QTest::newRow("per person halves") << 100.0 << "Plan Base"
                                       << "per_person"
                                       << "Regular" << 50.0;
    // 100 / 2 + 8 + 30 = 88: a name with both words gets both supplements.
    QTest::newRow("desayuno and todo incluido") << 100.0 << "Desayuno y Todo Incluido"
                                                << "per_person"
                                                << "Regular" << 88.0;
    QTest::newRow("desayuno in lower case") << 100.0 << "Plan desayuno"
                                            << "per_person"
                                            << "Regular" << 50.0;
    // The breakfast supplement belongs to the per_person case; where the base is not halved, the 8
    // is not added either.
    QTest::newRow("desayuno per room adds nothing") << 100.0 << "Plan Desayuno"
                                                    << "per_room"
                                                    << "Regular" << 100.0;
    // 100 + 40: this supplement is the other way round and applies only when the basis is not
    // per_person.
    QTest::newRow("romántico per room") << 100.0 << "Plan Romántico"
                                        << "per_room"
                                        << "Regular" << 140.0;
    // Only the halving is left, 100 / 2.
    QTest::newRow("romántico per person") << 100.0 << "Plan Romántico"
                                          << "per_person"
                                          << "Regular" << 50.0;
    QTest::newRow("romantico without accent") << 100.0 << "Plan Romantico"
                                              << "per_room"
                                              << "Regular" << 100.0;
    // The basis is compared as a whole and with its case, so a near match falls to the price per
    // room instead of raising an error.
    QTest::newRow("basis in other case is per room") << 100.0 << "Plan Base"
                                                     << "Per_Person"
                                                     << "Regular" << 100.0;
    QTest::newRow("basis with a blank is per room") << 100.0 << "Plan Base"
                                                    << "per_person "
                                                    << "Regular" << 100.0;
    QTest::newRow("empty basis is per room") << 100.0 << "Plan Romántico"
                                             << ""
                                             << "Regular" << 140.0;
    // 95 / 2 + 30 = 77.5, and 77.5 × 1.35 = 104.625, halfway between two cents, which goes up to
    // 104.63.
    QTest::newRow("exact tie rounds up") << 95.0 << "Todo Incluido"
                                         << "per_person"
                                         << "Alta" << 104.63;
    // 95 / 2 + 8 = 55.5, and 55.5 × 1.15 = 63.825 on paper. The double lies slightly lower, so the
    // price is 63.82 and not 63.83.
    QTest::newRow("just under a tie rounds down") << 95.0 << "Desayuno"
                                                  << "per_person"
                                                  << "Fines" << 63.82;
    // 1.005 is held as 1.00499999999999989…: the seeded matrix rounds what the double holds.
    QTest::newRow("a typed tie held under it") << 1.005 << "EP"
                                               << "per_room"
                                               << "Regular" << 1.0;
    // 1.15 has no exact binary form, so the bare product could miss 109.25 by a hair; rounding to
    // cents has to give exactly that figure.
    QTest::newRow("95 x 1.15") << 95.0 << "EP"
                               << "per_room"
                               << "Fines" << 109.25;
}

// Calls the formula with no database, so a failure here points to the price rule and not to the
// seeding around it.
void SeedDataTest::initialTariffPrice()
{
    QFETCH(double, base);
    QFETCH(QString, plan);
    QFETCH(QString, basis);
    QFETCH(QString, season);
    QFETCH(double, expected);
    const double price = SeedData::initialTariffPrice(base, plan, basis, season);
    // An exact comparison, as in tariffMatrix; on failure the message shows the price obtained.
    QVERIFY2(price == expected, qPrintable(Money::format(price)));
}

TAVELO_TEST(SeedDataTest)
#include "SeedDataTest.moc"
