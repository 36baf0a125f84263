#include "models/RoomType.h"

#include "models/RowReader.h"

RoomType RoomType::fromMap(const QVariantMap& row)
{
    RoomType roomType;
    roomType.id = Row::required(row, "id");
    roomType.name = Row::required(row, "name");
    roomType.description = Row::text(row, "description");
    roomType.baseCapacity = Row::integer(row, "base_capacity", 2);
    roomType.maxCapacity = Row::integer(row, "max_capacity", 2);
    roomType.basePrice = Row::real(row, "base_price", 50.0);
    roomType.amenities = Row::text(row, "amenities");
    roomType.createdAt = Row::required(row, "created_at");
    roomType.updatedAt = Row::required(row, "updated_at");
    roomType.isSynced = Row::integer(row, "is_synced");
    return roomType;
}

QVariantMap RoomType::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("base_capacity"), baseCapacity},
        {QStringLiteral("max_capacity"), maxCapacity},
        {QStringLiteral("base_price"), basePrice},
        {QStringLiteral("amenities"), amenities},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
        {QStringLiteral("is_synced"), isSynced},
    };
}
