/*
 * Narrows the reservation list to the rows passing a status and a search text, as ascending places
 * in the shared list rather than copied records. A full scan builds such a view, and after a write
 * the patch carries its places over to the new list, matching again only the rows of the days
 * named. Both go through the same pattern and row test, so a patched view equals a fresh scan.
 */
#include "providers/ReservationDirectory.h"

#include "models/TextFold.h"

namespace ReservationDirectory {

QString searchPattern(const QString& search)
{
    const QString trimmed = search.trimmed();
    // " Ana " becomes "%ana%"; a blank text stays empty rather than "%%", which lets narrow() skip
    // the scan.
    return trimmed.isEmpty() ? QString() : TextFold::fold(QLatin1Char('%') + trimmed + QLatin1Char('%'));
}

bool accepts(const Reservation& reservation, const QString& status, const QString& pattern)
{
    if (status != QLatin1String("all") && reservation.status != status)
        return false;
    using TextFold::likeMatchesFolded;
    return pattern.isEmpty() || likeMatchesFolded(reservation.reservationCode, pattern)
           || likeMatchesFolded(reservation.guestName, pattern) || likeMatchesFolded(reservation.roomNumber, pattern);
}

Rows narrow(const DayRows<Reservation>& all, const QString& status, const QString& search,
            const std::atomic<quint64>* wanted, quint64 ask)
{
    const QString pattern = searchPattern(search);
    if (status == QLatin1String("all") && pattern.isEmpty())
        return Rows(all);
    // Asked again every so many rows: often enough that a keystroke typed on stops the scan it
    // overtook at once, seldom enough to cost nothing.
    constexpr qsizetype checkEvery = 4096;
    QList<qint32> places;
    qint32 at = 0;
    for (auto it = all.cbegin(), end = all.cend(); it != end; ++it, ++at) {
        // Also tested at row 0, so a scan overtaken while queued matches nothing. Relaxed order is
        // enough: only the number is compared, and no other data depends on it.
        if (wanted && at % checkEvery == 0 && wanted->load(std::memory_order_relaxed) != ask)
            return {};
        if (accepts(*it, status, pattern))
            places.append(at);
    }
    places.squeeze();
    return Rows(all, std::move(places));
}

namespace {

// Where `day`'s rows lie in `list`: their first place and count (none: where they would go).
std::pair<qsizetype, qsizetype> rangeOf(const DayRows<Reservation>& list, const QString& day)
{
    const qsizetype block = list.blockOf(day);
    if (block >= list.dayCount())
        return {list.size(), 0};
    // A missing day gets an empty range at its insertion point, so patched() can treat added and
    // emptied days alike.
    if (list.dayAt(block) != day)
        return {list.dayStart(block), 0};
    return {list.dayStart(block), list.dayRows(block)};
}

} // namespace

Rows patched(const Rows& shown, const DayRows<Reservation>& all, const QStringList& days, const QString& status,
             const QString& search)
{
    if (!shown.isNarrowed())
        return Rows(all);
    const QString pattern = searchPattern(search);
    const DayRows<Reservation>& before = shown.all();
    const QList<qint32>& places = shown.places();
    QList<qint32> result;
    result.reserve(places.size() + 8);
    qsizetype next = 0;
    qsizetype shift = 0;
    // Days must be distinct and in list order: `next` only moves forward, and a repeated day would
    // append its rows twice.
    for (const QString& day : days) {
        const auto [oldStart, oldCount] = rangeOf(before, day);
        for (; next < places.size() && places.at(next) < oldStart; ++next)
            result.append(qint32(places.at(next) + shift));
        // Drops the day's old places; its rows are matched afresh below.
        for (; next < places.size() && places.at(next) < oldStart + oldCount; ++next) {
        }
        const auto [newStart, newCount] = rangeOf(all, day);
        for (qsizetype at = newStart; at < newStart + newCount; ++at) {
            if (accepts(all.at(at), status, pattern))
                result.append(qint32(at));
        }
        // Already cumulative, since both ends count all earlier rows: a day at 10 growing from 3
        // rows to 5 gives 15 - 13 = 2, so old place 13 becomes 15.
        shift = (newStart + newCount) - (oldStart + oldCount);
    }
    for (; next < places.size(); ++next)
        result.append(qint32(places.at(next) + shift));
    return Rows(all, std::move(result));
}

} // namespace ReservationDirectory
