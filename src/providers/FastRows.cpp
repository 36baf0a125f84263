#include "providers/FastRows.h"

#include "core/database/Sql.h"
#include "core/platform/MemoryTuning.h"
#include "providers/FastRowsBuilder.h"
#include "providers/FastRowsDayOrder.h"
#include "providers/FastRowsReaders.h"
#include "providers/FastRowsStatement.h"

// The jobs of a read live apart: stepping statements and reading their values
// (FastRowsStatement), the record readers (FastRowsReaders), the builders that take the rows
// while the worker steps on (FastRowsBuilder) and the lists' order (FastRowsDayOrder).
namespace FastRows {

namespace {

// A whole large table in table order, each row's day kept as its record is built. Room for
// the records and for their order is taken from the table's count before the read (later writes
// never add to this array: the list keeps the days they read again apart, DayRows), and its pages
// are faulted in on another thread meanwhile, ahead of the builders.
template <typename Reader, typename T>
TableRows<T> readInTableOrder(const QSqlDatabase& db, const char* countSql, const char* sql,
                              const QString& (*keyOf)(const T&))
{
    const qsizetype expected = Sql::scalarInt(db, QString::fromLatin1(countSql));
    Statement statement(db, sql);
    TableRows<T> read{{}, std::make_shared<OrderKeys>()};
    read.rows.reserve(expected);
    read.keys->days.reserve(size_t(expected));
    read.keys->order.reserve(size_t(expected));
    const MemoryTuning::PagesFaultedAhead ahead(
        {{read.rows.constData(), size_t(read.rows.capacity()) * sizeof(T)},
         {read.keys->days.data(), read.keys->days.capacity() * sizeof(quint32)},
         {read.keys->order.data(), read.keys->order.capacity() * sizeof(quint32)}});
    DaysKept<T> days(*read.keys, keyOf);
    buildInPlaces<Reader>(statement, expected, read.rows, days);
    days.finish();
    return read;
}

} // namespace

TableRows<Reservation> reservationsInTableOrder(const QSqlDatabase& db)
{
    return readInTableOrder<ReservationReader>(db, "SELECT COUNT(*) FROM reservations", "SELECT * FROM reservations",
                                               &checkInOf);
}

QList<Reservation> inListOrder(TableRows<Reservation> read)
{
    return latestFirst(std::move(read), &checkInOf);
}

QList<Reservation> reservations(const QSqlDatabase& db)
{
    return inListOrder(reservationsInTableOrder(db));
}

QList<Reservation> reservationsOn(const QSqlDatabase& db, const QString& checkInDate)
{
    Statement statement(db, "SELECT * FROM reservations WHERE check_in_date = ? ORDER BY rowid", checkInDate);
    QList<Reservation> list;
    readHere<ReservationReader>(statement, list);
    return list;
}

TableRows<Payment> paymentsInTableOrder(const QSqlDatabase& db)
{
    return readInTableOrder<PaymentReader>(db, "SELECT COUNT(*) FROM payments", "SELECT * FROM payments", &dateOf);
}

QList<Payment> inListOrder(TableRows<Payment> read)
{
    return latestFirst(std::move(read), &dateOf);
}

QList<Payment> payments(const QSqlDatabase& db)
{
    return inListOrder(paymentsInTableOrder(db));
}

QList<Payment> paymentsOn(const QSqlDatabase& db, const QString& date)
{
    Statement statement(db, "SELECT * FROM payments WHERE date = ? ORDER BY rowid", date);
    QList<Payment> list;
    readHere<PaymentReader>(statement, list);
    return list;
}

const char* reservationsOfDayStatement()
{
    // Latest check-in first, equal dates in table order, as the whole list is. One search per
    // reason a stay is shown (each has its index), so the read does not grow with the history.
    return "SELECT * FROM reservations WHERE rowid IN ("
           "SELECT rowid FROM reservations WHERE check_out_date >= ?1"
           " UNION SELECT rowid FROM reservations WHERE status = 'checked_in'"
           " UNION SELECT rowid FROM reservations WHERE substr(created_at, 1, 10) = ?1"
           " UNION SELECT rowid FROM reservations WHERE check_in_date >= coalesce((SELECT check_in_date"
           " FROM reservations ORDER BY check_in_date DESC LIMIT 1 OFFSET 31), ''))"
           " ORDER BY check_in_date DESC, rowid";
}

QList<Reservation> reservationsOfDay(const QSqlDatabase& db, const QString& day)
{
    Statement statement(db, reservationsOfDayStatement(), day);
    QList<Reservation> list;
    readHere<ReservationReader>(statement, list);
    return list;
}

QList<Payment> paymentsOfDay(const QSqlDatabase& db, const QString& day)
{
    // The day's payments are dated from the day on to the next one, with or without a time.
    Statement statement(db,
                        "SELECT * FROM payments WHERE date >= ?1 AND date < date(?1, '+1 day')"
                        " ORDER BY date DESC, rowid",
                        day);
    QList<Payment> list;
    readHere<PaymentReader>(statement, list);
    return list;
}

QList<Guest> guests(const QSqlDatabase& db)
{
    const qsizetype expected = Sql::scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM guests"));
    Statement statement(db, "SELECT * FROM guests ORDER BY last_name ASC, first_name ASC");
    QList<Guest> list;
    NothingMore nothing;
    buildInPlaces<GuestReader>(statement, expected, list, nothing);
    return list;
}

} // namespace FastRows
