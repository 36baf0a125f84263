/*
 * Books, blocks, confirms, checks in and out, invoices and moves the stays of a property, then
 * refreshes what the store shows. A booking from the desk or from outside is first turned into a
 * StayWritePlan on the UI thread; writeAndAnnounce completes it, runs writeBooking as a database
 * job, reloads the touched rows and sends the guest notices. The status, block and transfer
 * methods follow the same path: read the row as stored, write, reload. Jobs work on captured
 * values and not on the provider's members, and the coroutines here that use those members after
 * an await check first, through a QPointer, that the provider still exists.
 */
#include "providers/GuestRows.h"
#include "providers/TaveloProvider.h"

#include "core/database/Queries.h"
#include "core/database/Sql.h"
#include "core/platform/LogCategories.h"
#include "models/CalendarDays.h"
#include "models/Clock.h"
#include "models/Money.h"
#include "models/PaymentAmounts.h"
#include "models/ReservationFileRules.h"
#include "models/Uuid.h"
#include "providers/BookingRules.h"
#include "providers/DatabaseJob.h"
#include "providers/DayFigures.h"
#include "providers/GuestNotices.h"
#include "providers/PaymentReceipts.h"
#include "providers/StayOverlap.h"
#include "providers/StoreReload.h"
#include "providers/StoreSnapshot.h"

#include <QDebug>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <stdexcept>

