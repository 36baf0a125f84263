#pragma once

#include "models/JsonText.h"

#include <QString>

#include <optional>

// The longest text that a booking from the local API may carry in each guest field; anything
// longer is refused before a row is written (a name of megabytes would be stored and read back
// in every list for good).
namespace BookingTextLimits {

struct Field {
    const char* key;
    int maxLength; // characters, after trimming where the field is trimmed
    bool trimmed;
};

// Names, document, phone, e-mail and the guest's notes, with their limits.
const QList<Field>& fields();

// The refusal message for the first field of `body` over its limit, or none.
std::optional<QString> refusal(const OrderedJson& body);

} // namespace BookingTextLimits
