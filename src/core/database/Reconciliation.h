#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

#include <span>

namespace Reconciliation {

// Restores missing system roles and default job positions and gives every role text of a user
// and every title of a staff member its row. Inserts only; existing rows are never changed.
void reconcileRolesAndPositions(const QSqlDatabase& db);

struct RoleFlags {
    int dashboard, timeline, reservations, rooms, guests, payments, masters, settings, reports;
};

struct SystemRole {
    const char* key;
    const char* name;
    const char* description;
    RoleFlags flags;
};

// The five system roles as reconciliation restores them (the first seed differs only in letting
// maintenance read reports).
std::span<const SystemRole> systemRoles();

// A new role_permissions row.
QVariantMap roleRow(const QString& key, const QString& name, const QString& description, const RoleFlags& flags,
                    bool isSystem, const QString& stamp);

// Department of a position created for a staff title that has none.
QString departmentForTitle(const QString& title);

} // namespace Reconciliation
