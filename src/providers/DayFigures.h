#pragma once

#include "models/CashBook.h"
#include "models/DayRows.h"
#include "models/Payment.h"
#include "models/Reservation.h"

#include <QList>
#include <QString>

// The day's figures that scan the large lists, computed once per list on the thread that built
// the list and kept beside it; the store's figure getters read them (and compute them anew only
// when the day has turned since).
namespace DayFigures {

// From the complete reservations list, for `day` ("YYYY-MM-DD").
struct Stays {
    QString day;
    int checkIns = 0;          // confirmed stays arriving that day
    int checkOuts = 0;         // checked-in stays leaving that day
    int doorPreReservations = 0;
    int botPreReservations = 0;
    int doorReservations = 0;
    int botReservations = 0;
    int contactPhones = 0;     // distinct phone digits of stays created or arriving that day
    double checkedInRevenue = 0.0; // whole-stay totals of the checked-in stays, whatever the day
    int longestHold = 0;       // BookingRules::longestHold of the list, whatever the day
};

// From the complete payments list.
struct Income {
    QString day;
    double incomeUsd = 0.0;    // rounded to cents
    CashBook::Totals cashBook; // every payment, whatever its day
    QList<qsizetype> undated;  // positions of the payments whose date is shorter than a day
};

Stays staysOf(const DayRows<Reservation>& reservations, const QString& day);
Income incomeOf(const DayRows<Payment>& payments, const QString& day);

// The bot's bookings, including those that only mention it in their notes ("robot" counts too).
bool isBotMade(const Reservation& reservation);

} // namespace DayFigures
