#pragma once

#include "models/DayRows.h"
#include "models/Reservation.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

// Which stay or block fills a room's day on the rack. Built once per reservation list (room ->
// its stays sorted by check-in), so a cell is found by a binary search, not by a scan of every
// reservation.
class RackIndex {
public:
    RackIndex() = default;
    explicit RackIndex(const DayRows<Reservation>& reservations) { rebuild(reservations); }
    RackIndex(const RackIndex&) = default;
    RackIndex& operator=(const RackIndex&) = default;
    ~RackIndex();

    void rebuild(const DayRows<Reservation>& reservations);
    // Moves the index to `reservations`, which is the list it was built from with the rows of
    // `checkInDates` read again (both lists latest check-in first, the rows of one date together):
    // only those rows are indexed anew, the others keep their entries at their new positions.
    // The result equals rebuild(reservations). Returns the rooms of the rows read again that came,
    // went or changed in what the rack shows of them (before and after): no other room's days show
    // differently.
    QSet<QString> patch(const DayRows<Reservation>& reservations, const QStringList& checkInDates);
    // The reservation shown in the room's cell of `day`: of those not cancelled whose nights
    // [check-in, check-out) hold the day, the first in the list's order; null when the day is free.
    const Reservation* at(const QString& roomId, const QDate& day) const;
    // Nights of the longest stay or block indexed (0 when none).
    qint64 longestNights() const;
    // Whether the index was built from this very list (an unchanged list needs no rebuild).
    bool isBuiltFrom(const DayRows<Reservation>& reservations) const { return m_reservations.isSharedWith(reservations); }
    // The identity() of the list the index was built from (what a store's patch names as its base).
    const void* builtFromData() const { return m_reservations.identity(); }

    friend bool operator==(const RackIndex& a, const RackIndex& b)
    {
        return a.m_reservations.size() == b.m_reservations.size() && a.m_rooms == b.m_rooms;
    }

    // "yyyy-MM-dd" at the start of the text as a Julian day, or 0 when it is not a date.
    static qint64 dayOf(const QString& stored);

private:
    struct Entry {
        qint64 in;
        qint64 out;
        int order;
        bool operator==(const Entry&) const = default;
    };
    struct Room {
        QList<Entry> entries; // by check-in
        qint64 longest = 0;   // nights of the longest entry
        bool operator==(const Room&) const = default;
    };
    void add(const Reservation& stay, int order, bool sorted);
    DayRows<Reservation> m_reservations;
    QHash<QString, Room> m_rooms;
};
