#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// A stay on the rack (table reservations); a date block is one too, with status blocked.
struct Reservation {
    QString id;
    QString reservationCode;
    QString guestId;
    QString guestName = QStringLiteral("Huésped");
    QString guestPhone;
    QString roomId;
    QString roomNumber;
    QString checkInDate;
    QString checkOutDate;
    int nights = 1;
    int adults = 2;
    int children = 0;
    double roomRate = 50.0;
    double totalAmount = 50.0;
    double paidAmount = 0.0;
    QString status = QStringLiteral("confirmed");
    std::optional<QString> planId;
    std::optional<QString> planName;
    std::optional<QString> seasonId;
    std::optional<QString> seasonName;
    std::optional<QString> notes;
    QString origin = QStringLiteral("puerta");
    std::optional<QString> paymentReceiptPath;
    QString createdAt;
    QString updatedAt;
    int isSynced = 0;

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
