#pragma once

#include "models/JsonText.h"
#include "providers/BookingRules.h"

#include <QString>

#include <optional>

// The longest text that a booking from outside (the local API, the bot's booking tag) may carry
// in each guest field, and the kind of value it must be; anything else is refused before a row
// is written (a name of megabytes would be stored, sent in the notices and read back in every
// list for good).
namespace BookingTextLimits {

struct Field {
    const char* key;
    int maxLength; // characters, after trimming where the field is trimmed
    bool trimmed;
    // Names must be JSON text; the other fields may also be numbers (a document, a phone).
    bool textOnly = false;
};

// The local API's fields: names, document, phone, e-mail and the guest's notes, with their limits.
const QList<Field>& fields();
// The booking tag's fields: the API's and the tag's own (other spellings of the guest's notes,
// the birth date, the reservation's notes and the payment reference).
const QList<Field>& tagFields();
// A companion's fields in the booking tag.
const QList<Field>& companionFields();

// The refusal message for the first field of `body` that is too long or of the wrong kind, or
// none. A missing or null field is not looked at.
std::optional<QString> refusal(const OrderedJson& body);
std::optional<QString> refusal(const OrderedJson& body, const QList<Field>& fields);

// The stay fields of a body (the local API's, the bot's booking tag) for BookingRules:
// "check_in", "check_out" as text, "adults", "children" as whole numbers (a JSON number without a
// fraction, or text holding one).
BookingRules::OutsideFields outsideFields(const OrderedJson& body);

} // namespace BookingTextLimits
