/*
 * Checks that a booking, a check-out and a room transfer are all or nothing when the database
 * refuses one of their inserts. Each test loads a store, takes a text snapshot of the affected
 * tables, installs a trigger that rejects inserts into one table, runs the operation and compares
 * the snapshots. The store's own reservations are checked as well, since memory could drift from
 * the file after a rollback.
 */
#include "HardeningSupport.h"
#include "operations/OperationsFixture.h"

#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace Ops;

namespace {
// Makes the named table refuse its next insert, after the operation's earlier rows went in
// within the same transaction.
void refuseInsertsInto(const QString& table)
{
    // RAISE(ABORT) undoes the refused statement but leaves the transaction open, so earlier rows
    // vanish only if the operation rolls back. Both %1 take the table name: "payments" gives
    // refuse_payments on payments.
    exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'rechazado'); END")
             .arg(table));
}

// Every row the operations of this test touch, as one text: equal before and after means
// nothing of the failed operation was written.
QString snapshot()
{
    QStringList parts;
    for (const char* sql : {"SELECT id, status, room_id, room_number, notes, total_amount, paid_amount FROM "
                            "reservations ORDER BY id",
                            "SELECT id, status FROM rooms ORDER BY id", "SELECT id, total FROM folio_items ORDER BY id",
                            "SELECT id, amount_usd FROM payments ORDER BY id", "SELECT id FROM invoices ORDER BY id",
                            "SELECT key, value FROM app_settings WHERE key LIKE 'invoice%' ORDER BY key"}) {
        for (const QVariantMap& record : rows(QString::fromLatin1(sql))) {
            QStringList values;
            // QVariantMap iterates in key order, not in SELECT order, so a payment reads like
            // "amount_usd=40,id=7" each time.
            for (auto it = record.cbegin(); it != record.cend(); ++it)
                values << it.key() + QLatin1Char('=') + it.value().toString();
            parts << values.join(QLatin1Char(','));
        }
        // Closes each query's part, so that rows of neighbouring tables cannot run together, and
        // an empty table still leaves its mark.
        parts << QStringLiteral("--");
    }
    return parts.join(QLatin1Char('\n'));
}
} // namespace

class FailurePathsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newReservationFailsWhole_data();
    void newReservationFailsWhole();
    void checkOutFailsWhole();
    void transferFailsWhole();
};

void FailurePathsTest::newReservationFailsWhole_data()
{
    QTest::addColumn<QString>("refusingTable");
    QTest::addColumn<double>("deposit");
    QTest::newRow("folio line refused") << "folio_items" << 0.0;
    // The deposit of 40 gives the booking a payment to insert, and so something for the trigger to
    // refuse.
    QTest::newRow("deposit payment refused") << "payments" << 40.0;
}

void FailurePathsTest::newReservationFailsWhole()
{
    QFETCH(QString, refusingTable);
    QFETCH(double, deposit);
    Environment env;
    auto store = loadedStore();
    NewReservation request = bookingFor(*store);
    request.initialPayment = deposit;
    // Counted before the attempt, to show that the failed booking was not added to the list in
    // memory either.
    const qsizetype listed = store->reservations().size();
    const QString before = snapshot();
    refuseInsertsInto(refusingTable);

    QVERIFY_THROWS_EXCEPTION(DatabaseError, create(*store, request));
    QCOMPARE(snapshot(), before);
    QCOMPARE(store->reservations().size(), listed);
}

void FailurePathsTest::checkOutFailsWhole()
{
    Environment env;
    auto store = loadedStore();
    const Reservation created = create(*store, bookingFor(*store));
    syncAwait(store->checkInReservation(reservationById(*store, created.id)));
    const QString before = snapshot();
    // Makes sure the snapshot really captured the check-in; otherwise equal snapshots would not
    // prove that the guest is still checked in.
    QVERIFY(before.contains(QLatin1String("status=checked_in")));
    refuseInsertsInto(QStringLiteral("invoices"));

    QVERIFY_THROWS_EXCEPTION(DatabaseError, syncAwait(store->checkOutReservation(reservationById(*store, created.id))));
    // Still in the house, the room still occupied, no invoice and the counter where it was.
    QCOMPARE(snapshot(), before);
    // The snapshot covers the tables; this covers the store's copy, which must not have moved on
    // to a later status.
    QCOMPARE(reservationById(*store, created.id).status, QStringLiteral("checked_in"));
}

void FailurePathsTest::transferFailsWhole()
{
    Environment env;
    auto store = loadedStore();
    const Reservation created = create(*store, bookingFor(*store));
    syncAwait(store->checkInReservation(reservationById(*store, created.id)));
    // The booking is in room 102, as the last check confirms, so 103 is a real change of room.
    const Room target = roomByNumber(*store, QStringLiteral("103"));
    const QString before = snapshot();
    // Set after the check-in, so that only the transfer's own folio line meets the trigger.
    refuseInsertsInto(QStringLiteral("folio_items"));

    // The transfer answers false on a failure (its callers show that), and writes nothing.
    QVERIFY(!syncAwait(store->transferReservationRoom(target.id, QStringLiteral("Ruido"), created.id)));
    QCOMPARE(snapshot(), before);
    QCOMPARE(reservationById(*store, created.id).roomNumber, QStringLiteral("102"));
}

TAVELO_TEST(FailurePathsTest)
#include "FailurePathsTest.moc"
