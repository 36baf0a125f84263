#pragma once

#include "models/DayRows.h"
#include "models/Reservation.h"

#include <QList>
#include <QString>

// The reservations directory's narrowed view, computed from the store's complete list with the
// same rule as the database search: a status other than "all" must match exactly, and a search
// text that is not blank, trimmed, must occur in the code, the guest name or the room number.
// Matching follows SQL LIKE ("%" and "_" are wildcards), but letters compare without case and
// without accents, whatever the alphabet.
namespace ReservationDirectory {

DayRows<Reservation> narrow(const DayRows<Reservation>& all, const QString& status, const QString& search);

// The LIKE pattern of a search text: the trimmed text between "%" signs, folded as TextFold does
// (once for every row it is matched with), empty for a blank text.
QString searchPattern(const QString& search);
// The directory's rule for one row; `pattern` as searchPattern() gives it.
bool accepts(const Reservation& reservation, const QString& status, const QString& pattern);

} // namespace ReservationDirectory