namespace {

// These texts are both written to and compared with the stored rows, so changing one would stop
// rows already stored from matching. The first six are reservation statuses; kCharged is a folio
// line status and kLodging a folio category.
const QString kConfirmed = QStringLiteral("confirmed");
const QString kPreReservation = QStringLiteral("pre_reservation");
const QString kBlocked = QStringLiteral("blocked");
const QString kCheckedIn = QStringLiteral("checked_in");
const QString kCheckedOut = QStringLiteral("checked_out");
const QString kCancelled = QStringLiteral("cancelled");
const QString kCharged = QStringLiteral("charged");
const QString kLodging = QStringLiteral("Hospedaje");

// The date is taken in local time, so a moment held in UTC can give the day before or after its
// UTC date: 02:00 UTC on May 2 is stored as May 1 where local time is four hours behind.
QString dateText(const QDateTime& moment)
{
    return moment.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Calendar days between the two local dates, at least one: a day is a night whatever the clock
// time of either moment or a daylight-saving change in between.
int nightsBetween(const QDateTime& from, const QDateTime& to)
{
    // 23:00 on May 1 to 01:00 on May 2 gives 1, although only two hours pass; two moments of the
    // same day give 0, which the next line raises to 1. The upper bound is applied before the cast
    // so that a huge span cannot overflow the int.
    const qint64 days = from.toLocalTime().date().daysTo(to.toLocalTime().date());
    return days < 1 ? 1 : static_cast<int>(std::min<qint64>(days, std::numeric_limits<int>::max()));
}

// Refuses a stay or block over nights on which another one already holds the room. Read inside
// the writing transaction, so a booking stored meanwhile (by the bot) counts too.
void requireFreeRoom(const QSqlDatabase& db, const QString& roomId, const QString& in, const QString& out,
                     const QString& ignoreId = QString())
{
    // left(10) cuts a stored moment down to its yyyy-MM-dd part, as stays may carry a time after
    // the date. ignoreId leaves out the stay being changed, which would otherwise be able to
    // conflict with itself; new stays pass none.
    const QList<Reservation> stays = Queries::staysHoldingRoom(db, roomId, in.left(10), out.left(10));
    const auto conflict = StayOverlap::conflict(stays, roomId, CalendarDays::fromStored(in),
                                                CalendarDays::fromStored(out), ignoreId);
    // Throwing here, before the caller commits, abandons whatever the transaction has done so far.
    // Code that wants to try another room uses roomConflict instead, which returns the conflict.
    if (conflict)
        throw StayConflict(StayOverlap::refusal(*conflict));
}

// Worker side, inside the writing transaction: the stay as stored now. A stay removed meanwhile
// (by another program or desk) fails the write with RecordGone; the caller's copy is never used.
Reservation storedStay(const QSqlDatabase& db, const QString& id)
{
    // The caller must already have opened its transaction: only then do this read and the writes
    // that follow see the same row.
    std::optional<Reservation> stored = Queries::findReservation(db, id);
    if (!stored)
        throw RecordGone(QStringLiteral("reservations"), id);
    return std::move(*stored);
}

// The same, refused (StaleRecord, saying the status it has now) when its stored status is one of
// `ended`: a stay cancelled, completed or a block meanwhile takes no arrival or departure.
Reservation storedStay(const QSqlDatabase& db, const QString& id, std::initializer_list<const QString*> ended,
                       const QString& refused)
{
    // Existence is checked first, so a removed stay gives RecordGone and not a message about its
    // status.
    Reservation stored = storedStay(db, id);
    // The list holds pointers to the status constants, which avoids copying the strings. A status
    // that is not listed passes, so each caller decides what it refuses: check-in lists
    // checked_out, check-out does not.
    for (const QString* status : ended) {
        if (stored.status == *status)
            throw StaleRecord(QStringLiteral("reservations"), id,
                              QStringLiteral("La reservación está «%1»: %2.")
                                  .arg(ReservationFileRules::statusLabel(stored.status), refused));
    }
    return stored;
}

// Must run before nightsBetween: an invalid moment has an invalid date, for which daysTo answers
// 0, and the stay would then pass as one night.
void requireStayDates(const QDateTime& from, const QDateTime& to)
{
    if (!from.isValid() || !to.isValid())
        throw std::invalid_argument("Las fechas de la estadía no son válidas.");
}

// Every status other than a pre-reservation or a block gets RES, so a stay created directly as
// confirmed or checked in carries the same kind of code as one confirmed later.
QString codePrefix(const QString& status)
{
    if (status == kPreReservation)
        return QStringLiteral("PRE");
    if (status == kBlocked)
        return QStringLiteral("BLQ");
    return QStringLiteral("RES");
}

// The number is padded to three digits but not cut: 7 in 2025 gives RES-2025-007 and 1000 gives
// RES-2025-1000.
QString codeFor(const QString& prefix, int year, int number)
{
    return prefix + QLatin1Char('-') + QString::number(year) + QLatin1Char('-') +
           QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

// Worker side. The count of stored reservations plus one; a number that any code of the year
// already carries, whatever its prefix, is skipped, so neither a new code nor the RES- code of a
// later confirmation repeats one.
QString nextReservationCode(const QSqlDatabase& db, const QString& prefix, int year)
{
    static const QStringList prefixes{QStringLiteral("PRE"), QStringLiteral("RES"), QStringLiteral("BLQ")};
    // The count is only a starting point and covers all years, so numbers do not start again in
    // January. With 11 stored rows the search starts at 12; if PRE-2025-012 exists, a RES code
    // asked for now becomes RES-2025-013. Call it inside the writing transaction, after earlier
    // inserts, or two stays of one booking would get the same code.
    int number = Queries::countReservations(db) + 1;
    for (;;) {
        bool taken = false;
        for (const QString& candidate : prefixes) {
            if (Queries::reservationCodeExists(db, codeFor(candidate, year, number))) {
                taken = true;
                break;
            }
        }
        if (!taken)
            return codeFor(prefix, year, number);
        ++number;
    }
}

// Shortest decimal form with at least one decimal: 1.0, 2.5.
QString quantityText(double quantity)
{
    // The 'f' format keeps large or tiny quantities out of exponent notation, which would
    // otherwise reach the guest's folio text.
    QString text = QString::number(quantity, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

// The total is taken as given and not worked out from quantity and unitPrice, since a lodging
// total can also depend on the number of people. Both timestamps get the same stamp, so a fresh
// line reads as not modified since its creation.
FolioItem folioLine(const QString& reservationId, const QString& category, const QString& description, int quantity,
                    double unitPrice, double total, const QString& date, const QString& status, const QString& stamp)
{
    FolioItem item;
    item.id = newUuid();
    item.reservationId = reservationId;
    item.category = category;
    item.description = description;
    item.quantity = quantity;
    item.unitPrice = unitPrice;
    item.total = total;
    item.date = date;
    item.status = status;
    item.createdAt = stamp;
    item.updatedAt = stamp;
    item.isSynced = 0;
    return item;
}

// What issuing an invoice needs from the store's settings and property.
struct InvoiceSetup {
    // Callers fill this on the UI thread before the job starts, so the worker does not read
    // m_settings. Both of them pass every field, which replaces the default rate below.
    QString prefix;
    QString controlNumber;
    QString invoiceType;
    double exchangeRate = 42.5;
    QString today;
};

// Carries back what the UI side must mirror after the commit. nextCounter is the very text written
// to the settings table, and todayCount is read after the insert, so it includes the new invoice
// if that is dated today.
struct IssuedInvoice {
    QString number;
    QString nextCounter;
    int todayCount = 0;
};

// The stored counter; missing, unreadable or below 1 starts again at 1.
qint64 invoiceCounter(const std::optional<QString>& stored)
{
    if (!stored)
        return 1;
    bool ok = false;
    // ok is tested as well as the value, because text that is not a number also converts to 0. "
    // 12 " is read as 12 thanks to the trim; "abc", "0" and "-3" all give 1.
    const qint64 value = stored->trimmed().toLongLong(&ok);
    return ok && value >= 1 ? value : 1;
}

// Worker side, inside the caller's transaction: the invoice row and the advanced counter.
IssuedInvoice issueInvoice(const QSqlDatabase& db, const Reservation& reservation, const InvoiceSetup& setup)
{
    const QString counterKey = QStringLiteral("invoice_current_number");
    // The counter is read from the database and not from the settings in memory, so an invoice
    // issued meanwhile through another connection is counted.
    const qint64 counter = invoiceCounter(Queries::readPlainSetting(db, counterKey));
    // Six digits at least: counter 42 gives the prefix followed by 000042, and 43 is stored as the
    // next counter.
    const QString number = setup.prefix + QStringLiteral("%1").arg(counter, 6, 10, QLatin1Char('0'));
    // A guest row that cannot be found does not stop the invoice; it is issued with the name held
    // in the reservation and no document.
    std::optional<QString> guestDocument;
    if (const std::optional<Guest> guest = Queries::findGuest(db, reservation.guestId))
        guestDocument = guest->fullDocument();
    // The total is rounded before the conversion, so the converted amount comes from the same
    // figure the invoice shows and not from hidden decimals.
    const double total = Money::round2(reservation.totalAmount);
    Queries::insertInvoice(db, number, setup.controlNumber, reservation.id, reservation.guestName, guestDocument, total,
                           Money::round2(Money::times(total, setup.exchangeRate)), setup.invoiceType);
    const QString next = QString::number(counter + 1);
    // Written in the same transaction as the invoice row: if the caller rolls back, the number is
    // given back too, and a stored invoice cannot be left with its counter not advanced.
    Queries::writePlainSetting(db, counterKey, next);
    return {number, next, Queries::getTodayInvoicesCount(db, setup.today)};
}

} // namespace

// m_property may still be null, for instance before it is loaded, so the notices fall back to a
// fixed name.
QString TaveloProvider::noticePropertyName() const
{
    return m_property ? m_property->name : QStringLiteral("Velmora Tavelo");
}

// ---- Create -------------------------------------------------------------------------------------

// Everything the writing job needs, taken on the UI thread.
struct StayWritePlan {
    // One stay of the booking.
    struct Stay {
        // When set, only this room will do. When empty, writeBooking walks through candidates in
        // their order and takes the first one that is free and has a price.
        std::optional<Room> room;
        QList<Room> candidates;
        // Empty means the request gave no count for this stay; writeBooking then settles it from
        // the booking's own adults or takes one. It is overwritten when a party is placed over the
        // rooms.
        std::optional<int> adults;
        int children = 0;
        std::optional<QString> notes;
        double deposit = 0.0;
    };

    std::optional<Guest> newGuestRow; // inserted first, inside the transaction
    // The guest the reservations refer to. For a new guest writeAndAnnounce replaces it with
    // newGuestRow, so the id in the stays and the id of the inserted row are the same.
    Guest guest;
    QDate checkIn;
    QDate checkOut;
    int nights = 1;
    // Used only when the booking has a single stay that brings no count of its own.
    int adults = 0;
    // The desk's typed rate; none: each stay is priced from the catalogue for its room, and a
    // room priced at 0 is not booked.
    std::optional<double> fixedRate;
    std::optional<QString> planId;
    std::optional<QString> planName;
    bool perPerson = false;
    // Copied by value, as are the room types and tariffs, so that pricing and folio lines on the
    // worker do not depend on catalogue lists the UI thread may replace meanwhile.
    QList<PlanItemModel> planItems;
    std::optional<QString> seasonId;
    std::optional<QString> seasonName;
    QList<RoomType> roomTypes;
    QList<RateTariffModel> tariffs;
    QString status;
    QString origin;
    QString paymentMethod;
    std::optional<QString> receiptPath;
    std::optional<QString> reference;
    QList<std::optional<CompanionModel>> companions;
    QList<Stay> stays;
    // The party to place over the rooms named that can be booked (NewBooking::party), and the
    // names no room has.
    std::optional<BookingRules::RoomParty> party;
    QStringList unknownRooms;
    // A booking from outside (the bot, the local API): it takes only rooms whose stored status
    // lets them be booked.
    bool fromOutside = false;
    // This field and the ones below it are filled by writeAndAnnounce, the one place both kinds of
    // booking pass through; the builders of the plan leave them alone.
    QString prefix;
    int year = 0;
    QString stamp;
    QString today;
    double exchangeRate = 42.5;
};

namespace {

// Travels from the worker back to the UI side once the transaction is committed. The payment ids
// and stays feed the reload, and leftOut tells the caller which of the named rooms were not
// booked.
struct BookingWritten {
    Guest guest;
    QList<Reservation> stays;
    QStringList paymentIds;
    QList<BookingRules::RoomLeftOut> leftOut;
};

// The refusal for a booking that named no room and found no candidate; when rooms were named, the
// refusal is built from their causes instead.
const QString kNoRoom = QStringLiteral("No hay habitaciones disponibles.");

// The first stay or block holding the room on one of the nights, read inside the transaction.
std::optional<Reservation> roomConflict(const QSqlDatabase& db, const QString& roomId, const QString& in,
                                        const QString& out, const QString& ignoreId = QString())
{
    // Returns the conflict where requireFreeRoom throws, so writeBooking can leave the room out or
    // go on to the next candidate. The dates are passed whole because callers hand in texts made
    // by CalendarDays::stored.
    const QList<Reservation> stays = Queries::staysHoldingRoom(db, roomId, in, out);
    return StayOverlap::conflict(stays, roomId, CalendarDays::fromStored(in), CalendarDays::fromStored(out), ignoreId);
}

// The nightly rate of a stay in `room`: the desk's typed one, else the catalogue's.
double stayRate(const StayWritePlan& plan, const Room& room)
{
    return plan.fixedRate ? *plan.fixedRate
                          : BookingRules::nightlyRate(room, plan.roomTypes, plan.tariffs, plan.planId, plan.seasonId);
}

// Builds the rows of one stay in memory and writes nothing; writeBooking adds the reservation code
// and inserts them. An empty result means the catalogue has no price for this room, which sends
// the caller to its next candidate. folio and payment are outputs and are left untouched in that
// case.
std::optional<Reservation> buildStay(const StayWritePlan& plan, const StayWritePlan::Stay& stay, const Room& room, int adults,
                                     QList<FolioItem>& folio, std::optional<Payment>& payment)
{
    const double rate = stayRate(plan, room);
    const double total = BookingRules::stayTotal(rate, plan.perPerson, adults, stay.children, plan.nights);
    // Written as "not greater than 0" so that a negative total or a NaN is refused too. A typed
    // rate skips the test, so the desk can book a stay at 0.
    if (!plan.fixedRate && !(total > 0))
        return std::nullopt;
    // A deposit from outside is held between 0 and the total: 100 given for a stay of 80 counts as
    // 80. std::clamp needs its upper bound not to be below the lower one, which the return above
    // ensures. The desk's deposit is taken as typed.
    const double deposit = plan.fixedRate ? stay.deposit : std::clamp(stay.deposit, 0.0, total);

    Reservation reservation;
    reservation.id = newUuid();
    reservation.guestId = plan.guest.id;
    reservation.guestName = plan.guest.lastName.isEmpty()
                                ? plan.guest.firstName
                                : plan.guest.firstName + QLatin1Char(' ') + plan.guest.lastName;
    reservation.guestPhone = plan.guest.phone;
    reservation.roomId = room.id;
    reservation.roomNumber = room.roomNumber;
    reservation.checkInDate = CalendarDays::stored(plan.checkIn);
    reservation.checkOutDate = CalendarDays::stored(plan.checkOut);
    reservation.nights = plan.nights;
    reservation.adults = adults;
    reservation.children = stay.children;
    reservation.roomRate = rate;
    reservation.totalAmount = total;
    // The same figure goes into the payment row below, so the paid amount of the stay and the sum
    // of its payments start out equal. With no deposit there is no payment row.
    reservation.paidAmount = deposit;
    reservation.status = plan.status;
    reservation.planId = plan.planId;
    reservation.planName = plan.planName;
    reservation.seasonId = plan.seasonId;
    reservation.seasonName = plan.seasonName;
    reservation.notes = stay.notes;
    reservation.origin = plan.origin;
    reservation.paymentReceiptPath = plan.receiptPath;
    reservation.createdAt = plan.stamp;
    reservation.updatedAt = plan.stamp;
    reservation.isSynced = 0;

    QString lodging = QStringLiteral("Hospedaje ") + QString::number(plan.nights) +
                      QStringLiteral(" noche(s) en Hab. ") + room.roomNumber;
    if (plan.planName && !plan.planName->isEmpty())
        lodging += QStringLiteral(" (Plan: ") + *plan.planName + QLatin1Char(')');
    // Assigned and not appended, so the list holds just this stay's lines even if the caller
    // passes one that was already used. This line carries the whole price of the stay.
    folio = {folioLine(reservation.id, kLodging, lodging, plan.nights, rate, total, reservation.checkInDate, kCharged,
                       plan.stamp)};
    {
        for (const PlanItemModel& item : plan.planItems) {
            const QString description = QStringLiteral("Incluido: ") + item.itemName + QStringLiteral(" (") +
                                        quantityText(item.quantity) + QLatin1Char(' ') + item.frequency +
                                        QLatin1Char(')');
            // The quantity is per night and is multiplied by the nights, then rounded to a whole
            // number with halves away from zero: 0.5 over 3 nights is 1.5 and becomes 2, while the
            // description still shows 0.5. Price and total are 0 because the lodging line already
            // includes the plan.
            const int quantity = static_cast<int>(std::llround(item.quantity * plan.nights));
            folio << folioLine(reservation.id, QStringLiteral("Plan"), description, quantity, 0.0, 0.0,
                               reservation.checkInDate, kCharged, plan.stamp);
        }
    }

    // Cleared first, so a payment left in the caller's variable cannot be stored with a stay that
    // has no deposit.
    payment.reset();
    if (deposit > 0) {
        Payment entry;
        entry.id = newUuid();
        entry.reservationId = reservation.id;
        entry.method = plan.paymentMethod;
        entry.amountUsd = deposit;
        // The payment method's text decides the currency. A deposit of 50 at a rate of 40 is
        // stored as 50 in amountUsd and 2000 in amountOriginal; for other methods both amounts are
        // 50.
        if (plan.paymentMethod.contains(QLatin1String("VES"))) {
            entry.currency = QStringLiteral("VES");
            entry.amountOriginal = Money::round2(Money::times(deposit, plan.exchangeRate));
        } else {
            // The day's rate, as the payment dialog stores it: the cash book converts with it.
            entry.currency = QStringLiteral("USD");
            entry.amountOriginal = deposit;
        }
        entry.exchangeRate = plan.exchangeRate;
        entry.reference = plan.reference;
        entry.date = plan.today;
        entry.notes = QStringLiteral("Abono inicial al registrar reserva");
        entry.createdAt = plan.stamp;
        entry.updatedAt = plan.stamp;
        entry.isSynced = 0;
        payment = entry;
    }
    return reservation;
}

// Worker side: the whole booking in one transaction. The room of each stay is chosen here, on
// the rows as stored now, so that a stay written meanwhile by another door counts. A room asked
// for and taken refuses its stay (the desk's single stay with the overlap message); a stay that
// named none takes the first free candidate. A booking from outside takes no room whose stored
// status does not let it be booked (BookingRules::bookable), whatever its caller read, and no room
// that nothing prices. Its party is placed over the rooms named that are left (placeParty, the
// deposit shared over them); when it does not fit them, or none is left, nothing is written, the
// guest included, and the refusal says which room failed and why.
BookingWritten writeBooking(QSqlDatabase& db, const StayWritePlan& plan)
{
    // Nothing below is kept until commit: each throw leaves this function before it, taking back
    // the guest and any stay inserted on the way.
    Sql::Transaction transaction(db);
    BookingWritten written;
    written.guest = plan.guest;
    // The guest comes before the stays, which refer to its id. One that already existed is only
    // checked, as it may have been removed since the caller read it.
    if (plan.newGuestRow)
        Queries::insertGuest(db, *plan.newGuestRow);
    else
        Sql::requireRecord(db, QStringLiteral("guests"), plan.guest.id);

    // unbookable gathers the rooms to pass over, by status for outside bookings and by absence for
    // both doors; stored holds every room id that exists now and serves to find the absent ones.
    QSet<QString> unbookable;
    QSet<QString> stored;
    for (const Room& room : Queries::getRooms(db)) {
        stored.insert(room.id);
        if (plan.fromOutside && !BookingRules::bookable(room))
            unbookable.insert(room.id);
    }
    // A room removed since the caller read the list is not bookable, whatever the door; the desk's
    // own room is told gone.
    for (const StayWritePlan::Stay& stay : plan.stays) {
        if (stay.room && !stored.contains(stay.room->id)) {
            if (!plan.fromOutside && plan.stays.size() == 1)
                throw RecordGone(QStringLiteral("rooms"), stay.room->id);
            unbookable.insert(stay.room->id);
        }
        for (const Room& candidate : stay.candidates) {
            if (!stored.contains(candidate.id))
                unbookable.insert(candidate.id);
        }
    }

    // Both dates are turned into stored text once, so the conflict checks compare the same form
    // that buildStay writes into the reservation.
    const QString in = CalendarDays::stored(plan.checkIn);
    const QString out = CalendarDays::stored(plan.checkOut);
    for (const QString& name : plan.unknownRooms)
        written.leftOut.append(BookingRules::RoomLeftOut{name, BookingRules::RoomCause::NoSuchRoom});

    // The rooms named that can be booked now; each other one is left out with its cause.
    QList<StayWritePlan::Stay> stays = plan.stays;
    QList<bool> kept(stays.size(), true);
    QList<Room> keptRooms;
    QSet<QString> keptIds; // a room named twice is booked once
    bool unnamed = false;
    for (qsizetype i = 0; i < stays.size(); ++i) {
        // A stay without a room is settled in the second loop; here it is only noted, because it
        // can still save a booking whose named rooms all fail.
        if (!stays.at(i).room) {
            unnamed = true;
            continue;
        }
        const Room& room = *stays.at(i).room;
        std::optional<BookingRules::RoomCause> cause;
        // Tested before the conflict query: a room named twice is still free in the database at
        // this point, since no stay has been inserted yet, so only keptIds can catch the
        // repetition.
        if (unbookable.contains(room.id) || keptIds.contains(room.id)) {
            cause = BookingRules::RoomCause::NotAvailable;
        } else if (const auto conflict = roomConflict(db, room.id, in, out)) {
            // Only createReservation fills fixedRate, so this is the desk's single stay: the
            // person there gets the overlap itself as the message instead of a list of rooms left
            // out.
            if (plan.fixedRate)
                throw StayConflict(StayOverlap::refusal(*conflict));
            cause = BookingRules::RoomCause::NotAvailable;
        } else if (!plan.fixedRate &&
                   !(BookingRules::stayTotal(stayRate(plan, room), plan.perPerson, 1, 0, plan.nights) > 0)) {
            // Priced at 0 for the smallest party, so for every party.
            cause = BookingRules::RoomCause::Unpriced;
        }
        if (cause) {
            kept[i] = false;
            written.leftOut.append(BookingRules::RoomLeftOut{room.roomNumber, *cause});
        } else {
            keptRooms << room;
            keptIds.insert(room.id);
        }
    }
    // Names no room has are in leftOut without having a stay in the plan, so they are subtracted.
    // With one room kept, one taken and one unknown this is 1 + (2 - 1) = 2.
    const bool named = keptRooms.size() + (written.leftOut.size() - plan.unknownRooms.size()) > 0;
    // Stops early when every named room has failed, unless some stay named none and may still find
    // a candidate below.
    if (named && keptRooms.isEmpty() && !unnamed)
        throw StayConflict(BookingRules::namedRoomsRefusal(written.leftOut, 0, QString()));
    if (plan.party && !keptRooms.isEmpty()) {
        // Only the rooms still kept are offered, so the party has to fit in what can really be
        // booked and not in everything that was asked for.
        const BookingRules::Placement placement =
            BookingRules::placeParty(plan.party->adults, plan.party->children, keptRooms);
        if (!placement.refusal.isEmpty()) {
            // With no room left out the placement's own refusal is enough; otherwise the message
            // also explains why there were fewer rooms than the guest named.
            throw StayConflict(written.leftOut.isEmpty()
                                   ? placement.refusal
                                   : BookingRules::namedRoomsRefusal(written.leftOut, int(keptRooms.size()),
                                                                     placement.refusal));
        }
        // The deposits of rooms left out are in the sum as well, so money given for them is not
        // lost: with 30 on each of three named rooms and one of them taken, the 90 is shared over
        // the two that remain.
        double paid = 0.0;
        for (const StayWritePlan::Stay& stay : std::as_const(stays))
            paid += stay.deposit;
        const QList<double> deposits = Money::shares(paid, int(keptRooms.size()));
        // k counts the kept rooms and i all stays. keptRooms was filled in this same order, so
        // entry k of the placement and of the deposits belongs to the k-th stay that passes the
        // test below; the two skips must stay the same as in the first loop.
        qsizetype k = 0;
        for (qsizetype i = 0; i < stays.size(); ++i) {
            if (!stays.at(i).room || !kept.at(i))
                continue;
            stays[i].adults = placement.rooms.at(k).adults;
            stays[i].children = placement.rooms.at(k).children;
            stays[i].deposit = deposits.at(k);
            ++k;
        }
    }

    qsizetype companionIndex = 0;
    for (qsizetype i = 0; i < stays.size(); ++i) {
        if (!kept.at(i))
            continue;
        const StayWritePlan::Stay& stay = stays.at(i);
        // Each stay brings its own part of the party (placed above for the doors from outside,
        // the dialog's count at the desk); one that gives none has the booking's adults when it
        // is the only stay, else one.
        const int adults = stay.adults.value_or(plan.stays.size() == 1 ? std::max(1, plan.adults) : 1);
        QList<FolioItem> folio;
        std::optional<Payment> payment;
        std::optional<Reservation> reservation;
        if (stay.room) {
            reservation = buildStay(plan, stay, *stay.room, adults, folio, payment);
        } else {
            for (const Room& candidate : stay.candidates) {
                // The conflict is read again for each candidate, after the stays inserted earlier
                // in this loop, so two unnamed stays with the same candidate list end up in
                // different rooms.
                if (unbookable.contains(candidate.id) || roomConflict(db, candidate.id, in, out))
                    continue;
                reservation = buildStay(plan, stay, candidate, adults, folio, payment);
                // buildStay gives nothing for a candidate without a price, and the search goes on
                // with the next one.
                if (reservation)
                    break;
            }
        }
        // A stay that found no room is passed over while the others are still written; only a
        // booking left with no stay at all is refused, after the loop.
        if (!reservation)
            continue;

        // Asked for after the previous stay's insert, so its number is seen as taken and each stay
        // of the booking gets its own code.
        reservation->reservationCode = nextReservationCode(db, plan.prefix, plan.year);
        Queries::insertReservation(db, *reservation);
        for (const FolioItem& item : std::as_const(folio))
            Queries::insertFolioItem(db, item);
        if (payment) {
            Queries::insertPayment(db, *payment);
            written.paymentIds << payment->id;
        }
        // The index moves only when a companion is inserted, so a stay passed over above does not
        // use one up. The reservation id is filled in here because it did not exist when the
        // request was made.
        if (companionIndex < plan.companions.size() && plan.companions.at(companionIndex)) {
            CompanionModel companion = *plan.companions.at(companionIndex);
            companion.reservationId = reservation->id;
            Queries::insertCompanion(db, companion);
            ++companionIndex;
        }
        written.stays << *reservation;
    }
    if (written.stays.isEmpty())
        throw StayConflict(named ? BookingRules::namedRoomsRefusal(written.leftOut, 0, QString()) : kNoRoom);
    transaction.commit();
    return written;
}


// No path and an empty path both count as no receipt. A path outside the receipts folder throws
// before any job starts, so the reservation rows do not come to point at files elsewhere.
std::optional<QString> checkedReceipt(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    if (!PaymentReceipts::isInside(*path))
        throw std::invalid_argument("El comprobante debe estar en la carpeta de comprobantes de pago.");
    return path;
}

} // namespace

// The id is made here and not by the database, which lets the stays of the same transaction refer
// to the guest before it is inserted.
Guest guestRowOf(const NewGuest& guest, const QString& stamp)
{
    Guest row;
    row.id = newUuid();
    row.firstName = guest.firstName;
    row.lastName = guest.lastName;
    row.documentType = guest.documentType;
    row.documentNumber = guest.documentNumber;
    row.email = guest.email;
    row.phone = guest.phone;
    row.nationality = guest.nationality;
    row.isVip = guest.isVip;
    row.notes = guest.notes;
    row.allergies = guest.allergies;
    row.dietaryPreference = guest.dietaryPreference;
    row.specialConditions = guest.specialConditions;
    row.birthDate = guest.birthDate;
    row.createdAt = stamp;
    row.updatedAt = stamp;
    row.isSynced = 0;
    return row;
}

// The desk's door: one stay, in the room chosen and at the rate typed. Setting fixedRate makes
// writeBooking skip the catalogue prices and answer an overlap with its own message. Bad dates,
// receipt or deposit throw before anything is written.
QCoro::Task<Reservation> TaveloProvider::createReservation(NewReservation request)
{
    requireStayDates(request.checkIn, request.checkOut);
    StayWritePlan plan;
    plan.receiptPath = checkedReceipt(request.paymentReceiptPath);
    // The request carries moments while the plan works with days, so the local date is taken here
    // just as nightsBetween does; mixing in UTC dates could make the days and the night count
    // disagree.
    plan.checkIn = request.checkIn.toLocalTime().date();
    plan.checkOut = request.checkOut.toLocalTime().date();
    plan.nights = nightsBetween(request.checkIn, request.checkOut);
    plan.guest = request.guest;
    plan.fixedRate = request.roomRate;
    // A plan the store does not know is stored as passed, priced per room, without plan lines.
    plan.planId = request.planId;
    plan.planName = request.planName;
    if (request.planId) {
        // Only the way of pricing and the included items come from the catalogue; the id and name
        // stay as the request gave them. perPerson remains false when no plan matches.
        for (const PlanModel& candidate : m_catalogues->plans()) {
            if (candidate.id == *request.planId) {
                plan.perPerson = BookingRules::perPerson(&candidate);
                plan.planItems = candidate.items;
                break;
            }
        }
    }
    plan.seasonId = request.seasonId;
    plan.seasonName = request.seasonName;
    plan.status = request.initialStatus;
    plan.origin = request.origin;
    plan.paymentMethod = request.paymentMethod;
    plan.reference = request.reference;
    StayWritePlan::Stay stay;
    stay.room = request.room;
    stay.adults = request.adults;
    stay.children = request.children;
    stay.notes = request.notes;
    // An empty text means the deposit is accepted. The refusal text itself becomes the exception's
    // message, so it can be shown to the person at the desk.
    if (const QString refused = PaymentAmounts::depositRefusal(request.initialPayment); !refused.isEmpty())
        throw std::invalid_argument(refused.toStdString());
    stay.deposit = request.initialPayment > 0 ? Money::round2(request.initialPayment) : 0.0;
    plan.stays = {stay};
    const QDateTime now = Clock::now();
    if (request.newGuest)
        plan.newGuestRow = guestRowOf(*request.newGuest, Clock::isoOf(now));
    auto written = writeAndAnnounce(std::move(plan), now, WriteDoor::Desk);
    const BookedStays booked = co_await std::move(written);
    // first() needs a stay to be there: writeBooking throws when it has written none, so this line
    // is reached only with one in the list.
    co_return booked.stays.first();
}

// The same booking as bookStays for callers that want only the stays; the rooms left out are
// dropped from the answer.
QCoro::Task<QList<Reservation>> TaveloProvider::book(NewBooking request)
{
    auto written = bookStays(std::move(request));
    co_return (co_await std::move(written)).stays;
}

// The door for bookings from outside, with any number of stays. fixedRate is left empty on
// purpose: each room is then priced from the types and tariffs in the request, deposits are
// limited to the total, and a taken room is left out instead of ending the whole booking.
// fromOutside adds the check of the room's status.
QCoro::Task<BookedStays> TaveloProvider::bookStays(NewBooking request)
{
    if (!request.checkIn.isValid() || !request.checkOut.isValid())
        throw std::invalid_argument("Las fechas de la estadía no son válidas.");
    StayWritePlan plan;
    plan.receiptPath = checkedReceipt(request.paymentReceiptPath);
    plan.checkIn = request.checkIn;
    plan.checkOut = request.checkOut;
    plan.nights = CalendarDays::nights(request.checkIn, request.checkOut);
    plan.adults = request.adults;
    if (request.guest)
        plan.guest = *request.guest;
    if (request.plan) {
        plan.planId = request.plan->id;
        plan.planName = request.plan->name;
        plan.perPerson = BookingRules::perPerson(request.plan);
        plan.planItems = request.plan->items;
    }
    if (request.season) {
        plan.seasonId = request.season->id;
        plan.seasonName = request.season->name;
    }
    plan.roomTypes = request.roomTypes;
    plan.tariffs = request.tariffs;
    plan.status = request.initialStatus;
    plan.origin = request.origin;
    plan.paymentMethod = request.paymentMethod;
    plan.reference = request.reference;
    plan.companions = request.companions;
    plan.party = request.party;
    plan.unknownRooms = request.unknownRooms;
    // Every deposit is checked before the job starts, so one bad amount refuses the whole booking
    // and not just its own stay.
    for (const BookingStay& entry : std::as_const(request.stays)) {
        StayWritePlan::Stay stay;
        stay.room = entry.room;
        stay.candidates = entry.candidates;
        stay.adults = entry.adults;
        stay.children = entry.children;
        stay.notes = entry.notes;
        if (const QString refused = PaymentAmounts::depositRefusal(entry.initialPayment); !refused.isEmpty())
            throw std::invalid_argument(refused.toStdString());
        stay.deposit = entry.initialPayment > 0 ? Money::round2(entry.initialPayment) : 0.0;
        plan.stays << stay;
    }
    plan.fromOutside = true;
    const QDateTime now = Clock::now();
    // A new guest wins over an existing one when the request has both, since writeAndAnnounce then
    // replaces plan.guest. With neither there would be no id for the stays to refer to.
    if (request.newGuest)
        plan.newGuestRow = guestRowOf(*request.newGuest, Clock::isoOf(now));
    else if (!request.guest)
        throw std::invalid_argument("La reserva necesita un huésped.");
    // The bot and the local API book with nobody signed in at the desk.
    auto written = writeAndAnnounce(std::move(plan), now, WriteDoor::Unattended);
    co_return co_await std::move(written);
}

// The common second half of both doors: completes the plan, writes it, reloads and notifies, in
// that order. The job's exceptions pass through to the caller, and then there is neither reload
// nor notice.
QCoro::Task<BookedStays> TaveloProvider::writeAndAnnounce(StayWritePlan plan, QDateTime now, WriteDoor door)
{
    QPointer<TaveloProvider> self(this);
    if (plan.newGuestRow)
        plan.guest = *plan.newGuestRow;
    // Stamp, day and year all come from the one moment the caller took, so a booking made around
    // midnight cannot have a code of one year and a payment dated in another.
    plan.stamp = Clock::isoOf(now);
    plan.today = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    plan.year = now.date().year();
    plan.prefix = codePrefix(plan.status);
    plan.exchangeRate = exchangeRate();
    // Has to be read now: the plan is moved into the job just below and its optional can no longer
    // be relied on afterwards.
    const bool newGuest = plan.newGuestRow.has_value();
    // Bookings that arrive together (the bot and the API under many clients) share one commit.
    auto job =
        awaitWrite(sharedWriteJob([plan = std::move(plan)](QSqlDatabase& db) { return writeBooking(db, plan); }, door));
    const BookingWritten written = co_await std::move(job);
    // The booking is already committed at this point, so the caller still gets its stays even
    // though there is no provider left to reload or notify.
    if (!self)
        co_return BookedStays{written.stays, written.leftOut};

    StayReload::Changes changes;
    for (const Reservation& stay : written.stays)
        changes.reservationIds << stay.id;
    // Listed as added as well as changed, so the reload can tell new rows from ones it should
    // already hold.
    changes.addedReservationIds = changes.reservationIds;
    changes.paymentIds = written.paymentIds;
    changes.addedPaymentIds = written.paymentIds;
    if (newGuest)
        changes.addedGuests = {written.guest};
    // The changes are complete before this call, and the notices wait until the reload is over, so
    // the store shows the booking before any message goes out.
    auto reload = reloadAfterWrite(changes);
    co_await std::move(reload);
    if (!self)
        co_return BookedStays{written.stays, written.leftOut};

    // One notice goes out for each stay, so a booking of three rooms sends three. A phone of
    // nothing but spaces counts as none.
    if (m_settings->whatsappNotifyReservation() && !written.guest.phone.trimmed().isEmpty()) {
        for (const Reservation& stay : written.stays) {
            GuestNotices::sendReservation(m_peers,
                                          {stay.checkInDate, stay.checkOutDate, stay.guestName, written.guest.phone,
                                           m_settings->whatsappInstance(), stay.paidAmount, stay.totalAmount,
                                           stay.nights, noticePropertyName(), stay.roomNumber});
        }
    }
    co_return BookedStays{written.stays, written.leftOut};
}

// A block is stored as a reservation with status blocked, no people and no amounts, so the same
// overlap check that guards stays also keeps bookings off the blocked nights. The reason goes into
// both the guest name, which the lists show, and the notes.
QCoro::Task<Reservation> TaveloProvider::createRoomBlock(Room room, QDateTime startDate, QDateTime endDate,
                                                         QString reason)
{
    QPointer<TaveloProvider> self(this);
    requireStayDates(startDate, endDate);
    QString why = reason.trimmed();
    if (why.isEmpty())
        why = QStringLiteral("Bloqueo Operativo / Mantenimiento");

    const QDateTime now = Clock::now();
    const QString stamp = Clock::isoOf(now);
    Reservation block;
    block.id = newUuid();
    // A fixed id in place of a guest's: no guest row is created or checked for a block.
    block.guestId = QStringLiteral("system_block");
    block.guestName = QStringLiteral("🔒 ") + why;
    block.guestPhone = QStringLiteral("Bloqueo Interno");
    block.roomId = room.id;
    block.roomNumber = room.roomNumber;
    block.checkInDate = dateText(startDate);
    block.checkOutDate = dateText(endDate);
    block.nights = nightsBetween(startDate, endDate);
    block.adults = 0;
    block.children = 0;
    block.roomRate = 0.0;
    block.totalAmount = 0.0;
    block.paidAmount = 0.0;
    block.status = kBlocked;
    block.notes = why;
    block.origin = QStringLiteral("puerta");
    block.createdAt = stamp;
    block.updatedAt = stamp;
    block.isSynced = 0;

    const int year = now.date().year();
    auto job = databaseJob([block, year](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        // The room is checked for existence first, then for being free, and only then is a code
        // looked for. All of it shares the transaction with the insert, so no stay can slip in
        // between check and write.
        Sql::requireRecord(db, QStringLiteral("rooms"), block.roomId);
        requireFreeRoom(db, block.roomId, block.checkInDate, block.checkOutDate);
        // A copy, because values captured by a lambda are const and the code is known only inside
        // the transaction. The copy is what the caller gets back, code included.
        Reservation stored = block;
        stored.reservationCode = nextReservationCode(db, QStringLiteral("BLQ"), year);
        Queries::insertReservation(db, stored);
        transaction.commit();
        return stored;
    }, WriteDoor::Desk, true);
    auto answer = awaitWrite(std::move(job));
    Reservation created = co_await std::move(answer);
    if (!self)
        co_return created;
    StayReload::Changes changes;
    changes.reservationIds = {created.id};
    changes.addedReservationIds = {created.id};
    auto reload = reloadAfterWrite(changes);
    co_await std::move(reload);
    co_return created;
}

// ---- Status changes -----------------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::cancelOrUnblockReservation(Reservation reservation)
{
    const QString id = reservation.id;
    StayReload::Changes changes;
    changes.reservationIds = {id};
    return writeThenReload(changes, [id](QSqlDatabase& db) { Queries::updateReservationStatus(db, id, kCancelled); });
}

QCoro::Task<void> TaveloProvider::confirmPreReservation(Reservation reservation)
{
    StayReload::Changes changes;
    changes.reservationIds = {reservation.id};
    return writeThenReload(changes, [reservation](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        // The code is taken from the stored row, not from the caller's copy. PRE-2025-012 becomes
        // RES-2025-012; that code is free because nextReservationCode skips a number used under
        // any of the three prefixes. A code without PRE- is kept as it is.
        QString code = storedStay(db, reservation.id).reservationCode;
        if (code.startsWith(QLatin1String("PRE-")))
            code.replace(0, 4, QStringLiteral("RES-"));
        Queries::updateReservationCodeAndStatus(db, reservation.id, code, kConfirmed);
        transaction.commit();
    });
}

// Marks the stay as checked in and its room as occupied in one transaction, so the two cannot
// disagree. A stay stored as cancelled, checked out or blocked throws StaleRecord and changes
// nothing.
QCoro::Task<void> TaveloProvider::checkInReservation(Reservation reservation)
{
    QPointer<TaveloProvider> self(this);
    // The stored row names the room, in case the stay moved since the caller's copy was read.
    auto job = databaseJob([reservation](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        const Reservation current = storedStay(db, reservation.id, {&kCancelled, &kCheckedOut, &kBlocked},
                                               QStringLiteral("no se registró la entrada"));
        Queries::updateReservationStatus(db, current.id, kCheckedIn);
        Queries::updateRoomStatus(db, current.roomId, QStringLiteral("occupied"));
        transaction.commit();
        // This is the row as read before the update, so its status field is still the earlier one.
        // The code below uses only its id, room and guest details.
        return current;
    }, WriteDoor::Desk, true);
    auto answer = awaitWrite(std::move(job));
    const Reservation current = co_await std::move(answer);
    if (!self)
        co_return;
    StayReload::Changes changes;
    changes.reservationIds = {current.id};
    changes.rooms = true;
    auto reload = reloadAfterWrite(changes);
    co_await std::move(reload);
    if (!self)
        co_return;

    if (m_settings->whatsappNotifyCheckIn() && !current.guestPhone.trimmed().isEmpty()) {
        GuestNotices::sendCheckIn(m_peers, {current.guestName, current.guestPhone, m_settings->whatsappInstance(),
                                            noticePropertyName(), current.roomNumber});
    }
}

// Ends the stay, sends its room to cleaning and issues the invoice if there is none yet, all in
// one transaction: a failed invoice also undoes the departure.
QCoro::Task<void> TaveloProvider::checkOutReservation(Reservation reservation)
{
    QPointer<TaveloProvider> self(this);
    // Settings and rate are read here, on the UI thread, and travel into the job by value.
    const InvoiceSetup setup{m_settings->invoicePrefix(), m_settings->invoiceControlCurrentNumber(),
                             m_settings->invoiceType(), exchangeRate(), Clock::todayText()};
    auto job = databaseJob([reservation, setup](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        const Reservation current =
            storedStay(db, reservation.id, {&kCancelled, &kBlocked}, QStringLiteral("no se dio salida"));
        Queries::updateReservationStatus(db, current.id, kCheckedOut);
        Queries::updateRoomStatus(db, current.roomId, QStringLiteral("cleaning"));
        std::optional<IssuedInvoice> invoice;
        // checked_out is not among the refused statuses above, so a departure can be repeated;
        // this count keeps the repetition, or an invoice issued earlier by hand, from leading to a
        // second invoice.
        if (Queries::countInvoicesOfReservation(db, current.id) == 0)
            invoice = issueInvoice(db, current, setup);
        transaction.commit();
        return std::make_pair(current.id, invoice);
    }, WriteDoor::Desk, true);
    auto answer = awaitWrite(std::move(job));
    const auto [stayId, invoice] = co_await std::move(answer);
    if (!self)
        co_return;
    // Empty when the stay already had an invoice; the counter has not moved then, and neither the
    // settings nor the day's figure need a change.
    if (invoice) {
        // The job has already written the counter to the database. This brings the settings in
        // memory up to the same value before the change is announced.
        m_settings->keep(QStringLiteral("invoice_current_number"), invoice->nextCounter);
        m_figures->setTodayInvoicesCount(invoice->todayCount);
        m_settings->announceKeys({QStringLiteral("invoice_current_number")});
    }
    StayReload::Changes changes;
    changes.reservationIds = {stayId};
    changes.rooms = true;
    auto reload = reloadAfterWrite(changes);
    co_await std::move(reload);
}

// Issues an invoice without touching the stay's status. Unlike check-out, which quietly goes on
// when an invoice exists, this one throws, because the invoice is all the caller asked for.
QCoro::Task<QString> TaveloProvider::emitInvoiceForReservation(Reservation reservation)
{
    QPointer<TaveloProvider> self(this);
    const InvoiceSetup setup{m_settings->invoicePrefix(), m_settings->invoiceControlCurrentNumber(),
                             m_settings->invoiceType(), exchangeRate(), Clock::todayText()};
    // The stored row gives the amount, so totals posted after the caller read its copy count.
    auto job = databaseJob([reservation, setup](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        const Reservation current = storedStay(db, reservation.id);
        // Counted inside the transaction that inserts the invoice, so what is checked is the
        // stored state at the time of writing.
        if (Queries::countInvoicesOfReservation(db, current.id) > 0)
            throw std::runtime_error("Esta reservación ya tiene una factura emitida.");
        IssuedInvoice invoice = issueInvoice(db, current, setup);
        transaction.commit();
        return invoice;
    });
    auto answer = awaitWrite(std::move(job));
    const IssuedInvoice invoice = co_await std::move(answer);
    // The invoice is committed even if the provider has gone, so its number is still returned.
    if (!self)
        co_return invoice.number;
    m_settings->keep(QStringLiteral("invoice_current_number"), invoice.nextCounter);
    m_figures->setTodayInvoicesCount(invoice.todayCount);
    // No stay row has changed, so there is no reload: announcing the counter and the figures is
    // enough.
    announceSettings({QStringLiteral("invoice_current_number")}, {StoreList::Figures});
    co_return invoice.number;
}

// ---- Transfer -----------------------------------------------------------------------------------

QCoro::Task<bool> TaveloProvider::transferReservationRoom(QString newRoomId, QString reason, QString reservationId)
{
    QPointer<TaveloProvider> self(this);
    try {
        // A check on the lists in memory that saves a trip to the database. It does not replace
        // the checks in the job, which read the rows as stored now.
        const auto known = std::find_if(m_reservations.cbegin(), m_reservations.cend(),
                                        [&](const Reservation& r) { return r.id == reservationId; });
        const auto target =
            std::find_if(m_rooms.cbegin(), m_rooms.cend(), [&](const Room& room) { return room.id == newRoomId; });
        if (known == m_reservations.cend() || target == m_rooms.cend())
            co_return false;

        // A copy, because the iterator points into m_rooms, which may be replaced while the job
        // runs.
        const Room newRoom = *target;
        const QString stamp = Clock::nowIso();
        const QString today = Clock::todayText();
        auto job = databaseJob([reservationId, newRoom, reason, stamp, today](QSqlDatabase& db) {
            Sql::Transaction transaction(db);
            const std::optional<Reservation> stored = storedStay(db, reservationId);
            Sql::requireRecord(db, QStringLiteral("rooms"), newRoom.id);
            // A stay that holds no room has no nights to defend, so it can change room without the
            // check. The stay's own id is ignored, or moving it to the room it already has would
            // be refused as an overlap with itself.
            if (StayOverlap::holdsRoom(*stored))
                requireFreeRoom(db, newRoom.id, stored->checkInDate, stored->checkOutDate, reservationId);
            // Only a guest in the house moves between rooms; other stays just change their booking.
            if (stored->status == kCheckedIn) {
                // stored was read before the update further down, so roomId here is still the room
                // being left. The new room is marked last.
                Queries::updateRoomStatus(db, stored->roomId, QStringLiteral("cleaning"));
                Queries::updateRoomStatus(db, newRoom.id, QStringLiteral("occupied"));
            }
            const QString note = QStringLiteral("[Transferencia] Cambiado de Hab. ") + stored->roomNumber +
                                 QStringLiteral(" a Hab. ") + newRoom.roomNumber + QStringLiteral(". Motivo: ") +
                                 reason;
            // Earlier notes are kept and the transfer goes on a line of its own, so several moves
            // leave their history in order.
            const QString notes =
                stored->notes && !stored->notes->isEmpty() ? *stored->notes + QLatin1Char('\n') + note : note;
            Queries::updateReservationRoom(db, reservationId, newRoom.id, newRoom.roomNumber);
            Queries::updateReservationNotes(db, reservationId, notes);
            const QString description = QStringLiteral("Cambio de habitación: Hab. ") + stored->roomNumber +
                                        QStringLiteral(" ➔ Hab. ") + newRoom.roomNumber + QStringLiteral(" (") +
                                        reason + QLatin1Char(')');
            // A line with price and total 0 leaves the move on the guest's folio without changing
            // what is owed. The rate of the stay is not recalculated for the new room either.
            Queries::insertFolioItem(db, folioLine(reservationId, kLodging, description, 1, 0.0, 0.0, today,
                                                   QStringLiteral("active"), stamp));
            transaction.commit();
            return true;
        }, WriteDoor::Desk, true);
        auto answer = awaitWrite(std::move(job));
        const bool moved = co_await std::move(answer);
        if (!moved || !self)
            co_return moved;
        StayReload::Changes changes;
        changes.reservationIds = {reservationId};
        changes.rooms = true;
        auto reload = reloadAfterWrite(changes);
        co_await std::move(reload);
        co_return true;
    } catch (const StayConflict&) {
        throw;
    } catch (const StaleRecord&) {
        throw;
    } catch (const std::exception& error) {
        qCWarning(lcStore()).noquote() << QStringLiteral("Error transferring room: ") + QString::fromUtf8(error.what());
    }
    co_return false;
}

// ---- Reservation list ---------------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::refreshReservations()
{
    QPointer<TaveloProvider> self(this);
    const QString today = Clock::todayText();
    auto job = readJob([today](const QSqlDatabase& db) {
        DayRows<Reservation> all = StoreSnapshot::readReservations(db);
        DayFigures::Stays figures = DayFigures::staysOf(all, today);
        return std::make_pair(std::move(all), std::move(figures));
    });
    auto read = co_await job;
    if (!self)
        co_return;
    // The patch belongs to the list being replaced, so it is dropped together with it.
    m_reservationsPatch = {};
    // std::exchange puts the new rows in place and hands the old list over to be released away
    // from the UI thread, where freeing a long list could be felt.
    releaseOnWorker(std::exchange(m_reservations, std::move(read.first)));
    m_figures->takeStays(std::move(read.second));
    // Called once the new rows and figures are in place, so whoever reacts to the announcement
    // reads the new state. Its answer decides whether the directory's list is announced too.
    if (showDirectoryOrNarrow())
        announce({StoreList::Reservations, StoreList::DirectoryReservations, StoreList::Figures});
    else
        announce({StoreList::Reservations, StoreList::Figures});
}
