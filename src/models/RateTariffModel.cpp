/*
 * Converts a tariff between its table row and the struct. The season, plan and room type each
 * travel as an id with a name beside it, and both are read from the tariff's own row. No lookup
 * happens here, so a name stays as it was stored until someone writes a new one.
 */
#include "models/RateTariffModel.h"

#include "models/RowReader.h"

RateTariffModel RateTariffModel::fromMap(const QVariantMap& row)
{
    RateTariffModel tariff;
    tariff.id = Row::required(row, "id");
    tariff.seasonId = Row::text(row, "season_id");
    tariff.seasonName = Row::text(row, "season_name");
    tariff.planId = Row::text(row, "plan_id");
    tariff.planName = Row::text(row, "plan_name");
    tariff.roomTypeId = Row::text(row, "room_type_id");
    tariff.roomTypeName = Row::text(row, "room_type_name");
    // Falls back to 50, the struct's own starting price.
    tariff.priceUsd = Row::real(row, "price_usd", 50.0);
    // Kept optional so that absent notes can go back through Row::nullable in toMap.
    tariff.notes = Row::optText(row, "notes");
    tariff.createdAt = Row::required(row, "created_at");
    tariff.updatedAt = Row::required(row, "updated_at");
    tariff.isSynced = Row::integer(row, "is_synced");
    return tariff;
}

QVariantMap RateTariffModel::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("season_id"), seasonId},
        {QStringLiteral("season_name"), seasonName},
        {QStringLiteral("plan_id"), planId},
        {QStringLiteral("plan_name"), planName},
        {QStringLiteral("room_type_id"), roomTypeId},
        {QStringLiteral("room_type_name"), roomTypeName},
        {QStringLiteral("price_usd"), priceUsd},
        {QStringLiteral("notes"), Row::nullable(notes)},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
        {QStringLiteral("is_synced"), isSynced},
    };
}
