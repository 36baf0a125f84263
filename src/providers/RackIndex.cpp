#include "providers/RackIndex.h"

#include "providers/OffThreadRelease.h"

#include <algorithm>
#include <functional>
#include <span>

qint64 RackIndex::dayOf(const QString& stored)
{
    if (stored.size() < 10 || stored.at(4) != QLatin1Char('-') || stored.at(7) != QLatin1Char('-'))
        return 0;
    auto number = [&stored](int from, int length) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            const char16_t c = stored.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    if (year < 0 || month < 0 || day < 0)
        return 0;
    const QDate date(year, month, day);
    return date.isValid() ? date.toJulianDay() : 0;
}

namespace {
// The rows of `day` in a list sorted latest check-in first (none when it has none).
std::span<const Reservation> rowsOn(const DayRows<Reservation>& list, const QString& day)
{
    const qsizetype block = list.blockOf(day);
    if (block >= list.dayCount() || list.dayAt(block) != day)
        return {};
    return {&list.at(list.dayStart(block)), size_t(list.dayRows(block))};
}

// Whether the rack shows a stay the same way: its days, room and status, and what its cells say.
bool showsAlike(const Reservation& a, const Reservation& b)
{
    return a.id == b.id && a.roomId == b.roomId && a.status == b.status && a.checkInDate == b.checkInDate &&
           a.checkOutDate == b.checkOutDate && a.guestName == b.guestName && a.notes == b.notes && a.planId == b.planId;
}

// Adds the rooms whose days may show differently once the rows of one check-in date, `before`,
// are read again as `after`: those of rows that came, went or changed, and every room of the date
// when the rows that stayed changed their order (the first in the list wins a day).
void touchedRooms(std::span<const Reservation> before, std::span<const Reservation> after, QSet<QString>& touched)
{
    QStringList keptBefore;
    QStringList keptAfter;
    for (const Reservation& old : before) {
        const auto same =
            std::find_if(after.begin(), after.end(), [&old](const Reservation& row) { return row.id == old.id; });
        if (same == after.end()) {
            touched.insert(old.roomId);
            continue;
        }
        keptBefore << old.id;
        if (!showsAlike(old, *same)) {
            touched.insert(old.roomId);
            touched.insert(same->roomId);
        }
    }
    for (const Reservation& row : after) {
        if (keptBefore.contains(row.id))
            keptAfter << row.id;
        else
            touched.insert(row.roomId);
    }
    if (keptBefore != keptAfter) {
        for (const Reservation& row : after)
            touched.insert(row.roomId);
    }
}

// The nights a stay fills on the rack, [in, out) as Julian days; empty for a cancelled stay and
// for dates that cannot be read.
std::pair<qint64, qint64> nightsOf(const Reservation& stay)
{
    if (stay.status == QLatin1String("cancelled"))
        return {0, 0};
    const qint64 in = RackIndex::dayOf(stay.checkInDate);
    const qint64 out = RackIndex::dayOf(stay.checkOutDate);
    if (in == 0 || out <= in)
        return {0, 0};
    return {in, out};
}
} // namespace

bool RackIndex::listedBefore(const Entry& entry, const Entry& other)
{
    if (entry.in != other.in)
        return entry.in > other.in;
    const int days = QString::compare(entry.row->checkInDate, other.row->checkInDate);
    if (days != 0)
        return days > 0;
    // Rows of one check-in date lie together in one array, in table order.
    return std::less<const Reservation*>()(entry.row, other.row);
}

bool RackIndex::indexedBefore(const Entry& entry, const Entry& other)
{
    return entry.in < other.in || (entry.in == other.in && listedBefore(entry, other));
}

void RackIndex::add(const Reservation& stay, bool sorted)
{
    const auto [in, out] = nightsOf(stay);
    if (in == 0)
        return;
    Room& room = m_rooms[stay.roomId];
    const Entry entry{in, out, &stay};
    if (sorted)
        room.entries.insert(std::upper_bound(room.entries.begin(), room.entries.end(), entry, indexedBefore), entry);
    else
        room.entries.append(entry);
    ++room.lengths[out - in];
    room.longest = std::max(room.longest, out - in);
}

void RackIndex::remove(const Reservation& stay)
{
    const auto [in, out] = nightsOf(stay);
    if (in == 0)
        return;
    const auto room = m_rooms.find(stay.roomId);
    if (room == m_rooms.end())
        return;
    QList<Entry>& entries = room->entries;
    const auto first = std::lower_bound(entries.begin(), entries.end(), in,
                                        [](const Entry& entry, qint64 day) { return entry.in < day; });
    const auto found = std::find_if(first, entries.end(), [&stay, in](const Entry& entry) {
        return entry.in != in || entry.row == &stay;
    });
    if (found == entries.end() || found->row != &stay)
        return;
    entries.erase(found);
    const auto length = room->lengths.find(out - in);
    if (length != room->lengths.end() && --length->second == 0)
        room->lengths.erase(length);
    room->longest = room->lengths.empty() ? 0 : room->lengths.rbegin()->first;
    if (entries.isEmpty())
        m_rooms.erase(room);
}

RackIndex::~RackIndex()
{
    releaseOffThread(std::move(m_reservations));
}

void RackIndex::rebuild(const DayRows<Reservation>& reservations)
{
    // The list replaced may be the last copy of a history the store has let go.
    releaseOffThread(std::exchange(m_reservations, reservations));
    m_rooms.clear();
    for (const Reservation& stay : std::as_const(m_reservations))
        add(stay, false);
    for (Room& room : m_rooms)
        std::sort(room.entries.begin(), room.entries.end(), indexedBefore);
}

QSet<QString> RackIndex::patch(const DayRows<Reservation>& reservations, const QStringList& checkInDates)
{
    QStringList days = checkInDates;
    days.removeDuplicates();
    QSet<QString> touched;
    // The entries of the rows read again go first, while the rows they point at are still held;
    // then those of their new rows come in.
    for (const QString& day : std::as_const(days)) {
        const std::span<const Reservation> before = rowsOn(m_reservations, day);
        touchedRooms(before, rowsOn(reservations, day), touched);
        for (const Reservation& stay : before)
            remove(stay);
    }
    releaseOffThread(std::exchange(m_reservations, reservations));
    for (const QString& day : std::as_const(days)) {
        for (const Reservation& stay : rowsOn(m_reservations, day))
            add(stay, true);
    }
    return touched;
}

const Reservation* RackIndex::at(const QString& roomId, const QDate& day) const
{
    const auto found = m_rooms.constFind(roomId);
    if (found == m_rooms.constEnd() || !day.isValid())
        return nullptr;
    const qint64 julian = day.toJulianDay();
    const QList<Entry>& entries = found->entries;
    // Entries that start after the day cannot hold it; those that start more than the longest
    // stay before it have ended.
    auto it = std::upper_bound(entries.cbegin(), entries.cend(), julian,
                               [](qint64 value, const Entry& entry) { return value < entry.in; });
    const Entry* best = nullptr;
    while (it != entries.cbegin()) {
        --it;
        if (it->in < julian - found->longest)
            break;
        if (it->out > julian && (!best || listedBefore(*it, *best)))
            best = &*it;
    }
    return best ? best->row : nullptr;
}

qint64 RackIndex::longestNights() const
{
    qint64 longest = 0;
    for (const Room& room : m_rooms)
        longest = std::max(longest, room.longest);
    return longest;
}
