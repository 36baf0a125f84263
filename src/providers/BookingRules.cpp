#include "providers/BookingRules.h"

#include "models/Money.h"
#include "providers/StayOverlap.h"

#include <QDateTime>
#include <QRegularExpression>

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

bool bookable(const Room& room)
{
    return room.status != QLatin1String("maintenance");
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
        if (!bookable(room) || room.maxCapacity < persons || held.contains(room.id))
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

int holdNights(const Reservation& stay)
{
    if (!StayOverlap::holdsRoom(stay))
        return -1;
    const QStringView in = QStringView(stay.checkInDate).left(10);
    const QStringView out = QStringView(stay.checkOutDate).left(10);
    if (!dayShaped(in) || !dayShaped(out))
        return -1; // never holds a room for heldRooms either
    const QDate from = shapedDay(in);
    const QDate to = shapedDay(out);
    if (!from.isValid() || !to.isValid())
        return kUnboundedHold; // "2026-02-31": compared as text, spans no countable nights
    return int(std::clamp<qint64>(from.daysTo(to), 0, kUnboundedHold));
}

int longestHold(const DayRows<Reservation>& stays)
{
    int longest = 0;
    for (const Reservation& stay : stays) {
        const int nights = holdNights(stay);
        if (nights == kUnboundedHold)
            return kUnboundedHold;
        longest = std::max(longest, nights);
    }
    return longest;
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

// A date read whole: "YYYY-MM-DD", or that followed by a time of day ("T" or a blank, hours and
// minutes, optional seconds and fraction, optional zone). Anything after it refuses the date.
std::optional<QDate> readDay(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.\\d{1,9})?)?(?:Z|[+-]\\d{2}:?\\d{2})?)?$"));
    const QRegularExpressionMatch match = shape.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    if (match.hasCaptured(4) && !match.captured(4).isEmpty()
        && !QTime(match.captured(4).toInt(), match.captured(5).toInt(),
                  match.captured(6).isEmpty() ? 0 : match.captured(6).toInt())
                .isValid())
        return std::nullopt;
    return date;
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
        // A stay that leaves the day it arrives is one night, whichever door booked it.
        out = *read > in ? *read : in.addDays(1);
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

CountField countField(const std::optional<QString>& text)
{
    CountField field;
    if (!text)
        return field;
    field.given = true;
    static const QRegularExpression digits(QStringLiteral("^[+-]?\\d+$"));
    const QString value = text->trimmed();
    if (!digits.match(value).hasMatch())
        return field;
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (ok)
        field.whole = number;
    else
        field.whole = value.startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                                         : std::numeric_limits<qint64>::max();
    return field;
}

CountRead readCount(const CountField& field, const QString& name, int fallback, int maximum, int rooms)
{
    CountRead read;
    if (!field.given) {
        read.value = fallback;
        return read;
    }
    if (!field.whole) {
        read.refusal = QStringLiteral("El campo %1 debe ser un número entero.").arg(name);
        return read;
    }
    if (*field.whole > maximum) {
        read.refusal = rooms > 1 ? QStringLiteral("El campo %1 no puede ser mayor que %2 (la capacidad de la "
                                                  "habitación más grande por cada una de las %3 habitaciones "
                                                  "pedidas).")
                                       .arg(name)
                                       .arg(maximum)
                                       .arg(rooms)
                                 : QStringLiteral("El campo %1 no puede ser mayor que %2 (la capacidad de la "
                                                  "habitación más grande).")
                                       .arg(name)
                                       .arg(maximum);
        return read;
    }
    // Below zero: partyRefusal tells a party without adults or with negative children.
    read.value = int(std::max<qint64>(*field.whole, -1));
    return read;
}

int largestCapacity(const QList<Room>& rooms)
{
    int largest = 1;
    for (const Room& room : rooms)
        largest = std::max(largest, room.maxCapacity);
    return largest;
}

QString blankNameRefusal()
{
    return QStringLiteral("El nombre del huésped no puede estar vacío.");
}

QString capacityRefusal(const Room& room)
{
    return QStringLiteral("La habitación %1 admite como máximo %2 personas.").arg(room.roomNumber).arg(room.maxCapacity);
}

namespace {

// The people of a party one room's capacity is to hold, in proportion to it: `persons` × capacity
// / total, whole, at least one and at most the capacity.
int proportionalShare(qint64 persons, int capacity, qint64 total)
{
    const qint64 share = total > 0 ? persons * capacity / total : 0;
    return int(std::clamp<qint64>(share, 1, capacity));
}

QString roomList(const QList<Room>& rooms)
{
    QStringList numbers;
    for (const Room& room : rooms)
        numbers << room.roomNumber;
    return numbers.join(QStringLiteral(", "));
}

} // namespace

