#include "providers/BookingRules.h"

#include "models/Money.h"
#include "providers/StayOverlap.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace BookingRules {

double baseRate(const Room& room, const QList<RoomType>& roomTypes)
{
    for (const RoomType& type : roomTypes) {
        if (type.id == room.roomTypeId)
            return type.basePrice;
    }
    return room.pricePerNight;
}

std::optional<double> tariffRate(const QList<RateTariffModel>& tariffs, const QString& planId,
                                 const QString& roomTypeId, const QString& seasonId)
{
    for (const RateTariffModel& tariff : tariffs) {
        if (tariff.planId == planId && tariff.roomTypeId == roomTypeId && tariff.seasonId == seasonId)
            return tariff.priceUsd;
    }
    return std::nullopt;
}

double nightlyRate(const Room& room, const QList<RoomType>& roomTypes, const QList<RateTariffModel>& tariffs,
                   const std::optional<QString>& planId, const std::optional<QString>& seasonId)
{
    if (planId && seasonId) {
        if (const auto tariff = tariffRate(tariffs, *planId, room.roomTypeId, *seasonId))
            return *tariff;
    }
    return baseRate(room, roomTypes);
}

namespace {

QSet<int> weekdaySet(const QString& daysOfWeek)
{
    QSet<int> days;
    for (const QString& piece : daysOfWeek.split(QLatin1Char(','))) {
        bool ok = false;
        const int day = piece.trimmed().toInt(&ok);
        if (ok)
            days.insert(day);
    }
    return days;
}

} // namespace

std::optional<SeasonModel> seasonFor(const QList<SeasonModel>& seasons, const QDate& checkIn)
{
    if (seasons.isEmpty())
        return std::nullopt;
    QList<const SeasonModel*> active;
    for (const SeasonModel& season : seasons) {
        if (season.isActive)
            active.append(&season);
    }
    if (active.isEmpty())
        return seasons.first();

    const QString date = checkIn.toString(QStringLiteral("yyyy-MM-dd"));
    const int weekday = checkIn.dayOfWeek();

    for (const SeasonModel* season : active) {
        if (season->type == QLatin1String("date_range") && season->startDate && season->endDate
            && *season->startDate <= date && date <= *season->endDate)
            return *season;
    }
    for (const SeasonModel* season : active) {
        if (season->type == QLatin1String("recurring_days") && season->daysOfWeek
            && weekdaySet(*season->daysOfWeek).contains(weekday))
            return *season;
    }
    for (const SeasonModel* season : active) {
        if (season->code == QLatin1String("TEMP-REG"))
            return *season;
    }
    return *active.first();
}

bool perPerson(const PlanModel* plan)
{
    return plan && plan->pricingBasis == QLatin1String("per_person");
}

bool perPerson(const std::optional<PlanModel>& plan)
{
    return perPerson(plan ? &*plan : nullptr);
}

int pricedPersons(int adults, int children)
{
    const qint64 sum = qint64(adults) + children;
    return sum < 1 ? 1 : int(std::min<qint64>(sum, std::numeric_limits<int>::max()));
}

double stayTotal(double nightlyRate, bool perPerson, int adults, int children, int nights)
{
    const double persons = perPerson ? pricedPersons(adults, children) : 1;
    return Money::round2(nightlyRate * persons * std::max(1, nights));
}

QString dayText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {

// A stored stay date: its first ten characters when they have the yyyy-MM-dd shape, so that the
// text comparison below orders them as the calendar does.
bool dayShaped(QStringView text)
{
    if (text.size() < 10 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-'))
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!text.at(i).isDigit())
            return false;
    }
    return true;
}

} // namespace

namespace {

// Whether `stay` holds its room on one of the nights [in, out) ("yyyy-MM-dd" texts).
bool holdsOn(const Reservation& stay, QStringView in, QStringView out, const QString& ignoreId)
{
    const QStringView stayIn = QStringView(stay.checkInDate).left(10);
    const QStringView stayOut = QStringView(stay.checkOutDate).left(10);
    if (stayIn >= out || stayOut <= in)
        return false;
    if (!StayOverlap::holdsRoom(stay) || !dayShaped(stayIn) || !dayShaped(stayOut))
        return false;
    return ignoreId.isEmpty() || stay.id != ignoreId;
}

QList<Room> roomsLeft(const QList<Room>& rooms, const QSet<QString>& held, int persons)
{
    QList<Room> free;
    for (const Room& room : rooms) {
        if (room.status == QLatin1String("maintenance") || room.maxCapacity < persons || held.contains(room.id))
            continue;
        free.append(room);
    }
    return free;
}

// The calendar date of a day-shaped text, read from its digits (no text parsing: a list's every
// stay is read this way); invalid for "2026-02-31".
QDate shapedDay(QStringView text)
{
    const auto number = [&text](int from, int count) {
        int value = 0;
        for (int at = from; at < from + count; ++at)
            value = value * 10 + text.at(at).digitValue();
        return value;
    };
    return QDate(number(0, 4), number(5, 2), number(8, 2));
}

} // namespace

QSet<QString> heldRooms(const DayRows<Reservation>& stays, const QDate& checkIn, const QDate& checkOut,
                        const QString& ignoreId)
{
    QSet<QString> held;
    if (!checkIn.isValid() || !checkOut.isValid())
        return held;
    const QString in = dayText(checkIn);
    const QString out = dayText(checkOut);
    // Text comparison of the stored days: no date is parsed, so the whole history costs little.
    for (const Reservation& stay : stays) {
        if (holdsOn(stay, in, out, ignoreId))
            held.insert(stay.roomId);
    }
    return held;
}

