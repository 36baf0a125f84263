#include "providers/TaveloProvider.h"

#include "core/database/Queries.h"
#include "core/database/Sql.h"
#include "core/platform/Clock.h"
#include "core/platform/LogCategories.h"
#include "core/platform/Uuid.h"
#include "models/Money.h"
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
#include <limits>
#include <stdexcept>

namespace {

const QString kConfirmed = QStringLiteral("confirmed");
const QString kPreReservation = QStringLiteral("pre_reservation");
const QString kBlocked = QStringLiteral("blocked");
const QString kCheckedIn = QStringLiteral("checked_in");
const QString kCheckedOut = QStringLiteral("checked_out");
const QString kCancelled = QStringLiteral("cancelled");
const QString kCharged = QStringLiteral("charged");
const QString kLodging = QStringLiteral("Hospedaje");

QString dateText(const QDateTime& moment)
{
    return moment.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Calendar days between the two local dates, at least one: a day is a night whatever the clock
// time of either moment or a daylight-saving change in between.
int nightsBetween(const QDateTime& from, const QDateTime& to)
{
    const qint64 days = from.toLocalTime().date().daysTo(to.toLocalTime().date());
    return days < 1 ? 1 : static_cast<int>(std::min<qint64>(days, std::numeric_limits<int>::max()));
}

// Refuses a stay or block over nights on which another one already holds the room. Read inside
// the writing transaction, so a booking stored meanwhile (by the bot) counts too.
void requireFreeRoom(const QSqlDatabase& db, const QString& roomId, const QString& in, const QString& out,
                     const QString& ignoreId = QString())
{
    QList<Reservation> stays;
    const QList<QVariantMap> rows = Sql::select(
        db,
        QStringLiteral("SELECT * FROM reservations WHERE room_id = ? AND status NOT IN ('cancelled', 'checked_out') "
                       "AND substr(check_in_date, 1, 10) < ? AND substr(check_out_date, 1, 10) > ?"),
        {roomId, out.left(10), in.left(10)});
    for (const QVariantMap& row : rows)
        stays << Reservation::fromMap(row);
    const auto conflict = StayOverlap::conflict(stays, roomId, QDate::fromString(in.left(10), Qt::ISODate),
                                                QDate::fromString(out.left(10), Qt::ISODate), ignoreId);
    if (conflict)
        throw StayConflict(StayOverlap::refusal(*conflict));
}

void requireStayDates(const QDateTime& from, const QDateTime& to)
{
    if (!from.isValid() || !to.isValid())
        throw std::invalid_argument("Las fechas de la estadía no son válidas.");
}

QString codePrefix(const QString& status)
{
    if (status == kPreReservation)
        return QStringLiteral("PRE");
    if (status == kBlocked)
        return QStringLiteral("BLQ");
    return QStringLiteral("RES");
}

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
    QString text = QString::number(quantity, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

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
    QString prefix;
    QString controlNumber;
    QString invoiceType;
    double exchangeRate = 42.5;
    QString today;
};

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
    const qint64 value = stored->trimmed().toLongLong(&ok);
    return ok && value >= 1 ? value : 1;
}

// Worker side, inside the caller's transaction: the invoice row and the advanced counter.
IssuedInvoice issueInvoice(const QSqlDatabase& db, const Reservation& reservation, const InvoiceSetup& setup)
{
    const QString counterKey = QStringLiteral("invoice_current_number");
    const qint64 counter = invoiceCounter(Queries::readPlainSetting(db, counterKey));
    const QString number = setup.prefix + QStringLiteral("%1").arg(counter, 6, 10, QLatin1Char('0'));
    std::optional<QString> guestDocument;
    if (const std::optional<Guest> guest = Queries::findGuest(db, reservation.guestId))
        guestDocument = guest->fullDocument();
    const double total = Money::round2(reservation.totalAmount);
    Queries::insertInvoice(db, number, setup.controlNumber, reservation.id, reservation.guestName, guestDocument, total,
                           Money::round2(total * setup.exchangeRate), setup.invoiceType);
    const QString next = QString::number(counter + 1);
    Queries::writePlainSetting(db, counterKey, next);
    return {number, next, Queries::getTodayInvoicesCount(db, setup.today)};
}

} // namespace

QString TaveloProvider::noticePropertyName() const
{
    return m_property ? m_property->name : QStringLiteral("Velmora Tavelo");
}

// ---- Create -------------------------------------------------------------------------------------