Placement placeParty(int adults, int children, const QList<Room>& rooms)
{
    Placement placement;
    const int count = int(rooms.size());
    if (count == 0)
        return placement;
    qint64 capacity = 0;
    for (const Room& room : rooms) {
        if (room.maxCapacity < 1) {
            placement.refusal = capacityRefusal(room);
            return placement;
        }
        capacity += room.maxCapacity;
    }
    if (adults < count) {
        // No adult at all is the party's own fault, whatever the rooms.
        placement.refusal = adults < 1 ? partyRefusal(adults, children)
                                       : QStringLiteral("Cada habitación necesita al menos un adulto: la reserva trae "
                                                        "%1 para %2 habitaciones.")
                                             .arg(adults == 1 ? QStringLiteral("1 adulto")
                                                              : QStringLiteral("%1 adultos").arg(adults))
                                             .arg(count);
        return placement;
    }
    const qint64 persons = qint64(adults) + std::max(0, children);
    if (persons > capacity) {
        placement.refusal = count == 1 ? capacityRefusal(rooms.first())
                                       : QStringLiteral("El grupo de %1 personas es más grande de lo que admiten las "
                                                        "habitaciones %2: como máximo %3 personas entre todas.")
                                             .arg(persons)
                                             .arg(roomList(rooms))
                                             .arg(capacity);
        return placement;
    }

    // The people each room holds: in proportion to its capacity, then one at a time where the
    // most room is left (or taken from the fullest) until they add up. Each pass moves at most
    // one person a room, so this ends after a few passes over the rooms.
    QList<int> load(count);
    qint64 placed = 0;
    for (int i = 0; i < count; ++i) {
        load[i] = proportionalShare(persons, rooms.at(i).maxCapacity, capacity);
        placed += load[i];
    }
    while (placed < persons) {
        int best = -1;
        for (int i = 0; i < count; ++i) {
            const qint64 free = rooms.at(i).maxCapacity - load.at(i);
            if (free <= 0)
                continue;
            // The largest share of its capacity left free; the first on a tie.
            if (best < 0 || free * rooms.at(best).maxCapacity >
                                qint64(rooms.at(best).maxCapacity - load.at(best)) * rooms.at(i).maxCapacity)
                best = i;
        }
        ++load[best];
        ++placed;
    }
    while (placed > persons) {
        int best = -1;
        for (int i = 0; i < count; ++i) {
            if (load.at(i) <= 1)
                continue;
            // The largest share of its capacity taken; the last on a tie.
            if (best < 0 ||
                qint64(load.at(i)) * rooms.at(best).maxCapacity >= qint64(load.at(best)) * rooms.at(i).maxCapacity)
                best = i;
        }
        --load[best];
        --placed;
    }

    // One adult a room; then the children fill the rooms in order, then the other adults.
    int childrenLeft = std::max(0, children);
    int adultsLeft = adults - count;
    for (int i = 0; i < count; ++i) {
        RoomParty party;
        party.adults = 1;
        int free = load.at(i) - 1;
        const int kids = std::min(free, childrenLeft);
        party.children = kids;
        childrenLeft -= kids;
        free -= kids;
        const int grown = std::min(free, adultsLeft);
        party.adults += grown;
        adultsLeft -= grown;
        placement.rooms << party;
    }
    return placement;
}

namespace {

QString upperFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

} // namespace

QString leftOutText(const QList<RoomLeftOut>& rooms)
{
    QStringList notAvailable;
    QStringList unpriced;
    QStringList unknown;
    for (const RoomLeftOut& room : rooms) {
        QStringList& group = room.cause == RoomCause::NotAvailable ? notAvailable
                             : room.cause == RoomCause::Unpriced   ? unpriced
                                                                   : unknown;
        if (!group.contains(room.room))
            group << room.room;
    }
    const QString comma = QStringLiteral(", ");
    QStringList reasons;
    if (notAvailable.size() == 1)
        reasons << QStringLiteral("la habitación %1 no está disponible en esas fechas").arg(notAvailable.first());
    else if (!notAvailable.isEmpty())
        reasons << QStringLiteral("las habitaciones %1 no están disponibles en esas fechas").arg(notAvailable.join(comma));
    if (unpriced.size() == 1)
        reasons << QStringLiteral("la habitación %1 no tiene tarifa configurada").arg(unpriced.first());
    else if (!unpriced.isEmpty())
        reasons << QStringLiteral("las habitaciones %1 no tienen tarifa configurada").arg(unpriced.join(comma));
    if (unknown.size() == 1)
        reasons << QStringLiteral("no hay una habitación %1").arg(unknown.first());
    else if (!unknown.isEmpty())
        reasons << QStringLiteral("no hay habitaciones %1").arg(unknown.join(comma));
    return upperFirst(reasons.join(QStringLiteral("; ")));
}

