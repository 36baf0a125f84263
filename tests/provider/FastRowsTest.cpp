/*
 * Fills SQLite tables with awkward rows, reads them through FastRows or StoreSnapshot, and checks
 * the result against the Queries functions, a sort done here or plain SQL. Each test creates its
 * Environment first, then empties or replaces the tables it needs, inserts its rows and reads them
 * back. Single-row tests turn a read into one text, whether it succeeds or fails, while
 * whole-table tests compare one line per record. A view with a changing length imitates a table
 * that is written to in the middle of a read. The last test also inspects SQLite's query plan, so
 * it covers how the rows are found as well as which ones.
 */
#include "ProviderFixture.h"

#include "providers/FastRows.h"
#include "models/RowReader.h"
#include "providers/StoreSnapshot.h"
#include "support/TestRegistry.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <mutex>

using namespace ProviderFixture;

// The full load's position-based readers must give exactly what the records' own fromMap
// gives for the same row: the same values, the same defaults, the same failures.
class FastRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name plus _data, and runs the plain one once
    // per newRow. Renaming one of a pair without the other breaks the link, and QFETCH then finds
    // no data.
    void reservationRowsMatchFromMap_data();
    void reservationRowsMatchFromMap();
    void paymentRowsMatchFromMap_data();
    void paymentRowsMatchFromMap();
    void guestRowsMatchFromMap_data();
    void guestRowsMatchFromMap();
    void listsAreOrderedLikeTheQueries();
    void datesOrderLikeAStableTextSort_data();
    void datesOrderLikeAStableTextSort();
    void sharedTextsKeepEveryRowsValues();
    void longTablesReadLikeTheQueries_data();
    void longTablesReadLikeTheQueries();
    void dayStaysAreSearchedNotScanned();
};

namespace {

using Columns = QList<QPair<QString, QString>>; // column, SQL literal

// Recreates `table` without constraints, so that any value (NULL included) can be stored,
// and inserts one row: `base` with `overrides` applied.
void oneLooseRow(const QString& table, Columns base, const Columns& overrides)
{
    // Overrides replace literals by column name and never add a column: a name that is not in
    // `base` changes nothing, so a misspelt override leaves the plain row in place.
    for (const auto& [column, literal] : overrides) {
        for (auto& entry : base) {
            if (entry.first == column)
                entry.second = literal;
        }
    }
    QStringList names;
    QStringList values;
    for (const auto& [column, literal] : base) {
        names << column;
        values << literal;
    }
    // Without IF EXISTS, DROP needs the table to be there already, so the schema must be in place
    // before this runs.
    exec(QStringLiteral("DROP TABLE %1").arg(table));
    // The columns are declared without a type, so SQLite applies no conversion and keeps each
    // literal's own storage class: '3' stays text, 2.7 stays real, X'' stays a blob. With typed
    // columns the "as text" cases would partly turn into ordinary numbers.
    exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, names.join(QLatin1Char(','))));
    // The three-argument arg() substitutes in a single pass, so a percent sign inside a value is
    // not taken for another marker.
    exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
}

// A value as the comparisons show it: a null text apart from an empty one.
QString shown(const QVariant& value)
{
    // A null variant (SQL NULL, or a key with no value) and a valid variant holding a null QString
    // are different states. Both would print as nothing, just like an empty text, so each gets its
    // own mark and a reader that mixes them up fails the comparison.
    if (value.isNull())
        return QStringLiteral("<null>");
    const QString text = value.toString();
    return text.isNull() ? QStringLiteral("<null text>") : text;
}

// Boils one read of a one-row table down to a single text, so that values and failures go through
// the same QCOMPARE. A wrong row count and an exception become texts too, which means two reads
// that fail match only if their messages are identical.
template <typename Read>
QString outcome(Read read)
{
    try {
        const auto list = onDatabase([read](QSqlDatabase& db) { return read(db); });
        if (list.size() != 1)
            return QStringLiteral("rows: %1").arg(list.size());
        // QVariantMap iterates in key order, so the joined text does not depend on the order in
        // which a reader filled in its fields.
        const QVariantMap row = list.first().toMap();
        QStringList parts;
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            parts << it.key() + QLatin1Char('=') + shown(*it);
        return parts.join(QLatin1Char('|'));
    } catch (const std::exception& error) {
        // Errors are returned instead of rethrown because, for several data rows, the failure
        // itself is the result under test.
        return QStringLiteral("error: ") + QString::fromUtf8(error.what());
    }
}

// The values are SQL literals pasted into the INSERT, so texts carry their own single quotes while
// numbers and NULL stand bare. The two stamps differ here, unlike in the payment and guest rows
// below.
const Columns kReservation{
    {"id", "'r1'"}, {"reservation_code", "'RES-2026-001'"}, {"guest_id", "'g1'"}, {"guest_name", "'Ana Pérez'"},
    {"guest_phone", "'+58414'"}, {"room_id", "'h1'"}, {"room_number", "'101'"}, {"check_in_date", "'2026-01-02'"},
    {"check_out_date", "'2026-01-04'"}, {"nights", "2"}, {"adults", "2"}, {"children", "1"}, {"room_rate", "45.5"},
    {"total_amount", "91.0"}, {"paid_amount", "20"}, {"status", "'confirmed'"}, {"plan_id", "'p1'"},
    {"plan_name", "'Desayuno'"}, {"season_id", "'s1'"}, {"season_name", "'Alta'"}, {"notes", "'Cliente frecuente'"},
    {"origin", "'puerta'"}, {"payment_receipt_path", "NULL"}, {"created_at", "'2025-12-01T10:00:00.000'"},
    {"updated_at", "'2025-12-02T10:00:00.000'"}, {"is_synced", "0"},
};

// created_at and updated_at hold the same text, so the plain case covers a row whose two stamps
// are equal.
const Columns kPayment{
    {"id", "'p1'"}, {"reservation_id", "'r1'"}, {"method", "'Zelle'"}, {"amount_usd", "20"},
    {"amount_original", "20.0"}, {"currency", "'USD'"}, {"exchange_rate", "1.0"}, {"reference", "'ABC'"},
    {"date", "'2026-01-02'"}, {"notes", "NULL"}, {"created_at", "'2026-01-02T10:00:00.000'"},
    {"updated_at", "'2026-01-02T10:00:00.000'"}, {"is_synced", "0"},
};

