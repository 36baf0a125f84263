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

QString searchPattern(const QString& search)
{
    const QString trimmed = search.trimmed();
    return trimmed.isEmpty() ? QString() : QLatin1Char('%') + trimmed + QLatin1Char('%');
}

bool accepts(const Reservation& reservation, const QString& status, const QString& pattern)
{
    if (status != QLatin1String("all") && reservation.status != status)
        return false;
    return pattern.isEmpty() || likeMatches(reservation.reservationCode, pattern)
           || likeMatches(reservation.guestName, pattern) || likeMatches(reservation.roomNumber, pattern);
}

QList<Reservation> narrow(const QList<Reservation>& all, const QString& status, const QString& search)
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
