#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// The nightly US-dollar price of one room type under one plan in one season (table
// rate_tariffs), with the three names copied in.
struct RateTariffModel {
    QString id;
    QString seasonId;
    QString seasonName;
    QString planId;
    QString planName;
    QString roomTypeId;
    QString roomTypeName;
    double priceUsd = 50.0;
    std::optional<QString> notes;
    QString createdAt;
    QString updatedAt;
    int isSynced = 0;

    static RateTariffModel fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};
