/*
 * Builds plan items from table rows or from loosely named arguments, and writes them back as rows.
 * Both ways of building accept more than one name for the same value and settle on one field, so
 * toMap writes a single set of column names.
 */
#include "models/PlanItemModel.h"

#include "models/RowReader.h"

PlanItemModel PlanItemModel::fromMap(const QVariantMap& row)
{
    PlanItemModel item;
    item.id = Row::required(row, "id");
    item.planId = Row::required(row, "plan_id");
    item.itemType = Row::text(row, "item_type", QStringLiteral("service"));
    item.itemId = Row::text(row, "item_id");
    // item_name comes first, with service_name as its fallback; the frequency below falls back to
    // unit in the same way, then to "daily_per_person".
    item.itemName = Row::text(row, "item_name", Row::text(row, "service_name"));
    item.quantity = Row::real(row, "quantity", 1.0);
    item.frequency = Row::text(row, "frequency", Row::text(row, "unit", QStringLiteral("daily_per_person")));
    item.includedCost = Row::real(row, "included_cost");
    item.createdAt = Row::required(row, "created_at");
    return item;
}

QVariantMap PlanItemModel::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("plan_id"), planId},
        {QStringLiteral("item_type"), itemType},
        {QStringLiteral("item_id"), itemId},
        {QStringLiteral("item_name"), itemName},
        {QStringLiteral("quantity"), quantity},
        {QStringLiteral("frequency"), frequency},
        {QStringLiteral("included_cost"), includedCost},
        {QStringLiteral("created_at"), createdAt},
    };
}

PlanItemModel PlanItemModel::create(const PlanItemArgs& args)
{
    PlanItemModel item;
    item.id = args.id;
    item.planId = args.planId;
    item.itemType = args.itemType;
    // The first argument that is set wins, even if it holds an empty string: an empty itemId still
    // hides a filled serviceId.
    item.itemId = args.itemId.value_or(args.serviceId.value_or(args.productId.value_or(QString())));
    item.itemName = args.itemName.value_or(args.serviceName.value_or(QString()));
    item.quantity = args.quantity;
    item.frequency = args.frequency;
    item.includedCost = args.includedCost;
    // The field already holds the current time from its initialiser, so it is replaced only when
    // the caller gives a time.
    if (args.createdAt)
        item.createdAt = *args.createdAt;
    return item;
}

PlanItemModel PlanItemModel::copyWith(const QString& newPlanId) const
{
    // Only the plan changes; the copy keeps this item's id and createdAt.
    PlanItemModel copy = *this;
    copy.planId = newPlanId;
    return copy;
}
