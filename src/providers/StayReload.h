#pragma once

#include "models/DayRows.h"
#include "models/Guest.h"
#include "models/Payment.h"
#include "models/Reservation.h"
#include "models/Room.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// The reload after a stay write (reservation, folio, payment, status, transfer, receipt): only the
// lists the write touched are read again, and the two large ones only on the days its rows are
// filed under, so that the lists equal what a complete load would read now. The worker reads those
// days (readDays); the store puts them into the lists it holds when the answer comes (patched), in
// the order the writes were made, whatever else was put in meanwhile.
namespace StayReload {

// What a write touched: the rows it inserted, updated or deleted, and the small lists it changed.
struct Changes {
    QStringList reservationIds;
    QStringList paymentIds;
    // Of the ids above, the rows the write inserted: no list holds them yet, so no day of the
    // lists needs to be looked through for them.
    QStringList addedReservationIds;
    QStringList addedPaymentIds;
    bool rooms = false;
    bool guests = false;
    // Guests the write inserted, when `guests` is false: put into the list where a complete read
    // would have them instead of reading every guest again.
    QList<Guest> addedGuests;

    bool touchesReservations() const { return !reservationIds.isEmpty(); }
};

// The rows of one day as stored when the reload read them, in table order.
template <typename T> struct DayRead {
    QString day;
    QList<T> rows;
};

// What the worker read after a write: the days its rows are filed under now, each with all of its
// rows, and the small lists it changed.
struct Read {
    QList<DayRead<Reservation>> reservationDays; // latest first
    QList<DayRead<Payment>> paymentDays;         // latest first
    // The day each changed row is filed under now (none for a row no longer stored).
    QHash<QString, QString> reservationDayOf;
    QHash<QString, QString> paymentDayOf;
    std::optional<QList<Room>> rooms;
    std::optional<GuestList> guests;
};

// Worker side: reads what `changes` names; the cost follows the write's rows, not the history.
Read readDays(const QSqlDatabase& db, const Changes& changes);

// A list with the days read put in: every other day's rows are shared with the list it came from;
// `before` and `after` are the rows of those days as they were and as they are (what the figures
// are patched by).
template <typename T> struct Patched {
    DayRows<T> list;
    QStringList days; // latest first
    QList<T> before;
    QList<T> after;
};
Patched<Reservation> patched(const DayRows<Reservation>& current, const QList<DayRead<Reservation>>& days);
Patched<Payment> patched(const DayRows<Payment>& current, const QList<DayRead<Payment>>& days);

// Whether the days read are the whole change of `current`: every row the write updated (`ids` less
// those it added) is filed in `current` under the day it has now. A row whose day changed, or that
// is gone, leaves an older day that only a look through the list finds (patchReservations,
// patchPayments); no write of the program moves a row to another day or deletes one.
bool readCovers(const DayRows<Reservation>& current, const QStringList& ids, const QStringList& added,
                const QHash<QString, QString>& dayOf);
bool readCovers(const DayRows<Payment>& current, const QStringList& ids, const QStringList& added,
                const QHash<QString, QString>& dayOf);

// The complete reservations list (latest check-in first, table order among equal dates) after the
// rows `ids` changed: the rows of every check-in date those rows had or have now are read again,
// all other rows are kept (shared with `current`). `readDays` receives those dates. It looks
// through every row of `current` for the days they had.
DayRows<Reservation> patchReservations(const QSqlDatabase& db, const DayRows<Reservation>& current,
                                       const QStringList& ids, QStringList* readDays = nullptr);
// The same for the payments list (newest date first).
DayRows<Payment> patchPayments(const QSqlDatabase& db, const DayRows<Payment>& current, const QStringList& ids,
                               QStringList* readDays = nullptr);
// The guests list (by last name, then first name, as the database orders them) with `added`
// inserted where a complete read would have them: after the guests of the same names, as the
// newest rows.
GuestList withGuests(const GuestList& current, const QList<Guest>& added);

} // namespace StayReload
