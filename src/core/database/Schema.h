#pragma once

#include <QSqlDatabase>
#include <QStringList>

// The 26 tables and the column migrations (numbered 1 to 21), which add a column only where its
// table lacks it.
namespace Schema {

// Core tables (properties … payments), then migrations 1–8.
void ensureAllBaseTables(const QSqlDatabase& db);
// The further tables with migrations 20 and 21 at their places.
void createExtraTables(const QSqlDatabase& db);
void createSettingsTable(const QSqlDatabase& db);
// Lookup indexes on the large tables (no columns, no tables).
void createIndexes(const QSqlDatabase& db);
// Why the tables and columns of an open file are not this program's, or an empty text when they
// are: every table and column is the schema's (views and triggers never are), each of our tables
// present holds every column that no migration adds, and a file whose version is recorded holds at
// least one of our tables. A file of a later version may hold tables and columns this one does
// not know.
QString differenceFromSchema(const QSqlDatabase& db, bool versionRecorded, bool laterVersion);
void runMigration(const QSqlDatabase& db, int number);
void runMigrations(const QSqlDatabase& db, int first, int last);
// Every table in creation order.
QStringList tableNames();

} // namespace Schema
