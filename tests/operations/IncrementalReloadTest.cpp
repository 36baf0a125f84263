/*
 * Checks that a store which reloads after a write ends up with the same lists, row order and
 * figures as a second store that loads everything from the same database. Each data row names one
 * write, or two in sequence, and runs them on a store holding 300 extra stays. Signals collected
 * meanwhile show which lists were announced and whether the store reported itself as loading. The
 * reference store is built once the writes have drained, so both sides describe the same stored
 * rows.
 */
#include "OperationsFixture.h"

#include "models/Uuid.h"
#include "providers/PaymentReceipts.h"
#include "providers/StoreList.h"
#include "support/TestRegistry.h"
#include "support/WorkDrain.h"

#include <QSet>

using namespace Ops;

namespace {

// A few hundred older stays and payments around the seed, several on the seeded stay's own
// check-in date and on today's payment date, so that a reload must keep the table order among
// rows of one date and place each changed row where a complete load puts it.
void addHistory()
{
    syncAwait(testDatabase().run([](QSqlDatabase& db) {
        // One transaction covers all 500 inserts (300 stays and 200 payments); without it SQLite
        // would commit each row separately.
        Sql::Transaction transaction(db);
        const QStringList statuses{QStringLiteral("checked_out"), QStringLiteral("confirmed"),
                                   QStringLiteral("cancelled"), QStringLiteral("pre_reservation")};
        const QDate today = fixedNow().date();
        for (int i = 0; i < 300; ++i) {
            const QString id = newUuid();
            const QDate checkIn = today.addDays((i % 7) - 4); // four dates before today, today, two after
            // A past stay is checked out or cancelled: i % 3 picks entry 0 or 2, and a 1 is turned
            // into 0 so that no past stay remains confirmed. From today on, i % 4 runs through all
            // four statuses. The writes below rely on this: OLD-11 falls on today (11 % 7 = 4) as
            // a pre-reservation (11 % 4 = 3), and OLD-5 on tomorrow as a confirmed stay.
            const QString status = checkIn < today ? statuses.at(i % 3 == 1 ? 0 : i % 3) : statuses.at(i % 4);
            Sql::exec(db,
                      QStringLiteral("INSERT INTO reservations (id, reservation_code, guest_id, guest_name, "
                                     "guest_phone, room_id, room_number, check_in_date, check_out_date, nights, "
                                     "adults, children, room_rate, total_amount, paid_amount, status, notes, origin, "
                                     "created_at, updated_at) VALUES (?, ?, 'g', ?, ?, (SELECT id FROM rooms ORDER BY "
                                     "room_number DESC LIMIT 1), ?, ?, ?, 2, 2, 0, 40, 80, "
                                     "?, ?, ?, ?, ?, ?)"),
                      {id, QStringLiteral("OLD-%1").arg(i), QStringLiteral("Huésped %1").arg(i),
                       QStringLiteral("+58414555%1").arg(i % 50, 4, 10, QLatin1Char('0')),
                       QString::number(100 + i % 40), checkIn.toString(Qt::ISODate),
                       checkIn.addDays(2).toString(Qt::ISODate), double(i % 3) * 20.0, status,
                       i % 5 == 0 ? QVariant(QStringLiteral("vía WhatsApp")) : QVariant(),
                       i % 5 == 0 ? QStringLiteral("bot_whatsapp") : QStringLiteral("puerta"),
                       checkIn.addDays(-3).toString(Qt::ISODate) + QStringLiteral("T09:00:00.000"),
                       checkIn.addDays(-3).toString(Qt::ISODate) + QStringLiteral("T09:00:00.000")});
            // Two stays in three get a payment, dated today for odd i and on the check-in date for
            // even i. OLD-7 therefore starts with one payment dated today, while OLD-3 starts with
            // none because 3 % 3 is 0.
            if (i % 3 != 0) {
                Sql::exec(db,
                          QStringLiteral("INSERT INTO payments (id, reservation_id, method, amount_usd, "
                                         "amount_original, currency, exchange_rate, date, created_at, updated_at) "
                                         "VALUES (?, ?, 'USD Efectivo', ?, ?, 'USD', 1.0, ?, ?, ?)"),
                          {newUuid(), id, 20.0 + i % 7, 20.0 + i % 7,
                           (i % 2 ? today : checkIn).toString(Qt::ISODate),
                           QStringLiteral("2027-03-01T09:00:00.000"), QStringLiteral("2027-03-01T09:00:00.000")});
            }
        }
        transaction.commit();
    }));
}

// Turns records into maps so that QCOMPARE checks the fields toMap() writes as well as the
// position of each record in the list.
template <typename List> QList<QVariantMap> mapsOf(const List& list)
{
    QList<QVariantMap> maps;
    maps.reserve(list.size());
    for (const auto& record : list)
        maps << record.toMap();
    return maps;
}

// Puts the figures into a fixed order as text, so that one QCOMPARE covers them and reports the
// index of the first that differs. Income is rounded to two decimals, so sums added up in a
// different order do not differ in their last bits. The invoice count is not included; the test
// compares it separately.
QStringList figuresOf(const TaveloProvider& store)
{
    return {QString::number(store.figures().totalRooms()),
            QString::number(store.figures().availableRooms()),
            QString::number(store.figures().occupiedRooms()),
            QString::number(store.figures().cleaningRooms()),
            QString::number(store.figures().maintenanceRooms()),
            QString::number(store.figures().todayCheckInsCount()),
            QString::number(store.figures().todayCheckOutsCount()),
            QString::number(store.figures().todayDoorPreReservationsCount()),
            QString::number(store.figures().todayBotPreReservationsCount()),
            QString::number(store.figures().todayDoorReservationsCount()),
            QString::number(store.figures().todayBotReservationsCount()),
            QString::number(store.figures().todayIncomeUsd(), 'f', 2),
            QString::number(store.figures().todayWhatsappBotContactsCount())};
}

// Runs `change` and waits until the store has handed back the directory view it asked for.
template <typename Change> void awaitingDirectory(TaveloProvider& store, Change change)
{
    bool narrowed = false;
    // Connected before `change` runs, so that a signal sent during the call itself is not missed.
    // The wait below keeps the event loop turning, which lets a result from another thread arrive.
    const auto connection = QObject::connect(&store, &TaveloProvider::listChanged, &store, [&](StoreList list) {
        if (list == StoreList::DirectoryReservations)
            narrowed = true;
    });
    change();
    QTRY_VERIFY_WITH_TIMEOUT(narrowed, TestWaits::kCeilingMs);
    QObject::disconnect(connection);
}

// A code missing from the store's list ends the whole test program through the qFatal in findIn,
// so an OLD- number used here has to exist in the history.
Reservation storedWith(const TaveloProvider& store, const QString& code)
{
    return findIn(store.reservations(), [&](const Reservation& r) { return r.reservationCode == code; });
}

} // namespace