QCoro::Task<Reservation> TaveloProvider::createReservation(NewReservation request)
{
    QPointer<TaveloProvider> self(this);
    requireStayDates(request.checkIn, request.checkOut);
    std::optional<QString> receiptPath = request.paymentReceiptPath;
    if (receiptPath && receiptPath->isEmpty())
        receiptPath.reset();
    if (receiptPath && !PaymentReceipts::isInside(*receiptPath))
        throw std::invalid_argument("El comprobante debe estar en la carpeta de comprobantes de pago.");

    const QDateTime now = Clock::now();
    const QString stamp = Clock::isoOf(now);
    const QString today = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    const int nights = nightsBetween(request.checkIn, request.checkOut);

    const PlanModel* plan = nullptr;
    if (request.planId) {
        for (const PlanModel& candidate : std::as_const(m_plans)) {
            if (candidate.id == *request.planId) {
                plan = &candidate;
                break;
            }
        }
    }
    double total = nights * request.roomRate;
    if (plan && plan->pricingBasis == QLatin1String("per_person")) {
        const int persons = request.adults + request.children;
        total = (persons > 0 ? persons : 1) * request.roomRate * nights;
    }
    total = Money::round2(total);
    const double deposit = request.initialPayment > 0 ? Money::round2(request.initialPayment) : 0.0;

    Reservation reservation;
    reservation.id = newUuid();
    reservation.guestId = request.guest.id;
    reservation.guestName = request.guest.firstName + QLatin1Char(' ') + request.guest.lastName;
    reservation.guestPhone = request.guest.phone;
    reservation.roomId = request.room.id;
    reservation.roomNumber = request.room.roomNumber;
    reservation.checkInDate = dateText(request.checkIn);
    reservation.checkOutDate = dateText(request.checkOut);
    reservation.nights = nights;
    reservation.adults = request.adults;
    reservation.children = request.children;
    reservation.roomRate = request.roomRate;
    reservation.totalAmount = total;
    reservation.paidAmount = deposit;
    reservation.status = request.initialStatus;
    reservation.planId = request.planId;
    reservation.planName = request.planName;
    reservation.seasonId = request.seasonId;
    reservation.seasonName = request.seasonName;
    reservation.notes = request.notes;
    reservation.origin = request.origin;
    reservation.paymentReceiptPath = receiptPath;
    reservation.createdAt = stamp;
    reservation.updatedAt = stamp;
    reservation.isSynced = 0;

    QString lodging = QStringLiteral("Hospedaje ") + QString::number(nights) + QStringLiteral(" noche(s) en Hab. ") +
                      request.room.roomNumber;
    if (request.planName && !request.planName->isEmpty())
        lodging += QStringLiteral(" (Plan: ") + *request.planName + QLatin1Char(')');
    QList<FolioItem> folio{folioLine(reservation.id, kLodging, lodging, nights, request.roomRate, total,
                                     reservation.checkInDate, kCharged, stamp)};
    if (plan) {
        for (const PlanItemModel& item : plan->items) {
            const QString description = QStringLiteral("Incluido: ") + item.itemName + QStringLiteral(" (") +
                                        quantityText(item.quantity) + QLatin1Char(' ') + item.frequency +
                                        QLatin1Char(')');
            const int quantity = static_cast<int>(std::llround(item.quantity * nights));
            folio << folioLine(reservation.id, QStringLiteral("Plan"), description, quantity, 0.0, 0.0,
                               reservation.checkInDate, kCharged, stamp);
        }
    }

    std::optional<Payment> payment;
    if (deposit > 0) {
        const double rate = exchangeRate();
        Payment entry;
        entry.id = newUuid();
        entry.reservationId = reservation.id;
        entry.method = request.paymentMethod;
        entry.amountUsd = deposit;
        if (request.paymentMethod.contains(QLatin1String("VES"))) {
            entry.currency = QStringLiteral("VES");
            entry.amountOriginal = Money::round2(deposit * rate);
            entry.exchangeRate = rate;
        } else {
            // The day's rate, as the payment dialog stores it: the cash book converts with it.
            entry.currency = QStringLiteral("USD");
            entry.amountOriginal = deposit;
            entry.exchangeRate = rate;
        }
        entry.reference = request.reference;
        entry.date = today;
        entry.notes = QStringLiteral("Abono inicial al registrar reserva");
        entry.createdAt = stamp;
        entry.updatedAt = stamp;
        entry.isSynced = 0;
        payment = entry;
    }

    const QString prefix = codePrefix(request.initialStatus);
    const int year = now.date().year();
    auto job = databaseJob([reservation, folio, payment, prefix, year](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        requireFreeRoom(db, reservation.roomId, reservation.checkInDate, reservation.checkOutDate);
        Reservation stored = reservation;
        stored.reservationCode = nextReservationCode(db, prefix, year);
        Queries::insertReservation(db, stored);
        for (const FolioItem& item : folio)
            Queries::insertFolioItem(db, item);
        if (payment)
            Queries::insertPayment(db, *payment);
        transaction.commit();
        return stored;
    });
    Reservation created = co_await job;
    if (!self)
        co_return created;

    StayReload::Changes changes;
    changes.reservationIds = {created.id};
    if (payment)
        changes.paymentIds = {payment->id};
    auto reload = reloadAfterWrite(changes);
    co_await std::move(reload);
    if (!self)
        co_return created;

    if (whatsappNotifyReservation() && !request.guest.phone.trimmed().isEmpty()) {
        GuestNotices::sendReservation({created.checkInDate, created.checkOutDate, created.guestName,
                                       request.guest.phone, whatsappInstance(), deposit, total, nights,
                                       noticePropertyName(), created.roomNumber});
    }
    co_return created;
}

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
        requireFreeRoom(db, block.roomId, block.checkInDate, block.checkOutDate);
        Reservation stored = block;
        stored.reservationCode = nextReservationCode(db, QStringLiteral("BLQ"), year);
        Queries::insertReservation(db, stored);
        transaction.commit();
        return stored;
    });
    Reservation created = co_await job;
    if (!self)
        co_return created;
    StayReload::Changes changes;
    changes.reservationIds = {created.id};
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
        const std::optional<Reservation> stored = Queries::findReservation(db, reservation.id);
        QString code = stored ? stored->reservationCode : reservation.reservationCode;
        if (code.startsWith(QLatin1String("PRE-")))
            code.replace(0, 4, QStringLiteral("RES-"));
        Queries::updateReservationCodeAndStatus(db, reservation.id, code, kConfirmed);
        transaction.commit();
    });
}

