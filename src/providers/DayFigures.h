#pragma once

#include "models/CashBook.h"
#include "models/DayRows.h"
#include "models/Payment.h"
#include "models/Reservation.h"

#include <QHash>
#include <QList>
#include <QMap>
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
    // What a write's patch needs to change the figures above by its rows alone: how many stays
    // count each phone, how many stays are checked in, how many holding stays span each length.
    QHash<QString, int> phoneStays;
    qsizetype checkedInStays = 0;
    QMap<int, qsizetype> holds;
};

// Where a method's first row lies in the payments list: the day it is filed under and its place
// among that day's rows.
struct FirstRow {
    QString day;
    qsizetype row = 0;
};

// From the complete payments list.
struct Income {
    QString day;
    double incomeUsd = 0.0;    // rounded to cents
    CashBook::Totals cashBook; // every payment, whatever its day
    QList<qsizetype> undated;  // positions of the payments whose date is shorter than a day
    QHash<QString, qsizetype> methodPayments; // how many payments each method has
    QHash<QString, FirstRow> methodFirstRows; // each method's first row (the cash book's order)
    qsizetype rows = 0;        // the rows of the list counted
};

Stays staysOf(const DayRows<Reservation>& reservations, const QString& day);
Income incomeOf(const DayRows<Payment>& payments, const QString& day);

// The figures of `figures.day` after a write replaced the rows `before` by `after` (the rows of the
// days it read again, as they were and as they are): only those rows are counted, so the cost
// follows the write, not the history. The result equals staysOf over the patched list (sums of
// amounts up to the last bits of their rounding).
void patchStays(Stays& figures, const QList<Reservation>& before, const QList<Reservation>& after);
// The same for the payments; `patched` is the list after the write. The day's income is summed
// again over that day's rows; the undated positions after a replaced day move by the rows it gained
// or lost, and a replaced undated day's rows take its new positions; the methods' order follows
// their first rows, looked for past the replaced days only when a method's first day lost its
// last row of that method. The methods are counted anew over the list only when one appears or
// goes, and everything is when the figures are not of the list the write patched.
void patchIncome(Income& figures, const DayRows<Payment>& patched, const QList<Payment>& before,
                 const QList<Payment>& after);

// The bot's bookings, including those that only mention it in their notes ("robot" counts too).
bool isBotMade(const Reservation& reservation);

} // namespace DayFigures
