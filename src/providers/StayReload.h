#pragma once

#include "models/DayRows.h"
#include "models/Guest.h"
#include "models/Payment.h"
#include "models/Reservation.h"
#include "models/Room.h"
#include "providers/DayFigures.h"
#include "providers/ReservationDirectory.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// The reload after a stay write (reservation, folio, payment, status, transfer, receipt): only the
// lists the write touched are read again, and the two large ones only where they changed, so that
// the result equals what a complete load would read now.
namespace StayReload {

// What a write touched: the rows it inserted, updated or deleted, and the small lists it changed.
struct Changes {
    QStringList reservationIds;
    QStringList paymentIds;
    bool rooms = false;
    bool guests = false;
    // Guests the write inserted, when `guests` is false: put into the list where a complete read
    // would have them instead of reading every guest again.
    QList<Guest> addedGuests;

    bool touchesReservations() const { return !reservationIds.isEmpty(); }
};

// The store's lists and view settings when the reload started.
struct Base {
    // Copies of the store's lists (a copy shares every day's rows); the result is this copy with
    // the days read again replaced.
    DayRows<Reservation> reservations;
    DayRows<Payment> payments;
    QList<Guest> guests; // needed only with added guests
    QString directoryFilter;
    QString directorySearch;
    QString today;
};

struct Result {
    std::optional<DayRows<Reservation>> reservations;
    QStringList reservationDays; // the check-in dates whose rows were read again
    std::optional<ReservationDirectory::Rows> directory; // narrowed with the base's filter and search
    std::optional<DayFigures::Stays> stayFigures;
    std::optional<DayRows<Payment>> payments;
    QStringList paymentDays; // the payment dates whose rows were read again
    std::optional<DayFigures::Income> incomeFigures;
    std::optional<QList<Room>> rooms;
    std::optional<QList<Guest>> guests;
};

// Worker side.
Result read(const QSqlDatabase& db, const Changes& changes, const Base& base);

// The complete reservations list (latest check-in first, table order among equal dates) after the
// rows `ids` changed: the rows of every check-in date those rows had or have now are read again,
// all other rows are kept (shared with `current`). `readDays` receives those dates.
DayRows<Reservation> patchReservations(const QSqlDatabase& db, const DayRows<Reservation>& current,
                                       const QStringList& ids, QStringList* readDays = nullptr);
// The same for the payments list (newest date first).
DayRows<Payment> patchPayments(const QSqlDatabase& db, const DayRows<Payment>& current, const QStringList& ids,
                               QStringList* readDays = nullptr);
// The guests list (by last name, then first name, as the database orders them) with `added`
// inserted where a complete read would have them: after the guests of the same names, as the
// newest rows.
QList<Guest> withGuests(const QList<Guest>& current, const QList<Guest>& added);

} // namespace StayReload
