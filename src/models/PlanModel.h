#pragma once

#include "models/PlanItemModel.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariantMap>

// The glyph a plan shows; the screens map each to their icon set.
enum class PlanIcon {
    AllInclusive,
    Restaurant,
    BreakfastCup,
    CocktailGlass,
    BeachUmbrella,
    Heart,
    PartyPopper,
    Spa,
    Pool,
    RoomServiceBell,
    HotelBed,
};

// A board plan such as breakfast or all-inclusive (table plans). Its items are stored as their
// own plan_items rows, so they are not part of the row form.
struct PlanModel {
    QString id;
    QString name;
    QString code = QStringLiteral("PLAN");
    QString description;
    QString pricingBasis = QStringLiteral("per_person");
    QString colorHex = QStringLiteral("#10B981");
    QString iconName = QStringLiteral("restaurant");
    bool isActive = true;
    QString createdAt;
    QString updatedAt;
    int isSynced = 0;
    QList<PlanItemModel> items;

    static PlanModel fromMap(const QVariantMap& row, const QList<PlanItemModel>& items = {});
    QVariantMap toMap() const;

    // colorHex as RRGGBB (opaque) or AARRGGBB, with or without "#"; anything else is the default green.
    QColor displayColor() const;
    // By iconName, ignoring case; unknown names show the hotel bed.
    PlanIcon displayIcon() const;

    bool operator==(const PlanModel& other) const { return id == other.id; }
};
