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

DayRows<Reservation> narrow(const DayRows<Reservation>& all, const QString& status, const QString& search)
{
    const QString pattern = searchPattern(search);
    if (status == QLatin1String("all") && pattern.isEmpty())
        return all;
    QList<Reservation> result;
    for (const Reservation& reservation : all) {
        if (accepts(reservation, status, pattern))
            result.append(reservation);
    }
    return result;
}

} // namespace ReservationDirectory