// The two stamps are equal here as well; the "stamps differ" case overrides updated_at to cover
// the other side.
const Columns kGuest{
    {"id", "'g1'"}, {"first_name", "'Ana'"}, {"last_name", "'Pérez'"}, {"document_type", "'V'"},
    {"document_number", "'12345678'"}, {"email", "'ana@example.com'"}, {"phone", "'+58414'"},
    {"nationality", "'Venezolana'"}, {"address", "'Mérida'"}, {"is_vip", "1"}, {"notes", "'Alérgica'"},
    {"allergies", "'Maní'"}, {"dietary_preference", "'Vegana'"}, {"special_conditions", "NULL"},
    {"birth_date", "'1990-05-04'"}, {"created_at", "'2025-12-01T10:00:00.000'"},
    {"updated_at", "'2025-12-01T10:00:00.000'"}, {"is_synced", "1"},
};

// Every record of a list in its row form, one line per record, for a whole-list comparison.
template <typename T>
QStringList linesOf(const QList<T>& list)
{
    // List order is kept, so comparing two results checks the order of the records as well as
    // their values. Callers that do not care about order sort the lines first.
    QStringList lines;
    for (const T& record : list) {
        const QVariantMap row = record.toMap();
        QStringList parts;
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            parts << it.key() + QLatin1Char('=') + shown(*it);
        lines << parts.join(QLatin1Char('|'));
    }
    return lines;
}

// Stores a payment whose amounts, currency and rate are fixed, leaving the caller the values that
// matter for ordering and for repeated texts. The reference and notes columns are not named, so
// they take the table's defaults.
void insertPayment(const QString& id, const QString& reservationId, const QString& method, const QString& date,
                   const QString& createdAt, const QString& updatedAt)
{
    exec(QStringLiteral("INSERT INTO payments (id, reservation_id, method, amount_usd, amount_original, currency, "
                        "exchange_rate, date, created_at, updated_at, is_synced) VALUES (?, ?, ?, 1, 1, 'USD', 1, ?, ?, ?, 0)"),
         {id, reservationId, method, date, createdAt, updatedAt});
}

} // namespace

// Lets Columns travel through QTest::addColumn and QFETCH, which keep their values by metatype.
// The macro specialises a template, so it has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Columns)

void FastRowsTest::reservationRowsMatchFromMap_data()
{
    QTest::addColumn<Columns>("overrides");
    QTest::newRow("plain") << Columns{};
    // The required columns keep their values here, so what is compared is what each reader puts in
    // place of a NULL, not how it fails.
    QTest::newRow("every optional NULL")
        << Columns{{"guest_name", "NULL"}, {"guest_phone", "NULL"}, {"room_number", "NULL"}, {"nights", "NULL"},
                   {"adults", "NULL"}, {"children", "NULL"}, {"room_rate", "NULL"}, {"total_amount", "NULL"},
                   {"paid_amount", "NULL"}, {"status", "NULL"}, {"plan_id", "NULL"}, {"plan_name", "NULL"},
                   {"season_id", "NULL"}, {"season_name", "NULL"}, {"notes", "NULL"}, {"origin", "NULL"},
                   {"is_synced", "NULL"}};
    // With origin NULL, the notes are what is left to tell it from. This note and the next mix
    // upper and lower case, so both readers must also agree on how letter case counts.
    QTest::newRow("origin from notes: whatsapp") << Columns{{"origin", "NULL"}, {"notes", "'Vino por WhatsApp'"}};
    QTest::newRow("origin from notes: bot") << Columns{{"origin", "NULL"}, {"notes", "'Creada por el BOT'"}};
    QTest::newRow("stored origin wins") << Columns{{"origin", "'puerta'"}, {"notes", "'whatsapp'"}};
    // Each literal has a storage class that does not suit its column: a number as text, a real for
    // a count, and texts that are no number at all. Both readers must convert, or fall back, in
    // the same way.
    QTest::newRow("numbers as text and reals") << Columns{{"nights", "'3'"}, {"adults", "2.7"}, {"children", "'x'"},
                                                          {"room_rate", "'abc'"}, {"total_amount", "'12.5'"}};
    QTest::newRow("empty texts stay empty") << Columns{{"guest_name", "''"}, {"status", "''"}};
    // An integer in a text column: a reader that takes columns by position must still arrive at
    // the text that the map route gives.
    QTest::newRow("integer id") << Columns{{"id", "42"}};
    // The id is the first column of the table, so this puts an empty but non-NULL text at the very
    // start of the row.
    QTest::newRow("empty first text") << Columns{{"id", "''"}};
    // SQLite hands out a null pointer for a zero-length blob although the value is not NULL. A
    // reader that judged by the pointer alone would mistake these columns for missing ones.
    QTest::newRow("empty blobs") << Columns{{"notes", "X''"}, {"guest_phone", "X''"}};
    QTest::newRow("missing required") << Columns{{"guest_id", "NULL"}};
    QTest::newRow("missing stamp") << Columns{{"updated_at", "NULL"}};
}

void FastRowsTest::reservationRowsMatchFromMap()
{
    QFETCH(Columns, overrides);
    Environment env;
    oneLooseRow(QStringLiteral("reservations"), kReservation, overrides);
    // The expectation is computed from the same stored row and never written by hand, so a data
    // row need not say whether it should give defaults or an error. If the rules of the ordinary
    // reading change, the fast reader has to follow.
    const QString expected =
        outcome([](const QSqlDatabase& db) { return Queries::getReservations(db, QString(), QStringLiteral("all")); });
    QCOMPARE(outcome([](const QSqlDatabase& db) { return FastRows::reservations(db); }), expected);
}

