#include "providers/RackIndex.h"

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

void RackIndex::rebuild(const QList<Reservation>& reservations)
{
    m_reservations = reservations;
    m_rooms.clear();
    for (qsizetype i = 0; i < m_reservations.size(); ++i) {
        const Reservation& stay = m_reservations.at(i);
        if (stay.status == QLatin1String("cancelled"))
            continue;
        const qint64 in = dayOf(stay.checkInDate);
        const qint64 out = dayOf(stay.checkOutDate);
        if (in == 0 || out <= in)
            continue;
        Room& room = m_rooms[stay.roomId];
        room.entries.append({in, out, static_cast<int>(i)});
        room.longest = std::max(room.longest, out - in);
    }
    for (Room& room : m_rooms) {
        std::sort(room.entries.begin(), room.entries.end(),
                  [](const Entry& a, const Entry& b) { return a.in < b.in || (a.in == b.in && a.order < b.order); });
    }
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