QCoro::Task<void> TaveloProvider::checkInReservation(Reservation reservation)
{
    QPointer<TaveloProvider> self(this);
    // The stored row names the room, in case the stay moved since the caller's copy was read.
    auto job = databaseJob([reservation](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        const Reservation current = Queries::findReservation(db, reservation.id).value_or(reservation);
        Queries::updateReservationStatus(db, current.id, kCheckedIn);
        Queries::updateRoomStatus(db, current.roomId, QStringLiteral("occupied"));
        transaction.commit();
        return current;
    });
    const Reservation current = co_await job;
    if (!self)
        co_return;
    StayReload::Changes changes;
    changes.reservationIds = {current.id};
    changes.rooms = true;
    auto reload = reloadAfterWrite(changes);
    co_await std::move(reload);
    if (!self)
        co_return;

    if (whatsappNotifyCheckIn() && !current.guestPhone.trimmed().isEmpty()) {
        GuestNotices::sendCheckIn(
            {current.guestName, current.guestPhone, whatsappInstance(), noticePropertyName(), current.roomNumber});
    }
}

QCoro::Task<void> TaveloProvider::checkOutReservation(Reservation reservation)
{
    QPointer<TaveloProvider> self(this);
    const InvoiceSetup setup{invoicePrefix(), invoiceControlCurrentNumber(), invoiceType(), exchangeRate(),
                             Clock::todayText()};
    auto job = databaseJob([reservation, setup](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        const Reservation current = Queries::findReservation(db, reservation.id).value_or(reservation);
        Queries::updateReservationStatus(db, current.id, kCheckedOut);
        Queries::updateRoomStatus(db, current.roomId, QStringLiteral("cleaning"));
        std::optional<IssuedInvoice> invoice;
        if (Queries::countInvoicesOfReservation(db, current.id) == 0)
            invoice = issueInvoice(db, current, setup);
        transaction.commit();
        return std::make_pair(current.id, invoice);
    });
    const auto [stayId, invoice] = co_await job;
    if (!self)
        co_return;
    if (invoice) {
        m_settings.insert(QStringLiteral("invoice_current_number"), invoice->nextCounter);
        m_todayInvoicesCount = invoice->todayCount;
        Q_EMIT settingChanged(QStringLiteral("invoice_current_number"));
    }
    StayReload::Changes changes;
    changes.reservationIds = {stayId};
    changes.rooms = true;
    auto reload = reloadAfterWrite(changes);
    co_await std::move(reload);
}

