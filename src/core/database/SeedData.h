#pragma once

#include <QSqlDatabase>

// Sample data written into tables that are empty, at every open of the database.
namespace SeedData {

// Property, room types, rooms, guests, the sample stay, users, staff and the catalogues.
void seedInitialData(const QSqlDatabase& db);
// Seasons, plans with their items and the computed rate-tariff matrix.
void checkAndSeedNewMasters(const QSqlDatabase& db);

} // namespace SeedData