void FastRowsTest::paymentRowsMatchFromMap_data()
{
    QTest::addColumn<Columns>("overrides");
    QTest::newRow("plain") << Columns{};
    QTest::newRow("optional NULL") << Columns{{"currency", "NULL"}, {"exchange_rate", "NULL"}, {"reference", "NULL"},
                                              {"notes", "NULL"}, {"is_synced", "NULL"}};
    // The next rows give amounts as numeric text, as text that is no number, and as NULL. Whatever
    // the ordinary query makes of each, value or error message, the fast reader must repeat.
    QTest::newRow("amount as text") << Columns{{"amount_usd", "'15.25'"}};
    QTest::newRow("amount not a number") << Columns{{"amount_original", "'mucho'"}};
    QTest::newRow("amount missing") << Columns{{"amount_usd", "NULL"}};
    QTest::newRow("method missing") << Columns{{"method", "NULL"}};
    QTest::newRow("rate as text") << Columns{{"exchange_rate", "'x'"}};
}

void FastRowsTest::paymentRowsMatchFromMap()
{
    QFETCH(Columns, overrides);
    Environment env;
    oneLooseRow(QStringLiteral("payments"), kPayment, overrides);
    const QString expected = outcome([](const QSqlDatabase& db) { return Queries::getPayments(db); });
    QCOMPARE(outcome([](const QSqlDatabase& db) { return FastRows::payments(db); }), expected);
}

void FastRowsTest::guestRowsMatchFromMap_data()
{
    QTest::addColumn<Columns>("overrides");
    QTest::newRow("plain") << Columns{};
    QTest::newRow("every optional NULL")
        << Columns{{"document_type", "NULL"}, {"email", "NULL"}, {"phone", "NULL"}, {"nationality", "NULL"},
                   {"address", "NULL"}, {"is_vip", "NULL"}, {"notes", "NULL"}, {"allergies", "NULL"},
                   {"dietary_preference", "NULL"}, {"birth_date", "NULL"}, {"is_synced", "NULL"}};
    // The flag is tried as text, as a real, as an integer other than 1 and as a word, because a
    // check on the storage class and a check on the converted value could answer differently for
    // each of them.
    QTest::newRow("vip as text") << Columns{{"is_vip", "'1'"}};
    QTest::newRow("vip as real") << Columns{{"is_vip", "1.0"}};
    QTest::newRow("vip other than one") << Columns{{"is_vip", "2"}};
    QTest::newRow("vip not a number") << Columns{{"is_vip", "'sí'"}};
    QTest::newRow("stamps differ") << Columns{{"updated_at", "'2025-12-03T08:00:00.000'"}};
    // An integer next to a text created_at: the two stamps differ in storage class as well as in
    // content.
    QTest::newRow("update stamp not text") << Columns{{"updated_at", "20251201"}};
    // Integers in text columns, which must come out as the same digits by both routes.
    QTest::newRow("names as numbers") << Columns{{"first_name", "7"}, {"document_number", "12345678"}};
    QTest::newRow("missing required") << Columns{{"last_name", "NULL"}};
}

void FastRowsTest::guestRowsMatchFromMap()
{
    QFETCH(Columns, overrides);
    Environment env;
    oneLooseRow(QStringLiteral("guests"), kGuest, overrides);
    const QString expected = outcome([](const QSqlDatabase& db) { return Queries::getGuests(db); });
    QCOMPARE(outcome([](const QSqlDatabase& db) { return FastRows::guests(db); }), expected);
}

void FastRowsTest::listsAreOrderedLikeTheQueries()
{
    Environment env;
    exec(QStringLiteral("DELETE FROM reservations"));
    exec(QStringLiteral("DELETE FROM payments"));
    // 2026-03-01 stands at positions 0 and 2 with an earlier date between them, so an unstable
    // sort, or one that reversed ties, would show in the payment ids.
    const QStringList dates{"2026-03-01", "2025-12-31", "2026-03-01", "2026-07-15", "2024-01-01"};
    for (int i = 0; i < dates.size(); ++i) {
        exec(QStringLiteral("INSERT INTO reservations (id, reservation_code, guest_id, guest_name, guest_phone, room_id, room_number, "
                            "check_in_date, check_out_date, nights, adults, children, room_rate, total_amount, "
                            "paid_amount, status, created_at, updated_at, is_synced) VALUES (?, ?, 'g', 'G', '', 'h', "
                            "'1', ?, ?, 1, 1, 0, 1, 1, 0, 'confirmed', 'c', 'u', 0)"),
             {QStringLiteral("r%1").arg(i), QStringLiteral("C%1").arg(i), dates.at(i), dates.at(i)});
        exec(QStringLiteral("INSERT INTO payments (id, reservation_id, method, amount_usd, amount_original, currency, "
                            "exchange_rate, date, created_at, updated_at, is_synced) VALUES (?, 'r', 'Zelle', 1, 1, "
                            "'USD', 1, ?, 'c', 'u', 0)"),
             {QStringLiteral("p%1").arg(i), dates.at(i)});
    }
    // These two reads go through StoreSnapshot, whereas the other tests call FastRows directly.
    const auto reservations = onDatabase([](QSqlDatabase& db) { return StoreSnapshot::readReservations(db); });
    const auto payments = onDatabase([](QSqlDatabase& db) { return StoreSnapshot::readPayments(db); });
    QStringList reservationDates;
    for (const Reservation& r : reservations)
        reservationDates << r.checkInDate;
    QStringList paymentIds;
    for (const Payment& p : payments)
        paymentIds << p.id;
    // Only the dates are compared for reservations, so the order of the two tied stays is not
    // checked here; the payment ids below do check it.
    QCOMPARE(reservationDates, QStringList({"2026-07-15", "2026-03-01", "2026-03-01", "2025-12-31", "2024-01-01"}));
    // Equal dates keep table order.
    QCOMPARE(paymentIds, QStringList({"p3", "p0", "p2", "p1", "p4"}));

    exec(QStringLiteral("DELETE FROM guests"));
    // The names are chosen to collide: positions 0 and 5 are identical, 1 and 4 differ only in the
    // case of the first letter, 0 and 2 share a surname, and Álvarez starts with an accented
    // letter. The ids g0 to g5 are part of the compared lines, so a swapped tie is noticed.
    const QStringList names{"Rojas,Ana", "Díaz,Luis", "Rojas,Aníbal", "Álvarez,Eva", "díaz,Luis", "Rojas,Ana"};
    for (int i = 0; i < names.size(); ++i) {
        const QStringList parts = names.at(i).split(QLatin1Char(','));
        exec(QStringLiteral("INSERT INTO guests (id, first_name, last_name, document_type, document_number, email, phone, "
                            "nationality, created_at, updated_at) VALUES (?, ?, ?, 'V', ?, '', '', 'Venezolana', 'c', 'u')"),
             {QStringLiteral("g%1").arg(i), parts.at(1), parts.at(0), QString::number(i)});
    }
    QCOMPARE(linesOf(onDatabase([](QSqlDatabase& db) { return FastRows::guests(db); })),
             linesOf(onDatabase([](QSqlDatabase& db) { return Queries::getGuests(db); })));
}

