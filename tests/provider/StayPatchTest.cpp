#include "ProviderFixture.h"
#include "WorkHolds.h"

#include "providers/FastRows.h"
#include "support/TestRegistry.h"

#include <QAtomicInt>
#include <QSemaphore>
#include <QSignalSpy>

#include <algorithm>
#include <atomic>

using namespace ProviderFixture;

// A write changes the store's lists by the days its rows are filed under: what the store shows
// after it must be what a complete load of the file shows, lists, directory view and figures alike.
// And a write someone waits on waits neither for the history's read nor for the bot's bookkeeping.
class StayPatchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writeEqualsACompleteLoad_data();
    void writeEqualsACompleteLoad();
    void urgentJobRunsInsideALongRead();
    void paymentDuringTheHistoryReadIsShownBeforeItEnds();
    void bookingKeepsItsPlaceBehindBookkeeping();
};

namespace {

const QDate kToday(2026, 6, 10);

QString day(int offset)
{
    return kToday.addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
}

QString stamp(int offset)
{
    return day(offset) + QStringLiteral("T09:30:00.000");
}

struct Stay {
    QString id;
    QString room; // number
    int in;       // days from today
    int nights;
    QString status;
    int created;  // days from today
    QString phone;
    double total;
};

// Stays that overlap: several rooms taken on the same nights, several stays checking in on the same
// day, some made today, some checked in, with phones and totals that the figures count.
const QList<Stay> kStays{
    {QStringLiteral("s-a"), QStringLiteral("101"), -2, 4, QStringLiteral("checked_in"), -5, QStringLiteral("+58 414-1"), 120},
    {QStringLiteral("s-b"), QStringLiteral("102"), -2, 2, QStringLiteral("checked_in"), 0, QStringLiteral("0414 2"), 80},
    {QStringLiteral("s-c"), QStringLiteral("103"), 0, 3, QStringLiteral("confirmed"), -1, QStringLiteral("+58 414-1"), 90},
    {QStringLiteral("s-d"), QStringLiteral("201"), 0, 1, QStringLiteral("confirmed"), 0, QStringLiteral("0412 9"), 45.5},
    {QStringLiteral("s-e"), QStringLiteral("102"), 0, 5, QStringLiteral("pre_reservation"), 0, QString(), 150},
    {QStringLiteral("s-f"), QStringLiteral("202"), 7, 2, QStringLiteral("confirmed"), -3, QStringLiteral("0416"), 60},
    {QStringLiteral("s-g"), QStringLiteral("101"), 7, 12, QStringLiteral("confirmed"), 0, QStringLiteral("0416"), 300},
    {QStringLiteral("s-h"), QStringLiteral("103"), -30, 3, QStringLiteral("checked_out"), -40, QStringLiteral("1"), 70},
};

const Room& roomByNumber(const TaveloProvider& store, const QString& number)
{
    const auto found = std::find_if(store.rooms().cbegin(), store.rooms().cend(),
                                    [&number](const Room& room) { return room.roomNumber == number; });
    if (found == store.rooms().cend())
        qFatal("no room %s", qPrintable(number));
    return *found;
}

// The payments beside the usual ones: a method met only on an old payment, or none today (a payment
// today then makes a day between two).
enum class Payments { Usual, OldMethod, NoneToday };

void writeHistory(const TaveloProvider& store, Payments kind)
{
    exec(QStringLiteral("DELETE FROM payments"));
    exec(QStringLiteral("DELETE FROM folio_items"));
    exec(QStringLiteral("DELETE FROM reservations"));
    for (const Stay& stay : kStays) {
        const Room& room = roomByNumber(store, stay.room);
        exec(QStringLiteral("INSERT INTO reservations (id, reservation_code, guest_id, guest_name, guest_phone, room_id, "
                            "room_number, check_in_date, check_out_date, nights, adults, children, room_rate, "
                            "total_amount, paid_amount, status, origin, created_at, updated_at, is_synced) VALUES (?, ?, "
                            "'g', ?, ?, ?, ?, ?, ?, ?, 1, 0, 1, ?, 0, ?, 'puerta', ?, ?, 0)"),
             {stay.id, QStringLiteral("RES-") + stay.id, QStringLiteral("Huésped ") + stay.id, stay.phone, room.id,
              room.roomNumber, day(stay.in), day(stay.in + stay.nights), stay.nights, stay.total, stay.status,
              stamp(stay.created), stamp(stay.created)});
    }
    // Payments of two methods, two of them today: tomorrow when none is today, yesterday beside the
    // old method (whose payment today then comes first).
    const int today = kind == Payments::NoneToday ? 1 : kind == Payments::OldMethod ? -1 : 0;
    QList<std::tuple<QString, QString, QString, double, QString, int>> payments{
        {QStringLiteral("p-1"), QStringLiteral("s-a"), QStringLiteral("Zelle"), 50, day(today), today},
        {QStringLiteral("p-2"), QStringLiteral("s-b"), QStringLiteral("USD Efectivo"), 20.25, day(today), today},
        {QStringLiteral("p-3"), QStringLiteral("s-a"), QStringLiteral("Zelle"), 10, day(-2), -2},
        {QStringLiteral("p-4"), QStringLiteral("s-h"), QStringLiteral("USD Efectivo"), 70, day(-30), -30},
    };
    if (kind == Payments::OldMethod) {
        payments << std::make_tuple(QStringLiteral("p-o"), QStringLiteral("s-h"), QStringLiteral("Transferencia"), 15.0,
                                    day(-31), -31);
    }
    for (const auto& [id, stay, method, amount, date, when] : payments) {
        exec(QStringLiteral("INSERT INTO payments (id, reservation_id, method, amount_usd, amount_original, currency, "
                            "exchange_rate, date, created_at, updated_at, is_synced) VALUES (?, ?, ?, ?, ?, 'USD', 1, ?, "
                            "?, ?, 0)"),
             {id, stay, method, amount, amount, date, stamp(when), stamp(when)});
        exec(QStringLiteral("UPDATE reservations SET paid_amount = paid_amount + ? WHERE id = ?"), {amount, stay});
    }
}

const Reservation& stayById(const TaveloProvider& store, const QString& id)
{
    const auto found = std::find_if(store.reservations().cbegin(), store.reservations().cend(),
                                    [&id](const Reservation& r) { return r.id == id; });
    if (found == store.reservations().cend())
        qFatal("no stay %s", qPrintable(id));
    return *found;
}

template <typename List> QList<QVariantMap> mapsOf(const List& list)
{
    QList<QVariantMap> maps;
    for (const auto& record : list)
        maps << record.toMap();
    return maps;
}

template <typename List> QStringList idsOf(const List& rows)
{
    QStringList ids;
    for (const auto& row : rows)
        ids << row.id;
    return ids;
}

// Every figure the screens read, in one text (sums to the cent, as they are shown).
QStringList figuresOf(const TaveloProvider& store)
{
    const StoreFigures& f = store.figures();
    QStringList lines{
        QStringLiteral("check-ins %1 check-outs %2").arg(f.todayCheckInsCount()).arg(f.todayCheckOutsCount()),
        QStringLiteral("pre door %1 bot %2").arg(f.todayDoorPreReservationsCount()).arg(f.todayBotPreReservationsCount()),
        QStringLiteral("bookings door %1 bot %2").arg(f.todayDoorReservationsCount()).arg(f.todayBotReservationsCount()),
        QStringLiteral("contacts %1").arg(f.todayWhatsappBotContactsCount()),
        QStringLiteral("income %1").arg(f.todayIncomeUsd(), 0, 'f', 2),
        QStringLiteral("checked-in revenue %1").arg(f.checkedInRevenue(), 0, 'f', 2),
        QStringLiteral("longest hold %1").arg(f.longestHold()),
        QStringLiteral("cash book %1").arg(f.cashBookTotals().grandUsd, 0, 'f', 2),
        QStringLiteral("rooms %1 occupied %2 cleaning %3").arg(f.totalRooms()).arg(f.occupiedRooms()).arg(f.cleaningRooms()),
        QStringLiteral("period payments %1").arg(idsOf(f.paymentsInPeriod(day(-60), day(60))).join(QLatin1Char(' '))),
        QStringLiteral("period check-ins %1").arg(f.checkInsInPeriod(day(-60), day(60))),
    };
    for (const CashBook::MethodTotal& method : f.cashBookTotals().methods)
        lines << QStringLiteral("method %1 %2").arg(method.method).arg(method.usd, 0, 'f', 2);
    return lines;
}

enum class Write {
    Booking,
    BookingNewGuest,
    Cancellation,
    CheckedInCancelled,
    Payment,
    PaymentNewMethod,
    PaymentOldMethod,
    Block,
    CheckIn
};

QCoro::Task<void> make(TaveloProvider& store, Write write)
{
    switch (write) {
    case Write::Booking:
    case Write::BookingNewGuest: {
        NewBooking booking;
        if (write == Write::Booking) {
            booking.guest = store.guests().constFirst();
        } else {
            NewGuest guest;
            guest.firstName = QStringLiteral("Marta");
            guest.lastName = QStringLiteral("Díaz");
            guest.documentNumber = QStringLiteral("30111222");
            guest.phone = QStringLiteral("+58414777");
            booking.newGuest = guest;
        }
        // On a day that already has stays, in a room free on those nights.
        booking.checkIn = kToday.addDays(7);
        booking.checkOut = kToday.addDays(9);
        booking.adults = 1;
        BookingStay stay;
        stay.room = roomByNumber(store, QStringLiteral("201"));
        stay.initialPayment = 15;
        booking.stays = {stay};
        booking.roomTypes = store.roomTypes();
        booking.tariffs = store.catalogues().rateTariffs();
        booking.initialStatus = QStringLiteral("confirmed");
        co_await store.book(booking);
        break;
    }
    case Write::Cancellation:
        co_await store.cancelOrUnblockReservation(stayById(store, QStringLiteral("s-c")));
        break;
    case Write::CheckedInCancelled:
        co_await store.cancelOrUnblockReservation(stayById(store, QStringLiteral("s-b")));
        break;
    case Write::Payment:
        co_await store.addPayment(
            PaymentEntry{QStringLiteral("s-d"), QStringLiteral("Zelle"), QStringLiteral("USD"), 12.5, 12.5, 1.0});
        break;
    case Write::PaymentNewMethod:
        co_await store.addPayment(
            PaymentEntry{QStringLiteral("s-h"), QStringLiteral("Pago Móvil"), QStringLiteral("USD"), 3, 3, 1.0});
        break;
    case Write::PaymentOldMethod:
        co_await store.addPayment(
            PaymentEntry{QStringLiteral("s-c"), QStringLiteral("Transferencia"), QStringLiteral("USD"), 4, 4, 1.0});
        break;
    case Write::Block:
        co_await store.createRoomBlock(roomByNumber(store, QStringLiteral("203")), QDateTime(kToday, QTime(12, 0)),
                                       QDateTime(kToday.addDays(20), QTime(12, 0)), QStringLiteral("Pintura"));
        break;
    case Write::CheckIn:
        co_await store.checkInReservation(stayById(store, QStringLiteral("s-c")));
        break;
    }
}

} // namespace

