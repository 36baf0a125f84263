#include "providers/ReservationDirectory.h"

#include "models/TextFold.h"

namespace ReservationDirectory {

QString searchPattern(const QString& search)
{
    const QString trimmed = search.trimmed();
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
        if (wanted && at % checkEvery == 0 && wanted->load(std::memory_order_relaxed) != ask)
            return {};
        if (accepts(*it, status, pattern))
            places.append(at);
    }
    places.squeeze();
    return Rows(all, std::move(places));
}

} // namespace ReservationDirectory
