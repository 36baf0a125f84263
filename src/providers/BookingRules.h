#pragma once

#include "models/DayRows.h"
#include "models/PlanModel.h"
#include "models/RateTariffModel.h"
#include "models/Reservation.h"
#include "models/Room.h"
#include "models/RoomType.h"
#include "models/SeasonModel.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <limits>
#include <optional>

// The rules every door that books a stay shares (the desk's dialogs, the WhatsApp bot, the local
// API and the store's write): what a stay costs, which rooms are free, and what a request from
// outside must hold before anything is written.
namespace BookingRules {

// ---- Price

// The room type's base price; the room's own nightly price when its type is unknown.
double baseRate(const Room& room, const QList<RoomType>& roomTypes);
// The tariff of plan, room type and season, when the matrix holds one.
std::optional<double> tariffRate(const QList<RateTariffModel>& tariffs, const QString& planId,
                                 const QString& roomTypeId, const QString& seasonId);
// The tariff when plan and season are known and the matrix holds one, else the base price.
double nightlyRate(const Room& room, const QList<RoomType>& roomTypes, const QList<RateTariffModel>& tariffs,
                   const std::optional<QString>& planId, const std::optional<QString>& seasonId);

// The season of a stay arriving on `checkIn`: an active date range holding the day, else an
// active weekday season for its weekday, else the active TEMP-REG season, else the first active
// one (the first of all when none is active); none without seasons.
std::optional<SeasonModel> seasonFor(const QList<SeasonModel>& seasons, const QDate& checkIn);

bool perPerson(const std::optional<PlanModel>& plan);
bool perPerson(const PlanModel* plan);
// Nobody (or a negative party) is priced as one person.
int pricedPersons(int adults, int children);
// Rate × nights, times the persons for a per-person plan; rounded once, to the cent.
double stayTotal(double nightlyRate, bool perPerson, int adults, int children, int nights);

// ---- Availability

// Whether a room's status lets a booking take it for some nights: any but maintenance. The
// availability answer and the write of a booking from outside both ask this.
bool bookable(const Room& room);

// "YYYY-MM-DD" text of a calendar date, as stays are stored and compared.
QString dayText(const QDate& date);
// The rooms that a stay or block holds on at least one of the nights [checkIn, checkOut), left
// out the reservation `ignoreId` (the one being moved). Cancelled and checked-out stays hold
// nothing; pre-reservations and blocks do.
QSet<QString> heldRooms(const DayRows<Reservation>& stays, const QDate& checkIn, const QDate& checkOut,
                        const QString& ignoreId = QString());
// The rooms, in list order, free on every night of the stay for a party of `persons`: not under
// maintenance, holding at least that many people, and held by no stay or block on those nights.
QList<Room> freeRooms(const QList<Room>& rooms, const DayRows<Reservation>& stays, const QDate& checkIn,
                      const QDate& checkOut, int persons, const QString& ignoreId = QString());

// A reservations list as the store keeps it: latest check-in first (by the stored text), with
// the most nights that one of its room-holding stays or blocks spans (`longestHold`). A search by
// dates then looks only at the stays that check in within that many nights before the dates,
// not at the whole history.
struct StoredStays {
    DayRows<Reservation> list;
    int longestHold = 0;
};
// What longestHold is for that list: the nights of its longest stay or block that holds a room
// (by its stored days); kUnboundedHold when a holding stay's stored days are no calendar dates.
int longestHold(const DayRows<Reservation>& stays);
// The nights one stay holds its room by its stored days: -1 when it holds none (cancelled, or days
// that are not yyyy-MM-dd), kUnboundedHold when its days are no calendar dates.
int holdNights(const Reservation& stay);
inline constexpr int kUnboundedHold = std::numeric_limits<int>::max();
QSet<QString> heldRooms(const StoredStays& stays, const QDate& checkIn, const QDate& checkOut,
                        const QString& ignoreId = QString());
QList<Room> freeRooms(const QList<Room>& rooms, const StoredStays& stays, const QDate& checkIn,
                      const QDate& checkOut, int persons, const QString& ignoreId = QString());

// The rooms a booking that names none may take for a party of `persons`, in list order: those
// available now and big enough. The write takes the first of them free on the nights and priced
// above 0, so availability offers these, no others.
QList<Room> bookingCandidates(const QList<Room>& rooms, int persons);

// ---- Requests from outside (the bot and the local API)

// How far ahead a stay from outside may start, and how long it may be: beyond that a date is a
// typing mistake (9999-12-31), and its nights and totals would pass what a stay can hold.
inline constexpr int kMaxDaysAhead = 730;
inline constexpr int kMaxNights = 365;

struct StayDates {
    QDate checkIn;
    QDate checkOut;
};
// Either the dates or the message that refuses them.
struct DatesCheck {
    std::optional<StayDates> dates;
    QString refusal;
};
// Check-in: missing or blank is today; otherwise it must read as a date (ISO, with or without a
// time of day) and be today or later, at most kMaxDaysAhead days ahead. Check-out: missing, blank
// or equal to the check-in is check-in + `defaultNights`; otherwise it must read as a date after
// the check-in, at most kMaxNights nights later.
DatesCheck outsideStayDates(const std::optional<QString>& checkIn, const std::optional<QString>& checkOut,
                            const QDate& today, int defaultNights);
// The message that refuses a party, or empty when at least one adult and no negative count.
QString partyRefusal(int adults, int children);

// ---- One reader of a booking request from outside: the local API's body and the bot's booking
// tag go through the same rules and are refused with the same messages.

// A party count as a request gave it: missing (or null), or its value read as a whole number
// (none when it is not one: "2.5", "dos", true).
struct CountField {
    bool given = false;
    std::optional<qint64> whole;
};
// The count a text gives ("3"; beyond qint64 saturated); a missing text is not given.
CountField countField(const std::optional<QString>& text);
// Missing is `fallback`; otherwise a whole number at most `maximum` (the largest room's capacity
// once for each of `rooms` asked for). Refused otherwise, the field named.
struct CountRead {
    int value = 0;
    QString refusal;
};
CountRead readCount(const CountField& field, const QString& name, int fallback, int maximum, int rooms = 1);
// The most people a booking may bring in one count: the largest room's capacity (at least 1).
int largestCapacity(const QList<Room>& rooms);

// ---- The party in the rooms asked for

// One room's part of the party.
struct RoomParty {
    int adults = 0;
    int children = 0;
};
// The party placed in `rooms` (in their order), or the refusal when it cannot be: each room gets
// at least one adult and no room more than its capacity; the people beyond one adult a room are
// spread in proportion to the capacities (the children with the first rooms, then the other
// adults). Refused only when no such placement exists: fewer adults than rooms, or more people
// than the rooms hold together.
struct Placement {
    QList<RoomParty> rooms;
    QString refusal;
};
Placement placeParty(int adults, int children, const QList<Room>& rooms);

// One stay of a booking from outside: the room named, or (none named) the rooms it may take, the
// first of them free on the nights; with its part of the party.
struct OutsideStay {
    std::optional<Room> room;
    QList<Room> candidates;
    int adults = 1;
    int children = 0;
};
struct OutsideBooking {
    StayDates dates;
    int adults = 0;
    int children = 0;
    // One per room named that the property has (repeats left out, at most as many as it has
    // rooms), or one that names none.
    QList<OutsideStay> stays;
    // Names that no room has (as roomNameRead reads them): told as such, never replaced by
    // another room.
    QStringList unknownRooms;
};
struct OutsideRead {
    std::optional<OutsideBooking> booking;
    QString refusal;
};
// What a request from outside gives for its stay (the JSON side is read by BookingTextLimits).
struct OutsideFields {
    std::optional<QString> checkIn;
    std::optional<QString> checkOut;
    CountField adults;
    CountField children;
};
// Reads dates (a missing check-out is `defaultNights` after the check-in, one equal to it is one
// night), the party (2 adults and no children when missing) and the rooms named (at most as many
// as the property has rooms, counting only names a room has). The party is placed in the rooms
// named (placeParty) and refused when it cannot be; a stay that names none takes the whole party,
// in one of the rooms available now that hold it, as availability offers them.
OutsideRead readOutsideBooking(const OutsideFields& fields, const QStringList& roomNames, const QList<Room>& rooms,
                               const QDate& today, int defaultNights);
// The refusal of a guest name given blank.
QString blankNameRefusal();
// The refusal of a room too small for the people put in it.
QString capacityRefusal(const Room& room);

// ---- Rooms asked for that a booking could not take

// Why: no room has that name; another stay or block holds it on the nights, or its status does not
// let it be booked; no tariff or base price prices it.
enum class RoomCause { NoSuchRoom, NotAvailable, Unpriced };
struct RoomLeftOut {
    QString room; // the room's number, or the name asked for when no room has it
    RoomCause cause;
};
// The rooms left out, grouped by cause, as the guest and the API client read it: "No hay una
// habitación 999; la habitación 102 no está disponible en esas fechas; la habitación 103 no tiene
// tarifa configurada" (first letter upper case, no final period). Empty without rooms.
QString leftOutText(const QList<RoomLeftOut>& rooms);
// Why a booking that named rooms stored nothing: the rooms left out and, when `roomsLeft` of the
// rooms named could still be booked, why the party does not fit them (`placementRefusal`, as
// placeParty tells it).
QString namedRoomsRefusal(const QList<RoomLeftOut>& leftOut, int roomsLeft, const QString& placementRefusal);

// The room a name asks for, read as the number it holds: "Habitación 102", "hab. 203", "#202",
// "Room 5" give "102", "203", "202", "5"; any other name is given back trimmed.
QString roomNameRead(const QString& name);

} // namespace BookingRules
