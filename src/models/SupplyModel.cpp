#include "models/SupplyModel.h"

#include "models/RowReader.h"

SupplyModel SupplyModel::fromMap(const QVariantMap& row)
{
    SupplyModel supply;
    supply.id = Row::required(row, "id");
    supply.code = Row::text(row, "code");
    supply.name = Row::required(row, "name");
    supply.category = Row::text(row, "category", QStringLiteral("General"));
    supply.unitMeasure = Row::text(row, "unit_measure", QStringLiteral("Unidades"));
    supply.currentStock = Row::real(row, "current_stock");
    supply.minStock = Row::real(row, "min_stock", 5.0);
    supply.maxStock = Row::real(row, "max_stock", 50.0);
    supply.unitCostUsd = Row::real(row, "unit_cost_usd");
    supply.storageLocation = Row::text(row, "storage_location", QStringLiteral("Depósito General"));
    supply.createdAt = Row::required(row, "created_at");
    supply.updatedAt = Row::required(row, "updated_at");
    supply.isSynced = Row::integer(row, "is_synced");
    return supply;
}

QVariantMap SupplyModel::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("code"), code},
        {QStringLiteral("name"), name},
        {QStringLiteral("category"), category},
        {QStringLiteral("unit_measure"), unitMeasure},
        {QStringLiteral("current_stock"), currentStock},
        {QStringLiteral("min_stock"), minStock},
        {QStringLiteral("max_stock"), maxStock},
        {QStringLiteral("unit_cost_usd"), unitCostUsd},
        {QStringLiteral("storage_location"), storageLocation},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
        {QStringLiteral("is_synced"), isSynced},
    };
}
