#include "models/RolePermissionModel.h"

#include "models/Clock.h"
#include "models/RowReader.h"

RolePermissionModel RolePermissionModel::fromMap(const QVariantMap& row)
{
    RolePermissionModel permission;
    permission.id = Row::required(row, "id");
    permission.roleKey = Row::required(row, "role_key");
    permission.roleName = Row::required(row, "role_name");
    permission.description = Row::optText(row, "description");
    permission.canDashboard = Row::flag(row, "can_dashboard", true);
    permission.canTimeline = Row::flag(row, "can_timeline", true);
    permission.canReservations = Row::flag(row, "can_reservations", true);
    permission.canRooms = Row::flag(row, "can_rooms", true);
    permission.canGuests = Row::flag(row, "can_guests", true);
    permission.canPayments = Row::flag(row, "can_payments", true);
    permission.canMasters = Row::flag(row, "can_masters", false);
    permission.canSettings = Row::flag(row, "can_settings", false);
    permission.canReports = Row::flag(row, "can_reports", true);
    permission.isSystem = Row::flag(row, "is_system", false);
    permission.createdAt = Row::text(row, "created_at", Clock::nowIso());
    permission.updatedAt = Row::text(row, "updated_at", Clock::nowIso());
    return permission;
}

QVariantMap RolePermissionModel::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("role_key"), roleKey},
        {QStringLiteral("role_name"), roleName},
        {QStringLiteral("description"), Row::nullable(description)},
        {QStringLiteral("can_dashboard"), Row::flagValue(canDashboard)},
        {QStringLiteral("can_timeline"), Row::flagValue(canTimeline)},
        {QStringLiteral("can_reservations"), Row::flagValue(canReservations)},
        {QStringLiteral("can_rooms"), Row::flagValue(canRooms)},
        {QStringLiteral("can_guests"), Row::flagValue(canGuests)},
        {QStringLiteral("can_payments"), Row::flagValue(canPayments)},
        {QStringLiteral("can_masters"), Row::flagValue(canMasters)},
        {QStringLiteral("can_settings"), Row::flagValue(canSettings)},
        {QStringLiteral("can_reports"), Row::flagValue(canReports)},
        {QStringLiteral("is_system"), Row::flagValue(isSystem)},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
    };
}

RolePermissionModel RolePermissionModel::copyWith(const RolePermissionChanges& changes) const
{
    RolePermissionModel copy = *this;
    copy.canDashboard = changes.canDashboard.value_or(canDashboard);
    copy.canTimeline = changes.canTimeline.value_or(canTimeline);
    copy.canReservations = changes.canReservations.value_or(canReservations);
    copy.canRooms = changes.canRooms.value_or(canRooms);
    copy.canGuests = changes.canGuests.value_or(canGuests);
    copy.canPayments = changes.canPayments.value_or(canPayments);
    copy.canMasters = changes.canMasters.value_or(canMasters);
    copy.canSettings = changes.canSettings.value_or(canSettings);
    return copy;
}
