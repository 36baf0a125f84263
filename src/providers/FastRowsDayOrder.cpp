#include "providers/FastRowsDayOrder.h"

#include "providers/RackIndex.h"

namespace FastRows {

SortKey sortKeyOf(const QString& text, qsizetype row)
{
    SortKey key;
    key.length = text.size();
    key.row = row;
    const ushort* units = text.utf16();
    for (qsizetype at = 0; at < std::min(key.length, kPackedUnits); ++at)
        key.words[static_cast<size_t>(at / 4)] |= quint64(units[at]) << (16 * (3 - at % 4));
    return key;
}

// The day a key spells as a Julian day, which orders as the texts do, for a key that is a real day
// in the usual form and nothing more; -1 for any other text (a stamp sorts after its bare day).
qint64 dayCountOf(const QString& text)
{
    const qint64 day = text.size() == 10 ? RackIndex::dayOf(text) : 0;
    return day > 0 ? day : -1;
}

// Latest day first, equal days in table order, when the days span at most four centuries: the
// rows are counted into one bucket per day, a stable sort in two passes over them (comparing the
// dates took as long as moving the records into place). False for a wider span.
bool latestDayFirst(const std::vector<quint32>& days, std::vector<quint32>& order)
{
    constexpr quint32 kMostDays = 400 * 366;
    if (days.empty())
        return true;
    const auto [first, last] = std::minmax_element(days.cbegin(), days.cend());
    if (*last - *first >= kMostDays)
        return false;
    const quint32 latest = *last;
    // Where each day's rows start, the latest day first.
    std::vector<quint32> starts(size_t(latest - *first) + 2, 0);
    for (const quint32 day : days)
        ++starts[size_t(latest - day) + 1];
    for (size_t bucket = 1; bucket < starts.size(); ++bucket)
        starts[bucket] += starts[bucket - 1];
    order.resize(days.size());
    for (size_t row = 0; row < days.size(); ++row)
        order[starts[size_t(latest - days[row])]++] = quint32(row);
    return true;
}

} // namespace FastRows
