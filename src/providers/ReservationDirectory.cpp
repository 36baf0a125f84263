#include "providers/ReservationDirectory.h"

namespace ReservationDirectory {

namespace {
char16_t fold(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') ? static_cast<char16_t>(u + 32) : u;
}
} // namespace

bool likeMatches(const QString& text, const QString& pattern)
{
    // Greedy wildcard match with one backtrack point for the last "%".
    qsizetype t = 0;
    qsizetype p = 0;
    qsizetype starP = -1;
    qsizetype starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern.at(p) == QLatin1Char('%')) {
            starP = p++;
            starT = t;
        } else if (p < pattern.size()
                   && (pattern.at(p) == QLatin1Char('_') || fold(pattern.at(p)) == fold(text.at(t)))) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('%'))
        ++p;
    return p == pattern.size();
}

QList<Reservation> narrow(const QList<Reservation>& all, const QString& status, const QString& search)
{
    const bool byStatus = status != QLatin1String("all");
    const QString trimmed = search.trimmed();
    if (!byStatus && trimmed.isEmpty())
        return all;
    const QString pattern = QLatin1Char('%') + trimmed + QLatin1Char('%');
    QList<Reservation> result;
    for (const Reservation& reservation : all) {
        if (byStatus && reservation.status != status)
            continue;
        if (!trimmed.isEmpty() && !likeMatches(reservation.reservationCode, pattern)
            && !likeMatches(reservation.guestName, pattern) && !likeMatches(reservation.roomNumber, pattern))
            continue;
        result.append(reservation);
    }
    return result;
}

} // namespace ReservationDirectory
