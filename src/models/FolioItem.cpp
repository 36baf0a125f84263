/*
 * Converts a folio charge between a database row and the struct, using the same column names both
 * ways.
 */
#include "models/FolioItem.h"

#include "models/RowReader.h"

FolioItem FolioItem::fromMap(const QVariantMap& row)
{
    FolioItem item;
    item.id = Row::required(row, "id");
    item.reservationId = Row::required(row, "reservation_id");
    item.category = Row::text(row, "category", QStringLiteral("Hospedaje"));
    item.description = Row::required(row, "description");
    item.quantity = Row::integer(row, "quantity", 1);
    item.unitPrice = Row::real(row, "unit_price");
    // Taken as stored, not worked out from quantity and unit price: a row with 2 at 10.0 and a
    // total of 15.0 reads back as 15.0.
    item.total = Row::real(row, "total");
    item.date = Row::required(row, "date");
    item.status = Row::text(row, "status", QStringLiteral("charged"));
    item.createdAt = Row::required(row, "created_at");
    item.updatedAt = Row::required(row, "updated_at");
    item.isSynced = Row::integer(row, "is_synced");
    return item;
}

QVariantMap FolioItem::toMap() const
{
    // The total goes out as held, so code that changes quantity or unitPrice has to set total too
    // before calling this.
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("reservation_id"), reservationId},
        {QStringLiteral("category"), category},
        {QStringLiteral("description"), description},
        {QStringLiteral("quantity"), quantity},
        {QStringLiteral("unit_price"), unitPrice},
        {QStringLiteral("total"), total},
        {QStringLiteral("date"), date},
        {QStringLiteral("status"), status},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
        {QStringLiteral("is_synced"), isSynced},
    };
}
