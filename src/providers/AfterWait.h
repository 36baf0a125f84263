#pragma once

#include "core/database/AppDatabase.h"

#include <QPointer>

// After every wait inside the store or one of its parts, the part may be gone (the window closed
// and took the store with it); its guard is checked before any member is read, and nothing of
// it is touched once it is gone. A write whose job had not been posted when its part went is not
// made, and its caller hears so, as from a job on a closed connection.
template <typename Part>
void refuseIfGone(const QPointer<Part>& self)
{
    if (!self)
        throw DatabaseClosedError();
}
