#include "providers/DayFigures.h"

#include "models/CashRules.h"
#include "models/Money.h"
#include "models/ReportFigures.h"
#include "providers/BookingRules.h"

#include <QSet>

namespace DayFigures {

namespace {

bool isPreReservation(const Reservation& reservation)
{
    return reservation.status == QLatin1String("pre_reservation");
}

bool isBooking(const Reservation& reservation)
{
    return reservation.status != QLatin1String("pre_reservation") && reservation.status != QLatin1String("blocked") &&
           reservation.status != QLatin1String("cancelled");
}

QString digitsOf(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    return digits;
}

} // namespace

bool isBotMade(const Reservation& reservation)
{
    if (reservation.origin == QLatin1String("bot_whatsapp"))
        return true;
    if (!reservation.notes)
        return false;
    const QString notes = reservation.notes->toLower();
    return notes.contains(QLatin1String("whatsapp")) || notes.contains(QLatin1String("bot"));
}

Stays staysOf(const DayRows<Reservation>& reservations, const QString& day)
{
    Stays figures;
    figures.day = day;
    QSet<QString> phones;
    for (const Reservation& r : reservations) {
        const bool createdToday = r.createdAt.startsWith(day);
        const bool arrivesToday = r.checkInDate == day;
        if (arrivesToday && r.status == QLatin1String("confirmed"))
            ++figures.checkIns;
        if (r.checkOutDate == day && r.status == QLatin1String("checked_in"))
            ++figures.checkOuts;
        if (createdToday) {
            const bool bot = isBotMade(r);
            if (isPreReservation(r))
                ++(bot ? figures.botPreReservations : figures.doorPreReservations);
            else if (isBooking(r))
                ++(bot ? figures.botReservations : figures.doorReservations);
        }
        if (createdToday || arrivesToday) {
            const QString digits = digitsOf(r.guestPhone);
            if (!digits.isEmpty())
                phones.insert(digits);
        }
    }
    figures.contactPhones = static_cast<int>(phones.size());
    figures.checkedInRevenue = ReportFigures::checkedInRevenue(reservations);
    figures.longestHold = BookingRules::longestHold(reservations);
    return figures;
}

Income incomeOf(const DayRows<Payment>& payments, const QString& day)
{
    Income figures;
    figures.day = day;
    double total = 0.0;
    for (const Payment& payment : payments) {
        if (payment.date.startsWith(day))
            total += payment.amountUsd;
    }
    figures.incomeUsd = Money::round2(total);
    figures.cashBook = CashBook::totals(payments);
    figures.undated = CashRules::undatedPositions(payments);
    return figures;
}

} // namespace DayFigures
