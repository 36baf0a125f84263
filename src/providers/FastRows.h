#pragma once

#include "models/Guest.h"
#include "models/Payment.h"
#include "models/Reservation.h"

#include <QList>
#include <QSqlDatabase>

#include <memory>

// Readers for the largest tables of the full load. They read each row by column position
// instead of building a column-name map for the record's fromMap, with exactly fromMap's
// defaults and failures (a test holds them to it). Texts that repeat (a room's, a state, a day)
// are shared between the records rather than built for each row; ids and stamps are packed
// straight from the row's bytes (IdText, StampText).
namespace FastRows {

// Every reservation, latest check-in first / every payment, newest first, as the list queries
// order them; equal dates keep table order. The rows are copied out as SQLite steps and turned
// into records on a thread of their own meanwhile.
QList<Reservation> reservations(const QSqlDatabase& db);
QList<Payment> payments(const QSqlDatabase& db);

// The same in two steps: the rows in table order with their sort keys (the part that needs the
// connection), then put in the list's order on any thread, so that the worker can read on
// meanwhile.
struct OrderKeys;
template <typename T>
struct TableRows {
    QList<T> rows;
    std::shared_ptr<OrderKeys> keys;
};
TableRows<Reservation> reservationsInTableOrder(const QSqlDatabase& db);
TableRows<Payment> paymentsInTableOrder(const QSqlDatabase& db);
QList<Reservation> inListOrder(TableRows<Reservation> read);
QList<Payment> inListOrder(TableRows<Payment> read);
// The rows of one check-in date / payment date, in table order.
QList<Reservation> reservationsOn(const QSqlDatabase& db, const QString& checkInDate);
QList<Payment> paymentsOn(const QSqlDatabase& db, const QString& date);
// What the first screens show before the whole history has been read, in the lists' order: the
// stays that reach `day` ("YYYY-MM-DD") or later, those made that day, those still checked in and
// the latest by check-in (the dashboard's recent stays); the payments dated that day.
QList<Reservation> reservationsOfDay(const QSqlDatabase& db, const QString& day);
// Its statement, with the day as its one parameter.
const char* reservationsOfDayStatement();
QList<Payment> paymentsOfDay(const QSqlDatabase& db, const QString& day);
// Every guest, by last name then first name.
QList<Guest> guests(const QSqlDatabase& db);

} // namespace FastRows
