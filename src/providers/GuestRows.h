#pragma once

#include "models/Guest.h"
#include "providers/StoreRequests.h"

// The row a new guest is stored as: a fresh id, the typed fields and both stamps at `stamp`.
Guest guestRowOf(const NewGuest& guest, const QString& stamp);
