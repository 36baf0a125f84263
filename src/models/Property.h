#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// Values a property copy may change; anything left empty keeps its current value.
struct PropertyChanges {
    std::optional<QString> name;
    std::optional<QString> taxId;
    std::optional<QString> phone;
    std::optional<QString> address;
    std::optional<QString> city;
    std::optional<QString> state;
    std::optional<QString> checkInTime;
    std::optional<QString> checkOutTime;
};

// The establishment itself (table properties): identity, exchange rate and stay times.
struct Property {
    QString id;
    QString name;
    QString taxId;
    QString phone;
    QString address;
    QString city;
    QString state;
    double exchangeRate = 42.5;
    QString baseCurrency = QStringLiteral("USD");
    QString checkInTime = QStringLiteral("14:00");
    QString checkOutTime = QStringLiteral("12:00");
    QString createdAt;
    QString updatedAt;
    int isSynced = 0;

    static Property fromMap(const QVariantMap& row);
    QVariantMap toMap() const;

    // The rate always changes; updatedAt becomes now and isSynced 0.
    Property copyWith(double newExchangeRate, const PropertyChanges& changes = {}) const;
};
