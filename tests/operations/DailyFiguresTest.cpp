/*
 * Checks the dashboard figures for rooms, today's reservations, today's income and WhatsApp bot
 * contacts against a test database. Test rows are written with plain SQL and dated as offsets from
 * the fixture's fixed day, so expected numbers do not depend on when the suite runs. The
 * environment must exist before SQL runs, and the store must be loaded after the rows are in
 * place, since the figures are read from the loaded store. The table-driven tests put one
 * situation in each row and compare a list of figures whose order must match the data table.
 */
#include "OperationsFixture.h"

#include "models/Clock.h"
#include "models/Money.h"
#include "models/Uuid.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>

using namespace Ops;

namespace {

// Formats the fixed test day plus an offset: 0 is today, -1 yesterday. The ISO form matches the
// date strings written by the insert helpers.
QString dayText(int offset)
{
    return fixedNow().date().addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
}

// Describes one reservation by what the figures depend on. The defaults give a confirmed front
// desk stay made today that neither arrives nor leaves today, so a test sets only the fields it is
// about.
struct StayRow {
    QString status = QStringLiteral("confirmed");
    int checkIn = 1;  // days from today
    int checkOut = 3; // days from today
    int created = 0;  // days from today
    QString origin = QStringLiteral("puerta");
    QString notes; // empty: NULL
    QString phone = QStringLiteral("+584145550199");
};

// Writes the stay straight into the table. Guest id, room, nights and amounts are constants:
// nights stays 2 even when the two dates are further apart, so don't build a check on it.
void insertStay(const StayRow& stay)
{
    const QString created = dayText(stay.created) + QStringLiteral("T08:15:00.000");
    // Values bind by position, so the list must follow the order of the question marks. The
    // creation stamp is bound twice, for created_at and updated_at.
    exec(QStringLiteral("INSERT INTO reservations (id, reservation_code, guest_id, guest_name, guest_phone, room_id, "
                        "room_number, check_in_date, check_out_date, nights, adults, children, room_rate, "
                        "total_amount, paid_amount, status, notes, origin, created_at, updated_at) "
                        "VALUES (?, ?, 'g', 'Huésped', ?, 'r', '102', ?, ?, 2, 2, 0, 50, 100, 0, ?, ?, ?, ?, ?)"),
         {newUuid(), newUuid(), stay.phone, dayText(stay.checkIn), dayText(stay.checkOut), stay.status,
          stay.notes.isEmpty() ? QVariant() : QVariant(stay.notes), stay.origin, created, created});
}

void insertRoom(const QString& number, const QString& status)
{
    exec(QStringLiteral("INSERT INTO rooms (id, room_number, name, room_type_id, room_type_name, floor, status, "
                        "created_at, updated_at) VALUES (?, ?, 'Sala', 't', 'Tipo', 'PB', ?, '2027-01-01T00:00:00', "
                        "'2027-01-01T00:00:00')"),
         {newUuid(), number, status});
}

// Inserts a cash payment in dollars at rate 1, so original and dollar amounts are equal. Only the
// payment date follows the offset; the creation stamps use the current clock, which lets a test
// separate the two.
void insertPayment(double usd, int dateOffset)
{
    exec(QStringLiteral("INSERT INTO payments (id, reservation_id, method, amount_usd, amount_original, currency, "
                        "exchange_rate, date, created_at, updated_at) "
                        "VALUES (?, 'r', 'USD Efectivo', ?, ?, 'USD', 1, ?, ?, ?)"),
         {newUuid(), usd, usd, dayText(dateOffset), Clock::nowIso(), Clock::nowIso()});
}

} // namespace

// Qt Test runs the private slots by name and pairs a slot with the one that has the same name plus
// _data, so renaming one of a pair means renaming both.
class DailyFiguresTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void figuresOnTheSeed();
    void roomFigures_data();
    void roomFigures();
    void reservationFigures_data();
    void reservationFigures();
    void incomeCountsTodaysPaymentsOnly();
    void botContactsTakeTheLargerCount();
    void attendanceIsLoggedByDigits();
};