QList<Room> freeRooms(const QList<Room>& rooms, const DayRows<Reservation>& stays, const QDate& checkIn,
                      const QDate& checkOut, int persons, const QString& ignoreId)
{
    return roomsLeft(rooms, heldRooms(stays, checkIn, checkOut, ignoreId), persons);
}

int longestHold(const DayRows<Reservation>& stays)
{
    qint64 longest = 0;
    for (const Reservation& stay : stays) {
        if (!StayOverlap::holdsRoom(stay))
            continue;
        const QStringView in = QStringView(stay.checkInDate).left(10);
        const QStringView out = QStringView(stay.checkOutDate).left(10);
        if (!dayShaped(in) || !dayShaped(out))
            continue; // never holds a room for heldRooms either
        const QDate from = shapedDay(in);
        const QDate to = shapedDay(out);
        if (!from.isValid() || !to.isValid())
            return kUnboundedHold; // "2026-02-31": compared as text, spans no countable nights
        longest = std::max(longest, from.daysTo(to));
    }
    return int(std::min<qint64>(longest, kUnboundedHold));
}

QSet<QString> heldRooms(const StoredStays& stays, const QDate& checkIn, const QDate& checkOut,
                        const QString& ignoreId)
{
    QSet<QString> held;
    if (!checkIn.isValid() || !checkOut.isValid())
        return held;
    const QString in = dayText(checkIn);
    const QString out = dayText(checkOut);
    // A stay that checks in before this day ends before the check-in: none holds longer.
    const qint64 reach = qint64(std::max(0, stays.longestHold));
    const QString earliest = reach < 1'000'000 ? dayText(checkIn.addDays(-reach)) : QString();
    const DayRows<Reservation>& list = stays.list;
    // Latest check-in first: the stays that check in on or after the check-out come first.
    const auto first = std::partition_point(list.cbegin(), list.cend(), [&out](const Reservation& stay) {
        return QStringView(stay.checkInDate).left(10) >= QStringView(out);
    });
    for (auto stay = first; stay != list.cend(); ++stay) {
        if (!earliest.isEmpty() && QStringView(stay->checkInDate).left(10) < QStringView(earliest))
            break;
        if (holdsOn(*stay, in, out, ignoreId))
            held.insert(stay->roomId);
    }
    return held;
}

QList<Room> freeRooms(const QList<Room>& rooms, const StoredStays& stays, const QDate& checkIn,
                      const QDate& checkOut, int persons, const QString& ignoreId)
{
    return roomsLeft(rooms, heldRooms(stays, checkIn, checkOut, ignoreId), persons);
}

QList<Room> bookingCandidates(const QList<Room>& rooms, int persons)
{
    QList<Room> candidates;
    for (const Room& room : rooms) {
        if (room.status == QLatin1String("available") && room.maxCapacity >= persons)
            candidates.append(room);
    }
    return candidates;
}

namespace {

std::optional<QDate> readDay(const QString& text)
{
    const QString value = text.trimmed();
    const QDate date = QDate::fromString(value, Qt::ISODate);
    if (date.isValid())
        return date;
    const QDateTime moment = QDateTime::fromString(value, Qt::ISODate);
    if (moment.isValid())
        return moment.date();
    return std::nullopt;
}

bool blank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

DatesCheck outsideStayDates(const std::optional<QString>& checkIn, const std::optional<QString>& checkOut,
                            const QDate& today, int defaultNights)
{
    DatesCheck check;
    QDate in = today;
    if (!blank(checkIn)) {
        const auto read = readDay(*checkIn);
        if (!read) {
            check.refusal = QStringLiteral("La fecha de entrada no es válida: use el formato AAAA-MM-DD.");
            return check;
        }
        in = *read;
    }
    if (in < today) {
        check.refusal = QStringLiteral("La fecha de entrada ya pasó: la reserva debe comenzar hoy o después.");
        return check;
    }
    if (today.daysTo(in) > kMaxDaysAhead) {
        check.refusal = QStringLiteral("La fecha de entrada está demasiado lejos: se reserva hasta %1 días "
                                       "por adelantado.")
                            .arg(kMaxDaysAhead);
        return check;
    }
    QDate out = in.addDays(defaultNights);
    if (!blank(checkOut)) {
        const auto read = readDay(*checkOut);
        if (!read) {
            check.refusal = QStringLiteral("La fecha de salida no es válida: use el formato AAAA-MM-DD.");
            return check;
        }
        if (*read < in) {
            check.refusal = QStringLiteral("La fecha de salida debe ser posterior a la fecha de entrada.");
            return check;
        }
        if (in.daysTo(*read) > kMaxNights) {
            check.refusal = QStringLiteral("La estadía es demasiado larga: como máximo %1 noches.").arg(kMaxNights);
            return check;
        }
        if (*read > in)
            out = *read;
    }
    check.dates = StayDates{in, out};
    return check;
}

QString partyRefusal(int adults, int children)
{
    if (adults < 1)
        return QStringLiteral("La reserva debe incluir al menos un adulto.");
    if (children < 0)
        return QStringLiteral("La cantidad de niños no puede ser negativa.");
    return QString();
}

PartyShare adultsForRoom(int remaining, int position, int count)
{
    int adults = 0;
    if (position >= count)
        adults = remaining;
    else
        adults = remaining <= 1 ? 1 : remaining / 2 + remaining % 2;
    PartyShare share;
    share.remaining = std::clamp(remaining - adults, 0, 99);
    share.adults = std::clamp(adults, 1, 10);
    return share;
}

} // namespace BookingRules
