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
// that are the dates' difference, amounts received that are not negative, numeric settings that
// read as numbers). Each throws RecordError naming the table, the row and the column of the first
// value out of bounds, as a damaged value is reported.
//
// What earlier versions stored through their own rules stays good: a date block (and a lifted one)
// has no persons; a stay that ends the day it starts counts one night; nights counted in whole
// 24-hour periods between the chosen moments may be one fewer than the dates' difference; a typed
// nightly rate (and so a stay's total) may be below zero; a flag holds any text; a number setting
// left blank reads as its default. Numbers with a domain (rates, capacities, percentages,
// counters) are checked against the one table of domains (ValueDomains).
namespace LoadedValueChecks {

void checkReservation(const Reservation& reservation);
void checkPayment(const Payment& payment);
void checkProperty(const Property& property);
void checkRoom(const Room& room);
void checkRoomType(const RoomType& type);
// The settings the getters read as numbers (integer and decimal keys), each within its domain.
void checkSettings(const QMap<QString, QString>& settings);

} // namespace LoadedValueChecks
