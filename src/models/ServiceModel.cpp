#include "models/ServiceModel.h"

#include "models/RowReader.h"

ServiceModel ServiceModel::fromMap(const QVariantMap& row)
{
    ServiceModel service;
    service.id = Row::required(row, "id");
    service.name = Row::required(row, "name");
    service.category = Row::text(row, "category", QStringLiteral("General"));
    service.priceUsd = Row::real(row, "price_usd");
    service.costUsd = Row::real(row, "cost_usd");
    service.pricingType = Row::text(row, "pricing_type", QStringLiteral("Por Persona"));
    service.commissionPercentage = Row::real(row, "commission_percentage");
    service.isActive = Row::flag(row, "is_active", false);
    service.description = Row::optText(row, "description");
    service.createdAt = Row::required(row, "created_at");
    service.updatedAt = Row::required(row, "updated_at");
    service.isSynced = Row::integer(row, "is_synced");
    return service;
}

QVariantMap ServiceModel::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("category"), category},
        {QStringLiteral("price_usd"), priceUsd},
        {QStringLiteral("cost_usd"), costUsd},
        {QStringLiteral("pricing_type"), pricingType},
        {QStringLiteral("commission_percentage"), commissionPercentage},
        {QStringLiteral("is_active"), Row::flagValue(isActive)},
        {QStringLiteral("description"), Row::nullable(description)},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
        {QStringLiteral("is_synced"), isSynced},
    };
}
