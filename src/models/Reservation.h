#pragma once

#include <QString>
#include <QVariantMap>
#include "models/IdText.h"
#include "models/OptionalText.h"
#include "models/StampText.h"

// A stay on the rack (table reservations); a date block is one too, with status blocked.
struct Reservation {
    IdText id;
    QString reservationCode;
    IdText guestId;
    QString guestName = QStringLiteral("Huésped");
    QString guestPhone;
    QString roomId;
    QString roomNumber;
    QString checkInDate;
    QString checkOutDate;
    int nights = 1;
    int adults = 2;
    int children = 0;
    int isSynced = 0;
    double roomRate = 50.0;
    double totalAmount = 50.0;
    double paidAmount = 0.0;
    QString status = QStringLiteral("confirmed");
    OptionalText planId;
    OptionalText planName;
    OptionalText seasonId;
    OptionalText seasonName;
    OptionalText notes;
    QString origin = QStringLiteral("puerta");
    OptionalText paymentReceiptPath;
    StampText createdAt;
    StampText updatedAt;

    static Reservation fromMap(const QVariantMap& row);
    // One of the six statuses a stay or block can have.
    static bool isKnownStatus(const QString& status);
    QVariantMap toMap() const;

    // What is still owed in US dollars; negative when overpaid.
    double balance() const { return totalAmount - paidAmount; }
    // A balance of at most one cent counts as paid.
    bool isFullyPaid() const;
    // Only the status changes; the caller stores it with its own update stamp.
    Reservation copyWith(const QString& newStatus) const;
};
