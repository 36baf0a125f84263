#include "models/VehicleModel.h"

#include "models/Clock.h"
#include "models/RowReader.h"

VehicleModel VehicleModel::fromMap(const QVariantMap& row)
{
    VehicleModel vehicle;
    vehicle.id = Row::required(row, "id");
    vehicle.reservationId = Row::required(row, "reservation_id");
    vehicle.brand = Row::required(row, "brand");
    vehicle.model = Row::required(row, "model");
    vehicle.color = Row::required(row, "color");
    vehicle.plate = Row::required(row, "plate");
    vehicle.parkingSpot = Row::optText(row, "parking_spot");
    vehicle.notes = Row::optText(row, "notes");
    vehicle.createdAt = Row::text(row, "created_at", Clock::nowIso());
    return vehicle;
}

QVariantMap VehicleModel::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("reservation_id"), reservationId},
        {QStringLiteral("brand"), brand},
        {QStringLiteral("model"), model},
        {QStringLiteral("color"), color},
        {QStringLiteral("plate"), plate},
        {QStringLiteral("parking_spot"), Row::nullable(parkingSpot)},
        {QStringLiteral("notes"), Row::nullable(notes)},
        {QStringLiteral("created_at"), createdAt},
    };
}
