/*
 * Writes a stay's charges, payments, receipt, companions and vehicles to the database and reads
 * them back. Charges and payments are validated first, then stored in a transaction that also
 * requires the stay to exist. Their optional WhatsApp notice waits for the write and reload,
 * because it takes the guest's name and phone from the refreshed reservation list. Receipts use
 * the same write-and-reload path without a notice. Companions and vehicles go through
 * writeThenNotify, and the readers query the database on each call.
 */
#include "providers/TaveloProvider.h"

#include "core/database/Queries.h"
#include "core/database/Sql.h"
#include "models/Clock.h"
#include "models/Money.h"
#include "models/PaymentAmounts.h"
#include "models/Uuid.h"
#include "providers/DatabaseJob.h"
#include "providers/GuestNotices.h"
#include "providers/PaymentReceipts.h"
#include "providers/SortedRowsPatch.h"
#include "providers/StoreReload.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace {

// Scans the list from the start and returns a pointer into it, or null when the id is absent. The
// pointer is good only while the list stays unchanged, so do not keep it across a co_await.
const Reservation* findById(const DayRows<Reservation>& reservations, const QString& id)
{
    const auto it = std::find_if(reservations.cbegin(), reservations.cend(),
                                 [&](const Reservation& reservation) { return reservation.id == id; });
    return it == reservations.cend() ? nullptr : &*it;
}

// A write's own stay after its reload: among the rows of the check-in dates it read again, found by
// binary search, rather than by a scan of the whole history.
const Reservation* findReread(const DayRows<Reservation>& reservations, const QStringList& checkInDates,
                              const QString& id)
{
    for (const QString& day : checkInDates) {
        // The block is half-open: first is its first row and end is one past its last, so a date
        // without rows gives an empty loop.
        const auto [first, end] = SortedRowsPatch::blockOf(reservations, day, [](const Reservation& r) -> const QString& {
            return r.checkInDate;
        });
        for (int row = first; row < end; ++row) {
            if (reservations.at(row).id == id)
                return &reservations.at(row);
        }
    }
    // Falls back to the full scan when the stay is under none of the given dates, which includes
    // an empty date list.
    return findById(reservations, id);
}

} // namespace

// ---- Charges and payments -----------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::addFolioItem(QString category, QString description, int quantity,
                                               QString reservationId, double unitPrice)
{
    // A unit price that rounds to no cent would be a charge of $0.00: refused as the dialog does.
    if (!Money::isPositiveCents(unitPrice))
        throw std::invalid_argument("Precio inválido");
    // Taken before the write suspends this coroutine, so that the code after the wait can tell
    // whether the provider still exists.
    QPointer<TaveloProvider> self(this);
    const QString stamp = Clock::nowIso();
    FolioItem item;
    item.id = newUuid();
    item.reservationId = reservationId;
    item.category = category;
    item.description = description;
    item.quantity = quantity;
    item.unitPrice = unitPrice;
    // Quantity times unit price, rounded to cents once at the end: 3 at 12.50 gives 37.50.
    item.total = Money::round2(quantity * unitPrice);
    item.date = Clock::todayText();
    item.status = QStringLiteral("charged");
    item.createdAt = stamp;
    item.updatedAt = stamp;
    item.isSynced = 0;

    StayReload::Changes changes;
    changes.reservationIds = {reservationId};
    auto write = writeThenReload(changes, [item](QSqlDatabase& db) {
        // The check for the stay and the insert share one transaction. If requireRecord throws,
        // neither the insert nor the commit is reached.
        Sql::Transaction transaction(db);
        // No line for a stay that is gone: it would be counted with nothing to bill.
        Sql::requireRecord(db, QStringLiteral("reservations"), item.reservationId);
        Queries::insertFolioItem(db, item);
        transaction.commit();
    });
    // An exception from the write leaves the coroutine here, so no notice is sent for a charge
    // that failed to be stored.
    co_await std::move(write);
    if (!self)
        co_return;
    // Only now is the reservation list reloaded, and startChargeNotice looks the guest up in it.
    if (m_settings->whatsappNotifyCharges())
        startChargeNotice(reservationId, item);
}