QString namedRoomsRefusal(const QList<RoomLeftOut>& leftOut, int roomsLeft, const QString& placementRefusal)
{
    QString text = leftOutText(leftOut);
    if (text.isEmpty())
        text = QStringLiteral("No hay habitaciones disponibles para esas fechas");
    text += QLatin1Char('.');
    if (roomsLeft > 0 && !placementRefusal.isEmpty()) {
        text += roomsLeft == 1 ? QStringLiteral(" El grupo no cabe en la habitación que queda. ")
                               : QStringLiteral(" El grupo no cabe en las habitaciones que quedan. ");
        text += placementRefusal;
    }
    return text;
}

QString roomNameRead(const QString& name)
{
    // A word for room (with or without its dot or a colon), then "#" or "nº", then the number;
    // or "#"/"nº" alone before it.
    static const QRegularExpression prefixed(
        QStringLiteral("^(?:(?:habitaci[oó]n|hab|room|cuarto)\\s*[.:]?\\s*(?:(?:n[º°o]\\.?|#)\\s*)?|(?:n[º°]\\.?|#)\\s*)"
                       "(\\S*\\d\\S*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QString trimmed = name.trimmed();
    const QRegularExpressionMatch match = prefixed.match(trimmed);
    return match.hasMatch() ? match.captured(1) : trimmed;
}

OutsideRead readOutsideBooking(const OutsideFields& fields, const QStringList& roomNames, const QList<Room>& rooms,
                               const QDate& today, int defaultNights)
{
    OutsideRead read;
    const DatesCheck dates = outsideStayDates(fields.checkIn, fields.checkOut, today, defaultNights);
    if (!dates.dates) {
        read.refusal = dates.refusal;
        return read;
    }
    OutsideBooking booking;
    booking.dates = *dates.dates;
    // The rooms named, each once, at most as many as the property has; the names no room has are
    // refused, at most as many of them too (they count towards neither limit of the other).
    QList<Room> wanted;
    QSet<QString> seen;
    QSet<QString> wantedIds;
    bool named = false;
    for (const QString& raw : roomNames) {
        const QString name = raw.trimmed();
        if (name.isEmpty() || seen.contains(name))
            continue;
        named = true;
        if (wanted.size() >= rooms.size() && booking.unknownRooms.size() >= rooms.size())
            break;
        seen.insert(name);
        auto found = std::find_if(rooms.cbegin(), rooms.cend(), [&name](const Room& room) {
            return room.roomNumber == name || room.id == name;
        });
        // "Habitación 102", "hab. 203", "#202": the number the name holds.
        const QString number = found == rooms.cend() ? roomNameRead(name) : name;
        if (found == rooms.cend() && number != name) {
            found = std::find_if(rooms.cbegin(), rooms.cend(), [&number](const Room& room) {
                return room.roomNumber.compare(number, Qt::CaseInsensitive) == 0;
            });
        }
        if (found == rooms.cend()) {
            if (booking.unknownRooms.size() < std::max<qsizetype>(1, rooms.size()) &&
                !booking.unknownRooms.contains(number))
                booking.unknownRooms << number;
        } else if (!wantedIds.contains(found->id) && wanted.size() < rooms.size()) {
            wantedIds.insert(found->id);
            wanted << *found;
        }
    }

    // Each count at most what the largest room holds, once per room asked for.
    const int largest = largestCapacity(rooms);
    const int asked = int(std::max<qsizetype>(1, wanted.size() + booking.unknownRooms.size()));
    const int maximum = int(std::min<qint64>(qint64(largest) * asked, 1000000));
    const CountRead adults = readCount(fields.adults, QStringLiteral("adults"), 2, maximum, asked);
    if (!adults.refusal.isEmpty()) {
        read.refusal = adults.refusal;
        return read;
    }
    const CountRead children = readCount(fields.children, QStringLiteral("children"), 0, maximum, asked);
    if (!children.refusal.isEmpty()) {
        read.refusal = children.refusal;
        return read;
    }
    if (const QString refusal = partyRefusal(adults.value, children.value); !refusal.isEmpty()) {
        read.refusal = refusal;
        return read;
    }
    booking.adults = adults.value;
    booking.children = children.value;

    if (!named) {
        // No room named: the whole party in one of the rooms that hold it.
        OutsideStay stay;
        stay.adults = booking.adults;
        stay.children = booking.children;
        stay.candidates = bookingCandidates(rooms, pricedPersons(stay.adults, stay.children));
        booking.stays << stay;
    } else if (!wanted.isEmpty()) {
        const Placement placement = placeParty(booking.adults, booking.children, wanted);
        if (!placement.refusal.isEmpty()) {
            read.refusal = placement.refusal;
            return read;
        }
        for (qsizetype i = 0; i < wanted.size(); ++i) {
            OutsideStay stay;
            stay.room = wanted.at(i);
            stay.adults = placement.rooms.at(i).adults;
            stay.children = placement.rooms.at(i).children;
            booking.stays << stay;
        }
    }
    read.booking = booking;
    return read;
}

} // namespace BookingRules
