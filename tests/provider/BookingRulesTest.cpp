/*
 * Feeds hand-built rooms, types, tariffs, stays and seasons to the BookingRules functions and
 * compares the answers with worked values; no store or database takes part, and the current day is
 * passed in where it matters. A price is made in two steps, first the nightly rate and then the
 * total that multiplies it. The room search is run on a plain list and again on a list sorted
 * latest check-in first with its longest hold, and both must agree. The remaining tests cover the
 * season of a day, the dates and party of a request, and how a party is spread over rooms.
 */
#include "providers/BookingRules.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <algorithm>

// Lets lists of reservations travel through a QTest data column.
Q_DECLARE_METATYPE(Reservation)

// The booking rules every door shares: the price of a stay, the rooms free for a stay, and the
// checks on a request from outside.
class BookingRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void price_data();
    void price();
    void freeRooms_data();
    void freeRooms();
    void storedOrderSearch_data();
    void storedOrderSearch();
    void seasonOfStay();
    void outsideDates_data();
    void outsideDates();
    void party();
};

namespace {

// The own price stays 0, which is the rate the "unknown type" row gets back when the type is not
// in the catalogue.
Room room(const QString& id, const QString& type, int capacity = 2, const QString& status = QStringLiteral("available"))
{
    Room r;
    r.id = id;
    r.roomNumber = id;
    r.roomTypeId = type;
    r.maxCapacity = capacity;
    r.status = status;
    r.pricePerNight = 0.0;
    return r;
}

RoomType roomType(const QString& id, double base)
{
    RoomType type;
    type.id = id;
    type.basePrice = base;
    return type;
}

RateTariffModel tariff(const QString& plan, const QString& type, const QString& season, double price)
{
    RateTariffModel t;
    t.planId = plan;
    t.roomTypeId = type;
    t.seasonId = season;
    t.priceUsd = price;
    return t;
}

// The id is the room id followed by the check-in text, so the stay of room a from 10 March is
// "a2027-03-10", the text one row below passes as the stay to ignore. Two stays of one room with
// the same check-in would share an id.
Reservation stay(const QString& roomId, const QString& in, const QString& out, const QString& status)
{
    Reservation r;
    r.id = roomId + in;
    r.roomId = roomId;
    r.checkInDate = in;
    r.checkOutDate = out;
    r.status = status;
    return r;
}

} // namespace

void BookingRulesTest::price_data()
{
    QTest::addColumn<QString>("typeId");   // room type of the room ("gone": a type the catalogue lacks)
    QTest::addColumn<QString>("seasonId"); // empty: no season
    QTest::addColumn<bool>("perPerson");
    QTest::addColumn<int>("adults");
    QTest::addColumn<int>("children");
    QTest::addColumn<int>("nights");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("total");

    // Catalogue: type "dbl" base 75, type "zero" base 0; tariff EP × dbl × "reg" = 80,
    // EP × zero × "reg" = 10.125 (a half cent to round).
    QTest::newRow("tariff, per room") << "dbl" << "reg" << false << 2 << 0 << 3 << 80.0 << 240.0;
    // A tariff has to match plan, type and season together; the one for "reg" does not help in
    // "high", so the base price of 75 is used for 2 nights, giving 150.
    QTest::newRow("no tariff for the season: base price") << "dbl" << "high" << false << 2 << 0 << 2 << 75.0 << 150.0;
    QTest::newRow("no season: base price") << "dbl" << "" << false << 2 << 0 << 1 << 75.0 << 75.0;
    QTest::newRow("base price 0 and no tariff") << "zero" << "high" << false << 2 << 0 << 2 << 0.0 << 0.0;
    // 10.125 is exact in binary, so this is a true half cent and rounding up to 10.13 does not
    // hang on a representation error.
    QTest::newRow("tariff over a base of 0, half cent up") << "zero" << "reg" << false << 1 << 0 << 1 << 10.125 << 10.13;
    // A child pays as much as an adult: 3 persons × 3 nights × 80 = 720.
    QTest::newRow("per person, 2 adults and a child") << "dbl" << "reg" << true << 2 << 1 << 3 << 80.0 << 720.0;
    // The count of persons is raised to at least one: 1 × 2 nights × 80 = 160, not 0.
    QTest::newRow("per person with nobody is one person") << "dbl" << "reg" << true << 0 << 0 << 2 << 80.0 << 160.0;
    // 3 × 10.125 = 30.375 -> 30.38; a rate rounded first would give 30.39.
    QTest::newRow("rounded once on the whole stay") << "zero" << "reg" << true << 3 << 0 << 1 << 10.125 << 30.38;
    // Zero nights are charged as one, so the total is one night's 80.
    QTest::newRow("nights below 1 count one") << "dbl" << "reg" << false << 2 << 0 << 0 << 80.0 << 80.0;
    QTest::newRow("unknown type: the room's own price") << "gone" << "" << false << 2 << 0 << 2 << 0.0 << 0.0;
}