void StayPatchTest::writeEqualsACompleteLoad_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<QString>("filter"); // the directory's status filter while the write lands
    QTest::addColumn<int>("payments");
    const int usual = int(Payments::Usual);
    QTest::newRow("booking") << int(Write::Booking) << "confirmed" << usual;
    QTest::newRow("booking with a new guest") << int(Write::BookingNewGuest) << "all" << usual;
    QTest::newRow("cancellation") << int(Write::Cancellation) << "confirmed" << usual;
    QTest::newRow("checked-in stay cancelled") << int(Write::CheckedInCancelled) << "checked_in" << usual;
    QTest::newRow("payment") << int(Write::Payment) << "all" << usual;
    QTest::newRow("payment of a new method") << int(Write::PaymentNewMethod) << "cancelled" << usual;
    QTest::newRow("payment of a method met only on an old payment")
        << int(Write::PaymentOldMethod) << "all" << int(Payments::OldMethod);
    QTest::newRow("payment on a day between two days") << int(Write::Payment) << "all" << int(Payments::NoneToday);
    QTest::newRow("block") << int(Write::Block) << "blocked" << usual;
    QTest::newRow("check-in") << int(Write::CheckIn) << "confirmed" << usual;
}

void StayPatchTest::writeEqualsACompleteLoad()
{
    QFETCH(int, written);
    const Write write = Write(written);
    QFETCH(QString, filter);
    QFETCH(int, payments);
    FixedClock clock(QDateTime(kToday, QTime(10, 0)));
    Environment env;
    {
        const std::unique_ptr<TaveloProvider> seeded = loadedStore(env.peers.store());
        writeHistory(*seeded, Payments(payments));
    }
    const std::unique_ptr<TaveloProvider> store = loadedStore(env.peers.store());
    store->setReservationFilter(filter);
    waitForDirectory(*store);
    const void* before = store->reservations().identity();

    syncAwait(make(*store, write));
    waitForDirectory(*store);

    // The write patched the lists it held (only some days were read again), never read them whole.
    if (write != Write::Payment && write != Write::PaymentNewMethod && write != Write::PaymentOldMethod) {
        QCOMPARE(store->lastReservationsPatch().base, before);
        QVERIFY(!store->lastReservationsPatch().checkInDates.isEmpty());
    }

    const std::unique_ptr<TaveloProvider> reloaded = loadedStore(env.peers.store());
    reloaded->setReservationFilter(filter);
    waitForDirectory(*reloaded);
    QVERIFY(!reloaded->payments().isEmpty());
    QCOMPARE(mapsOf(store->reservations()), mapsOf(reloaded->reservations()));
    QCOMPARE(mapsOf(store->payments()), mapsOf(reloaded->payments()));
    QCOMPARE(mapsOf(store->rooms()), mapsOf(reloaded->rooms()));
    QCOMPARE(mapsOf(store->guests()), mapsOf(reloaded->guests()));
    QCOMPARE(idsOf(store->directoryReservations()), idsOf(reloaded->directoryReservations()));
    QCOMPARE(figuresOf(*store), figuresOf(*reloaded));
    QVERIFY(qAbs(store->figures().checkedInRevenue() - reloaded->figures().checkedInRevenue()) < 1e-6);
    QVERIFY(qAbs(store->figures().cashBookTotals().grandUsd - reloaded->figures().cashBookTotals().grandUsd) < 1e-6);
}

