/*
 * Converts a stock product between its table row and the struct, with the same column names both
 * ways. Identity, name and timestamps are read as required columns, while the others go through
 * readers for text, numbers and flags. Nothing here compares the stock with its limits; the
 * figures pass through as read.
 */
#include "models/ProductModel.h"

#include "models/RowReader.h"

ProductModel ProductModel::fromMap(const QVariantMap& row)
{
    ProductModel product;
    product.id = Row::required(row, "id");
    product.sku = Row::text(row, "sku");
    product.name = Row::required(row, "name");
    product.category = Row::text(row, "category", QStringLiteral("General"));
    product.unitMeasure = Row::text(row, "unit_measure", QStringLiteral("Unidad"));
    product.currentStock = Row::real(row, "current_stock");
    // The stock limits fall back to 5 and 100, the same figures the struct starts with.
    product.minStock = Row::real(row, "min_stock", 5.0);
    product.maxStock = Row::real(row, "max_stock", 100.0);
    product.costUsd = Row::real(row, "cost_usd");
    product.priceUsd = Row::real(row, "price_usd");
    product.isTaxable = Row::flag(row, "is_taxable", false);
    product.isActive = Row::flag(row, "is_active", false);
    product.createdAt = Row::required(row, "created_at");
    product.updatedAt = Row::required(row, "updated_at");
    product.isSynced = Row::integer(row, "is_synced");
    return product;
}

QVariantMap ProductModel::toMap() const
{
    // The two booleans pass through Row::flagValue, the counterpart of the Row::flag calls in
    // fromMap; keep the pair matched if the stored form changes.
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("sku"), sku},
        {QStringLiteral("name"), name},
        {QStringLiteral("category"), category},
        {QStringLiteral("unit_measure"), unitMeasure},
        {QStringLiteral("current_stock"), currentStock},
        {QStringLiteral("min_stock"), minStock},
        {QStringLiteral("max_stock"), maxStock},
        {QStringLiteral("cost_usd"), costUsd},
        {QStringLiteral("price_usd"), priceUsd},
        {QStringLiteral("is_taxable"), Row::flagValue(isTaxable)},
        {QStringLiteral("is_active"), Row::flagValue(isActive)},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
        {QStringLiteral("is_synced"), isSynced},
    };
}