void DailyFiguresTest::figuresOnTheSeed()
{
    Environment env;
    auto store = loadedStore();
    // The directory's filter does not reach the dashboard.
    for (const QString& filter : {QStringLiteral("all"), QStringLiteral("cancelled")}) {
        store->setReservationFilter(filter);
        QCOMPARE(store->figures().totalRooms(), 7);
        QCOMPARE(store->figures().availableRooms(), 4);
        QCOMPARE(store->figures().occupiedRooms(), 1);
        QCOMPARE(store->figures().cleaningRooms(), 1);
        QCOMPARE(store->figures().maintenanceRooms(), 1);
        // One occupied room of seven is 14.2857 percent, hence the rounding to one decimal before
        // comparing.
        QCOMPARE(QString::number(store->figures().occupancyRate(), 'f', 1), QStringLiteral("14.3"));
        QCOMPARE(Money::format(store->figures().todayIncomeUsd()), QStringLiteral("200.00"));
        // 200 dollars at a rate of 42.5 gives 8500.
        QCOMPARE(Money::format(store->figures().todayIncomeVes()), QStringLiteral("8500.00"));
        QCOMPARE(store->figures().todayDoorReservationsCount(), 1);
        QCOMPARE(store->figures().todayBotReservationsCount(), 0);
        QCOMPARE(store->figures().todayDoorPreReservationsCount(), 0);
        QCOMPARE(store->figures().todayBotPreReservationsCount(), 0);
        QCOMPARE(store->figures().todayCheckInsCount(), 0); // the seeded guest is already in the house
        QCOMPARE(store->figures().todayCheckOutsCount(), 0);
        QCOMPARE(store->figures().todayWhatsappBotContactsCount(), 1);
    }
}

void DailyFiguresTest::roomFigures_data()
{
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QList<int>>("counts"); // total, available, occupied, cleaning, maintenance
    QTest::addColumn<double>("rate");

    // With no rooms the rate must come out as 0, not as the result of a division by zero.
    QTest::newRow("no rooms") << QStringList() << QList<int>{0, 0, 0, 0, 0} << 0.0;
    // 3 occupied of 8 is 37.5 percent; maintenance and cleaning rooms stay in the divisor.
    QTest::newRow("3 of 8 occupied") << QStringList{"occupied",  "occupied", "occupied",    "available",
                                                    "available", "cleaning", "maintenance", "available"}
                                     << QList<int>{8, 3, 3, 1, 1} << 37.5;
    // Status matching is case-sensitive: "Occupied" adds to the total but to no status count, and
    // the rate stays 0.
    QTest::newRow("capital letter") << QStringList{"Occupied", "available"} << QList<int>{2, 1, 0, 0, 0} << 0.0;
}

void DailyFiguresTest::roomFigures()
{
    QFETCH(QStringList, statuses);
    QFETCH(QList<int>, counts);
    QFETCH(double, rate);

    Environment env;
    // The seeded rooms have to go first, or they would add to every count.
    exec(QStringLiteral("DELETE FROM rooms"));
    for (qsizetype i = 0; i < statuses.size(); ++i)
        insertRoom(QString::number(500 + i), statuses.at(i));
    auto store = loadedStore();

    QCOMPARE(
        QList<int>({store->figures().totalRooms(), store->figures().availableRooms(), store->figures().occupiedRooms(),
                    store->figures().cleaningRooms(), store->figures().maintenanceRooms()}),
        counts);
    QCOMPARE(store->figures().occupancyRate(), rate);
}

