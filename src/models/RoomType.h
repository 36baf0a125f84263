#pragma once

#include <QString>
#include <QVariantMap>

// A kind of room with its capacities and base price (table room_types).
struct RoomType {
    QString id;
    QString name;
    QString description;
    int baseCapacity = 2;
    int maxCapacity = 2;
    double basePrice = 50.0;
    QString amenities;
    QString createdAt;
    QString updatedAt;
    int isSynced = 0;

    static RoomType fromMap(const QVariantMap& row);
    QVariantMap toMap() const;

    bool operator==(const RoomType& other) const { return id == other.id; }
};
