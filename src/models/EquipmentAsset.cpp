/*
 * Converts a machine between a database row and the struct, column by column under the same names
 * in both directions. Neither direction computes anything: hours, status and stamps pass through
 * as they are held.
 */
#include "models/EquipmentAsset.h"

#include "models/RowReader.h"

EquipmentAsset EquipmentAsset::fromMap(const QVariantMap& row)
{
    EquipmentAsset asset;
    asset.id = Row::required(row, "id");
    asset.name = Row::required(row, "name");
    asset.category = Row::text(row, "category", QStringLiteral("General"));
    asset.brand = Row::text(row, "brand");
    asset.model = Row::text(row, "model");
    asset.serialNumber = Row::text(row, "serial_number");
    asset.currentHours = Row::real(row, "current_hours");
    // The fallback repeats the 250.0 of the member initializer, so change both together;
    // current_hours just above names no fallback of its own.
    asset.hoursNextService = Row::real(row, "hours_next_service", 250.0);
    asset.lastServiceDate = Row::text(row, "last_service_date");
    asset.status = Row::text(row, "status", QStringLiteral("operational"));
    asset.notes = Row::optText(row, "notes");
    // Both stamps are required, with no clock reading to fill in for them, so a new asset needs
    // them set before it is stored.
    asset.createdAt = Row::required(row, "created_at");
    asset.updatedAt = Row::required(row, "updated_at");
    asset.isSynced = Row::integer(row, "is_synced");
    return asset;
}

QVariantMap EquipmentAsset::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("category"), category},
        {QStringLiteral("brand"), brand},
        {QStringLiteral("model"), model},
        {QStringLiteral("serial_number"), serialNumber},
        {QStringLiteral("current_hours"), currentHours},
        {QStringLiteral("hours_next_service"), hoursNextService},
        {QStringLiteral("last_service_date"), lastServiceDate},
        {QStringLiteral("status"), status},
        {QStringLiteral("notes"), Row::nullable(notes)},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
        {QStringLiteral("is_synced"), isSynced},
    };
}
