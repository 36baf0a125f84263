#include "providers/DayFigures.h"

#include "models/CashRules.h"
#include "models/Money.h"
#include "models/ReportFigures.h"
#include "providers/BookingRules.h"

#include <QDate>
#include <algorithm>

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

namespace {

// One stay counted in (+1) or out (-1) of the figures; the revenue is summed by the caller.
void countStay(Stays& figures, const Reservation& r, int sign)
{
    const QString& day = figures.day;
    const bool createdToday = r.createdAt.startsWith(day);
    const bool arrivesToday = r.checkInDate == day;
    if (arrivesToday && r.status == QLatin1String("confirmed"))
        figures.checkIns += sign;
    if (r.checkOutDate == day && r.status == QLatin1String("checked_in"))
        figures.checkOuts += sign;
    if (createdToday) {
        const bool bot = isBotMade(r);
        if (isPreReservation(r))
            (bot ? figures.botPreReservations : figures.doorPreReservations) += sign;
        else if (isBooking(r))
            (bot ? figures.botReservations : figures.doorReservations) += sign;
    }
    if (createdToday || arrivesToday) {
        const QString digits = digitsOf(r.guestPhone);
        if (!digits.isEmpty()) {
            int& stays = figures.phoneStays[digits];
            stays += sign;
            if (stays <= 0)
                figures.phoneStays.remove(digits);
        }
    }
    if (r.status == QLatin1String("checked_in"))
        figures.checkedInStays += sign;
    const int hold = BookingRules::holdNights(r);
    if (hold >= 0) {
        qsizetype& stays = figures.holds[hold];
        stays += sign;
        if (stays <= 0)
            figures.holds.remove(hold);
    }
}

void settleStays(Stays& figures)
{
    figures.contactPhones = static_cast<int>(figures.phoneStays.size());
    figures.longestHold = figures.holds.isEmpty() ? 0 : figures.holds.lastKey();
    if (figures.checkedInStays == 0)
        figures.checkedInRevenue = 0.0;
}

// The day's income: the rows dated that day lie together (the list is sorted by date).
double incomeOn(const DayRows<Payment>& payments, const QString& day)
{
    double total = 0.0;
    for (qsizetype block = payments.blockOf(day + QChar(0xFFFF)); block < payments.dayCount(); ++block) {
        if (!payments.dayAt(block).startsWith(day))
            break;
        const qsizetype first = payments.dayStart(block);
        for (qsizetype at = first; at < first + payments.dayRows(block); ++at)
            total += payments.at(at).amountUsd;
    }
    return Money::round2(total);
}

QList<qsizetype> undatedOf(const DayRows<Payment>& payments)
{
    QList<qsizetype> positions;
    for (qsizetype block = 0; block < payments.dayCount(); ++block) {
        if (payments.dayAt(block).size() >= 10)
            continue;
        const qsizetype first = payments.dayStart(block);
        for (qsizetype at = first; at < first + payments.dayRows(block); ++at)
            positions.append(at);
    }
    return positions;
}

void countMethods(Income& figures, const DayRows<Payment>& payments)
{
    figures.cashBook = CashBook::totals(payments);
    figures.methodPayments.clear();
    for (const Payment& payment : payments)
        ++figures.methodPayments[payment.method];
}

} // namespace

Stays staysOf(const DayRows<Reservation>& reservations, const QString& day)
{
    Stays figures;
    figures.day = day;
    for (const Reservation& r : reservations)
        countStay(figures, r, 1);
    figures.checkedInRevenue = ReportFigures::checkedInRevenue(reservations);
    settleStays(figures);
    return figures;
}

void patchStays(Stays& figures, const QList<Reservation>& before, const QList<Reservation>& after)
{
    for (const Reservation& r : before) {
        countStay(figures, r, -1);
        if (r.status == QLatin1String("checked_in"))
            figures.checkedInRevenue -= r.totalAmount;
    }
    for (const Reservation& r : after) {
        countStay(figures, r, 1);
        if (r.status == QLatin1String("checked_in"))
            figures.checkedInRevenue += r.totalAmount;
    }
    settleStays(figures);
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
    countMethods(figures, payments);
    figures.undated = CashRules::undatedPositions(payments);
    return figures;
}

void patchIncome(Income& figures, const DayRows<Payment>& patched, const QList<Payment>& before,
                 const QList<Payment>& after)
{
    figures.incomeUsd = incomeOn(patched, figures.day);
    figures.undated = undatedOf(patched);
    CashBook::Totals& totals = figures.cashBook;
    QSet<QString> touched;
    const auto add = [&](const Payment& payment, int sign) {
        totals.grandUsd += sign * payment.amountUsd;
        figures.methodPayments[payment.method] += sign;
        touched.insert(payment.method);
        for (CashBook::MethodTotal& method : totals.methods) {
            if (method.method == payment.method) {
                method.usd += sign * payment.amountUsd;
                break;
            }
        }
    };
    for (const Payment& payment : before)
        add(payment, -1);
    for (const Payment& payment : after)
        add(payment, 1);
    bool methodsChanged = false;
    for (const QString& method : std::as_const(touched)) {
        const bool listed = std::any_of(totals.methods.cbegin(), totals.methods.cend(),
                                        [&method](const CashBook::MethodTotal& m) { return m.method == method; });
        if (figures.methodPayments.value(method) <= 0 || !listed)
            methodsChanged = true;
    }
    if (methodsChanged) {
        // A method came or went: counted anew (rare: a method is named once and kept).
        countMethods(figures, patched);
        return;
    }
    if (patched.isEmpty()) {
        totals.grandUsd = 0.0;
        return;
    }
    // The methods keep the order in which they first appear in the list: a new row may have put
    // one before another. The list is walked from its top until every method has been met.
    QList<CashBook::MethodTotal> ordered;
    ordered.reserve(totals.methods.size());
    for (auto row = patched.cbegin(); row != patched.cend() && ordered.size() < totals.methods.size(); ++row) {
        const bool seen = std::any_of(ordered.cbegin(), ordered.cend(),
                                      [&row](const CashBook::MethodTotal& m) { return m.method == row->method; });
        if (seen)
            continue;
        for (const CashBook::MethodTotal& method : std::as_const(totals.methods)) {
            if (method.method == row->method) {
                ordered.append(method);
                break;
            }
        }
    }
    totals.methods = std::move(ordered);
}

} // namespace DayFigures
