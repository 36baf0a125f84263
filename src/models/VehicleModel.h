#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// A vehicle brought by the guest (table reservation_vehicles).
struct VehicleModel {
    QString id;
    QString reservationId;
    QString brand;
    QString model;
    QString color;
    QString plate;
    std::optional<QString> parkingSpot;
    std::optional<QString> notes;
    QString createdAt;

    static VehicleModel fromMap(const QVariantMap& row);
    QVariantMap toMap() const;
};
