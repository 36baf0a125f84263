#pragma once

#include "models/Reservation.h"

#include <QDate>
#include <QList>

#include <optional>
#include <stdexcept>

// One room holds one stay or block a night. A stay or block holds its room from its check-in
// day up to the day before its check-out, unless it was cancelled or has checked out; one
// stay's check-out day may be the next one's check-in day.
namespace StayOverlap {

bool holdsRoom(const Reservation& reservation);
// Whether the nights [in, out) and [otherIn, otherOut) share a night.
bool overlaps(const QDate& in, const QDate& out, const QDate& otherIn, const QDate& otherOut);
// The first stay or block of `stays` in that room that would share a night with [in, out),
// leaving out the reservation `ignoreId` (the one being moved).
std::optional<Reservation> conflict(const QList<Reservation>& stays, const QString& roomId, const QDate& in,
                                    const QDate& out, const QString& ignoreId = QString());
// The message that refuses a booking or block over `conflict`.
QString refusal(const Reservation& conflict);

} // namespace StayOverlap

// A store operation refused for a reason the user can act on; what() is the message to show.
class StayConflict : public std::runtime_error {
public:
    explicit StayConflict(const QString& message) : std::runtime_error(message.toStdString()) {}
};
