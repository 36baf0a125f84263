/*
 * Converts a companion between a database row and the struct, and builds its document label.
 * fromMap and toMap use the same thirteen column names, so a column added to one belongs in the
 * other as well.
 */
#include "models/CompanionModel.h"

#include "models/Clock.h"
#include "models/RowReader.h"

CompanionModel CompanionModel::fromMap(const QVariantMap& row)
{
    CompanionModel companion;
    companion.id = Row::required(row, "id");
    companion.reservationId = Row::required(row, "reservation_id");
    companion.fullName = Row::required(row, "full_name");
    // The fallback texts here and below repeat the struct's member initializers; keep both in
    // step, so that a row read with a fallback matches a freshly made companion.
    companion.docType = Row::text(row, "doc_type", QStringLiteral("V"));
    companion.docNumber = Row::text(row, "doc_number");
    companion.relationship = Row::text(row, "relationship", QStringLiteral("Acompañante"));
    companion.ageGroup = Row::text(row, "age_group", QStringLiteral("Adulto"));
    companion.phone = Row::optText(row, "phone");
    companion.allergies = Row::optText(row, "allergies");
    companion.dietaryPreference = Row::optText(row, "dietary_preference");
    companion.specialConditions = Row::optText(row, "special_conditions");
    companion.birthDate = Row::optText(row, "birth_date");
    // The fallback is evaluated on each call, so the clock is read even when the row has its own
    // stamp.
    companion.createdAt = Row::text(row, "created_at", Clock::nowIso());
    return companion;
}

QVariantMap CompanionModel::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("reservation_id"), reservationId},
        {QStringLiteral("full_name"), fullName},
        {QStringLiteral("doc_type"), docType},
        {QStringLiteral("doc_number"), docNumber},
        {QStringLiteral("relationship"), relationship},
        {QStringLiteral("age_group"), ageGroup},
        {QStringLiteral("phone"), Row::nullable(phone)},
        {QStringLiteral("allergies"), Row::nullable(allergies)},
        {QStringLiteral("dietary_preference"), Row::nullable(dietaryPreference)},
        {QStringLiteral("special_conditions"), Row::nullable(specialConditions)},
        {QStringLiteral("birth_date"), Row::nullable(birthDate)},
        {QStringLiteral("created_at"), createdAt},
    };
}

QString CompanionModel::fullDoc() const
{
    // Tested first so that the default type does not show up alone as "V-"; type V with number 123
    // gives "V-123".
    if (docNumber.isEmpty())
        return QStringLiteral("Sin Doc");
    return docType + QLatin1Char('-') + docNumber;
}