void BookingRulesTest::price()
{
    QFETCH(QString, typeId);
    QFETCH(QString, seasonId);
    QFETCH(bool, perPerson);
    QFETCH(int, adults);
    QFETCH(int, children);
    QFETCH(int, nights);
    QFETCH(double, rate);
    QFETCH(double, total);

    const QList<RoomType> types{roomType(QStringLiteral("dbl"), 75), roomType(QStringLiteral("zero"), 0)};
    const QList<RateTariffModel> tariffs{tariff(QStringLiteral("ep"), QStringLiteral("dbl"), QStringLiteral("reg"), 80),
                                         tariff(QStringLiteral("ep"), QStringLiteral("zero"), QStringLiteral("reg"), 10.125)};
    // An empty column becomes no season at all, which is different from a season whose id is
    // empty.
    const std::optional<QString> season = seasonId.isEmpty() ? std::nullopt : std::optional<QString>(seasonId);
    const double nightly = BookingRules::nightlyRate(room(QStringLiteral("1"), typeId), types, tariffs,
                                                     QStringLiteral("ep"), season);
    QCOMPARE(nightly, rate);
    // The rate goes in as computed, not rounded to cents, which the 30.38 row depends on. QCOMPARE
    // allows doubles a tiny relative difference, far below one cent here.
    QCOMPARE(BookingRules::stayTotal(nightly, perPerson, adults, children, nights), total);
}

void BookingRulesTest::freeRooms_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::addColumn<int>("persons");
    QTest::addColumn<QString>("ignore");
    QTest::addColumn<QStringList>("free");

    // Rooms a (2 p.), b (4 p.), c (2 p., maintenance), d (2 p., occupied today).
    // Stays: a confirmed 03-10..03-12, a cancelled 03-12..03-14, b block 03-11..03-13,
    // b checked out 03-14..03-15, d pre-reservation "2027-03-20T14:00" .. "2027-03-22T11:00".
    QTest::newRow("held by stay and block") << "2027-03-11" << "2027-03-12" << 1 << "" << QStringList{"d"};
    // A stay holds its nights from check-in up to, but not including, check-out: a leaves on the
    // 12th and is free that night, while the block on b runs until the 13th.
    QTest::newRow("check-out day is free") << "2027-03-12" << "2027-03-13" << 1 << "" << QStringList{"a", "d"};
    // The cancelled stay on a and the checked-out one on b both overlap these nights and are
    // passed over for their status; the block on b ends on the 13th, the day this stay begins.
    QTest::newRow("cancelled and checked-out hold nothing") << "2027-03-13" << "2027-03-16" << 1 << ""
                                                             << QStringList{"a", "b", "d"};
    // The same nights as above with three persons: a and d take two, so b with its four places is
    // left.
    QTest::newRow("party larger than the room") << "2027-03-13" << "2027-03-16" << 3 << "" << QStringList{"b"};
    // The times of day do not matter: d is held for the night of the 21st although its check-out
    // is stored as 11:00 on the 22nd.
    QTest::newRow("pre-reservation with times holds") << "2027-03-21" << "2027-03-22" << 1 << ""
                                                      << QStringList{"a", "b"};
    // Moving a stay must not collide with itself: without its own hold, a is free again, while the
    // block on b still covers the night of the 11th.
    QTest::newRow("its own stay left out") << "2027-03-10" << "2027-03-12" << 1 << "a2027-03-10"
                                           << QStringList{"a", "d"};
}

