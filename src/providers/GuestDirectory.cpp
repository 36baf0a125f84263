#include "providers/GuestDirectory.h"

#include "providers/ReservationDirectory.h"

namespace GuestDirectory {

bool accepts(const Guest& guest, const QString& pattern)
{
    using ReservationDirectory::likeMatches;
    return pattern.isEmpty() || likeMatches(guest.firstName, pattern) || likeMatches(guest.lastName, pattern)
           || likeMatches(guest.documentNumber, pattern) || likeMatches(guest.phone, pattern);
}

} // namespace GuestDirectory
