#pragma once

#include "models/JsonText.h"
#include "models/Reservation.h"
#include "providers/StoreRequests.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <optional>

class TaveloProvider;

// Bookings that a WhatsApp conversation reaches: the booking tag in the agent's answer, the
// heuristic reading of a conversation without one, and their execution through the store.
namespace BotBookings {

// The booking tags of an agent's answer, in the spellings an agent writes them: the name
// PRE_RESERVA_JSON in any letter case, full-width or not, with blanks, line breaks, invisible
// characters, "_" or "-" between its letters; an optional "[" before it, an optional ":" or "="
// after it (full-width too), a value and, after an opening "[", the closing "]". The value is read
// as one JSON value (braces, brackets and quotes inside JSON strings are not counted) or, when it
// opens none, as the text up to the "]" (without brackets, the rest of the answer). A tag whose
// value never closes, or that opened with "[" and no "]" follows, is still a tag: the answer is
// cut at its marker, so that nothing of it reaches the guest. One pass over the answer.
struct TagScan {
    // The answer without its tags (trimmed).
    QString reply;
    // The value text of each tag, in order; at most kMaxTags of them.
    QStringList values;
    // Tags beyond kMaxTags that asked for something (not blank, {} or []), not read.
    int dropped = 0;
};
inline constexpr int kMaxTags = 5;
TagScan scanTags(const QString& reply);

// Whether the agent's reply tells the guest that a booking was made ("quedó registrada", "ha sido
// confirmada", "reserva confirmada", "hemos registrado"…): such a reply never goes out alone when
// nothing was stored.
bool saysBooked(const QString& reply);

// One conversation entry ({"role", "text"}).
struct HistoryEntry {
    QString role;
    QString text;
};

// Booking data in the tag's shape from the conversation, or none when the reply does not read
// like a booking confirmation or no room can be named.
std::optional<OrderedJson> extractFromConversation(const QList<HistoryEntry>& history, const TaveloProvider& store,
                                                   const QString& contactName, const QString& reply,
                                                   const QString& currentText);

struct Created {
    QStringList codes;
    // Each room booked with its part of the party ("Habitación 203: 4 adultos, 1 niño"), in the
    // order of `codes`.
    QStringList rooms;
    QString status;
    // What the guest is told when nothing was booked (nothing stored then): the dates, the party,
    // the reported deposit or a field cannot be, the room asked for is taken or has no price, no
    // room is free, or the database stayed busy.
    std::optional<QString> refusal;
    // What the guest is told when only some of the rooms asked for were booked: which were left
    // out and why (the party then placed in the others).
    std::optional<QString> roomsLeftOut;
};

// Creates the guest and one reservation per requested room that is free and priced, all in one
// write; when none can be, nothing (not even the guest) is stored and `refusal` says why. None
// only without a store. A write refused because the database is busy is tried once more; other
// store errors propagate.
QCoro::Task<std::optional<Created>> create(OrderedJson data, QString phone, TaveloProvider* store,
                                           QString contactName, std::optional<QString> receiptPath);

} // namespace BotBookings
