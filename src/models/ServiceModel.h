#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// A service the property sells, such as a meal or a boat tour (table services).
struct ServiceModel {
    QString id;
    QString name;
    QString category = QStringLiteral("General");
    double priceUsd = 0.0;
    double costUsd = 0.0;
    QString pricingType = QStringLiteral("Por Persona");
    double commissionPercentage = 0.0;
    bool isActive = true;
    std::optional<QString> description;
    QString createdAt;
    QString updatedAt;
    int isSynced = 0;

    static ServiceModel fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};
