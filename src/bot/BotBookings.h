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
    // What the guest is told when nothing was booked because the dates, the party or the
    // reported deposit cannot be (nothing stored then).
    std::optional<QString> refusal;
};

// Creates the guest and one reservation per requested room that is free and priced, all in one
// write. None when no room could be chosen at all (then nothing, not even the guest, is stored).
// Store errors propagate.
QCoro::Task<std::optional<Created>> create(OrderedJson data, QString phone, TaveloProvider* store,
                                           QString contactName, std::optional<QString> receiptPath);

} // namespace BotBookings
