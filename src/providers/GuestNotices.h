#pragma once

#include "providers/StorePeers.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class AppDatabase;
class EvolutionService;

// The WhatsApp notices that the store sends after a change is stored. Each send starts its work
// and returns at once; the work never throws (failures are logged), so callers never wait for it.
namespace GuestNotices {

struct ReservationNotice {
    QString checkInDate;
    QString checkOutDate;
    QString guestName;
    QString phone;
    QString instanceName;
    double paidUsd = 0.0;
    double totalUsd = 0.0;
    int nights = 1;
    QString propertyName;
    QString roomNumber;
};

struct CheckInNotice {
    QString guestName;
    QString phone;
    QString instanceName;
    QString propertyName;
    QString roomNumber;
};

// The folio total and the balance are read from the database when the notice runs.
struct ChargeNotice {
    QString reservationId;
    QString category;
    QString description;
    QString guestName;
    QString phone;
    QString instanceName;
    double chargeTotalUsd = 0.0;
    double unitPriceUsd = 0.0;
    int quantity = 1;
    QString propertyName;
    QString roomNumber;
};

// The balance is read from the database when the notice runs (the new payment included).
struct PaymentNotice {
    QString reservationId;
    QString currency;
    QString guestName;
    QString phone;
    QString instanceName;
    QString method;
    double amount = 0.0;
    double amountUsd = 0.0;
    QString propertyName;
    std::optional<QString> reference;
    QString roomNumber;
};

// Each goes to the peers' gateway (none: the notice is only shown to the peers' notice observer,
// then dropped); a gateway gone before the notice is ready drops it too. The charge and payment
// notices read the account from `database`, which outlives the notice.
void sendReservation(const StorePeers& peers, ReservationNotice notice);
void sendCheckIn(const StorePeers& peers, CheckInNotice notice);
void sendCharge(AppDatabase& database, const StorePeers& peers, ChargeNotice notice);
void sendPayment(AppDatabase& database, const StorePeers& peers, PaymentNotice notice);

} // namespace GuestNotices
