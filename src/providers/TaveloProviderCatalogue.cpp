/*
 * Writes rooms, guests and cash closings, and keeps the guest search view in step with them. Jobs
 * run on the database worker and answer a freshly read list, which then replaces the one in memory
 * and is announced. Deletes first count the reservations tied to the record and answer a refusal
 * instead when there are some. Guest writes also discard the last search result, since it may no
 * longer match the table.
 */
#include "providers/GuestRows.h"
#include "providers/TaveloProvider.h"

#include "core/database/DatabaseError.h"
#include "core/database/Queries.h"
#include "core/database/Sql.h"
#include "models/Clock.h"
#include "models/Uuid.h"
#include "providers/CatalogueRules.h"
#include "providers/DatabaseJob.h"
#include "providers/StoreReload.h"

#include <QPointer>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>

// Every write here reloads only the list it changed, on the same worker job, and notifies once.
// A failed write throws before anything in the store changes.

namespace {

// The list stays empty in a refusal, so callers must look at the message before using the reloaded
// rows.
template <typename T> GuardOutcome<T> refused(const QString& message)
{
    return {message, {}};
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Worker side, inside the writing job: a second room with the same number (trimmed, letter case
// ignored) would make the rack, transfers and the bot unable to tell the two apart.
void refuseDuplicateRoom(const QSqlDatabase& db, const Room& room)
{
    // Read from the database within the job, so the check sees what is stored now and not the
    // store's copy. The room's own id goes along so that saving a room under its present number
    // can be told from a clash.
    const QList<Room> rooms = Queries::getRooms(db);
    if (const Room* existing = CatalogueRules::roomWithNumber(rooms, room.roomNumber, room.id))
        throw DatabaseError(CatalogueRules::duplicateRoomMessage(*existing));
}

} // namespace

// ---- Records gone meanwhile ----------------------------------------------------------------------

void TaveloProvider::dropStale(const StaleRecord& stale)
{
    // Only three tables have a copy to correct here; a stale record of another table changes
    // nothing.
    if (stale.table() == QLatin1String("reservations")) {
        // Read again without waiting: a stay removed leaves the lists, one changed shows as it is.
        StayReload::Changes changes;
        changes.reservationIds = {stale.id()};
        reloadAfterWrite(std::move(changes));
    } else if (stale.table() == QLatin1String("rooms")) {
        // Announced only when a copy was really removed, so screens are not refreshed for nothing.
        if (dropGoneCopy(m_rooms, stale))
            announceReplaced<Room>();
    } else if (stale.table() == QLatin1String("guests")) {
        if (dropGoneCopy(m_guests, stale)) {
            // The search result is a separate list and could still show the guest just removed.
            dropGuestSearch();
            announce({StoreList::Guests, StoreList::DirectoryGuests});
        }
    }
}

// ---- Rooms --------------------------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::addRoom(NewRoom room)
{
    // One stamp serves both dates, so a new room has equal creation and update times.
    const QString stamp = Clock::nowIso();
    Room row;
    row.id = newUuid();
    row.roomNumber = room.roomNumber;
    row.name = room.name;
    row.roomTypeId = room.roomTypeId;
    row.roomTypeName = room.roomTypeName;
    row.pricePerNight = 0.0;
    row.maxCapacity = room.maxCapacity;
    row.floor = room.floor;
    row.status = QStringLiteral("available");
    row.description = room.description;
    row.images = room.images;
    row.notes = std::nullopt;
    row.createdAt = stamp;
    row.updatedAt = stamp;
    row.isSynced = 0;
    // The row is captured by value because the job outlives this call. The duplicate check comes
    // first: when it throws, the insert is never reached.
    return replaceList(m_rooms, [row](QSqlDatabase& db) {
        refuseDuplicateRoom(db, row);
        Queries::insertRoom(db, row);
        return Queries::getRooms(db);
    });
}

QCoro::Task<void> TaveloProvider::updateRoom(Room room)
{
    return replaceList(m_rooms, [room](QSqlDatabase& db) {
        // An edit can change the number too, so it is checked again before the row is written.
        refuseDuplicateRoom(db, room);
        Queries::updateRoom(db, room);
        return Queries::getRooms(db);
    });
}

QCoro::Task<void> TaveloProvider::changeRoomStatus(QString roomId, QString status)
{
    // The number does not change here, so no duplicate check is needed.
    return replaceList(m_rooms, [roomId, status](QSqlDatabase& db) {
        Queries::updateRoomStatus(db, roomId, status);
        return Queries::getRooms(db);
    });
}

QCoro::Task<DeleteValidationResult> TaveloProvider::validateAndDeleteRoom(Room room)
{
    return guardedDelete(m_rooms, [room](QSqlDatabase& db) {
        // Count and delete share one job, and the count comes from the database. With 3
        // reservations the message carries the 3 and deleteRoom() is not reached; with 0 the row
        // goes.
        const int reservations = Queries::checkRoomMovements(db, room.id);
        if (reservations > 0)
            return refused<Room>(
                QStringLiteral("No es posible eliminar la habitación ") + quoted(room.roomNumber) +
                QStringLiteral(" (") + room.name + QStringLiteral(") porque registra ") +
                QString::number(reservations) +
                QStringLiteral(" reservación(es) asociada(s).\n\nPara suspender temporalmente su venta o asignación, "
                               "cambie su estado a \"Mantenimiento\"."));
        Queries::deleteRoom(db, room.id);
        // An empty refusal marks success, and the list is read after the delete so that it lacks
        // the room.
        return GuardOutcome<Room>{std::nullopt, Queries::getRooms(db)};
    });
}

// ---- Guests -------------------------------------------------------------------------------------

void TaveloProvider::dropGuestSearch()
{
    if (m_guestSearchResults)
        releaseOnWorker(std::move(*m_guestSearchResults));
    // Needed even after the move: a moved-from optional still holds a value, and directoryGuests()
    // would go on showing that list instead of m_guests. Announcing the change is left to the
    // callers.
    m_guestSearchResults.reset();
}

QCoro::Task<Guest> TaveloProvider::addGuest(NewGuest guest)
{
    QPointer<TaveloProvider> self(this);
    const QString stamp = Clock::nowIso();
    // Built before the wait, so the stored guest can be answered even when the store is gone by
    // then.
    const Guest row = guestRowOf(guest, stamp);
    auto job = databaseJob([row](QSqlDatabase& db) {
        Queries::insertGuest(db, row);
        return GuestList(Queries::getGuests(db));
    });
    GuestList guests = co_await job;
    // The guest is already in the database at this point; only the update of the lists in memory
    // is skipped.
    if (!self)
        co_return row;
    // The new list takes its place first, then the old one is handed over to be freed away from
    // this thread.
    releaseOnWorker(std::exchange(m_guests, std::move(guests)));
    dropGuestSearch();
    // Both lists are named because dropping the search also changes what directoryGuests()
    // answers.
    announce({StoreList::Guests, StoreList::DirectoryGuests});
    co_return row;
}

QCoro::Task<void> TaveloProvider::updateGuest(Guest guest)
{
    QPointer<TaveloProvider> self(this);
    // An update names an existing row, which may be gone meanwhile. awaitWrite() then corrects the
    // store's copy through dropStale() before the failure reaches the caller; an insert has no
    // such case.
    auto job = awaitWrite(databaseJob([guest](QSqlDatabase& db) {
        Queries::updateGuest(db, guest);
        return GuestList(Queries::getGuests(db));
    }));
    GuestList guests = co_await std::move(job);
    if (!self)
        co_return;
    releaseOnWorker(std::exchange(m_guests, std::move(guests)));
    dropGuestSearch();
    announce({StoreList::Guests, StoreList::DirectoryGuests});
}

QCoro::Task<void> TaveloProvider::searchGuests(QString query)
{
    QPointer<TaveloProvider> self(this);
    auto job = readJob([query](QSqlDatabase& db) { return GuestList(Queries::getGuests(db, query)); });
    GuestList found = co_await job;
    if (!self)
        co_return;
    m_guestSearchResults = std::move(found);
    // A full load shows every guest again: drop the narrowed view as soon as one starts.
    if (!m_dropGuestSearchOnLoad) {
        // Connected by the first search only; the kept handle stops later searches from adding
        // another slot. The loading flag is tested because changed() follows other writes too, and
        // those must leave the result in place.
        m_dropGuestSearchOnLoad = connect(this, &TaveloProvider::changed, this, [this] {
            if (m_isLoading)
                dropGuestSearch();
        });
    }
    // guests() is untouched by a search, so only the directory's view is announced.
    announce({StoreList::DirectoryGuests});
}

QCoro::Task<DeleteValidationResult> TaveloProvider::validateAndDeleteGuest(Guest guest)
{
    QPointer<TaveloProvider> self(this);
    auto job = awaitWrite(databaseJob([guest](QSqlDatabase& db) {
        // Same guard as for rooms: the count is taken in the job that deletes, so a guest with
        // even 1 reservation is kept.
        const int reservations = Queries::checkGuestMovements(db, guest.id);
        if (reservations > 0)
            return refused<Guest>(
                QStringLiteral("No es posible eliminar al huésped ") + quoted(guest.fullName()) +
                QStringLiteral(" porque posee ") + QString::number(reservations) +
                QStringLiteral(" reservación(es) registrada(s) en la tavelo.\n\nPara garantizar la trazabilidad de "
                               "auditoría e historial contable, los huéspedes con estancias pasadas o activas deben "
                               "conservarse."));
        Queries::deleteGuest(db, guest.id);
        return GuardOutcome<Guest>{std::nullopt, Queries::getGuests(db)};
    }));
    GuardOutcome<Guest> outcome = co_await std::move(job);
    // Checked before the lists are touched: a refusal brings no rows, and using them would empty
    // m_guests.
    if (outcome.refusal)
        co_return DeleteValidationResult::refuse(*outcome.refusal);
    // Without the store there is nothing to update, but the row is deleted all the same, so the
    // answer below is still allow.
    if (self) {
        releaseOnWorker(std::exchange(m_guests, std::move(outcome.reloaded)));
        dropGuestSearch();
        announce({StoreList::Guests, StoreList::DirectoryGuests});
    }
    co_return DeleteValidationResult::allow();
}

// ---- Cash closings ------------------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::saveCashClosing(CashClosing closing)
{
    QPointer<TaveloProvider> self(this);
    // This job only inserts; the list is read by a second one. If that read fails, the caller gets
    // the error although the closing is already stored.
    auto job = databaseJob([closing](QSqlDatabase& db) { Queries::insertCashClosing(db, closing); });
    co_await job;
    if (!self)
        co_return;
    // Announcing is left to this reload, so one save does not notify twice.
    auto reload = loadCashClosings();
    co_await std::move(reload);
}

QCoro::Task<void> TaveloProvider::loadCashClosings()
{
    return replaceList(m_cashClosings, [](QSqlDatabase& db) { return Queries::getCashClosings(db); });
}
