#pragma once

#include "models/Reservation.h"

#include <QString>

// The two money lines of a reservation row in the front-desk lists: dollars with two decimals,
// bolívars at `rate` as whole numbers.
namespace ReservationAmounts {

// A balance above one cent is due; at most one cent (negative included) counts as paid.
bool balanceDue(const Reservation& reservation);
// "$120.00 · Bs. 4800"
QString amountLine(const Reservation& reservation, double rate);
// "Saldo: $100.00 (Bs. 4000)" while a balance is due; otherwise "Pagado (Bs. 4800)" with the
// paid amount, or plain "Pagado" when `paidInBolivars` is false.
QString balanceLine(const Reservation& reservation, double rate, bool paidInBolivars);

} // namespace ReservationAmounts
