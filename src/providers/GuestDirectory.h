#pragma once

#include "models/Guest.h"

#include <QString>

// The guest directory's search rule, the same as the database's guest search: a text that is not
// blank, trimmed, must occur (SQL LIKE) in the first name, last name, document number or phone.
namespace GuestDirectory {

// `pattern` as ReservationDirectory::searchPattern() gives it; empty accepts every guest.
bool accepts(const Guest& guest, const QString& pattern);

} // namespace GuestDirectory