// Payment dates as stored, in table order: the list must come out as a stable sort of them,
// latest first, on QString's comparison would leave it, whatever their length or letters.
void FastRowsTest::datesOrderLikeAStableTextSort_data()
{
    QTest::addColumn<QStringList>("dates");
    QTest::newRow("days") << QStringList{"2026-03-01", "2025-12-31", "2026-03-01", "2026-07-15", "2024-01-01"};
    // Worked through, the ids must come out as p4, p0, p3, p1, p5, p2: the single 2027 day first,
    // then each pair of equal days in table order, and the 2025 day last.
    QTest::newRow("days at both ends of a year, last of the table first")
        << QStringList{"2026-12-31", "2026-01-01", "2025-12-31", "2026-12-31", "2027-01-01", "2026-01-01"};
    QTest::newRow("days centuries apart") << QStringList{"1900-01-01", "2299-12-31", "1900-01-01", "2100-06-15"};
    // The span is more than three and a half million days, far more than the five rows, so a
    // method that sets aside a slot for each day would need another way here.
    QTest::newRow("days too far apart to count by day")
        << QStringList{"0001-01-01", "9999-12-31", "5000-02-28", "0001-01-01", "9999-12-31"};
    QStringList manyDays; // many rows on few days, in a scrambled table order
    // A fixed seed gives the same table on every run, and the unsigned arithmetic wraps by
    // definition.
    quint32 seed = 7;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after a few steps, so they are shifted out
        // before the remainder is taken. 300 rows fall on at most 90 days, 2016-01-01 to
        // 2016-03-30, which makes ties unavoidable.
        manyDays << QDate(2016, 1, 1).addDays((seed >> 8) % 90).toString(Qt::ISODate);
    }
    QTest::newRow("many rows on few days") << manyDays;
    // 2026-02-30 has the length and dashes of a day but is not in the calendar, so checking the
    // shape alone would let it pass.
    QTest::newRow("a day-shaped text that is no day")
        << QStringList{"2026-03-01", "2026-02-30", "2026-02-28", "2026-02-30", "2026-03-01"};
    QTest::newRow("a stamp among days") << QStringList{"2026-01-02", "2026-01-03", "2026-01-02T09:00:00", "2026-01-02",
                                                       "2026-01-01"};
    QTest::newRow("stamps tied on the day")
        << QStringList{"2026-01-02T09:00:00", "2026-01-02T10:00:00", "2026-01-02", "2026-01-02T09:00:00",
                       "2026-01-02T09:00:01"};
    // The texts agree for more than twenty characters and then differ by a digit or by a final Z.
    // A text that continues another one compares as greater, so in this latest-first order the one
    // with the Z comes before the one without.
    QTest::newRow("long texts tied well past the start")
        << QStringList{"2026-01-02T09:00:00.000Z", "2026-01-02T09:00:00.000", "2026-01-02T09:00:00.001",
                       "2026-01-02T09:00:00.000Z"};
    // Several of these are the beginnings of others, and one is empty: any code that takes ten
    // characters for granted would read past their end.
    QTest::newRow("shorter than the day")
        << QStringList{"2026-01", "2026-01-01", "2026", "", "2026-01", "2026-0"};
    // Bytes would give a different answer: in UTF-8, U+1F600 starts with F0 and U+FFFD with EF, so
    // a byte comparison puts the two the other way round.
    QTest::newRow("letters beyond ASCII") // UTF-16 order: a surrogate pair sorts below U+FFFD
        << QStringList{QStringLiteral(u"día 2"), QStringLiteral(u"dia 2"), QStringLiteral(u"día 10"), QStringLiteral(u"é"),
                       QStringLiteral(u"e"), QStringLiteral(u"€"), QString::fromUcs4(U"\U0001F600"), QString(QChar(0xFFFD)),
                       QStringLiteral(u"2026-01-02 días"), QStringLiteral(u"2026-01-02 dias")};
    // A zero unit counts as a character: "2026" followed by one is longer, and so greater, than
    // plain "2026". Code that stops at the first zero would see the two as equal.
    QTest::newRow("control and zero units")
        << QStringList{QStringLiteral("2026"), QStringLiteral("2026") + QChar(0), QStringLiteral("2026") + QChar(1),
                       QStringLiteral("2026"), QStringLiteral("2026") + QChar(0) + QChar(0),
                       QStringLiteral("2026-01-02T09:0") + QChar(0) + QStringLiteral("1")};
}