void BookingRulesTest::freeRooms()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QFETCH(int, persons);
    QFETCH(QString, ignore);
    QFETCH(QStringList, free);

    // Maintenance keeps c out of all the expected lists. "occupied" describes d today and does not
    // stop a later stay, which its own reservations decide.
    const QList<Room> rooms{room(QStringLiteral("a"), QStringLiteral("t")), room(QStringLiteral("b"), QStringLiteral("t"), 4),
                            room(QStringLiteral("c"), QStringLiteral("t"), 2, QStringLiteral("maintenance")),
                            room(QStringLiteral("d"), QStringLiteral("t"), 2, QStringLiteral("occupied"))};
    // Grouped by room rather than by date, so the plain search cannot lean on the order of the
    // stays.
    const QList<Reservation> stays{
        stay(QStringLiteral("a"), QStringLiteral("2027-03-10"), QStringLiteral("2027-03-12"), QStringLiteral("confirmed")),
        stay(QStringLiteral("a"), QStringLiteral("2027-03-12"), QStringLiteral("2027-03-14"), QStringLiteral("cancelled")),
        stay(QStringLiteral("b"), QStringLiteral("2027-03-11"), QStringLiteral("2027-03-13"), QStringLiteral("blocked")),
        stay(QStringLiteral("b"), QStringLiteral("2027-03-14"), QStringLiteral("2027-03-15"), QStringLiteral("checked_out")),
        stay(QStringLiteral("d"), QStringLiteral("2027-03-20T14:00:00"), QStringLiteral("2027-03-22T11:00:00"),
             QStringLiteral("pre_reservation")),
    };
    QStringList found;
    // The ids are compared as a list, so the result has to keep the order in which the rooms were
    // given.
    for (const Room& r : BookingRules::freeRooms(rooms, stays, QDate::fromString(in, Qt::ISODate),
                                                 QDate::fromString(out, Qt::ISODate), persons, ignore))
        found << r.id;
    QCOMPARE(found, free);

    // The same list in the store's order, searched through its longest hold.
    QList<Reservation> latestFirst = stays;
    // ISO texts sort like the days they name, so comparing them as text puts the latest check-in
    // first; a time of day after the date does not disturb that.
    std::stable_sort(latestFirst.begin(), latestFirst.end(),
                     [](const Reservation& x, const Reservation& y) { return x.checkInDate > y.checkInDate; });
    // The hold has to cover the longest stay that still holds a room: with too small a number, a
    // search that stops early would miss a long stay that began well before the wanted dates.
    const BookingRules::StoredStays stored{latestFirst, BookingRules::longestHold(latestFirst)};
    found.clear();
    for (const Room& r : BookingRules::freeRooms(rooms, stored, QDate::fromString(in, Qt::ISODate),
                                                 QDate::fromString(out, Qt::ISODate), persons, ignore))
        found << r.id;
    QCOMPARE(found, free);
}

void BookingRulesTest::storedOrderSearch_data()
{
    QTest::addColumn<QList<Reservation>>("stays");
    QTest::addColumn<int>("longest");

    // Stays count as confirmed unless a row names another status.
    const auto s = [](const char* roomId, const char* in, const char* out, const char* status = "confirmed") {
        return stay(QString::fromLatin1(roomId), QString::fromLatin1(in), QString::fromLatin1(out),
                    QString::fromLatin1(status));
    };
    // A short history around March 2027 with one property per row that a search by dates could
    // get wrong when it stops early.
    const QList<Reservation> usual{s("a", "2027-03-01", "2027-03-03"), s("b", "2027-03-02", "2027-03-05"),
                                   s("a", "2027-03-05", "2027-03-06"), s("c", "2027-03-08", "2027-03-10")};
    // The longest hold is counted in days from check-in to check-out: the stay on b from the 2nd
    // to the 5th gives 3.
    QTest::newRow("short stays") << usual << 3;
    // From 15 January to 20 March are 16 + 28 + 20 = 64 days. A search that looked back 3 days
    // would miss this block in mid-March.
    QTest::newRow("a long block checks in long before")
        << (usual + QList<Reservation>{s("d", "2027-01-15", "2027-03-20", "blocked")}) << 64;
    // Both stays are far longer than the others, but a checked-out or cancelled stay holds no room
    // and must not widen the search.
    QTest::newRow("a long stay that no longer holds counts nothing")
        << (usual + QList<Reservation>{s("d", "2026-01-01", "2027-03-20", "checked_out"),
                                       s("e", "2026-06-01", "2027-03-20", "cancelled")})
        << 3;
    // The reversed stay has a negative length and leaves the longest hold at 3.
    QTest::newRow("check-out before check-in")
        << (usual + QList<Reservation>{s("d", "2027-03-09", "2027-03-04")}) << 3;
    // Days are counted without the times: 27 February to 4 March is 5, although the exact span is
    // a little shorter.
    QTest::newRow("stored with times of day")
        << (usual + QList<Reservation>{s("d", "2027-02-27T14:00:00", "2027-03-04T11:00:00")}) << 5;
    // The text has the shape of a date but no length can be worked out from it, so no limit
    // applies and the search may not stop early.
    QTest::newRow("a day that is no calendar date: the whole list")
        << (usual + QList<Reservation>{s("d", "2027-02-31", "2027-03-06")}) << BookingRules::kUnboundedHold;
    // "2027-3-1" belongs here because its month and day lack their leading zeros. Unlike
    // 2027-02-31, these texts do not force a search of the whole list.
    QTest::newRow("texts that are no days hold nothing")
        << (usual + QList<Reservation>{s("d", "abc", "2027-03-06"), s("e", "", ""), s("f", "2027-3-1", "2027-03-06")})
        << 3;
    QTest::newRow("no stays") << QList<Reservation>{} << 0;
}