// Qt Test pairs the two slots by name: the _data slot fills the table first, then the test slot
// runs once per row with an environment and a store of its own.
class IncrementalReloadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsEqualACompleteLoad_data();
    void listsEqualACompleteLoad();
};

void IncrementalReloadTest::listsEqualACompleteLoad_data()
{
    // Names a branch of the `run` lambda in the test; a name without a branch fails the row.
    QTest::addColumn<QString>("write");
    // A minimum, not an exact set: the test looks for these names among the announcements of both
    // writes together and accepts further known lists.
    QTest::addColumn<QStringList>("lists"); // what the write announces besides the figures
    // A second write once the first one's reload has ended: it patches the list the first one
    // replaced, where the first one's dates still hold the rows from before.
    QTest::addColumn<QString>("then");
    // Each write in the table changes a reservation, so the full list and the directory's narrowed
    // view are both expected in all rows.
    const QStringList stays{QStringLiteral("Reservations"), QStringLiteral("DirectoryReservations")};
    // Check-in, check-out and transfer change the status of a room as well.
    const QStringList withRooms = stays + QStringList{QStringLiteral("Rooms")};
    // For writes that add a payment row. A receipt belongs to the reservation itself, so its row
    // expects just the plain pair.
    const QStringList withPayments = stays + QStringList{QStringLiteral("Payments")};
    QTest::newRow("booking with deposit") << "booking" << withPayments << QString();
    QTest::newRow("booking on a history date") << "bookingAhead" << stays << QString();
    // The history ends two days after today. This booking, 30 days ahead, lands beyond all stored
    // dates, while the one above joins rows that already share its date.
    QTest::newRow("booking after the latest date") << "bookingLatest" << stays << QString();
    QTest::newRow("charge on the oldest stay") << "chargeOldest" << stays << QString();
    QTest::newRow("room block") << "block" << stays << QString();
    QTest::newRow("cancel") << "cancel" << stays << QString();
    QTest::newRow("confirm pre-reservation") << "confirm" << stays << QString();
    QTest::newRow("check-in") << "checkIn" << withRooms << QString();
    QTest::newRow("check-out with invoice") << "checkOut" << withRooms << QString();
    QTest::newRow("transfer") << "transfer" << withRooms << QString();
    QTest::newRow("charge") << "charge" << stays << QString();
    QTest::newRow("payment") << "payment" << withPayments << QString();
    QTest::newRow("receipt") << "receipt" << stays << QString();
    QTest::newRow("two payments at once") << "twoPayments" << withPayments << QString();
    QTest::newRow("booking while a payment reloads") << "paymentAndBooking" << withPayments << QString();
    // Sends the same entry twice, so one stay is changed by both reloads.
    QTest::newRow("payment, then another") << "payment" << withPayments << "payment";
    QTest::newRow("booking, then a payment on another stay") << "booking" << withPayments << "otherPayment";
    QTest::newRow("payment, then a check-in") << "payment" << withPayments << "checkIn";
    QTest::newRow("cancel, then a booking on a history date") << "cancel" << stays << "bookingAhead";
}

