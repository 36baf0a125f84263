#pragma once

#include <QString>
#include <QVariantMap>
#include "models/IdText.h"
#include "models/OptionalText.h"
#include "models/StampText.h"

// A payment against a reservation (table payments): the amount received in its currency,
// the rate used and the US-dollar equivalent.
struct Payment {
    IdText id;
    IdText reservationId;
    QString method;
    double amountUsd = 0.0;
    double amountOriginal = 0.0;
    QString currency = QStringLiteral("USD");
    double exchangeRate = 1.0;
    OptionalText reference;
    QString date;
    OptionalText notes;
    StampText createdAt;
    StampText updatedAt;
    int isSynced = 0;

    static Payment fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};
