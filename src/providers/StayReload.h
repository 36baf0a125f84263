#pragma once

#include "models/Guest.h"
#include "models/Payment.h"
#include "models/Reservation.h"
#include "models/Room.h"
#include "providers/DayFigures.h"

#include <QFuture>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>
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

// A second copy of a large list that the store keeps for the next write's reload: equal to the
// store's list except in the blocks of `staleKeys`. When nothing else holds it any more, the reload
// reads those blocks and the write's own into it instead of copying the whole list again (a copy
// of forty years of stays costs more than everything else a write does).
template <typename T>
struct Spare {
    QList<T> rows;
    QStringList staleKeys;
    // While a copy of the list is being made to become this spare: finished once it is kept (or
    // given up), so that a reload waits for it rather than copying the list a second time.
    QFuture<void> ready;
};

struct Spares {
    Spare<Reservation> reservations;
    Spare<Payment> payments;
};

// The store's lists and view settings when the reload started.
struct Base {
    QList<Reservation> reservations;
    QList<Payment> payments;
    // Taken from the store for this reload (their lists are patched into the result).
    std::shared_ptr<Spares> spares;
    QList<Guest> guests; // needed only with added guests
    QString directoryFilter;
    QString directorySearch;
    QString today;
};

struct Result {
    std::optional<QList<Reservation>> reservations;
    QStringList reservationDays; // the check-in dates whose rows were read again
    std::optional<QList<Reservation>> directory; // narrowed with the base's filter and search
    std::optional<DayFigures::Stays> stayFigures;
    std::optional<QList<Payment>> payments;
    QStringList paymentDays; // the payment dates whose rows were read again
    std::optional<DayFigures::Income> incomeFigures;
    std::optional<QList<Room>> rooms;
    std::optional<QList<Guest>> guests;
};

// Worker side.
Result read(const QSqlDatabase& db, const Changes& changes, const Base& base);

// The complete reservations list (latest check-in first, table order among equal dates) after the
// rows `ids` changed: the rows of every check-in date those rows had or have now are read again,
// all other rows are kept. `readDays` receives those dates. With a `spare` of `current` that nothing
// else holds, the result is that spare with its stale dates and these read again.
QList<Reservation> patchReservations(const QSqlDatabase& db, const QList<Reservation>& current,
                                     const QStringList& ids, QStringList* readDays = nullptr,
                                     Spare<Reservation>* spare = nullptr);
// The same for the payments list (newest date first).
QList<Payment> patchPayments(const QSqlDatabase& db, const QList<Payment>& current, const QStringList& ids,
                             QStringList* readDays = nullptr, Spare<Payment>* spare = nullptr);
// The guests list (by last name, then first name, as the database orders them) with `added`
// inserted where a complete read would have them: after the guests of the same names, as the
// newest rows.
QList<Guest> withGuests(const QList<Guest>& current, const QList<Guest>& added);

} // namespace StayReload