void DailyFiguresTest::reservationFigures_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("checkIn");
    QTest::addColumn<int>("checkOut");
    QTest::addColumn<int>("created");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("notes");
    // arrivals, departures, door pre, bot pre, door bookings, bot bookings
    QTest::addColumn<QList<int>>("figures");

    const QString door = QStringLiteral("puerta");
    QTest::newRow("arriving, confirmed") << "confirmed" << 0 << 2 << 0 << door << "" << QList<int>{1, 0, 0, 0, 1, 0};
    QTest::newRow("arriving, pre-reservation")
        << "pre_reservation" << 0 << 2 << 0 << door << "" << QList<int>{0, 0, 1, 0, 0, 0};
    // A guest who has checked in is no longer an expected arrival, but the booking still counts as
    // made today.
    QTest::newRow("arriving, already in") << "checked_in" << 0 << 2 << 0 << door << "" << QList<int>{0, 0, 0, 0, 1, 0};
    // Made two days ago, so only the departure counts; once the status is checked_out, as in the
    // next row, that goes too.
    QTest::newRow("leaving, in the house")
        << "checked_in" << -2 << 0 << -2 << door << "" << QList<int>{0, 1, 0, 0, 0, 0};
    QTest::newRow("leaving, already out")
        << "checked_out" << -2 << 0 << -2 << door << "" << QList<int>{0, 0, 0, 0, 0, 0};
    // The notes outweigh the door origin here, and letter case does not matter: the booking moves
    // to the bot column.
    QTest::newRow("front desk, notes mention WhatsApp")
        << "confirmed" << 3 << 5 << 0 << door << "Confirmó por WHATSAPP" << QList<int>{0, 0, 0, 0, 0, 1};
    QTest::newRow("made through the local bot API")
        << "confirmed" << 3 << 5 << 0 << door << "Creada automáticamente vía API Bot WhatsApp"
        << QList<int>{0, 0, 0, 0, 0, 1};
    QTest::newRow("notes about a botella")
        << "pre_reservation" << 3 << 5 << 0 << door << "Pidió una botella de vino" << QList<int>{0, 0, 0, 1, 0, 0};
    // The origin alone is enough to count as bot when the notes are empty.
    QTest::newRow("bot origin") << "pre_reservation" << 3 << 5 << 0 << "bot_whatsapp"
                                << "" << QList<int>{0, 0, 0, 1, 0, 0};
    // Blocks and cancellations stay out of all six figures, even with a check-in and creation date
    // of today.
    QTest::newRow("block made today") << "blocked" << 0 << 2 << 0 << door << "" << QList<int>{0, 0, 0, 0, 0, 0};
    QTest::newRow("cancelled today") << "cancelled" << 0 << 2 << 0 << door << "" << QList<int>{0, 0, 0, 0, 0, 0};
    QTest::newRow("made yesterday") << "confirmed" << 4 << 6 << -1 << door << "" << QList<int>{0, 0, 0, 0, 0, 0};
}

void DailyFiguresTest::reservationFigures()
{
    QFETCH(QString, status);
    QFETCH(int, checkIn);
    QFETCH(int, checkOut);
    QFETCH(int, created);
    QFETCH(QString, origin);
    QFETCH(QString, notes);
    QFETCH(QList<int>, figures);

    Environment env;
    exec(QStringLiteral("DELETE FROM reservations"));
    StayRow stay;
    stay.status = status;
    stay.checkIn = checkIn;
    stay.checkOut = checkOut;
    stay.created = created;
    stay.origin = origin;
    stay.notes = notes;
    insertStay(stay);
    auto store = loadedStore();

    QCOMPARE(
        QList<int>({store->figures().todayCheckInsCount(), store->figures().todayCheckOutsCount(),
                    store->figures().todayDoorPreReservationsCount(), store->figures().todayBotPreReservationsCount(),
                    store->figures().todayDoorReservationsCount(), store->figures().todayBotReservationsCount()}),
        figures);
}

void DailyFiguresTest::incomeCountsTodaysPaymentsOnly()
{
    Environment env;
    exec(QStringLiteral("DELETE FROM payments"));
    insertPayment(50.0, 0);
    insertPayment(25.5, 0);
    insertPayment(100.0, -1); // recorded today, dated yesterday
    // A rate other than 42.5 shows that the stored value is used, because 42.5 is also what
    // applies without a property row.
    exec(QStringLiteral("UPDATE properties SET exchange_rate = 40"));
    auto store = loadedStore();
    QCOMPARE(store->figures().todayIncomeUsd(), 75.5);
    // 50 + 25.5 = 75.5 dollars, times 40 is 3020; the payment dated yesterday is left out.
    QCOMPARE(store->figures().todayIncomeVes(), 3020.0);

    exec(QStringLiteral("DELETE FROM properties"));
    // The row was deleted behind the store's back, so it must reload before the property is gone
    // from memory.
    syncAwait(store->loadAll());
    QVERIFY(!store->property());
    QCOMPARE(store->figures().todayIncomeVes(), 3208.75); // 42.5 without a property row
}

