#include "models/StaffModel.h"

#include "models/RowReader.h"

StaffModel StaffModel::fromMap(const QVariantMap& row)
{
    StaffModel staff;
    staff.id = Row::required(row, "id");
    staff.firstName = Row::required(row, "first_name");
    staff.lastName = Row::required(row, "last_name");
    staff.docType = Row::text(row, "doc_type", QStringLiteral("V"));
    staff.docNumber = Row::required(row, "doc_number");
    staff.roleTitle = Row::text(row, "role_title", QStringLiteral("Personal"));
    staff.phone = Row::text(row, "phone");
    staff.email = Row::text(row, "email");
    staff.address = Row::optText(row, "address");
    staff.hireDate = Row::text(row, "hire_date");
    staff.salaryType = Row::text(row, "salary_type", QStringLiteral("Mensual"));
    staff.salaryAmount = Row::real(row, "salary_amount");
    staff.status = Row::text(row, "status", QStringLiteral("active"));
    staff.notes = Row::optText(row, "notes");
    staff.photoPath = Row::optText(row, "photo_path");
    staff.createdAt = Row::required(row, "created_at");
    staff.updatedAt = Row::required(row, "updated_at");
    staff.isSynced = Row::integer(row, "is_synced");
    return staff;
}

QVariantMap StaffModel::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("first_name"), firstName},
        {QStringLiteral("last_name"), lastName},
        {QStringLiteral("doc_type"), docType},
        {QStringLiteral("doc_number"), docNumber},
        {QStringLiteral("role_title"), roleTitle},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("email"), email},
        {QStringLiteral("address"), Row::nullable(address)},
        {QStringLiteral("hire_date"), hireDate},
        {QStringLiteral("salary_type"), salaryType},
        {QStringLiteral("salary_amount"), salaryAmount},
        {QStringLiteral("status"), status},
        {QStringLiteral("notes"), Row::nullable(notes)},
        {QStringLiteral("photo_path"), Row::nullable(photoPath)},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
        {QStringLiteral("is_synced"), isSynced},
    };
}

QString StaffModel::fullName() const
{
    return firstName + QLatin1Char(' ') + lastName;
}

QString StaffModel::fullDocument() const
{
    return docType + QLatin1Char('-') + docNumber;
}
