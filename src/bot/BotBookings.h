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

// The booking tags of an agent's answer. A tag is "[", the name PRE_RESERVA_JSON in any letter
// case, ":" (blanks allowed around each), a value and "]". The value is read as one JSON value
// (braces, brackets and quotes inside JSON strings are not counted) or, when it opens none, as the
// text up to the "]". A tag whose value never closes, or that no "]" follows, is still a tag: the
// answer is cut at its marker, so that nothing of it reaches the guest. One pass over the answer.
struct TagScan {
    // The answer without its tags (trimmed).
    QString reply;
    // The value text of each tag, in order; at most kMaxTags of them.
    QStringList values;
    // Tags beyond kMaxTags, not read.
    int dropped = 0;
};
inline constexpr int kMaxTags = 5;
TagScan scanTags(const QString& reply);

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

// Why a booking from outside stored nothing, named room by room, as the bot and the local API
// both tell it (BookingRules::roomRefusal over the booking's stays and the names no room has).
QString roomRefusal(const NewBooking& booking, const QStringList& unknownRooms);

struct Created {
    QStringList codes;
    QString status;
    // What the guest is told when nothing was booked (nothing stored then): the dates, the party,
    // the reported deposit or a field cannot be, the room asked for is taken or has no price, no
    // room is free, or the database stayed busy.
    std::optional<QString> refusal;
    // What the guest is told when only some of the rooms asked for were booked.
    std::optional<QString> roomsLeftOut;
};

// Creates the guest and one reservation per requested room that is free and priced, all in one
// write; when none can be, nothing (not even the guest) is stored and `refusal` says why. None
// only without a store. A write refused because the database is busy is tried once more; other
// store errors propagate.
QCoro::Task<std::optional<Created>> create(OrderedJson data, QString phone, TaveloProvider* store,
                                           QString contactName, std::optional<QString> receiptPath);

} // namespace BotBookings