// Compares two sources, contacts derived from reservations and contacts logged by the bot, and
// expects the larger count, not the sum.
void DailyFiguresTest::botContactsTakeTheLargerCount()
{
    Environment env;
    exec(QStringLiteral("DELETE FROM reservations"));
    StayRow first;
    first.phone = QStringLiteral("0412-000.00.01");
    insertStay(first);
    // Same digits as the first stay, 04120000001, with other punctuation, so both count as one
    // contact.
    StayRow second;
    second.phone = QStringLiteral("0412 0000001");
    insertStay(second);
    StayRow arriving; // made yesterday, arriving today
    arriving.created = -1;
    arriving.checkIn = 0;
    arriving.phone = QStringLiteral("+58 414 111 2233");
    insertStay(arriving);
    StayRow elsewhere; // neither made nor arriving today
    elsewhere.created = -1;
    elsewhere.phone = QStringLiteral("+58 414 999 0000");
    insertStay(elsewhere);
    // A phone without digits, here and in the block below, adds no contact.
    StayRow blank;
    blank.phone = QStringLiteral("   ");
    insertStay(blank);
    StayRow block;
    block.status = QStringLiteral("blocked");
    block.phone = QStringLiteral("Bloqueo Interno");
    insertStay(block);
    auto store = loadedStore();
    QCOMPARE(store->figures().todayBotContacts(), 0);
    // Nothing is logged yet, so the 2 comes from reservations: the shared number of the first two
    // stays, and the guest arriving today.
    QCOMPARE(store->figures().todayWhatsappBotContactsCount(), 2);

    // None of these numbers appears in the reservations, so adding the sources would give 5; the
    // expected 3 is the larger of 3 and 2.
    for (const QString& phone : {QStringLiteral("111"), QStringLiteral("222"), QStringLiteral("333")})
        syncAwait(store->figures().recordWhatsappBotAttendance(QStringLiteral("Contacto"), phone));
    QCOMPARE(store->figures().todayBotContacts(), 3);
    QCOMPARE(store->figures().todayWhatsappBotContactsCount(), 3);
}

void DailyFiguresTest::attendanceIsLoggedByDigits()
{
    Environment env;
    auto store = loadedStore();
    // Attached after loading, so that signals sent during the load are not counted.
    QSignalSpy changed(store.get(), &TaveloProvider::changed);

    syncAwait(
        store->figures().recordWhatsappBotAttendance(QStringLiteral("Ana"), QStringLiteral("+58 (414) 555-0101")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(store->figures().todayBotContacts(), 1);
    // The query has no filter, so it belongs here, while only the first call has been logged.
    const QVariantMap logged = row(QStringLiteral("SELECT * FROM whatsapp_bot_interactions"));
    QCOMPARE(logged.value("phone").toString(), QStringLiteral("584145550101"));
    QCOMPARE(logged.value("contact_name").toString(), QStringLiteral("Ana"));
    QCOMPARE(logged.value("interaction_type").toString(), QStringLiteral("bot_attendance"));
    QCOMPARE(logged.value("date").toString(), today());

    // The same number without punctuation is the same contact, and a phone with no digits adds
    // none. Three calls therefore leave one contact but two log rows: contacts are distinct
    // numbers, not rows.
    syncAwait(store->figures().recordWhatsappBotAttendance(QStringLiteral("Ana"), QStringLiteral("584145550101")));
    syncAwait(store->figures().recordWhatsappBotAttendance(QStringLiteral("Nadie"), QStringLiteral("sin número")));
    QCOMPARE(store->figures().todayBotContacts(), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM whatsapp_bot_interactions")), 2);
}

// The moc include below has to stay, because a Q_OBJECT class defined in a .cpp file needs its
// generated code compiled into that same file.
TAVELO_TEST(DailyFiguresTest)
#include "DailyFiguresTest.moc"