// An urgent job posted while a long read runs is run by the worker inside that read, between two
// of its batches, and its write is stored; the read goes on to its end.
void StayPatchTest::urgentJobRunsInsideALongRead()
{
    Environment env;
    exec(QStringLiteral("DELETE FROM payments"));
    exec(QStringLiteral("DELETE FROM folio_items"));
    exec(QStringLiteral("DELETE FROM reservations"));
    // More rows than one batch of the read holds.
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                        "INSERT INTO reservations (id, reservation_code, guest_id, guest_name, guest_phone, room_id, "
                        "room_number, check_in_date, check_out_date, nights, adults, children, room_rate, total_amount, "
                        "paid_amount, status, created_at, updated_at, is_synced) SELECT printf('r%05d', i), "
                        "printf('C-%05d', i), 'g', 'G', '', 'h', '1', '2026-01-01', '2026-01-02', 1, 1, 0, 1, 1, 0, "
                        "'confirmed', 'c', 'u', 0 FROM n"));
    struct Outcome {
        bool servedDuringRead = false;
        qsizetype rows = 0;
    };
    const Outcome outcome = syncAwait(testDatabase().run([](QSqlDatabase& db) {
        std::atomic<bool> served = false;
        // Posted from the worker itself, before the read starts: it can run only inside it.
        QFuture<void> urgent = testDatabase().runRaw(
            [&db, &served] {
                Sql::Transaction transaction(db);
                Sql::exec(db, QStringLiteral("INSERT INTO payments (id, reservation_id, method, amount_usd, "
                                             "amount_original, currency, exchange_rate, date, created_at, updated_at, "
                                             "is_synced) VALUES ('pu', 'r00001', 'Zelle', 1, 1, 'USD', 1, "
                                             "'2026-01-01', 'c', 'u', 0)"));
                transaction.commit();
                served = true;
            },
            JobPriority::Urgent, JobCommit::Own, JobKind::Write);
        Outcome result;
        result.rows = FastRows::reservations(db).size();
        result.servedDuringRead = served;
        return result;
    }));
    QVERIFY(outcome.servedDuringRead);
    QCOMPARE(outcome.rows, qsizetype(5000));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM payments WHERE id = 'pu'")), qint64(1));
}

