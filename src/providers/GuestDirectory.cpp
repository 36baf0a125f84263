#include "providers/GuestDirectory.h"

#include "models/TextFold.h"

namespace GuestDirectory {

bool accepts(const Guest& guest, const QString& pattern)
{
    using TextFold::likeMatchesFolded;
    // The document also as the rows show it, with its type ("V-LEG777").
    return pattern.isEmpty() || likeMatchesFolded(guest.firstName, pattern) ||
           likeMatchesFolded(guest.lastName, pattern) || likeMatchesFolded(guest.documentNumber, pattern) ||
           likeMatchesFolded(guest.fullDocument(), pattern) || likeMatchesFolded(guest.phone, pattern);
}

} // namespace GuestDirectory
