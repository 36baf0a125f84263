#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// Sample data written into tables that are empty, at every open of the database. Insert only:
// a table that holds any row is left alone, and one that has become empty is filled again.
namespace SeedData {

// The built-in administrator: the seeded first user, also written by the state store when the
// users table is empty. It has no password until one is set.
inline constexpr char kBuiltInAdminName[] = "SuperAdmin SaaS";
inline constexpr char kBuiltInAdminEmail[] = "superadmin@tavelo.local";

// Stay side: property, room types, rooms, guests and one sample stay with its charge and deposit.
void seedInitialData(const QSqlDatabase& db);
// Catalogue side: users, staff, services, supplies, products, equipment, job positions, roles,
// seasons, plans with their items and the computed rate-tariff matrix.
void checkAndSeedNewMasters(const QSqlDatabase& db);

// Price of one tariff of the initial matrix, rounded to the cent. A NULL pricing basis cannot
// be priced and throws std::runtime_error.
double initialTariffPrice(double roomTypeBasePrice, const QString& planName, const QVariant& pricingBasis,
                          const QString& seasonName);

} // namespace SeedData
