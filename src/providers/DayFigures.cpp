#include "providers/DayFigures.h"

#include "models/CashRules.h"
#include "models/Money.h"
#include "models/ReportFigures.h"
#include "providers/BookingRules.h"

#include <QDate>
#include <QSet>

#include <algorithm>
#include <optional>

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

bool isUndated(const QString& day)
{
    return day.size() < 10;
}

// Whether `a` sorts before `b` in the list: a later day, or an earlier row of the same day.
bool sortsBefore(const FirstRow& a, const FirstRow& b)
{
    const int order = QString::compare(a.day, b.day);
    return order != 0 ? order > 0 : a.row < b.row;
}

void countMethods(Income& figures, const DayRows<Payment>& payments)
{
    figures.cashBook = CashBook::totals(payments);
    figures.methodPayments.clear();
    figures.methodFirstRows.clear();
    auto row = payments.cbegin();
    for (qsizetype block = 0; block < payments.dayCount(); ++block) {
        const qsizetype rows = payments.dayRows(block);
        for (qsizetype at = 0; at < rows; ++at, ++row) {
            qsizetype& count = figures.methodPayments[row->method];
            if (count++ == 0)
                figures.methodFirstRows.insert(row->method, FirstRow{payments.dayAt(block), at});
        }
    }
}

// A day a write read again: its rows before the write, and where its rows lie after it.
struct ReplacedDay {
    QString day;
    qsizetype rowsBefore = 0;
    qsizetype start = 0; // its first row in the list after the write (where it would be when empty)
    qsizetype rows = 0;  // its rows after the write
};

// The days of the rows `before` and `after`, latest first (as the list orders them).
QList<ReplacedDay> replacedDays(const DayRows<Payment>& patched, const QList<Payment>& before,
                                const QList<Payment>& after)
{
    QHash<QString, qsizetype> rowsBefore;
    for (const Payment& payment : before)
        ++rowsBefore[payment.date];
    for (const Payment& payment : after)
        rowsBefore.insert(payment.date, rowsBefore.value(payment.date));
    QList<ReplacedDay> days;
    days.reserve(rowsBefore.size());
    for (auto it = rowsBefore.cbegin(); it != rowsBefore.cend(); ++it) {
        ReplacedDay day{it.key(), it.value()};
        const qsizetype block = patched.blockOf(day.day);
        day.start = patched.dayStart(block);
        if (block < patched.dayCount() && patched.dayAt(block) == day.day)
            day.rows = patched.dayRows(block);
        days.append(std::move(day));
    }
    std::sort(days.begin(), days.end(),
              [](const ReplacedDay& a, const ReplacedDay& b) { return QString::compare(a.day, b.day) > 0; });
    return days;
}

// The undated positions after the write, from those before it: each position moves by the rows the
// replaced days before it gained or lost, and a replaced undated day's positions are its new rows.
QList<qsizetype> undatedAfter(const QList<qsizetype>& undated, const QList<ReplacedDay>& days)
{
    QList<qsizetype> positions;
    positions.reserve(undated.size());
    qsizetype shift = 0; // the rows gained by the replaced days met so far
    auto at = undated.cbegin();
    for (const ReplacedDay& day : days) {
        const qsizetype start = day.start - shift; // where its rows began before the write
        for (; at != undated.cend() && *at < start; ++at)
            positions.append(*at + shift);
        at = std::lower_bound(at, undated.cend(), start + day.rowsBefore); // the day's own rows go
        if (isUndated(day.day)) {
            for (qsizetype row = day.start; row < day.start + day.rows; ++row)
                positions.append(row);
        }
        shift += day.rows - day.rowsBefore;
    }
    for (; at != undated.cend(); ++at)
        positions.append(*at + shift);
    return positions;
}

// The first row of `method` on `day` or a day after it.
FirstRow firstRowFrom(const DayRows<Payment>& payments, const QString& method, const QString& day)
{
    qsizetype block = payments.blockOf(day);
    if (block >= payments.dayCount())
        return {};
    auto row = payments.cbegin() + payments.dayStart(block);
    for (; block < payments.dayCount(); ++block) {
        const qsizetype rows = payments.dayRows(block);
        for (qsizetype at = 0; at < rows; ++at, ++row) {
            if (row->method == method)
                return {payments.dayAt(block), at};
        }
    }
    return {};
}

// Each method's first row after the write, and the methods in that order. A replaced day may hold
// a method's new first row; a method whose first day was replaced without a row of it any more is
// looked for from that day on.
void reorderMethods(Income& figures, const DayRows<Payment>& patched, const QList<ReplacedDay>& days)
{
    QList<QHash<QString, qsizetype>> dayMethods; // per replaced day: each method's first place in it
    dayMethods.reserve(days.size());
    for (const ReplacedDay& day : days) {
        QHash<QString, qsizetype> first;
        if (day.rows > 0) {
            auto row = patched.cbegin() + day.start;
            for (qsizetype at = 0; at < day.rows; ++at, ++row) {
                if (!first.contains(row->method))
                    first.insert(row->method, at);
            }
        }
        dayMethods.append(std::move(first));
    }
    for (const CashBook::MethodTotal& method : std::as_const(figures.cashBook.methods)) {
        FirstRow& first = figures.methodFirstRows[method.method];
        std::optional<FirstRow> written; // its first row among the replaced days
        bool firstDayReplaced = false;
        for (qsizetype i = 0; i < days.size(); ++i) {
            firstDayReplaced = firstDayReplaced || days.at(i).day == first.day;
            const auto place = dayMethods.at(i).constFind(method.method);
            if (!written && place != dayMethods.at(i).constEnd())
                written = FirstRow{days.at(i).day, *place};
        }
        if (!firstDayReplaced) {
            if (written && sortsBefore(*written, first))
                first = *written;
        } else if (written && QString::compare(written->day, first.day) >= 0) {
            first = *written;
        } else {
            first = firstRowFrom(patched, method.method, first.day);
        }
    }
    std::sort(figures.cashBook.methods.begin(), figures.cashBook.methods.end(),
              [&rows = std::as_const(figures.methodFirstRows)](const CashBook::MethodTotal& a,
                                                                const CashBook::MethodTotal& b) {
                  return sortsBefore(rows.value(a.method), rows.value(b.method));
              });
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
    figures.rows = payments.size();
    return figures;
}

void patchIncome(Income& figures, const DayRows<Payment>& patched, const QList<Payment>& before,
                 const QList<Payment>& after)
{
    if (figures.rows + after.size() - before.size() != patched.size()) {
        // Not the figures of the list the write patched (it was let go meanwhile): counted anew.
        figures = incomeOf(patched, figures.day);
        return;
    }
    figures.rows = patched.size();
    figures.incomeUsd = incomeOn(patched, figures.day);
    const QList<ReplacedDay> days = replacedDays(patched, before, after);
    figures.undated = undatedAfter(figures.undated, days);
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
    // one before another.
    reorderMethods(figures, patched, days);
}

} // namespace DayFigures