void IncrementalReloadTest::listsEqualACompleteLoad()
{
    QFETCH(QString, write);
    QFETCH(QStringList, lists);
    QFETCH(QString, then);

    Environment env;
    // Has to come before loadedStore(): these rows go straight into the tables, and a store loaded
    // earlier would not have been told about them.
    addHistory();
    auto store = loadedStore();
    // The directory keeps its own narrowing through the reload.
    awaitingDirectory(*store, [&] { store->setReservationFilter(QStringLiteral("confirmed")); });

    // The watching starts after the filter's own announcement has arrived, so that
    // DirectoryReservations in `announced` comes from a write and not from this setup.
    bool loading = false;
    QSet<QString> announced;
    // Once true, the flag stays true: a single `changed` signal sent while the store is loading is
    // enough to fail the row.
    connect(store.get(), &TaveloProvider::changed, this, [&] { loading = loading || store->isLoading(); });
    connect(store.get(), &TaveloProvider::listChanged, this, [&](StoreList list) {
        // Indexed by the numeric value of StoreList, so the order of the names has to follow the
        // enum. A value beyond these five that is neither of the two cases handled below becomes
        // "other" and fails the test.
        static const QStringList names{QStringLiteral("Rooms"), QStringLiteral("RoomTypes"), QStringLiteral("Guests"),
                                       QStringLiteral("Reservations"), QStringLiteral("Payments")};
        announced << (list == StoreList::DirectoryReservations ? QStringLiteral("DirectoryReservations")
                      : list == StoreList::Figures            ? QStringLiteral("Figures")
                                                              : names.value(static_cast<int>(list), QStringLiteral("other")));
    });

    const Reservation seeded = seededStay(*store);
    // The three numbers are the original amount, the amount in USD and the rate. For a payment in
    // USD both amounts match and the rate is 1.
    const PaymentEntry entry{seeded.id, QStringLiteral("USD Efectivo"), QStringLiteral("USD"), 12.5, 12.5, 1.0};
    // QVERIFY and QFAIL in this lambda return from the lambda and not from the test, which is why
    // the failure flag is looked at after the runs.
    const auto run = [&](const QString& write) {
        if (write == QLatin1String("booking")) {
            NewReservation request = bookingFor(*store);
            // The deposit makes this booking write a payment row too, hence Payments in its
            // expected lists.
            request.initialPayment = 40.0;
            create(*store, request);
        } else if (write == QLatin1String("bookingAhead")) {
            NewReservation request = bookingFor(*store);
            // Two days ahead is the last check-in date of the history, so the new row has to find
            // its place among stored rows of the same date.
            request.checkIn = fixedNow().addDays(2);
            request.checkOut = fixedNow().addDays(4);
            create(*store, request);
        } else if (write == QLatin1String("bookingLatest")) {
            NewReservation request = bookingFor(*store);
            request.checkIn = fixedNow().addDays(30);
            request.checkOut = fixedNow().addDays(31);
            create(*store, request);
        } else if (write == QLatin1String("chargeOldest")) {
            // Takes the last entry of the store's list, so that the changed row sits at the far
            // end of the order.
            syncAwait(store->addFolioItem(QStringLiteral("Bar"), QStringLiteral("Agua"), 1,
                                          store->reservations().last().id, 3.0));
        } else if (write == QLatin1String("block")) {
            syncAwait(store->createRoomBlock(roomByNumber(*store, QStringLiteral("103")), fixedNow(),
                                             fixedNow().addDays(2), QStringLiteral("Pintura")));
        } else if (write == QLatin1String("cancel")) {
            syncAwait(store->cancelOrUnblockReservation(storedWith(*store, QStringLiteral("OLD-4"))));
        } else if (write == QLatin1String("confirm")) {
            syncAwait(store->confirmPreReservation(storedWith(*store, QStringLiteral("OLD-11"))));
        } else if (write == QLatin1String("checkIn")) {
            syncAwait(store->checkInReservation(storedWith(*store, QStringLiteral("OLD-5"))));
        } else if (write == QLatin1String("checkOut")) {
            syncAwait(store->checkOutReservation(seeded));
        } else if (write == QLatin1String("transfer")) {
            QVERIFY(syncAwait(store->transferReservationRoom(roomByNumber(*store, QStringLiteral("102")).id,
                                                             QStringLiteral("Ruido"), seeded.id)));
        } else if (write == QLatin1String("charge")) {
            syncAwait(store->addFolioItem(QStringLiteral("Bar"), QStringLiteral("Agua"), 2, seeded.id, 1.5));
        } else if (write == QLatin1String("payment")) {
            syncAwait(store->addPayment(entry));
        } else if (write == QLatin1String("receipt")) {
            syncAwait(store->attachPaymentReceipt(PaymentReceipts::folder() + QStringLiteral("/r.png"), seeded.id));
        } else if (write == QLatin1String("otherPayment")) {
            PaymentEntry other = entry;
            // OLD-7 checked in four days before today (7 % 7 = 0), so this payment concerns
            // another date than the booking it follows.
            other.reservationId = storedWith(*store, QStringLiteral("OLD-7")).id;
            syncAwait(store->addPayment(other));
        } else if (write == QLatin1String("twoPayments")) {
            // The second write starts before the first one's reload has ended.
            auto first = store->addPayment(entry);
            PaymentEntry other = entry;
            other.reservationId = storedWith(*store, QStringLiteral("OLD-3")).id;
            syncAwait(store->addPayment(other));
            // Both tasks have to finish before `run` returns, whichever of them ends first.
            syncAwait(std::move(first));
        } else if (write == QLatin1String("paymentAndBooking")) {
            // The booking's reload starts while the payment's still runs, on the lists it replaces.
            auto payment = store->addPayment(entry);
            create(*store, bookingFor(*store));
            syncAwait(std::move(payment));
        } else {
            QFAIL("unknown write");
        }
    };
    run(write);
    // A reload can outlast the awaited write. Draining lets it and its signals finish, so the next
    // write and the comparisons below start from settled lists.
    TestWaits::drainStartedWork();
    if (!then.isEmpty()) {
        run(then);
        TestWaits::drainStartedWork();
    }
    // Stops after a failed step, because comparing the two stores would then only add follow-on
    // errors.
    if (QTest::currentTestFailed())
        return;

    QVERIFY(!loading);
    for (const QString& list : lists)
        QVERIFY2(announced.contains(list), qPrintable(list));
    QVERIFY(announced.contains(QStringLiteral("Figures")));
    QVERIFY(!announced.contains(QStringLiteral("other")));

    TaveloProvider complete(testDatabase(), OfflineServices::noPeers());
    syncAwait(complete.loadAll());
    // Gets the same filter as the first store; otherwise the two directory views would differ for
    // a reason unrelated to reloading.
    awaitingDirectory(complete, [&] { complete.setReservationFilter(QStringLiteral("confirmed")); });

    // Lists are compared position by position, so a row with the right content in the wrong place
    // among rows of its date still fails.
    QCOMPARE(mapsOf(store->reservations()), mapsOf(complete.reservations()));
    QCOMPARE(mapsOf(store->payments()), mapsOf(complete.payments()));
    QCOMPARE(mapsOf(store->rooms()), mapsOf(complete.rooms()));
    QCOMPARE(mapsOf(store->guests()), mapsOf(complete.guests()));
    QCOMPARE(mapsOf(store->directoryReservations()), mapsOf(complete.directoryReservations()));
    QCOMPARE(figuresOf(*store), figuresOf(complete));
    QCOMPARE(store->settings().values(), complete.settings().values());
    QCOMPARE(store->figures().todayInvoicesCount(), complete.figures().todayInvoicesCount());
    complete.dispose();
}

TAVELO_TEST(IncrementalReloadTest)
#include "IncrementalReloadTest.moc"