void BookingRulesTest::storedOrderSearch()
{
    QFETCH(QList<Reservation>, stays);
    QFETCH(int, longest);

    QList<Reservation> latestFirst = stays;
    std::stable_sort(latestFirst.begin(), latestFirst.end(),
                     [](const Reservation& x, const Reservation& y) { return x.checkInDate > y.checkInDate; });
    // Checked before the search, because the pair below is built with the expected number.
    QCOMPARE(BookingRules::longestHold(latestFirst), longest);
    const BookingRules::StoredStays stored{latestFirst, longest};
    // Every stay of one to six nights starting from late January to April: the same rooms held
    // as a look at every stay gives.
    for (QDate in(2027, 1, 20); in <= QDate(2027, 4, 5); in = in.addDays(1)) {
        // 76 check-in days with six lengths give 456 comparisons for a data row, enough to slide
        // the wanted stay across both ends of the stays in March.
        for (int nights = 1; nights <= 6; ++nights) {
            const QDate out = in.addDays(nights);
            // The search over the unsorted list has no hold to stop by, so it serves as the
            // reference for the bounded one.
            QCOMPARE(BookingRules::heldRooms(stored, in, out), BookingRules::heldRooms(stays, in, out));
        }
    }
}

void BookingRulesTest::seasonOfStay()
{
    const auto season = [](const char* id, const char* type, bool active) {
        SeasonModel s;
        s.id = QString::fromLatin1(id);
        s.code = s.id.toUpper();
        s.type = QString::fromLatin1(type);
        s.isActive = active;
        return s;
    };
    // The range runs across New Year, so it has to be compared as whole dates; month and day alone
    // would put its end before its start.
    SeasonModel high = season("high", "date_range", true);
    high.startDate = QStringLiteral("2027-12-15");
    high.endDate = QStringLiteral("2028-01-10");
    SeasonModel weekend = season("weekend", "recurring_days", true);
    // 5 stands for Friday, as the check on 12 March shows. The blank after the comma must not
    // spoil the second number.
    weekend.daysOfWeek = QStringLiteral("5, 6");
    // This season has no dates. It is what a day gets when neither a range nor a weekday season
    // fits it.
    SeasonModel regular = season("regular", "date_range", true);
    regular.code = QStringLiteral("TEMP-REG");
    const SeasonModel off = season("off", "date_range", false);

    // The inactive season comes first and the dated range last, so the results below follow from
    // the rule of precedence and not from the position in the list.
    const QList<SeasonModel> seasons{off, weekend, regular, high};
    // No season at all becomes an empty id, so a miss fails the comparison instead of reading an
    // empty optional.
    const auto idOn = [&seasons](const QDate& day) { return BookingRules::seasonFor(seasons, day).value_or(SeasonModel()).id; };
    QCOMPARE(idOn(QDate(2027, 12, 31)), QStringLiteral("high"));    // a Friday, but the range comes first
    QCOMPARE(idOn(QDate(2027, 3, 12)), QStringLiteral("weekend"));  // Friday
    QCOMPARE(idOn(QDate(2027, 3, 10)), QStringLiteral("regular"));  // Wednesday
    // An inactive season is still taken when there is no active one to prefer.
    QCOMPARE(BookingRules::seasonFor({off}, QDate(2027, 3, 10))->id, QStringLiteral("off"));
    // With an empty list there is nothing to fall back on, and the caller gets no value.
    QVERIFY(!BookingRules::seasonFor({}, QDate(2027, 3, 10)));
}

