#include "OperationsFixture.h"

#include "bot/BotBookings.h"
#include "models/JsonText.h"
#include "providers/StayOverlap.h"
#include "support/TestRegistry.h"

// A booking is one write: the guest it brings, the stay, its folio lines and deposit are stored
// together or not at all.
class BookingWriteTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void failureAfterTheGuestRollsBack_data();
    void failureAfterTheGuestRollsBack();
    void refusedRoomLeavesNoGuest();
    void outsideBookingIsNeverFree();
    void newGuestTakesItsPlace_data();
    void newGuestTakesItsPlace();
    void sharedDepositAddsUpToTheCent_data();
    void sharedDepositAddsUpToTheCent();
};

namespace {

struct Counts {
    qint64 guests = 0;
    qint64 stays = 0;
    qint64 folio = 0;
    qint64 payments = 0;
    bool operator==(const Counts&) const = default;
};

Counts counts()
{
    return {Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM guests")),
            Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM reservations")),
            Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM folio_items")),
            Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM payments"))};
}

NewGuest newGuest()
{
    NewGuest guest;
    guest.firstName = QStringLiteral("Marta");
    guest.lastName = QStringLiteral("Díaz");
    guest.documentNumber = QStringLiteral("30111222");
    guest.phone = QStringLiteral("+58414777");
    return guest;
}

// An outside booking of room 102 for two nights from next week, with a deposit.
NewBooking outsideBooking(const TaveloProvider& store)
{
    NewBooking booking;
    booking.newGuest = newGuest();
    booking.checkIn = Ops::fixedNow().date().addDays(7);
    booking.checkOut = booking.checkIn.addDays(2);
    booking.adults = 2;
    BookingStay stay;
    stay.room = Ops::roomByNumber(store, QStringLiteral("102"));
    stay.initialPayment = 40;
    booking.stays = {stay};
    booking.plan = Ops::planByCode(store, QStringLiteral("EP"));
    booking.season = store.catalogues().resolveSeasonForDates(booking.checkIn);
    booking.roomTypes = store.roomTypes();
    booking.tariffs = store.catalogues().rateTariffs();
    return booking;
}

} // namespace

void BookingWriteTest::failureAfterTheGuestRollsBack_data()
{
    QTest::addColumn<QString>("table"); // the insert that fails
    QTest::addColumn<bool>("desk");     // the desk's create, else an outside booking

    for (const char* table : {"reservations", "folio_items", "payments"}) {
        QTest::addRow("desk, %s fails", table) << QString::fromLatin1(table) << true;
        QTest::addRow("outside, %s fails", table) << QString::fromLatin1(table) << false;
    }
}

void BookingWriteTest::failureAfterTheGuestRollsBack()
{
    QFETCH(QString, table);
    QFETCH(bool, desk);
    Ops::Environment env;
    auto store = Ops::loadedStore();
    const Counts before = counts();
    const int listed = store->guests().size();
    // The disk gives out after the guest row went in (table names are the test's own).
    Ops::exec(QStringLiteral("CREATE TRIGGER fail_insert BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'disco lleno'); END")
                  .arg(table));

    bool failed = false;
    try {
        if (desk) {
            NewReservation request = Ops::bookingFor(*store);
            request.newGuest = newGuest();
            request.initialPayment = 20;
            syncAwait(store->createReservation(request));
        } else {
            syncAwait(store->book(outsideBooking(*store)));
        }
    } catch (const std::exception&) {
        failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(counts(), before);
    QCOMPARE(store->guests().size(), listed);

    // Once the disk is back, the same request stores everything once.
    Ops::exec(QStringLiteral("DROP TRIGGER fail_insert"));
    if (desk) {
        NewReservation request = Ops::bookingFor(*store);
        request.newGuest = newGuest();
        request.initialPayment = 20;
        const Reservation stay = syncAwait(store->createReservation(request));
        QCOMPARE(stay.guestName, QStringLiteral("Marta Díaz"));
    } else {
        const QList<Reservation> stays = syncAwait(store->book(outsideBooking(*store)));
        QCOMPARE(stays.size(), 1);
        QCOMPARE(stays.first().guestId, Ops::guestByDocument(*store, QStringLiteral("30111222")).id);
    }
    const Counts after = counts();
    QCOMPARE(after.guests, before.guests + 1);
    QCOMPARE(after.stays, before.stays + 1);
    QCOMPARE(after.payments, before.payments + 1);
    QCOMPARE(store->guests().size(), listed + 1);
    Ops::guestByDocument(*store, QStringLiteral("30111222"));
    Ops::drain();
}

void BookingWriteTest::refusedRoomLeavesNoGuest()
{
    Ops::Environment env;
    auto store = Ops::loadedStore();
    const Counts before = counts();
    // Room 101 holds the seeded stay tonight: the desk's booking is refused with the overlap
    // message, and the guest typed into the form is not stored either.
    NewReservation request = Ops::bookingFor(*store);
    request.room = Ops::roomByNumber(*store, QStringLiteral("101"));
    request.newGuest = newGuest();
    QString message;
    try {
        syncAwait(store->createReservation(request));
    } catch (const StayConflict& conflict) {
        message = QString::fromUtf8(conflict.what());
    }
    QVERIFY2(message.startsWith(QStringLiteral("La habitación 101 ya está reservada del ")), qPrintable(message));
    QCOMPARE(counts(), before);

    // An outside booking of several rooms: the taken one is skipped, the others are written with
    // the one guest; when every room is taken nothing is written at all.
    NewBooking booking = outsideBooking(*store);
    BookingStay taken;
    taken.room = Ops::roomByNumber(*store, QStringLiteral("101"));
    booking.checkIn = Ops::fixedNow().date();
    booking.checkOut = booking.checkIn.addDays(1);
    booking.stays = {taken};
    bool refused = false;
    try {
        syncAwait(store->book(booking));
    } catch (const StayConflict&) {
        refused = true;
    }
    QVERIFY(refused);
    QCOMPARE(counts(), before);

    booking.stays = {taken, outsideBooking(*store).stays.first()};
    const QList<Reservation> written = syncAwait(store->book(booking));
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.first().roomNumber, QStringLiteral("102"));
    QCOMPARE(counts().guests, before.guests + 1);
    Ops::drain();
}

void BookingWriteTest::outsideBookingIsNeverFree()
{
    Ops::Environment env;
    // No tariff and a base price of 0 for room 102's type: that room is never booked from
    // outside; a stay that names no room takes the next one that has a price.
    auto store = Ops::loadedStore();
    const Room room102 = Ops::roomByNumber(*store, QStringLiteral("102"));
    Ops::exec(QStringLiteral("DELETE FROM rate_tariffs WHERE room_type_id = ?"), {room102.roomTypeId});
    Ops::exec(QStringLiteral("UPDATE room_types SET base_price = 0 WHERE id = ?"), {room102.roomTypeId});
    syncAwait(store->loadAll());
    const Counts before = counts();

    NewBooking booking = outsideBooking(*store);
    bool refused = false;
    try {
        syncAwait(store->book(booking));
    } catch (const StayConflict& conflict) {
        refused = true;
        // The refusal names the room asked for and why it was left out.
        QCOMPARE(QString::fromUtf8(conflict.what()), QStringLiteral("La habitación 102 no tiene tarifa configurada."));
    }
    QVERIFY(refused);
    QCOMPARE(counts(), before);

    BookingStay any;
    any.candidates = store->rooms();
    any.initialPayment = 10000; // more than the stay: the deposit is capped at its total
    booking.stays = {any};
    const Reservation stay = syncAwait(store->book(booking)).first();
    QVERIFY(Ops::roomByNumber(*store, stay.roomNumber).roomTypeId != room102.roomTypeId);
    QVERIFY(stay.totalAmount > 0);
    QCOMPARE(stay.paidAmount, stay.totalAmount);
    Ops::drain();
}

void BookingWriteTest::newGuestTakesItsPlace_data()
{
    QTest::addColumn<QStringList>("names"); // last name, first name of each guest booked, in turn
    QTest::addColumn<bool>("desk");

    QTest::newRow("before every guest") << QStringList{"Aaron", "Ana"} << false;
    QTest::newRow("after every guest") << QStringList{"Zuloaga", "Ana"} << false;
    QTest::newRow("same names as a guest, twice")
        << QStringList{"Mendoza", "Carolina", "Mendoza", "Carolina"} << false;
    QTest::newRow("same last name, first names around") << QStringList{"Mendoza", "Ana", "Mendoza", "Zoe"} << false;
    // The database orders by the bytes of the text: accents and lower case after "Z".
    QTest::newRow("accent and lower case") << QStringList{"Ávila", "Ana", "de la Cruz", "Eva"} << false;
    QTest::newRow("the desk's new guest") << QStringList{"Mendoza", "Carolina"} << true;
}

// A booking that brings a new guest puts that guest where a complete read of the list would:
// the guests list equals a fresh load's, in order and content.
void BookingWriteTest::newGuestTakesItsPlace()
{
    QFETCH(QStringList, names);
    QFETCH(bool, desk);
    auto store = Ops::loadedStore();
    for (qsizetype at = 0; at + 1 < names.size(); at += 2) {
        NewGuest guest = newGuest();
        guest.lastName = names.at(at);
        guest.firstName = names.at(at + 1);
        guest.documentNumber = QString::number(40000000 + at);
        if (desk) {
            NewReservation request = Ops::bookingFor(*store);
            request.newGuest = guest;
            syncAwait(store->createReservation(request));
        } else {
            NewBooking booking = outsideBooking(*store);
            booking.newGuest = guest;
            booking.stays.first().room.reset();
            booking.stays.first().candidates = store->rooms();
            // The rows share one file: each booking on nights of its own.
            static int booked = 0;
            booking.checkIn = booking.checkIn.addDays(3 * ++booked);
            booking.checkOut = booking.checkIn.addDays(2);
            syncAwait(store->book(booking));
        }
    }
    const auto fresh = Ops::loadedStore();
    QCOMPARE(store->guests().size(), fresh->guests().size());
    for (qsizetype row = 0; row < fresh->guests().size(); ++row)
        QCOMPARE(store->guests().at(row).toMap(), fresh->guests().at(row).toMap());
}

void BookingWriteTest::sharedDepositAddsUpToTheCent_data()
{
    QTest::addColumn<QString>("rooms");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QList<double>>("expected");
    QTest::newRow("100.00 over three rooms") << R"(["103","102","202"])" << "100" << QList<double>{33.34, 33.33, 33.33};
    QTest::newRow("50.01 over two rooms") << R"(["103","102"])" << "50.01" << QList<double>{25.01, 25.00};
    QTest::newRow("0.01 over two rooms") << R"(["103","102"])" << "0.01" << QList<double>{0.01, 0.0};
    QTest::newRow("90 over three rooms") << R"(["103","102","202"])" << "90" << QList<double>{30.0, 30.0, 30.0};
}

// A deposit the guest reports for several rooms is shared in whole cents: the stays' deposits add
// up to it exactly, the cents left over on the first stay.
void BookingWriteTest::sharedDepositAddsUpToTheCent()
{
    QFETCH(QString, rooms);
    QFETCH(QString, paid);
    QFETCH(QList<double>, expected);
    Ops::Environment env;
    auto store = Ops::loadedStore();
    const QString text = QStringLiteral(R"({"guest_name":"Ana","rooms":%1,"check_in":"2027-08-01",)"
                                        R"("check_out":"2027-08-03","adults":%2,"paid_amount":"%3"})")
                             .arg(rooms)
                             .arg(expected.size())
                             .arg(paid);
    const auto created = syncAwait(BotBookings::create(OrderedJson::parse(text.toStdString()), QStringLiteral("5841"),
                                                       store.get(), QStringLiteral("Ana"), std::nullopt));
    QVERIFY(created);
    QCOMPARE(created->codes.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QString code = created->codes.at(i);
        const Reservation stay =
            Ops::findIn(store->reservations(), [&](const Reservation& r) { return r.reservationCode == code; });
        QCOMPARE(stay.paidAmount, expected.at(i));
        QCOMPARE(Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM payments WHERE reservation_id = ?"), {stay.id.text()}),
                 expected.at(i) > 0 ? 1 : 0);
    }
}

TAVELO_TEST(BookingWriteTest)
#include "BookingWriteTest.moc"
