#pragma once

#include "models/Clock.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// Building a plan item from the names older callers use: the item id may come as itemId,
// serviceId or productId (first given wins), the name as itemName or serviceName.
struct PlanItemArgs {
    QString id;
    QString itemType = QStringLiteral("service");
    QString planId;
    double quantity = 1.0;
    std::optional<QString> createdAt;
    QString frequency = QStringLiteral("daily_per_person");
    double includedCost = 0.0;
    std::optional<QString> itemId;
    std::optional<QString> itemName;
    std::optional<QString> serviceId;
    std::optional<QString> productId;
    std::optional<QString> serviceName;
    // Accepted for older callers; it has no field.
    std::optional<QString> unit;
};

// One service or product included in a plan (table plan_items).
struct PlanItemModel {
    QString id;
    QString planId;
    QString itemType = QStringLiteral("service");
    QString itemId;
    QString itemName;
    double quantity = 1.0;
    QString frequency = QStringLiteral("daily_per_person");
    double includedCost = 0.0;
    QString createdAt = Clock::nowIso();

    static PlanItemModel fromMap(const QVariantMap& row);
    QVariantMap toMap() const;

    static PlanItemModel create(const PlanItemArgs& args);
    // The same item bound to another plan.
    PlanItemModel copyWith(const QString& newPlanId) const;
};
