#pragma once

#include <QString>
#include <QVariantMap>

// An operating consumable kept in stock (table supplies).
struct SupplyModel {
    QString id;
    QString code;
    QString name;
    QString category = QStringLiteral("General");
    QString unitMeasure = QStringLiteral("Unidades");
    double currentStock = 0.0;
    double minStock = 5.0;
    double maxStock = 50.0;
    double unitCostUsd = 0.0;
    QString storageLocation = QStringLiteral("Depósito General");
    QString createdAt;
    QString updatedAt;
    int isSynced = 0;

    static SupplyModel fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};
