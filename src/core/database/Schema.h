#pragma once

#include <QSqlDatabase>
#include <QStringList>

// The 26 tables and the tolerant column migrations (numbered 1 to 21).
namespace Schema {

// Core tables (properties … payments), then migrations 1–8.
void ensureAllBaseTables(const QSqlDatabase& db);
// The further tables with migrations 20 and 21 at their places.
void createExtraTables(const QSqlDatabase& db);
void createSettingsTable(const QSqlDatabase& db);
// Lookup indexes on the large tables (no columns, no tables).
void createIndexes(const QSqlDatabase& db);
void runMigration(const QSqlDatabase& db, int number);
void runMigrations(const QSqlDatabase& db, int first, int last);
// Every table in creation order.
QStringList tableNames();

} // namespace Schema
