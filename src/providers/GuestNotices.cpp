#include "providers/GuestNotices.h"

#include "clients/EvolutionService.h"
#include "core/database/Queries.h"
#include "core/platform/LogCategories.h"
#include "models/Money.h"
#include "providers/DatabaseJob.h"

#include <QDebug>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace GuestNotices {

namespace {

using Observer = std::function<void(const QString& kind, const QVariantMap& values)>;

void report(const Observer& observer, const QString& kind, const QVariantMap& values)
{
    if (observer)
        observer(kind, values);
}

void logFailure(const char* prefix, const std::exception& error)
{
    qCWarning(lcBot()).noquote() << QString::fromUtf8(prefix) + QString::fromUtf8(error.what());
}

struct Account {
    double folioTotal = 0.0;
    double balance = 0.0;
};

// The reservation's account as stored now: every folio line against every payment, never
// below zero owed.
QCoro::Task<Account> readAccount(AppDatabase& database, QString reservationId)
{
    auto job = database.job([reservationId](QSqlDatabase& db) {
        return std::make_pair(Queries::getFolioItems(db, reservationId), Queries::getPayments(db, reservationId));
    });
    const auto lists = co_await job;
    double total = 0.0;
    for (const FolioItem& item : lists.first)
        total += item.total;
    double paid = 0.0;
    for (const Payment& payment : lists.second)
        paid += payment.amountUsd;
    co_return Account{Money::round2(total), Money::round2(std::max(0.0, total - paid))};
}

QCoro::Task<void> runReservation(QPointer<EvolutionService> gateway, Observer observer, ReservationNotice n)
{
    try {
        report(observer, QStringLiteral("reservation"),
               {{QStringLiteral("checkInDate"), n.checkInDate},
                {QStringLiteral("checkOutDate"), n.checkOutDate},
                {QStringLiteral("guestName"), n.guestName},
                {QStringLiteral("phone"), n.phone},
                {QStringLiteral("instanceName"), n.instanceName},
                {QStringLiteral("paidUsd"), n.paidUsd},
                {QStringLiteral("totalUsd"), n.totalUsd},
                {QStringLiteral("nights"), n.nights},
                {QStringLiteral("propertyName"), n.propertyName},
                {QStringLiteral("roomNumber"), n.roomNumber}});
        if (!gateway)
            co_return;
        auto send = gateway->notifyReservation(n.instanceName, n.phone, n.propertyName, n.guestName, n.roomNumber,
                                               n.checkInDate, n.checkOutDate, n.nights, n.totalUsd, n.paidUsd);
        co_await std::move(send);
    } catch (const std::exception& error) {
        logFailure("Error enviando notificación de reserva WhatsApp: ", error);
    }
}

QCoro::Task<void> runCheckIn(QPointer<EvolutionService> gateway, Observer observer, CheckInNotice n)
{
    try {
        report(observer, QStringLiteral("checkin"),
               {{QStringLiteral("guestName"), n.guestName},
                {QStringLiteral("phone"), n.phone},
                {QStringLiteral("instanceName"), n.instanceName},
                {QStringLiteral("propertyName"), n.propertyName},
                {QStringLiteral("roomNumber"), n.roomNumber}});
        if (!gateway)
            co_return;
        auto send = gateway->notifyCheckIn(n.instanceName, n.phone, n.propertyName, n.guestName, n.roomNumber);
        co_await std::move(send);
    } catch (const std::exception& error) {
        logFailure("Error enviando notificación de check-in WhatsApp: ", error);
    }
}

QCoro::Task<void> runCharge(AppDatabase& database, QPointer<EvolutionService> gateway, Observer observer,
                            ChargeNotice n)
{
    try {
        auto read = readAccount(database, n.reservationId);
        const Account account = co_await std::move(read);
        report(observer, QStringLiteral("charge"),
               {{QStringLiteral("reservationId"), n.reservationId},
                {QStringLiteral("category"), n.category},
                {QStringLiteral("description"), n.description},
                {QStringLiteral("guestName"), n.guestName},
                {QStringLiteral("phone"), n.phone},
                {QStringLiteral("instanceName"), n.instanceName},
                {QStringLiteral("folioTotalUsd"), account.folioTotal},
                {QStringLiteral("balanceUsd"), account.balance},
                {QStringLiteral("chargeTotalUsd"), n.chargeTotalUsd},
                {QStringLiteral("unitPriceUsd"), n.unitPriceUsd},
                {QStringLiteral("propertyName"), n.propertyName},
                {QStringLiteral("quantity"), n.quantity},
                {QStringLiteral("roomNumber"), n.roomNumber}});
        if (!gateway)
            co_return;
        auto send = gateway->notifyCharge(n.instanceName, n.phone, n.propertyName, n.guestName, n.roomNumber,
                                          n.description, n.category, n.quantity, n.unitPriceUsd, n.chargeTotalUsd,
                                          account.folioTotal, account.balance);
        co_await std::move(send);
    } catch (const std::exception& error) {
        logFailure("Error enviando notificación de cargo WhatsApp: ", error);
    }
}

QCoro::Task<void> runPayment(AppDatabase& database, QPointer<EvolutionService> gateway, Observer observer,
                             PaymentNotice n)
{
    try {
        auto read = readAccount(database, n.reservationId);
        const Account account = co_await std::move(read);
        report(observer, QStringLiteral("payment"),
               {{QStringLiteral("reservationId"), n.reservationId},
                {QStringLiteral("currency"), n.currency},
                {QStringLiteral("guestName"), n.guestName},
                {QStringLiteral("phone"), n.phone},
                {QStringLiteral("instanceName"), n.instanceName},
                {QStringLiteral("method"), n.method},
                {QStringLiteral("amount"), n.amount},
                {QStringLiteral("amountUsd"), n.amountUsd},
                {QStringLiteral("folioTotalUsd"), account.folioTotal},
                {QStringLiteral("balanceUsd"), account.balance},
                {QStringLiteral("propertyName"), n.propertyName},
                {QStringLiteral("reference"), n.reference ? QVariant(*n.reference) : QVariant()},
                {QStringLiteral("roomNumber"), n.roomNumber}});
        if (!gateway)
            co_return;
        auto send = gateway->notifyPayment(n.instanceName, n.phone, n.propertyName, n.guestName, n.roomNumber, n.method,
                                           n.reference, n.currency, n.amount, n.amountUsd, account.balance);
        co_await std::move(send);
    } catch (const std::exception& error) {
        logFailure("Error enviando notificación de pago WhatsApp: ", error);
    }
}

} // namespace

void sendReservation(const StorePeers& peers, ReservationNotice notice)
{
    runReservation(peers.gateway, peers.noticeObserver, std::move(notice));
}

void sendCheckIn(const StorePeers& peers, CheckInNotice notice)
{
    runCheckIn(peers.gateway, peers.noticeObserver, std::move(notice));
}

void sendCharge(AppDatabase& database, const StorePeers& peers, ChargeNotice notice)
{
    runCharge(database, peers.gateway, peers.noticeObserver, std::move(notice));
}

void sendPayment(AppDatabase& database, const StorePeers& peers, PaymentNotice notice)
{
    runPayment(database, peers.gateway, peers.noticeObserver, std::move(notice));
}

} // namespace GuestNotices