namespace {

// Stands for the history's read on the worker from the moment the day's lists are in: the read
// does not end until released, and serves urgent jobs meanwhile, as the read does between batches.
class HistoryReadHeld {
public:
    explicit HistoryReadHeld(TaveloProvider& store)
    {
        QObject::connect(&store, &TaveloProvider::firstScreensReady, &store, [this] {
            m_read = testDatabase().runRaw([this] {
                while (!m_release.tryAcquire(1, 1))
                    AppDatabase::serveUrgentJobs();
            });
        });
    }
    ~HistoryReadHeld() { release(); }
    void release()
    {
        if (!m_released) {
            m_released = true;
            m_release.release();
        }
    }

private:
    QSemaphore m_release;
    QFuture<void> m_read;
    bool m_released = false;
};

} // namespace

// A payment made while the history is still being read is stored, read back and shown while the
// read still holds the worker; the history then ends with it, once.
void StayPatchTest::paymentDuringTheHistoryReadIsShownBeforeItEnds()
{
    Environment env;
    const qint64 payments = scalar(QStringLiteral("SELECT COUNT(*) FROM payments"));
    TaveloProvider store(testDatabase(), env.peers.store());
    HistoryReadHeld held(store);
    QSignalSpy loaded(&store, &TaveloProvider::loaded);
    auto load = store.loadAll();
    QTRY_VERIFY_WITH_TIMEOUT(store.firstScreensRead(), TestWaits::kCeilingMs);
    const Reservation stay = store.reservations().constFirst();

    syncAwait(store.addPayment(
        PaymentEntry{stay.id, QStringLiteral("USD Efectivo"), QStringLiteral("USD"), 33.5, 33.5, 1.0}));
    // Shown, and the history still unread.
    QVERIFY(store.isLoading());
    QCOMPARE(loaded.size(), 0);
    const auto shown = std::find_if(store.payments().cbegin(), store.payments().cend(),
                                    [](const Payment& p) { return p.amountUsd == 33.5; });
    QVERIFY(shown != store.payments().cend());

    held.release();
    syncAwait(std::move(load));
    QVERIFY(!store.isLoading());
    QCOMPARE(loaded.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(store.payments().size(), payments + 1, TestWaits::kCeilingMs);
    QCOMPARE(qsizetype(std::count_if(store.payments().cbegin(), store.payments().cend(),
                                     [](const Payment& p) { return p.amountUsd == 33.5; })),
             qsizetype(1));
}

// A burst of the bot's bookkeeping rows (one attendance row per incoming message) queued on the
// worker before a booking from outside, during a long read: the booking, a write, does not overtake
// them; they run before it, sharing their commits, and it is stored, read back and answered while
// the read still holds the worker.
void StayPatchTest::bookingKeepsItsPlaceBehindBookkeeping()
{
    FixedClock clock(QDateTime(kToday, QTime(10, 0)));
    Environment env;
    const std::unique_ptr<TaveloProvider> store = loadedStore(env.peers.store());
    const qint64 rowsBefore = scalar(QStringLiteral("SELECT COUNT(*) FROM whatsapp_bot_interactions WHERE interaction_type = 'bot_attendance'"));

    // The worker is held by a normal job that lets urgent ones through, as a long read does; the
    // bookkeeping queues behind it.
    QSemaphore release;
    QFuture<void> held = testDatabase().runRaw([&release] {
        while (!release.tryAcquire(1, 1))
            AppDatabase::serveUrgentJobs();
    });
    constexpr int kMessages = 200;
    std::vector<QCoro::Task<void>> bookkeeping;
    bookkeeping.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i)
        bookkeeping.push_back(store->figures().recordWhatsappBotAttendance(QStringLiteral("Contacto %1").arg(i),
                                                                          QStringLiteral("58414%1").arg(i)));

    NewBooking booking;
    NewGuest guest;
    guest.firstName = QStringLiteral("Ana");
    guest.lastName = QStringLiteral("Ruiz");
    guest.phone = QStringLiteral("+58414000");
    booking.newGuest = guest;
    booking.checkIn = kToday.addDays(3);
    booking.checkOut = kToday.addDays(4);
    booking.adults = 1;
    BookingStay stay;
    stay.candidates = store->rooms();
    booking.stays = {stay};
    booking.roomTypes = store->roomTypes();
    booking.tariffs = store->catalogues().rateTariffs();
    const QList<Reservation> booked = syncAwait(store->book(booking));
    QCOMPARE(booked.size(), qsizetype(1));
    QVERIFY(std::any_of(store->reservations().cbegin(), store->reservations().cend(),
                        [&booked](const Reservation& r) { return r.id == booked.first().id; }));
    // Every row queued before it was written first (counted by an urgent read of its own, which
    // also runs inside the read).
    QFuture<qint64> counted = testDatabase().runRaw(
        [] {
            return Sql::scalarInt(testDatabase().connectionFor(AppDatabase::kAnyConnection),
                                  QStringLiteral("SELECT COUNT(*) FROM whatsapp_bot_interactions WHERE interaction_type = 'bot_attendance'"));
        },
        JobPriority::Urgent, JobCommit::Own, JobKind::Read);
    counted.waitForFinished();
    QCOMPARE(counted.result() - rowsBefore, qint64(kMessages));
    QVERIFY(!held.isFinished());

    release.release();
    for (QCoro::Task<void>& row : bookkeeping)
        syncAwait(std::move(row));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM whatsapp_bot_interactions WHERE interaction_type = 'bot_attendance'")) - rowsBefore, qint64(kMessages));
}

TAVELO_TEST(StayPatchTest)
#include "StayPatchTest.moc"