void BookingRulesTest::outsideDates_data()
{
    QTest::addColumn<QString>("checkIn");  // "<none>": missing
    QTest::addColumn<QString>("checkOut"); // "<none>": missing
    QTest::addColumn<QString>("in");       // expected, or empty when refused
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("refusal");

    const QString none = QStringLiteral("<none>");
    const QString badIn = QStringLiteral("La fecha de entrada no es válida: use el formato AAAA-MM-DD.");
    const QString past = QStringLiteral("La fecha de entrada ya pasó: la reserva debe comenzar hoy o después.");
    const QString badOut = QStringLiteral("La fecha de salida no es válida: use el formato AAAA-MM-DD.");
    const QString before = QStringLiteral("La fecha de salida debe ser posterior a la fecha de entrada.");
    // Today is 2027-03-10; one default night.
    QTest::newRow("both missing") << none << none << "2027-03-10" << "2027-03-11" << "";
    // A check-in made of blanks is treated like a missing one, not as an unreadable date.
    QTest::newRow("blank check-in is today") << "  " << "2027-03-12" << "2027-03-10" << "2027-03-12" << "";
    QTest::newRow("check-out missing") << "2027-04-01" << none << "2027-04-01" << "2027-04-02" << "";
    // An equal check-out is stretched by the default night, to 2 April, whereas an earlier one is
    // refused in the last row.
    QTest::newRow("equal check-out") << "2027-04-01" << "2027-04-01" << "2027-04-01" << "2027-04-02" << "";
    QTest::newRow("with a time of day") << "2027-04-01T15:00:00" << "2027-04-03T11:00" << "2027-04-01" << "2027-04-03"
                                        << "";
    QTest::newRow("today is allowed") << "2027-03-10" << "2027-03-11" << "2027-03-10" << "2027-03-11" << "";
    QTest::newRow("unreadable check-in") << "abc" << "2027-04-03" << "" << "" << badIn;
    // The text has the right shape, but the day has to exist in the calendar.
    QTest::newRow("impossible day") << "2027-02-30" << none << "" << "" << badIn;
    QTest::newRow("yesterday") << "2027-03-09" << "2027-03-12" << "" << "" << past;
    // Both dates are in the right order; the past check-in is reason enough to refuse.
    QTest::newRow("stay wholly in the past") << "2026-01-01" << "2026-01-03" << "" << "" << past;
    QTest::newRow("unreadable check-out") << "2027-04-01" << "pronto" << "" << "" << badOut;
    QTest::newRow("check-out before check-in") << "2027-04-05" << "2027-04-01" << "" << "" << before;
}

void BookingRulesTest::outsideDates()
{
    QFETCH(QString, checkIn);
    QFETCH(QString, checkOut);
    QFETCH(QString, in);
    QFETCH(QString, out);
    QFETCH(QString, refusal);
    const auto given = [](const QString& text) {
        // Keeps a missing date apart from a blank one, since a request can leave the field out or
        // send it empty.
        return text == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(text);
    };
    // Today and the default of one night are arguments, so the expected dates hold whenever the
    // test runs.
    const BookingRules::DatesCheck check =
        BookingRules::outsideStayDates(given(checkIn), given(checkOut), QDate(2027, 3, 10), 1);
    QCOMPARE(check.refusal, refusal);
    // An answer has either dates or a refusal: a refused request must not hand out dates that a
    // caller could book.
    QCOMPARE(check.dates.has_value(), refusal.isEmpty());
    if (check.dates) {
        QCOMPARE(BookingRules::dayText(check.dates->checkIn), in);
        QCOMPARE(BookingRules::dayText(check.dates->checkOut), out);
    }
}

void BookingRulesTest::party()
{
    // An empty text means the party is accepted.
    QCOMPARE(BookingRules::partyRefusal(1, 0), QString());
    // Children do not make up for a missing adult, however many there are.
    QCOMPARE(BookingRules::partyRefusal(0, 2), QStringLiteral("La reserva debe incluir al menos un adulto."));
    QCOMPARE(BookingRules::partyRefusal(2, -1), QStringLiteral("La cantidad de niños no puede ser negativa."));

    // Six adults in a room for 2 and one for 4: placed, not refused (the doors' table of parties
    // and rooms is in the local API's tests).
    const BookingRules::Placement placed = BookingRules::placeParty(
        6, 0, {room(QStringLiteral("a"), QStringLiteral("t"), 2), room(QStringLiteral("b"), QStringLiteral("t"), 4)});
    QCOMPARE(placed.refusal, QString());
    // The size is checked first, as at() must not be called with an index past the end.
    QCOMPARE(placed.rooms.size(), 2);
    // The adults are listed in the order of the rooms given: 2 fill room a, and the other 4 fill
    // room b.
    QCOMPARE(placed.rooms.at(0).adults, 2);
    QCOMPARE(placed.rooms.at(1).adults, 4);
}

TAVELO_TEST(BookingRulesTest)
#include "BookingRulesTest.moc"
