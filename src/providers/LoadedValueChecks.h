#pragma once

#include "models/Payment.h"
#include "models/Property.h"
#include "models/Reservation.h"
#include "models/Room.h"
#include "models/RoomType.h"

#include <QMap>
#include <QString>

// Values of the right type that no stay or setting can have: the full load's readers take a row's
// types, these take what the rest of the program relies on (a party of at least one adult, nights
// that are the dates' difference, amounts received that are neither negative nor beyond what the
// forms take, numeric settings within their domains). Each throws RecordError naming the table,
// the row and the column of the first value out of bounds, as a damaged value is reported.
//
// What earlier versions stored through their own rules stays good: a date block (and a lifted one)
// has no persons; a stay that ends the day it starts counts one night; nights counted in whole
// 24-hour periods between the chosen moments may be one fewer than the dates' difference; a typed
// nightly rate (and so a stay's total) may be below zero; a flag holds any text; a number setting
// left blank, or holding text that is no number of its kind, reads as its default (the text is
// logged). Numbers with a domain (rates, capacities, percentages,
// counters) are checked against the one table of domains (ValueDomains).
namespace LoadedValueChecks {

void checkReservation(const Reservation& reservation);
void checkPayment(const Payment& payment);
void checkProperty(const Property& property);
void checkRoom(const Room& room);
void checkRoomType(const RoomType& type);
// The settings the getters read as numbers (integer and decimal keys): each number within its
// domain; text that is none reads as the default, and is logged.
void checkSettings(const QMap<QString, QString>& settings);

} // namespace LoadedValueChecks
