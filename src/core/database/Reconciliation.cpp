#include "core/database/Reconciliation.h"

namespace Reconciliation {

void reconcileRolesAndPositions(const QSqlDatabase&) {}

} // namespace Reconciliation
