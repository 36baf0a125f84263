#include "core/database/SeedData.h"

namespace SeedData {

void seedInitialData(const QSqlDatabase&) {}
void checkAndSeedNewMasters(const QSqlDatabase&) {}

} // namespace SeedData