QCoro::Task<void> TaveloProvider::addPayment(PaymentEntry entry)
{
    // The dialog's own rule: an amount (or, in bolívars, its dollar value) that rounds to no cent
    // would be stored as a payment of $0.00; bolívars without a rate have no dollar value.
    const QString refused = PaymentAmounts::refusal(entry.amountOriginal, entry.amountUsd,
                                                    entry.currency == QLatin1String("VES"), entry.exchangeRate);
    // An empty text means the payment is accepted; otherwise the text is the reason and travels as
    // the exception's message.
    if (!refused.isEmpty())
        throw std::invalid_argument(refused.toStdString());
    QPointer<TaveloProvider> self(this);
    const QString stamp = Clock::nowIso();
    Payment payment;
    payment.id = newUuid();
    payment.reservationId = entry.reservationId;
    payment.method = entry.method;
    // Both amounts are rounded before storage, so the row and the notice sent later carry the same
    // cents. The exchange rate is kept as entered.
    payment.amountUsd = Money::round2(entry.amountUsd);
    payment.amountOriginal = Money::round2(entry.amountOriginal);
    payment.currency = entry.currency;
    payment.exchangeRate = entry.exchangeRate;
    payment.reference = entry.reference;
    payment.date = Clock::todayText();
    payment.notes = entry.notes;
    payment.createdAt = stamp;
    payment.updatedAt = stamp;
    payment.isSynced = 0;

    StayReload::Changes changes;
    changes.reservationIds = {payment.reservationId};
    // A new payment is listed twice, among the touched payments and among the added ones, under
    // the id generated above.
    changes.paymentIds = {payment.id};
    changes.addedPaymentIds = {payment.id};
    auto write = writeThenReload(changes, [payment](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        // No payment for a stay that is gone: it would count in the day's income for nobody.
        Sql::requireRecord(db, QStringLiteral("reservations"), payment.reservationId);
        Queries::insertPayment(db, payment);
        transaction.commit();
    });
    co_await std::move(write);
    if (!self)
        co_return;
    if (m_settings->whatsappNotifyPayment())
        startPaymentNotice(payment);
}

// The reservation as the complete list holds it after the reload; no notice without a phone.
void TaveloProvider::startChargeNotice(const QString& reservationId, const FolioItem& item)
{
    // The check-in dates left in m_reservationsPatch narrow the search. The pointer is used before
    // this function returns and is not stored.
    const Reservation* reservation = findReread(m_reservations, m_reservationsPatch.checkInDates, reservationId);
    if (!reservation || reservation->guestPhone.trimmed().isEmpty())
        return;
    // These values are matched by position, and many neighbours are strings, so two swapped ones
    // would still compile and send a wrong message. Keep the order in step with the receiving
    // type.
    GuestNotices::sendCharge(m_db, m_peers,
                             {reservationId, item.category, item.description, reservation->guestName,
                              reservation->guestPhone, m_settings->whatsappInstance(), item.total, item.unitPrice,
                              item.quantity, noticePropertyName(), reservation->roomNumber});
}

void TaveloProvider::startPaymentNotice(const Payment& payment)
{
    const Reservation* reservation =
        findReread(m_reservations, m_reservationsPatch.checkInDates, payment.reservationId);
    if (!reservation || reservation->guestPhone.trimmed().isEmpty())
        return;
    GuestNotices::sendPayment(m_db, m_peers,
                              {payment.reservationId, payment.currency, reservation->guestName, reservation->guestPhone,
                               m_settings->whatsappInstance(), payment.method, payment.amountOriginal,
                               payment.amountUsd, noticePropertyName(), payment.reference, reservation->roomNumber});
}

