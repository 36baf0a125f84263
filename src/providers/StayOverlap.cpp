#include "providers/StayOverlap.h"

#include "models/CalendarDays.h"

namespace StayOverlap {

bool holdsRoom(const Reservation& reservation)
{
    return reservation.status != QLatin1String("cancelled") && reservation.status != QLatin1String("checked_out");
}

bool overlaps(const QDate& in, const QDate& out, const QDate& otherIn, const QDate& otherOut)
{
    if (!in.isValid() || !out.isValid() || !otherIn.isValid() || !otherOut.isValid())
        return false;
    return in < otherOut && otherIn < out;
}

std::optional<Reservation> conflict(const QList<Reservation>& stays, const QString& roomId, const QDate& in,
                                    const QDate& out, const QString& ignoreId)
{
    for (const Reservation& stay : stays) {
        if (stay.roomId != roomId || !holdsRoom(stay) || (!ignoreId.isEmpty() && stay.id == ignoreId))
            continue;
        if (overlaps(in, out, CalendarDays::fromStored(stay.checkInDate), CalendarDays::fromStored(stay.checkOutDate)))
            return stay;
    }
    return std::nullopt;
}

QString refusal(const Reservation& conflict)
{
    const bool block = conflict.status == QLatin1String("blocked");
    return QStringLiteral("La habitación ") + conflict.roomNumber +
           (block ? QStringLiteral(" está bloqueada del ") : QStringLiteral(" ya está reservada del ")) +
           conflict.checkInDate.left(10) + QStringLiteral(" al ") + conflict.checkOutDate.left(10) +
           QStringLiteral(" (") + conflict.reservationCode + QStringLiteral("). Elija otras fechas u otra habitación.");
}

} // namespace StayOverlap
