#include "providers/RackIndex.h"

#include "providers/OffThreadRelease.h"

#include <algorithm>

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
bool entryBefore(qint64 aIn, int aOrder, qint64 bIn, int bOrder)
{
    return aIn < bIn || (aIn == bIn && aOrder < bOrder);
}

// The rows of `day` in a list sorted latest check-in first: [first, second).
std::pair<qsizetype, qsizetype> blockOf(const DayRows<Reservation>& list, const QString& day)
{
    const auto later = [](const Reservation& stay, const QString& key) { return QString::compare(stay.checkInDate, key) > 0; };
    const auto first = std::lower_bound(list.cbegin(), list.cend(), day, later);
    auto last = first;
    while (last != list.cend() && last->checkInDate == day)
        ++last;
    return {first - list.cbegin(), last - list.cbegin()};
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
void touchedRooms(const QList<Reservation>& before, const QList<Reservation>& after, QSet<QString>& touched)
{
    QStringList keptBefore;
    QStringList keptAfter;
    for (const Reservation& old : before) {
        const auto same = std::find_if(after.cbegin(), after.cend(), [&old](const Reservation& row) { return row.id == old.id; });
        if (same == after.cend()) {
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
} // namespace

void RackIndex::add(const Reservation& stay, int order, bool sorted)
{
    if (stay.status == QLatin1String("cancelled"))
        return;
    const qint64 in = dayOf(stay.checkInDate);
    const qint64 out = dayOf(stay.checkOutDate);
    if (in == 0 || out <= in)
        return;
    Room& room = m_rooms[stay.roomId];
    const Entry entry{in, out, order};
    if (sorted) {
        const auto at = std::upper_bound(room.entries.begin(), room.entries.end(), entry, [](const Entry& a, const Entry& b) {
            return entryBefore(a.in, a.order, b.in, b.order);
        });
        room.entries.insert(at, entry);
    } else {
        room.entries.append(entry);
    }
    room.longest = std::max(room.longest, out - in);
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
    int order = 0;
    for (const Reservation& stay : std::as_const(m_reservations))
        add(stay, order++, false);
    for (Room& room : m_rooms) {
        std::sort(room.entries.begin(), room.entries.end(),
                  [](const Entry& a, const Entry& b) { return entryBefore(a.in, a.order, b.in, b.order); });
    }
}

QSet<QString> RackIndex::patch(const DayRows<Reservation>& reservations, const QStringList& checkInDates)
{
    struct Block {
        qsizetype oldFirst, oldLast, newFirst, newLast;
    };
    QStringList days = checkInDates;
    std::sort(days.begin(), days.end(), [](const QString& a, const QString& b) { return QString::compare(a, b) > 0; });
    days.erase(std::unique(days.begin(), days.end()), days.end());
    QList<Block> blocks;
    QSet<QString> touched;
    for (const QString& day : std::as_const(days)) {
        const auto [oldFirst, oldLast] = blockOf(m_reservations, day);
        const auto [newFirst, newLast] = blockOf(reservations, day);
        blocks.append({oldFirst, oldLast, newFirst, newLast});
        touchedRooms(m_reservations.mid(oldFirst, oldLast - oldFirst), reservations.mid(newFirst, newLast - newFirst),
                     touched);
    }

    // Entries of the blocks go; the others move by what the blocks before them grew or shrank.
    for (auto room = m_rooms.begin(); room != m_rooms.end();) {
        bool shortened = false;
        QList<Entry>& entries = room->entries;
        qsizetype kept = 0;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            Entry entry = entries.at(i);
            qsizetype shift = 0;
            bool dropped = false;
            for (const Block& block : std::as_const(blocks)) {
                if (entry.order < block.oldFirst)
                    break;
                if (entry.order < block.oldLast) {
                    dropped = true;
                    break;
                }
                shift += (block.newLast - block.newFirst) - (block.oldLast - block.oldFirst);
            }
            if (dropped) {
                shortened = shortened || entry.out - entry.in == room->longest;
                continue;
            }
            entry.order += static_cast<int>(shift);
            entries[kept++] = entry;
        }
        entries.resize(kept);
        if (entries.isEmpty()) {
            room = m_rooms.erase(room);
            continue;
        }
        if (shortened) {
            room->longest = 0;
            for (const Entry& entry : std::as_const(entries))
                room->longest = std::max(room->longest, entry.out - entry.in);
        }
        ++room;
    }

    releaseOffThread(std::exchange(m_reservations, reservations));
    for (const Block& block : std::as_const(blocks)) {
        for (qsizetype i = block.newFirst; i < block.newLast; ++i)
            add(m_reservations.at(i), static_cast<int>(i), true);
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
    int best = -1;
    while (it != entries.cbegin()) {
        --it;
        if (it->in < julian - found->longest)
            break;
        if (it->out > julian && (best < 0 || it->order < best))
            best = it->order;
    }
    return best < 0 ? nullptr : &m_reservations.at(best);
}

qint64 RackIndex::longestNights() const
{
    qint64 longest = 0;
    for (const Room& room : m_rooms)
        longest = std::max(longest, room.longest);
    return longest;
}
