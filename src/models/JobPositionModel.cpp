/*
 * Converts a job position between a row map and the struct, using the same ten column keys in both
 * directions. Reading goes through the Row helpers, which receive a fallback for the department,
 * the salary type and the active flag. Writing passes the description and the active flag through
 * Row helpers as well and puts the other members into the map as they are.
 */
#include "models/JobPositionModel.h"

#include "models/RowReader.h"

JobPositionModel JobPositionModel::fromMap(const QVariantMap& row)
{
    JobPositionModel position;
    position.id = Row::required(row, "id");
    position.title = Row::required(row, "title");
    // This fallback, like those for salary_type and is_active below, equals the member's
    // initializer in the struct, so both places must change together.
    position.department = Row::text(row, "department", QStringLiteral("General"));
    position.description = Row::optText(row, "description");
    position.baseSalary = Row::real(row, "base_salary");
    position.salaryType = Row::text(row, "salary_type", QStringLiteral("Mensual"));
    position.isActive = Row::flag(row, "is_active", true);
    position.createdAt = Row::required(row, "created_at");
    position.updatedAt = Row::required(row, "updated_at");
    position.isSynced = Row::integer(row, "is_synced");
    return position;
}

QVariantMap JobPositionModel::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("department"), department},
        {QStringLiteral("description"), Row::nullable(description)},
        {QStringLiteral("base_salary"), baseSalary},
        {QStringLiteral("salary_type"), salaryType},
        {QStringLiteral("is_active"), Row::flagValue(isActive)},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
        {QStringLiteral("is_synced"), isSynced},
    };
}
