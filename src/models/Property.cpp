/*
 * Reads and writes the establishment's row and makes edited copies of it. An edit goes through
 * copyWith, which leaves the original untouched and returns a new value; toMap then gives the row
 * for that copy. Storing it is left to the caller.
 */
#include "models/Property.h"

#include "models/Clock.h"
#include "models/RowReader.h"

Property Property::fromMap(const QVariantMap& row)
{
    Property property;
    property.id = Row::required(row, "id");
    property.name = Row::required(row, "name");
    property.taxId = Row::text(row, "tax_id");
    property.phone = Row::text(row, "phone");
    property.address = Row::text(row, "address");
    property.city = Row::text(row, "city");
    property.state = Row::text(row, "state");
    // This fallback and those for currency and stay times repeat the struct's initial values, so a
    // change belongs in both places.
    property.exchangeRate = Row::real(row, "exchange_rate", 42.5);
    property.baseCurrency = Row::text(row, "base_currency", QStringLiteral("USD"));
    property.checkInTime = Row::text(row, "check_in_time", QStringLiteral("14:00"));
    property.checkOutTime = Row::text(row, "check_out_time", QStringLiteral("12:00"));
    property.createdAt = Row::required(row, "created_at");
    property.updatedAt = Row::required(row, "updated_at");
    property.isSynced = Row::integer(row, "is_synced");
    return property;
}

QVariantMap Property::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("tax_id"), taxId},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("address"), address},
        {QStringLiteral("city"), city},
        {QStringLiteral("state"), state},
        {QStringLiteral("exchange_rate"), exchangeRate},
        {QStringLiteral("base_currency"), baseCurrency},
        {QStringLiteral("check_in_time"), checkInTime},
        {QStringLiteral("check_out_time"), checkOutTime},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
        {QStringLiteral("is_synced"), isSynced},
    };
}

Property Property::copyWith(double newExchangeRate, const PropertyChanges& changes) const
{
    // Starting from a full copy carries over what PropertyChanges cannot alter, such as id,
    // baseCurrency and createdAt.
    Property copy = *this;
    copy.exchangeRate = newExchangeRate;
    // An unset optional keeps the current value, but a set one holding an empty string clears the
    // field.
    copy.name = changes.name.value_or(name);
    copy.taxId = changes.taxId.value_or(taxId);
    copy.phone = changes.phone.value_or(phone);
    copy.address = changes.address.value_or(address);
    copy.city = changes.city.value_or(city);
    copy.state = changes.state.value_or(state);
    copy.checkInTime = changes.checkInTime.value_or(checkInTime);
    copy.checkOutTime = changes.checkOutTime.value_or(checkOutTime);
    // Stamped even if no value differs: copyWith(50.0) on a property already at 50 still gets a
    // new updatedAt and isSynced 0.
    copy.updatedAt = Clock::nowIso();
    copy.isSynced = 0;
    return copy;
}