// Stores the dates in list order under ids p0, p1 and so on, works out the expected ids with a
// stable sort, and compares them with the order FastRows returns. Data rows that contain a text
// Row::isDate rejects expect a RecordError instead.
void FastRowsTest::datesOrderLikeAStableTextSort()
{
    QFETCH(QStringList, dates);
    Environment env;
    exec(QStringLiteral("DELETE FROM payments"));
    QList<QPair<QString, QString>> expected; // date, id
    for (int i = 0; i < dates.size(); ++i) {
        const QString& date = dates.at(i);
        const QString id = QStringLiteral("p%1").arg(i);
        insertPayment(id, QStringLiteral("r"), QStringLiteral("Zelle"), date, QStringLiteral("c"), QStringLiteral("u"));
        expected.append({date, id});
    }
    // "Greater than zero" sorts latest first and is false for equal dates, which leaves ties to
    // the stability of the sort, that is, to table order.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return QString::compare(a.first, b.first) > 0; });
    QStringList expectedIds;
    for (const auto& entry : std::as_const(expected))
        expectedIds << entry.second;

    // A payment date that is not a date is a damaged value: the list is refused, not sorted.
    const auto read = [] { return onDatabase([](QSqlDatabase& db) { return FastRows::payments(db); }); };
    // One rejected text in the column is enough to expect the exception, and the order worked out
    // above then goes unused.
    if (!std::all_of(dates.cbegin(), dates.cend(), [](const QString& date) { return Row::isDate(date); })) {
        QVERIFY_THROWS_EXCEPTION(RecordError, read());
        return;
    }
    const auto payments = read();
    QStringList ids;
    for (const Payment& p : payments)
        ids << p.id;
    QCOMPARE(ids, expectedIds);
}

// Values that repeat, next to each other and far apart, and stamps equal or not: every record
// must hold its own row's values, exactly as the list queries read them.
void FastRowsTest::sharedTextsKeepEveryRowsValues()
{
    Environment env;
    exec(QStringLiteral("DELETE FROM reservations"));
    exec(QStringLiteral("DELETE FROM payments"));
    // A null `plan` is stored as SQL NULL and an empty one as an empty text, so the rows cover
    // both.
    struct Stay {
        const char* guest;
        const char* name;
        const char* room;
        const char* checkIn;
        const char* checkOut;
        const char* status;
        const char* plan;
        const char* updated;
    };
    // Neighbouring values are near misses on purpose: "Ana Pérez" and "Ana Peréz" have the same
    // length, "10", "101" and "1011" begin alike, and some stays have the same check-in and
    // check-out. A reader that reuses an earlier text after comparing only its length or its start
    // would give a row the wrong value.
    const Stay stays[] = {
        {"g1", "Ana Pérez", "101", "2026-01-02", "2026-01-04", "confirmed", "p1", "2026-01-01T10:00:00.000"},
        {"g1", "Ana Pérez", "101", "2026-01-02", "2026-01-05", "cancelled", "p1", "2026-01-03T10:00:00.000"},
        {"g2", "Ana Pérez", "102", "2026-01-04", "2026-01-04", "confirmed", nullptr, "2026-01-01T10:00:00.000"},
        {"g1", "Ana Peréz", "101", "2026-01-02", "2026-01-04", "checked_out", "p2", "2026-01-01T10:00:00.001"},
        {"g3", "", "1011", "2026-01-02", "2026-01-02", "blocked", "", "2026-01-01T10:00:00.000"},
        {"g1", "Ana Pérez", "10", "2026-01-02T10", "2026-01-04", "confirmed", "p1", "2026-01-01T10:00:00.000"},
    };
    int serial = 0;
    for (const Stay& stay : stays) {
        // The increment happens here, so for the rest of the pass `serial` is one ahead of the id:
        // the first stay is r0 and its payment is p1.
        const QString id = QStringLiteral("r%1").arg(serial++);
        exec(QStringLiteral("INSERT INTO reservations (id, reservation_code, guest_id, guest_name, guest_phone, room_id, "
                            "room_number, check_in_date, check_out_date, nights, adults, children, room_rate, "
                            "total_amount, paid_amount, status, plan_id, created_at, updated_at, is_synced) "
                            "VALUES (?, ?, ?, ?, '+58', ?, ?, ?, ?, 1, 1, 0, 1, 1, 0, ?, ?, "
                            "'2026-01-01T10:00:00.000', ?, 0)"),
             {id, id.toUpper(), QString::fromUtf8(stay.guest), QString::fromUtf8(stay.name),
              QStringLiteral("h") + QString::fromUtf8(stay.room), QString::fromUtf8(stay.room),
              QString::fromUtf8(stay.checkIn), QString::fromUtf8(stay.checkOut), QString::fromUtf8(stay.status),
              stay.plan ? QVariant(QString::fromUtf8(stay.plan)) : QVariant(), QString::fromUtf8(stay.updated)});
        // Payments p1 to p6 point to r1, r1, r2, r1, r1 and r5, so a reservation id repeats both
        // side by side and after a gap. The method alternates between two texts, which never
        // repeats it on neighbouring rows.
        insertPayment(QStringLiteral("p%1").arg(serial), serial % 3 ? QStringLiteral("r1") : id,
                      serial % 2 ? QStringLiteral("Zelle") : QStringLiteral("Pago Móvil (VES)"),
                      QString::fromUtf8(stay.checkIn), QStringLiteral("2026-01-01T10:00:00.000"),
                      QString::fromUtf8(stay.updated));
    }
    // Row by row, whatever the order (the order has its own test).
    const auto sorted = [](QStringList lines) {
        // Sorting whole lines keeps duplicates, so both lists must hold the same records the same
        // number of times.
        lines.sort();
        return lines;
    };
    QCOMPARE(sorted(linesOf(onDatabase([](QSqlDatabase& db) { return FastRows::reservations(db); }))),
             sorted(linesOf(onDatabase(
                 [](QSqlDatabase& db) { return Queries::getReservations(db, QString(), QStringLiteral("all")); }))));
    QCOMPARE(sorted(linesOf(onDatabase([](QSqlDatabase& db) { return FastRows::payments(db); }))),
             sorted(linesOf(onDatabase([](QSqlDatabase& db) { return Queries::getPayments(db); }))));
}