// ---- Receipts -----------------------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::attachPaymentReceipt(QString receiptPath, QString reservationId)
{
    // The path is tested before anything is written, so a file outside the receipts folder cannot
    // be linked to a stay.
    if (!PaymentReceipts::isInside(receiptPath))
        throw std::invalid_argument("El comprobante debe estar en la carpeta de comprobantes de pago.");
    StayReload::Changes changes;
    changes.reservationIds = {reservationId};
    // The bot links a guest's receipt with nobody signed in at the desk; the desk's own attach
    // (attachPickedPaymentReceipt) is held by its session first.
    auto write = writeThenReload(
        changes,
        [receiptPath, reservationId](QSqlDatabase& db) {
            Queries::updateReservationReceiptPath(db, reservationId, receiptPath);
        },
        WriteDoor::Unattended);
    co_await std::move(write);
}

// Copies the chosen file into the receipts store and links the copy to the stay, returning the
// stored path. Both refusals come before the copy, so a missing stay or a closed desk leaves no
// stray file behind.
QCoro::Task<QString> TaveloProvider::attachPickedPaymentReceipt(QString pickedFilePath, QString reservationId)
{
    const Reservation* reservation = findById(m_reservations, reservationId);
    if (!reservation)
        throw std::invalid_argument("La reservación del comprobante no existe.");
    // The session has to be tested here, because attachPaymentReceipt writes through the
    // unattended door.
    if (m_deskWrites.closed)
        throw DeskWritesRun::signedOutError();
    // The last use of the reservation pointer, ahead of the first wait, after which the list may
    // have been replaced.
    const QString stored = PaymentReceipts::storeCopy(pickedFilePath, reservation->reservationCode);
    auto attach = attachPaymentReceipt(stored, reservationId);
    co_await std::move(attach);
    co_return stored;
}

// ---- Readers ------------------------------------------------------------------------------------

QCoro::Task<QList<FolioItem>> TaveloProvider::getFolioItems(QString reservationId)
{
    // The id is captured by value, so the job owns its copy while it runs.
    auto job = readJob([reservationId](QSqlDatabase& db) { return Queries::getFolioItems(db, reservationId); });
    co_return co_await job;
}

QCoro::Task<QList<Payment>> TaveloProvider::getReservationPayments(QString reservationId)
{
    auto job = readJob([reservationId](QSqlDatabase& db) { return Queries::getPayments(db, reservationId); });
    co_return co_await job;
}

QCoro::Task<QList<CompanionModel>> TaveloProvider::getCompanions(QString reservationId)
{
    auto job = readJob([reservationId](QSqlDatabase& db) { return Queries::getCompanions(db, reservationId); });
    co_return co_await job;
}

QCoro::Task<QList<VehicleModel>> TaveloProvider::getVehicles(QString reservationId)
{
    auto job = readJob([reservationId](QSqlDatabase& db) { return Queries::getVehicles(db, reservationId); });
    co_return co_await job;
}

// ---- Companions and vehicles --------------------------------------------------------------------

QCoro::Task<void> TaveloProvider::addCompanion(CompanionModel companion)
{
    // Not a coroutine itself: it hands back the task of writeThenNotify. The lambda therefore
    // holds its own copy of the companion, as this function's parameter is gone by the time the
    // caller awaits.
    return writeThenNotify([companion](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        Sql::requireRecord(db, QStringLiteral("reservations"), companion.reservationId);
        Queries::insertCompanion(db, companion);
        transaction.commit();
    });
}

QCoro::Task<void> TaveloProvider::deleteCompanion(QString companionId)
{
    return writeThenNotify([companionId](QSqlDatabase& db) { Queries::deleteCompanion(db, companionId); });
}

QCoro::Task<void> TaveloProvider::addVehicle(VehicleModel vehicle)
{
    return writeThenNotify([vehicle](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        // As with companions, a vehicle is stored only if its stay still exists, checked in the
        // same transaction as the insert.
        Sql::requireRecord(db, QStringLiteral("reservations"), vehicle.reservationId);
        Queries::insertVehicle(db, vehicle);
        transaction.commit();
    });
}

QCoro::Task<void> TaveloProvider::deleteVehicle(QString vehicleId)
{
    return writeThenNotify([vehicleId](QSqlDatabase& db) { Queries::deleteVehicle(db, vehicleId); });
}
