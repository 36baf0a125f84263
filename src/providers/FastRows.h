#pragma once

#include "models/Payment.h"
#include "models/Reservation.h"

#include <QList>
#include <QSqlDatabase>

// Readers for the two largest tables of the full load. They read each row by column position
// instead of building a column-name map for the record's fromMap, with exactly fromMap's
// defaults and failures (a test holds them to it), and keep the rows in table order for the
// caller to sort.
namespace FastRows {

QList<Reservation> reservations(const QSqlDatabase& db);
QList<Payment> payments(const QSqlDatabase& db);
// The rows of one check-in date / payment date, in table order.
QList<Reservation> reservationsOn(const QSqlDatabase& db, const QString& checkInDate);
QList<Payment> paymentsOn(const QSqlDatabase& db, const QString& date);

// Latest check-in first / newest payment first, as the list queries order them; equal keys
// keep table order.
void sortReservations(QList<Reservation>& list);
void sortPayments(QList<Payment>& list);

} // namespace FastRows