namespace {

// How many rows each statement that reads a table through its limiting view sees: the first
// statement (the full read's count) sees `counted`, every later one `read`. Set per table.
struct ViewLimits {
    // Guards both maps: SQLite calls viewLimit on whichever thread runs the statement, while the
    // limits are set from the thread that prepares the test.
    std::mutex mutex;
    QHash<QString, QPair<qint64, qint64>> limits; // table: counted, read
    // Evaluations per table since the limits were last set; zero means the next one is the count.
    QHash<QString, int> calls;
};

// One shared instance, because the SQL function is registered without user data and has no other
// way to reach the limits. It outlives each data row, so old entries stay until they are
// overwritten.
ViewLimits& viewLimits()
{
    static ViewLimits shared;
    return shared;
}

// SQL function behind the limiting views: it takes the table's name and returns how many rows the
// current statement may see. With limits of 1000 and 3079, the first call gives 1000 and every
// later one 3079. A table without limits would get 0 and look empty.
void viewLimit(sqlite3_context* context, int, sqlite3_value** arguments)
{
    const QString table = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(arguments[0])));
    ViewLimits& shared = viewLimits();
    const std::lock_guard lock(shared.mutex);
    const QPair<qint64, qint64> limit = shared.limits.value(table);
    // operator[] creates a missing counter as zero, so the first call after a reset takes the
    // first limit, and the same step moves the counter on.
    sqlite3_result_int64(context, shared.calls[table]++ == 0 ? limit.first : limit.second);
}

// `table` read through a view of its first rows, whose length changes after the first statement
// that reads it: as if rows were written or deleted between the full read's count and its read.
void changingBetweenCountAndRead(const QString& table, qint64 counted, qint64 read)
{
    {
        // The inner block releases the lock before any SQL runs. viewLimit takes the same mutex,
        // which is not recursive, so holding it across a statement that calls the function could
        // block for good.
        ViewLimits& shared = viewLimits();
        const std::lock_guard lock(shared.mutex);
        shared.limits.insert(table, {counted, read});
        // Forgets the calls of an earlier data row; otherwise the count would already get the
        // second limit.
        shared.calls.remove(table);
    }
    onDatabase([](QSqlDatabase& db) {
        // The variant holds the sqlite3 pointer itself, so constData() gives the address of that
        // pointer and one more dereference is needed. SQLite functions belong to a single
        // connection, so the views can be read only through the one registered here.
        sqlite3* connection = *static_cast<sqlite3* const*>(db.driver()->handle().constData());
        // Not deterministic: SQLite asks again for every statement.
        sqlite3_create_function_v2(connection, "view_limit", 1, SQLITE_UTF8, nullptr, &viewLimit, nullptr, nullptr,
                                   nullptr);
    });
    exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_all").arg(table));
    // The subselect does not depend on the row, so SQLite evaluates it once per statement: the
    // limit stays the same within a read, and calls count statements, not rows. Rowids start at 1
    // in the freshly filled table, so a limit of 1000 shows the rows numbered 0 to 999.
    exec(QStringLiteral("CREATE VIEW %1 AS SELECT * FROM %1_all WHERE rowid <= (SELECT view_limit('%1'))").arg(table));
}

} // namespace

// Tables of some thousand rows, which the full reads take in many batches on other threads:
// every row must come out as the list queries read it, in their order, and a bad row far down
// the table must fail the whole list as it fails theirs, the first bad row in table order.
// Rows written or deleted between the read's count of the table and its read are read as the
// read finds them.
void FastRowsTest::longTablesReadLikeTheQueries_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("badReservation"); // columns set to NULL, as "row:column,row:column"
    QTest::addColumn<QString>("badPayment");
    // Zero here and in `read` means that the table is read directly, without a view.
    QTest::addColumn<int>("counted"); // the rows the count finds, when not `rows`
    QTest::addColumn<int>("read");    // the rows the read finds, when not `rows`
    // The sizes sit around multiples of 1024: 1023 is one below, and 3079 is three times 1024 plus
    // 7, which leaves a short remainder at the end.
    QTest::newRow("one row short of a batch") << 1023 << QString() << QString() << 0 << 0;
    QTest::newRow("several batches and a few rows") << 3079 << QString() << QString() << 0 << 0;
    QTest::newRow("bad rows in a later batch")
        << 3079 << QStringLiteral("2500:guest_id") << QStringLiteral("2100:method") << 0 << 0;
    QTest::newRow("bad rows in the last row")
        << 3079 << QStringLiteral("3078:created_at") << QStringLiteral("3078:date") << 0 << 0;
    // Spoiled later rows first; the first bad row in table order also comes first in the lists'
    // order (its date is the latest), so the queries name it too.
    QTest::newRow("bad rows in several batches, the first one spoiled last")
        << 3079 << QStringLiteral("2900:guest_id,2100:room_id,1109:guest_id")
        << QStringLiteral("3000:method,1511:method") << 0 << 0;
    // The view shows 1000 rows to the first statement and 3079 afterwards, so memory or batches
    // planned from the count are too small for what arrives. The next case is the reverse: 3079
    // are counted and only 2000 arrive.
    QTest::newRow("rows written between the count and the read") << 3079 << QString() << QString() << 1000 << 3079;
    QTest::newRow("rows deleted between the count and the read") << 3079 << QString() << QString() << 3079 << 2000;
    QTest::newRow("counted in the middle of a batch, read to the end")
        << 3079 << QString() << QString() << 1500 << 3079;
    // Both bad rows lie beyond the first 1000, so the count never covered them, and yet the list
    // must fail because of them.
    QTest::newRow("a bad row among the rows written after the count")
        << 3079 << QStringLiteral("2500:guest_id") << QStringLiteral("1200:method") << 1000 << 3079;
}

