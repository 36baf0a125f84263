/*
 * Checks that patching a list of reservations or payments after a write gives the same rows as
 * reading the whole table again, while rows on days that were not read stay the very same objects.
 * Each test fills a cleared table, reads the starting list, runs one write as plain SQL, then
 * hands that list and the written ids to StayReload. The result is compared with a complete read
 * by value and with the starting list by address. The starting list must therefore be read before
 * the write and stay alive until the last check.
 */
#include "ProviderFixture.h"

#include "providers/FastRows.h"
#include "providers/StayReload.h"
#include "support/TestRegistry.h"

#include <functional>

using namespace ProviderFixture;

// A write's reload reads again only the days its rows had or have: the list it gives must equal a
// complete read of the table, and the rows of every other day must be the very records of the list
// it started from (shared, not copied).
class StayReloadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with its _data slot by name and runs it once for each row added there,
    // so the two must be renamed together.
    void reservationsEqualACompleteRead_data();
    void reservationsEqualACompleteRead();
    void paymentsEqualACompleteRead_data();
    void paymentsEqualACompleteRead();
};

namespace {

// Five check-in days, latest first.
const QStringList kDays{"2026-05-20", "2026-05-10", "2026-04-01", "2026-03-15", "2026-03-01"};

// Check-in and check-out both take the given day and the other columns are fixed, so two stays of
// one day differ only in id and code.
void addStay(const QString& id, const QString& day)
{
    exec(QStringLiteral("INSERT INTO reservations (id, reservation_code, guest_id, guest_name, guest_phone, room_id, "
                        "room_number, check_in_date, check_out_date, nights, adults, children, room_rate, "
                        "total_amount, paid_amount, status, created_at, updated_at, is_synced) VALUES (?, ?, 'g', 'G', "
                        "'', 'h', '1', ?, ?, 1, 1, 0, 1, 1, 0, 'confirmed', 'c', 'u', 0)"),
         {id, QStringLiteral("C-") + id, day, day});
}

void addPayment(const QString& id, const QString& day)
{
    exec(QStringLiteral("INSERT INTO payments (id, reservation_id, method, amount_usd, amount_original, currency, "
                        "exchange_rate, date, created_at, updated_at, is_synced) VALUES (?, 'r', 'Zelle', 1, 1, 'USD', "
                        "1, ?, 'c', 'u', 0)"),
         {id, day});
}

// Keeps the order of the list, so comparing two results checks the order of the rows as well as
// the values toMap gives.
template <typename List> QList<QVariantMap> mapsOf(const List& list)
{
    QList<QVariantMap> maps;
    for (const auto& record : list)
        maps << record.toMap();
    return maps;
}

// The rows of `patched` on days not in `readDays` are the records of `before` (same addresses).
template <typename T> bool keepsUntouchedRows(const DayRows<T>& before, const DayRows<T>& patched, const QStringList& readDays)
{
    // The addresses point into the starting list itself, not into copies. An id it lacks gives a
    // null pointer, so a new row on a day that was not read also fails the check.
    QHash<QString, const T*> old;
    for (const T& row : before)
        old.insert(row.id, &row);
    // Only rows present in the patched list are looked at; a row that went missing shows up in the
    // comparison with the complete read instead.
    for (const T& row : patched) {
        if (!readDays.contains(DayOf<T>::of(row)) && old.value(row.id) != &row)
            return false;
    }
    return true;
}

} // namespace

void StayReloadTest::reservationsEqualACompleteRead_data()
{
    QTest::addColumn<QString>("sql"); // the write, on the rows r0..r11
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("readDays");

    // The rows stand as r0 to r2 on 2026-05-20, r3 and r4 on 2026-05-10, r5 to r7 on 2026-04-01,
    // r8 on 2026-03-15 and r9 to r11 on 2026-03-01.
    QTest::newRow("latest day") << "UPDATE reservations SET status = 'checked_in' WHERE id = 'r1'"
                                << QStringList{"r1"} << QStringList{"2026-05-20"};
    QTest::newRow("middle day") << "UPDATE reservations SET guest_name = 'Otra' WHERE id = 'r6'"
                                << QStringList{"r6"} << QStringList{"2026-04-01"};
    QTest::newRow("oldest day") << "UPDATE reservations SET paid_amount = 1 WHERE id = 'r11'"
                                << QStringList{"r11"} << QStringList{"2026-03-01"};
    // A moved row changes two days: r2 leaves 2026-05-20 and joins 2026-03-01, so both have to be
    // read.
    QTest::newRow("date moved to another day")
        << "UPDATE reservations SET check_in_date = '2026-03-01' WHERE id = 'r2'" << QStringList{"r2"}
        << QStringList{"2026-05-20", "2026-03-01"};
    QTest::newRow("date moved to a day of its own")
        << "UPDATE reservations SET check_in_date = '2026-04-20' WHERE id = 'r9'" << QStringList{"r9"}
        << QStringList{"2026-04-20", "2026-03-01"};
    QTest::newRow("date moved after the latest day")
        << "UPDATE reservations SET check_in_date = '2026-06-01' WHERE id = 'r7'" << QStringList{"r7"}
        << QStringList{"2026-06-01", "2026-04-01"};
    // r4 is no longer in the table, so its day can be learned only from the starting list.
    QTest::newRow("row deleted") << "DELETE FROM reservations WHERE id = 'r4'" << QStringList{"r4"}
                                 << QStringList{"2026-05-10"};
    // Both ids had the same day, which must be reported once, and the patched list must end up
    // with no row on it.
    QTest::newRow("a day's rows all deleted") << "DELETE FROM reservations WHERE id IN ('r3', 'r4')"
                                              << QStringList{"r3", "r4"} << QStringList{"2026-05-10"};
}

