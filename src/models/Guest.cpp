/*
 * Converts a guest between a database row and the struct, builds the display name and document,
 * and makes changed copies. fromMap and toMap mirror each other column by column. copyWith works
 * in memory only: its result reaches a row once the caller passes it through toMap.
 */
#include "models/Guest.h"

#include "models/RowReader.h"

Guest Guest::fromMap(const QVariantMap& row)
{
    Guest guest;
    guest.id = Row::required(row, "id");
    guest.firstName = Row::required(row, "first_name");
    guest.lastName = Row::required(row, "last_name");
    guest.documentType = Row::text(row, "document_type", QStringLiteral("V"));
    guest.documentNumber = Row::required(row, "document_number");
    guest.email = Row::text(row, "email");
    guest.phone = Row::text(row, "phone");
    guest.nationality = Row::text(row, "nationality", QStringLiteral("Venezolana"));
    guest.address = Row::optText(row, "address");
    // Read through Row::flag and written back through Row::flagValue, so the column's form of a
    // yes or no stays out of this struct.
    guest.isVip = Row::flag(row, "is_vip", false);
    guest.notes = Row::optText(row, "notes");
    guest.allergies = Row::optText(row, "allergies");
    guest.dietaryPreference = Row::optText(row, "dietary_preference");
    guest.specialConditions = Row::optText(row, "special_conditions");
    guest.birthDate = Row::optText(row, "birth_date");
    guest.createdAt = Row::required(row, "created_at");
    guest.updatedAt = Row::required(row, "updated_at");
    guest.isSynced = Row::integer(row, "is_synced");
    return guest;
}

QVariantMap Guest::toMap() const
{
    // The six optional members go through Row::nullable, the counterpart of Row::optText in
    // fromMap; a new optional column needs the same pair.
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("first_name"), firstName},
        {QStringLiteral("last_name"), lastName},
        {QStringLiteral("document_type"), documentType},
        {QStringLiteral("document_number"), documentNumber},
        {QStringLiteral("email"), email},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("nationality"), nationality},
        {QStringLiteral("address"), Row::nullable(address)},
        {QStringLiteral("is_vip"), Row::flagValue(isVip)},
        {QStringLiteral("notes"), Row::nullable(notes)},
        {QStringLiteral("allergies"), Row::nullable(allergies)},
        {QStringLiteral("dietary_preference"), Row::nullable(dietaryPreference)},
        {QStringLiteral("special_conditions"), Row::nullable(specialConditions)},
        {QStringLiteral("birth_date"), Row::nullable(birthDate)},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
        {QStringLiteral("is_synced"), isSynced},
    };
}

QString Guest::fullName() const
{
    return firstName + QLatin1Char(' ') + lastName;
}

QString Guest::fullDocument() const
{
    // Joined without a check for an empty number, which would give "V-"; CompanionModel::fullDoc
    // puts a text of its own there instead.
    return documentType + QLatin1Char('-') + documentNumber;
}

Guest Guest::copyWith(const GuestChanges& changes) const
{
    // Starting from a whole copy means a member added to Guest is carried over by itself, but it
    // can be changed here only once GuestChanges and the lines below know it.
    Guest copy = *this;
    // For these plain members a set but empty text counts as a change: an email of "" blanks the
    // email, while an unset one keeps it.
    copy.firstName = changes.firstName.value_or(firstName);
    copy.lastName = changes.lastName.value_or(lastName);
    copy.documentType = changes.documentType.value_or(documentType);
    copy.documentNumber = changes.documentNumber.value_or(documentNumber);
    copy.email = changes.email.value_or(email);
    copy.phone = changes.phone.value_or(phone);
    copy.nationality = changes.nationality.value_or(nationality);
    copy.isVip = changes.isVip.value_or(isVip);
    // Assigned only when set, since assigning an unset optional directly would wipe the value the
    // guest already has.
    if (changes.notes)
        copy.notes = changes.notes;
    if (changes.allergies)
        copy.allergies = changes.allergies;
    if (changes.dietaryPreference)
        copy.dietaryPreference = changes.dietaryPreference;
    if (changes.specialConditions)
        copy.specialConditions = changes.specialConditions;
    if (changes.birthDate)
        copy.birthDate = changes.birthDate;
    // The clock is not read here: without a new updatedAt the copy keeps the old one, and isSynced
    // stays as it was, so the caller stamps an edit itself.
    copy.updatedAt = changes.updatedAt.value_or(updatedAt);
    return copy;
}