void FastRowsTest::longTablesReadLikeTheQueries()
{
    QFETCH(int, rows);
    QFETCH(QString, badReservation);
    QFETCH(QString, badPayment);
    QFETCH(int, counted);
    QFETCH(int, read);
    Environment env;
    // The same columns without the schema's constraints, so that a required value can be NULL.
    for (const QString& table : {QStringLiteral("reservations"), QStringLiteral("payments")}) {
        // CREATE TABLE AS SELECT takes over the column names but no NOT NULL, key or other
        // constraint, and WHERE 0 copies no rows. The name "loose" is free again after the rename,
        // ready for the second table.
        exec(QStringLiteral("CREATE TABLE loose AS SELECT * FROM %1 WHERE 0").arg(table));
        exec(QStringLiteral("DROP TABLE %1").arg(table));
        exec(QStringLiteral("ALTER TABLE loose RENAME TO %1").arg(table));
    }
    // Values of every shape: repeated and not, NULL, accented, numbers stored as text, dates
    // that tie and dates that do not.
    exec(QStringLiteral(
             "INSERT INTO reservations (id, reservation_code, guest_id, guest_name, guest_phone, room_id, room_number, "
             "check_in_date, check_out_date, nights, adults, children, room_rate, total_amount, paid_amount, status, "
             "plan_id, notes, origin, created_at, updated_at, is_synced) "
             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
             "SELECT 'r' || i, 'RES-' || i, 'g' || (i / 3), 'Huésped ' || (i / 3) || ' Ñáñez', '+58 414 ' || (i % 97), "
             "'h' || (i % 40), CASE WHEN i % 11 = 0 THEN NULL ELSE (100 + i % 40) END, "
             "printf('20%02d-%02d-%02d', 16 + i % 10, 1 + i % 12, 1 + i % 28), '2030-01-01', "
             "CASE WHEN i % 5 = 0 THEN '2' ELSE i % 9 END, 2, 0, CASE WHEN i % 7 = 0 THEN '47.5' ELSE 45.5 END, "
             "i * 1.25, 0, CASE i % 4 WHEN 0 THEN 'confirmed' WHEN 1 THEN 'checked_out' WHEN 2 THEN NULL "
             "ELSE 'cancelled' END, CASE WHEN i % 3 = 0 THEN NULL ELSE 'p' || (i % 2) END, "
             "CASE WHEN i % 13 = 0 THEN 'Vino por WhatsApp' ELSE NULL END, CASE WHEN i % 2 = 0 THEN NULL ELSE 'puerta' END, "
             "'2026-01-01T10:00:' || (i % 60), CASE WHEN i % 6 = 0 THEN '2026-02-02T00:00:00' "
             "ELSE '2026-01-01T10:00:' || (i % 60) END, i % 2 FROM n")
             .arg(rows));
    // The date depends on i % 12 and i % 28 and so repeats every 84 rows, which gives long runs of
    // ties in a table of thousands. Row 1511 falls on 2026-12-28, the latest date possible here,
    // as the case with several bad rows requires.
    exec(QStringLiteral(
             "INSERT INTO payments (id, reservation_id, method, amount_usd, amount_original, currency, exchange_rate, "
             "reference, date, notes, created_at, updated_at, is_synced) "
             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
             "SELECT 'p' || i, 'r' || (i / 2), CASE WHEN i % 3 = 0 THEN 'Pago Móvil (VES)' ELSE 'Zelle' END, "
             "CASE WHEN i % 8 = 0 THEN '12.5' ELSE i END, i * 36.5, CASE WHEN i % 4 = 0 THEN NULL ELSE 'VES' END, "
             "36.5, CASE WHEN i % 5 = 0 THEN NULL ELSE 'REF' || i END, printf('2026-%02d-%02d', 1 + i % 12, 1 + i % 28), "
             "NULL, '2026-01-01T10:00:00.000', '2026-01-01T10:00:00.000', 0 FROM n")
             .arg(rows));
    // Turns "2500:guest_id" into an update that sets guest_id to NULL where the id is r2500,
    // taking the entries in the order written. An empty text yields no entries and so no update.
    // The column is pasted into the statement because SQL cannot bind a name.
    const auto spoil = [](const QString& table, const QString& bad) {
        for (const QString& one : bad.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList parts = one.split(QLatin1Char(':'));
            const QString id =
                (table == QLatin1String("payments") ? QStringLiteral("p") : QStringLiteral("r")) + parts.at(0);
            exec(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE id = ?").arg(table, parts.at(1)), {id});
        }
    };
    // This has to come before the views are set up: afterwards the table names refer to views,
    // which SQLite does not update.
    spoil(QStringLiteral("reservations"), badReservation);
    spoil(QStringLiteral("payments"), badPayment);
    if (counted > 0) {
        changingBetweenCountAndRead(QStringLiteral("reservations"), counted, read);
        changingBetweenCountAndRead(QStringLiteral("payments"), counted, read);
    }
    const int rowsRead = counted > 0 ? read : rows;

    // Gives the lines of a list, or a single line with the error, so a failed read always has size
    // 1.
    const auto whole = [](auto read) {
        try {
            return linesOf(onDatabase([read](QSqlDatabase& db) { return read(db); }));
        } catch (const std::exception& error) {
            return QStringList{QStringLiteral("error: ") + QString::fromUtf8(error.what())};
        }
    };
    // The fast read must be the first to touch each table: its first statement uses up the counted
    // limit, and the ordinary query after it then sees the same rows as the fast read proper.
    // Swapping the two would hand the smaller or larger count to the query.
    const QStringList reservations = whole([](const QSqlDatabase& db) { return FastRows::reservations(db); });
    // Equality alone would also hold if both reads failed alike or both came back empty; the size
    // rules that out for good data.
    QCOMPARE(reservations.size(), badReservation.isEmpty() ? rowsRead : 1);
    QCOMPARE(reservations, whole([](const QSqlDatabase& db) {
                 return Queries::getReservations(db, QString(), QStringLiteral("all"));
             }));
    const QStringList payments = whole([](const QSqlDatabase& db) { return FastRows::payments(db); });
    QCOMPARE(payments.size(), badPayment.isEmpty() ? rowsRead : 1);
    QCOMPARE(payments, whole([](const QSqlDatabase& db) { return Queries::getPayments(db); }));
}

// The stays the first screens show before the history (reaching the day or later, still checked
// in, made that day, the 32 latest by check-in) are found through indexes, and are exactly the
// rows those reasons pick out of the whole table, in the whole list's order.
void FastRowsTest::dayStaysAreSearchedNotScanned()
{
    Environment env;
    const QString day = QStringLiteral("2026-12-17");
    exec(QStringLiteral("DELETE FROM reservations"));
    auto stay = [](const QString& id, const QString& in, const QString& out, const QString& status,
                   const QString& createdAt) {
        exec(QStringLiteral("INSERT INTO reservations (id, reservation_code, guest_id, guest_name, guest_phone, room_id, "
                            "room_number, check_in_date, check_out_date, nights, adults, children, room_rate, "
                            "total_amount, paid_amount, status, created_at, updated_at, is_synced) VALUES (?, ?, 'g', "
                            "'G', '', 'h', '1', ?, ?, 1, 1, 0, 1, 1, 0, ?, ?, 'u', 0)"),
             {id, QStringLiteral("C-") + id, in, out, status, createdAt});
    };
    // Forty past stays, one a day, in a shuffled table order: with the stay to come, the 32 latest
    // by check-in reach down to old9.
    for (int i = 0; i < 40; ++i) {
        // 17 and 40 have no common factor, so i from 0 to 39 gives every n exactly once, in the
        // order 0, 17, 34, 11 and so on. Table order therefore differs from date order.
        const int n = (i * 17) % 40;
        const QString in = QDate(2024, 1, 1).addDays(n).toString(Qt::ISODate);
        const QString out = QDate(2024, 1, 2).addDays(n).toString(Qt::ISODate);
        stay(QStringLiteral("old%1").arg(n), in, out, QStringLiteral("checked_out"),
             QStringLiteral("2023-12-01T10:00:00.000"));
    }
    // Each of the next stays tests a reason of its own. leavingToday checks out exactly on the
    // day, the lower edge of that rule; overstaying has only its status, and madeToday only its
    // creation day. madeYesterday was made a millisecond before the day began and meets none.
    stay(QStringLiteral("coming"), QStringLiteral("2026-12-20"), QStringLiteral("2026-12-22"),
         QStringLiteral("confirmed"), QStringLiteral("2026-11-01T10:00:00.000"));
    stay(QStringLiteral("leavingToday"), QStringLiteral("2020-06-01"), day, QStringLiteral("confirmed"),
         QStringLiteral("2020-05-01T10:00:00.000"));
    stay(QStringLiteral("overstaying"), QStringLiteral("2019-01-01"), QStringLiteral("2019-01-03"),
         QStringLiteral("checked_in"), QStringLiteral("2018-12-01T10:00:00.000"));
    stay(QStringLiteral("madeToday"), QStringLiteral("2018-05-01"), QStringLiteral("2018-05-02"),
         QStringLiteral("checked_out"), day + QStringLiteral("T09:30:00.000"));
    stay(QStringLiteral("madeYesterday"), QStringLiteral("2018-05-01"), QStringLiteral("2018-05-02"),
         QStringLiteral("checked_out"), QStringLiteral("2026-12-16T23:59:59.999"));

    // The same reasons read row by row over the whole table.
    const QStringList expected = onDatabase([day](QSqlDatabase& db) {
        QSqlQuery query(db);
        // OFFSET 31 picks the 32nd latest check-in, here that of old9. With fewer than 32 stays
        // the subselect is NULL, and coalesce turns it into an empty text that every check-in
        // reaches, so all would qualify. Ties follow rowid, that is, table order.
        query.prepare(QStringLiteral(
            "SELECT id FROM reservations WHERE check_out_date >= :day OR status = 'checked_in'"
            " OR substr(created_at, 1, 10) = :day OR check_in_date >= coalesce((SELECT check_in_date"
            " FROM reservations ORDER BY check_in_date DESC LIMIT 1 OFFSET 31), '')"
            " ORDER BY check_in_date DESC, rowid"));
        query.bindValue(QStringLiteral(":day"), day);
        query.exec();
        QStringList ids;
        while (query.next())
            ids << query.value(0).toString();
        return ids;
    });
    // The expected list comes from SQL as well, so it is checked against known stays first. old9
    // inside and old8 outside pin the limit at exactly 32: coming plus old39 down to old9.
    for (const char* id : {"coming", "leavingToday", "overstaying", "madeToday", "old39", "old9"})
        QVERIFY2(expected.contains(QLatin1String(id)), id);
    for (const char* id : {"madeYesterday", "old8", "old0"})
        QVERIFY2(!expected.contains(QLatin1String(id)), id);

    QStringList read;
    for (const Reservation& r :
         onDatabase([day](QSqlDatabase& db) { return FastRows::reservationsOfDay(db, day); }))
        read << r.id;
    QCOMPARE(read, expected);

    const QStringList plan = onDatabase([day](QSqlDatabase& db) {
        QSqlQuery query(db);
        // The parameter is replaced by a quoted literal so that the statement can be explained
        // without binding. `day` holds only digits and dashes, so the quotes around it are enough.
        query.exec(QStringLiteral("EXPLAIN QUERY PLAN ")
                   + QString::fromLatin1(FastRows::reservationsOfDayStatement())
                         .replace(QStringLiteral("?1"), QLatin1Char('\'') + day + QLatin1Char('\'')));
        QStringList details;
        while (query.next())
            details << query.value(3).toString();
        return details;
    });
    const QString shownPlan = plan.join(QStringLiteral(" | "));
    // An EXPLAIN that failed would give no steps, and the loop below would then pass without
    // checking anything.
    QVERIFY2(!plan.isEmpty(), "no plan");
    // Only the 32 latest check-ins are stepped through, from the top of their index.
    for (const QString& step : plan) {
        // This compares SQLite's own wording, index name included, so renaming the index or a
        // change in how SQLite phrases its plans calls for an update here.
        QVERIFY2(!step.startsWith(QLatin1String("SCAN reservations"))
                     || step == QLatin1String("SCAN reservations USING COVERING INDEX idx_reservations_check_in"),
                 qPrintable(shownPlan));
    }
    // The other three reasons must each be answered by an index of their own. The whole plan is
    // printed on failure, to show which search was lost.
    for (const char* index : {"idx_reservations_check_out", "idx_reservations_status", "idx_reservations_created_day"})
        QVERIFY2(shownPlan.contains(QLatin1String(index)), qPrintable(shownPlan));
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header; without it the class's meta-object code would be missing at link time.
TAVELO_TEST(FastRowsTest)
#include "FastRowsTest.moc"
