#pragma once

#include "models/Payment.h"
#include "models/Reservation.h"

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
// left blank reads as its default.
namespace LoadedValueChecks {

void checkReservation(const Reservation& reservation);
void checkPayment(const Payment& payment);
// The settings the getters read as numbers (integer and decimal keys).
void checkSettings(const QMap<QString, QString>& settings);

} // namespace LoadedValueChecks