void StayReloadTest::reservationsEqualACompleteRead()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, readDays);

    Environment env;
    exec(QStringLiteral("DELETE FROM reservations"));
    // r0..r11: three, two, three, one and three rows a day.
    const QList<int> perDay{3, 2, 3, 1, 3};
    int next = 0;
    for (int day = 0; day < kDays.size(); ++day) {
        for (int n = 0; n < perDay.at(day); ++n)
            addStay(QStringLiteral("r%1").arg(next++), kDays.at(day));
    }
    const DayRows<Reservation> before =
        onDatabase([](QSqlDatabase& db) { return DayRows<Reservation>(FastRows::reservations(db)); });
    exec(sql);

    QStringList read;
    const DayRows<Reservation> patched = onDatabase([&](QSqlDatabase& db) {
        return StayReload::patchReservations(db, before, ids, &read);
    });
    const auto complete = onDatabase([](QSqlDatabase& db) { return FastRows::reservations(db); });
    QCOMPARE(mapsOf(patched), mapsOf(complete));
    // ISO dates sort as text in calendar order. This puts the expected days latest first, the
    // order the reported days must have, so the data rows may list them in any order.
    std::sort(readDays.begin(), readDays.end(), std::greater<>());
    QCOMPARE(read, readDays);
    QVERIFY(keepsUntouchedRows(before, patched, read));
    // The list it started from is as it was.
    QCOMPARE(before.size(), qsizetype(12));
    QCOMPARE(before.at(2).id, QStringLiteral("r2"));
}

void StayReloadTest::paymentsEqualACompleteRead_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("new payment on the latest day")
        << "INSERT INTO payments (id, reservation_id, method, amount_usd, amount_original, currency, exchange_rate, "
           "date, created_at, updated_at, is_synced) VALUES ('pn', 'r', 'Zelle', 5, 5, 'USD', 1, '2026-05-20', 'c', "
           "'u', 0)"
        << QStringList{"pn"};
    // p0 leaves 2026-05-20 for 2026-03-15, a day that has no payment until then.
    QTest::newRow("date moved") << "UPDATE payments SET date = '2026-03-15' WHERE id = 'p0'" << QStringList{"p0"};
    QTest::newRow("deleted") << "DELETE FROM payments WHERE id = 'p5'" << QStringList{"p5"};
}

void StayReloadTest::paymentsEqualACompleteRead()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, ids);

    Environment env;
    exec(QStringLiteral("DELETE FROM payments"));
    // Multiples of three go to the latest day and the others to i % 5: p0, p3 and p5 land on
    // 2026-05-20, p1 on 2026-05-10, p2 on 2026-04-01 and p4 on 2026-03-01.
    for (int i = 0; i < 6; ++i)
        addPayment(QStringLiteral("p%1").arg(i), kDays.at(i % 3 == 0 ? 0 : i % kDays.size()));
    const DayRows<Payment> before =
        onDatabase([](QSqlDatabase& db) { return DayRows<Payment>(FastRows::payments(db)); });
    exec(sql);

    QStringList read;
    const DayRows<Payment> patched =
        onDatabase([&](QSqlDatabase& db) { return StayReload::patchPayments(db, before, ids, &read); });
    QCOMPARE(mapsOf(patched), mapsOf(onDatabase([](QSqlDatabase& db) { return FastRows::payments(db); })));
    // The days come from patchPayments itself; unlike the reservations test, this one does not
    // compare them with an expected list.
    QVERIFY(keepsUntouchedRows(before, patched, read));
}

TAVELO_TEST(StayReloadTest)
#include "StayReloadTest.moc"
