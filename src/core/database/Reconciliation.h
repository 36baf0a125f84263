#pragma once

#include <QSqlDatabase>

namespace Reconciliation {

// Restores missing system roles and default job positions and gives every role text of a user
// and every title of a staff member its row. Inserts only.
void reconcileRolesAndPositions(const QSqlDatabase& db);

} // namespace Reconciliation
