#pragma once

#include "models/DayRows.h"
#include "models/Reservation.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <map>

// Which stay or block fills a room's day on the rack. Built once per reservation list (room ->
// its stays sorted by check-in), so a cell is found by a binary search, not by a scan of every
// reservation. An entry points at its row in the list the index holds: the store's list keeps a row
// where it is until its day is read again, so a write's patch touches only the rooms of the days it
// read again.
class RackIndex {
public:
    RackIndex() = default;
    explicit RackIndex(const DayRows<Reservation>& reservations) { rebuild(reservations); }
    RackIndex(const RackIndex&) = default;
    RackIndex(RackIndex&&) = default;
    RackIndex& operator=(const RackIndex&) = default;
    RackIndex& operator=(RackIndex&&) = default;
    ~RackIndex();

    void rebuild(const DayRows<Reservation>& reservations);
    // Moves the index to `reservations`, which is the list it was built from with the rows of
    // `checkInDates` read again as the store reads them (DayRows::replaceDay): every other day's
    // rows are the very rows of the list indexed, shared by both. Only the rows of those dates are
    // indexed anew, in the rooms they had or have; the cost follows them, not the history. The
    // result equals rebuild(reservations). Returns the rooms of the rows read again that came, went
    // or changed in what the rack shows of them (before and after): no other room's days show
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
        const Reservation* row; // in m_reservations
        bool operator==(const Entry&) const = default;
    };
    struct Room {
        QList<Entry> entries;          // by check-in, then in the list's order
        std::map<qint64, int> lengths; // how many entries last each number of nights
        qint64 longest = 0;            // nights of the longest entry
        bool operator==(const Room&) const = default;
    };
    // Whether the entry comes before `other` in the list's order (latest check-in first, then
    // table order within a day).
    static bool listedBefore(const Entry& entry, const Entry& other);
    static bool indexedBefore(const Entry& entry, const Entry& other);
    void add(const Reservation& stay, bool sorted);
    void remove(const Reservation& stay);
    DayRows<Reservation> m_reservations;
    QHash<QString, Room> m_rooms;
};
