#pragma once

#include "models/JsonText.h"
#include "models/Reservation.h"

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

// The agent's answer with every [PRE_RESERVA_JSON: {...}] tag taken out (trimmed), and the
// object text of the first tag. Braces inside JSON strings are not counted.
struct TagScan {
    QString reply;
    std::optional<QString> firstObject;
};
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