QCoro::Task<QString> TaveloProvider::emitInvoiceForReservation(Reservation reservation)
{
    QPointer<TaveloProvider> self(this);
    const InvoiceSetup setup{invoicePrefix(), invoiceControlCurrentNumber(), invoiceType(), exchangeRate(),
                             Clock::todayText()};
    // The stored row gives the amount, so totals posted after the caller read its copy count.
    auto job = databaseJob([reservation, setup](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        const Reservation current = Queries::findReservation(db, reservation.id).value_or(reservation);
        if (Queries::countInvoicesOfReservation(db, current.id) > 0)
            throw std::runtime_error("Esta reservación ya tiene una factura emitida.");
        IssuedInvoice invoice = issueInvoice(db, current, setup);
        transaction.commit();
        return invoice;
    });
    const IssuedInvoice invoice = co_await job;
    if (!self)
        co_return invoice.number;
    m_settings.insert(QStringLiteral("invoice_current_number"), invoice.nextCounter);
    m_todayInvoicesCount = invoice.todayCount;
    announceSettings({QStringLiteral("invoice_current_number")}, {StoreList::Figures});
    co_return invoice.number;
}

// ---- Transfer -----------------------------------------------------------------------------------

QCoro::Task<bool> TaveloProvider::transferReservationRoom(QString newRoomId, QString reason, QString reservationId)
{
    QPointer<TaveloProvider> self(this);
    try {
        const auto known = std::find_if(m_reservations.cbegin(), m_reservations.cend(),
                                        [&](const Reservation& r) { return r.id == reservationId; });
        const auto target =
            std::find_if(m_rooms.cbegin(), m_rooms.cend(), [&](const Room& room) { return room.id == newRoomId; });
        if (known == m_reservations.cend() || target == m_rooms.cend())
            co_return false;

        const Room newRoom = *target;
        const QString stamp = Clock::nowIso();
        const QString today = Clock::todayText();
        auto job = databaseJob([reservationId, newRoom, reason, stamp, today](QSqlDatabase& db) {
            Sql::Transaction transaction(db);
            const std::optional<Reservation> stored = Queries::findReservation(db, reservationId);
            if (!stored)
                return false;
            if (StayOverlap::holdsRoom(*stored))
                requireFreeRoom(db, newRoom.id, stored->checkInDate, stored->checkOutDate, reservationId);
            // Only a guest in the house moves between rooms; other stays just change their booking.
            if (stored->status == kCheckedIn) {
                Queries::updateRoomStatus(db, stored->roomId, QStringLiteral("cleaning"));
                Queries::updateRoomStatus(db, newRoom.id, QStringLiteral("occupied"));
            }
            const QString note = QStringLiteral("[Transferencia] Cambiado de Hab. ") + stored->roomNumber +
                                 QStringLiteral(" a Hab. ") + newRoom.roomNumber + QStringLiteral(". Motivo: ") +
                                 reason;
            const QString notes =
                stored->notes && !stored->notes->isEmpty() ? *stored->notes + QLatin1Char('\n') + note : note;
            Queries::updateReservationRoom(db, reservationId, newRoom.id, newRoom.roomNumber);
            Queries::updateReservationNotes(db, reservationId, notes);
            const QString description = QStringLiteral("Cambio de habitación: Hab. ") + stored->roomNumber +
                                        QStringLiteral(" ➔ Hab. ") + newRoom.roomNumber + QStringLiteral(" (") +
                                        reason + QLatin1Char(')');
            Queries::insertFolioItem(db, folioLine(reservationId, kLodging, description, 1, 0.0, 0.0, today,
                                                   QStringLiteral("active"), stamp));
            transaction.commit();
            return true;
        });
        const bool moved = co_await job;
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
    auto job = databaseJob([today](const QSqlDatabase& db) {
        QList<Reservation> all = StoreSnapshot::readReservations(db);
        DayFigures::Stays figures = DayFigures::staysOf(all, today);
        return std::make_pair(std::move(all), std::move(figures));
    });
    auto read = co_await job;
    if (!self)
        co_return;
    ++m_stayGeneration;
    releaseOnWorker(std::exchange(m_reservations, std::move(read.first)));
    m_stayFigures = std::move(read.second);
    if (showDirectoryOrNarrow())
        announce({StoreList::Reservations, StoreList::DirectoryReservations, StoreList::Figures});
    else
        announce({StoreList::Reservations, StoreList::Figures});
}
