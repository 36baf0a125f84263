#pragma once

#include <QSqlDatabase>
#include <QString>

namespace Reconciliation {

// Restores missing system roles and default job positions and gives every role text of a user
// and every title of a staff member its row. Inserts only; existing rows are never changed.
void reconcileRolesAndPositions(const QSqlDatabase& db);

// Department of a position created for a staff title that has none.
QString departmentForTitle(const QString& title);

} // namespace Reconciliation
