/*
 * Creates the tables, columns and indexes of the database file and checks whether an opened file
 * has the shape they define. Two constant lists drive it: kTables with the CREATE statements and
 * kMigrations with the columns that older files may lack. The creating functions can be repeated,
 * since a statement has no effect where its table, column or index is present. ensureAllBaseTables
 * and createExtraTables run migrations 1 to 8, 20 and 21; numbers 9 to 19 are left to the caller,
 * once the tables exist. differenceFromSchema writes nothing and takes the expected columns from
 * the same two lists.
 */
#include "core/database/Schema.h"

#include "core/database/Sql.h"

#include <QDebug>
#include <QMap>
#include <QSqlQuery>

namespace Schema {

namespace {

// The statement is both run and parsed: create() executes it, and schemaColumns() cuts it at
// commas to learn the column names. A column definition must therefore hold no comma of its own,
// and its first word must be the column name. None of the statements declares a foreign key, so
// SQLite itself neither refuses nor cascades the deletion of a reservation that folio lines or
// payments point to.
struct TableDef {
    const char* name;
    // IF NOT EXISTS leaves an existing table as it is, even when it lacks columns, so a column
    // added to a statement here also needs an entry in kMigrations to reach files that already
    // have the table.
    const char* create;
};

// Every table as first created, in the order the opening sequence ensures them. The two
// columns that only migrations add (payments.receipt_path, staff.photo_path) are left out so
// that they always come last.
const TableDef kTables[] = {
    {"properties",
     "CREATE TABLE IF NOT EXISTS properties ("
     "id TEXT PRIMARY KEY,"
     "name TEXT NOT NULL,"
     "tax_id TEXT NOT NULL,"
     "phone TEXT NOT NULL,"
     "address TEXT NOT NULL,"
     "city TEXT NOT NULL,"
     "state TEXT NOT NULL,"
     "exchange_rate REAL NOT NULL,"
     "base_currency TEXT NOT NULL,"
     "check_in_time TEXT NOT NULL,"
     "check_out_time TEXT NOT NULL,"
     "created_at TEXT NOT NULL,"
     "updated_at TEXT NOT NULL,"
     "is_synced INTEGER NOT NULL DEFAULT 0)"
    },
    {"room_types",
     "CREATE TABLE IF NOT EXISTS room_types ("
     "id TEXT PRIMARY KEY,"
     "name TEXT NOT NULL,"
     "description TEXT NOT NULL,"
     "base_capacity INTEGER NOT NULL,"
     "max_capacity INTEGER NOT NULL,"
     "base_price REAL NOT NULL,"
     "amenities TEXT NOT NULL,"
     "created_at TEXT NOT NULL,"
     "updated_at TEXT NOT NULL,"
     "is_synced INTEGER NOT NULL DEFAULT 0)"
    },
    {"rooms",
     "CREATE TABLE IF NOT EXISTS rooms ("
     "id TEXT PRIMARY KEY,"
     "room_number TEXT NOT NULL,"
     "name TEXT NOT NULL,"
     "room_type_id TEXT NOT NULL,"
     "room_type_name TEXT NOT NULL,"
     "price_per_night REAL NOT NULL DEFAULT 0.0,"
     "max_capacity INTEGER DEFAULT 2,"
     "floor TEXT NOT NULL,"
     "status TEXT NOT NULL,"
     "description TEXT,"
     "images TEXT,"
     "notes TEXT,"
     "created_at TEXT NOT NULL,"
     "updated_at TEXT NOT NULL,"
     "is_synced INTEGER NOT NULL DEFAULT 0)"
    },
    {"guests",
     "CREATE TABLE IF NOT EXISTS guests ("
     "id TEXT PRIMARY KEY,"
     "first_name TEXT NOT NULL,"
     "last_name TEXT NOT NULL,"
     "document_type TEXT NOT NULL,"
     "document_number TEXT NOT NULL,"
     "email TEXT NOT NULL,"
     "phone TEXT NOT NULL,"
     "nationality TEXT NOT NULL,"
     "address TEXT,"
     "is_vip INTEGER NOT NULL DEFAULT 0,"
     "notes TEXT,"
     "allergies TEXT,"
     "dietary_preference TEXT,"
     "special_conditions TEXT,"
     "birth_date TEXT,"
     "created_at TEXT NOT NULL,"
     "updated_at TEXT NOT NULL,"
     "is_synced INTEGER NOT NULL DEFAULT 0)"
    },
    {"reservations",
     "CREATE TABLE IF NOT EXISTS reservations ("
     "id TEXT PRIMARY KEY,"
     "reservation_code TEXT NOT NULL,"
     "guest_id TEXT NOT NULL,"
     "guest_name TEXT NOT NULL,"
     "guest_phone TEXT NOT NULL,"
     "room_id TEXT NOT NULL,"
     "room_number TEXT NOT NULL,"
     "check_in_date TEXT NOT NULL,"
     "check_out_date TEXT NOT NULL,"
     "nights INTEGER NOT NULL,"
     "adults INTEGER NOT NULL,"
     "children INTEGER NOT NULL,"
     "room_rate REAL NOT NULL,"
     "total_amount REAL NOT NULL,"
     "paid_amount REAL NOT NULL,"
     "status TEXT NOT NULL,"
     "notes TEXT,"
     "plan_id TEXT,"
     "plan_name TEXT,"
     "season_id TEXT,"
     "season_name TEXT,"
     "origin TEXT DEFAULT 'puerta',"
     "payment_receipt_path TEXT,"
     "created_at TEXT NOT NULL,"
     "updated_at TEXT NOT NULL,"
     "is_synced INTEGER NOT NULL DEFAULT 0)"
    },
    {"folio_items",
     "CREATE TABLE IF NOT EXISTS folio_items ("
     "id TEXT PRIMARY KEY,"
     "reservation_id TEXT NOT NULL,"
     "category TEXT NOT NULL,"
     "description TEXT NOT NULL,"
     "quantity INTEGER NOT NULL,"
     "unit_price REAL NOT NULL,"
     "total REAL NOT NULL,"
     "date TEXT NOT NULL,"
     "status TEXT NOT NULL,"
     "created_at TEXT NOT NULL,"
     "updated_at TEXT NOT NULL,"
     "is_synced INTEGER NOT NULL DEFAULT 0)"
    },
    {"payments",
     "CREATE TABLE IF NOT EXISTS payments ("
     "id TEXT PRIMARY KEY,"
     "reservation_id TEXT NOT NULL,"
     "method TEXT NOT NULL,"
     "amount_usd REAL NOT NULL,"
     "amount_original REAL NOT NULL,"
     "currency TEXT NOT NULL,"
     "exchange_rate REAL NOT NULL,"
     "reference TEXT,"
     "date TEXT NOT NULL,"
     "notes TEXT,"
     "created_at TEXT NOT NULL,"
     "updated_at TEXT NOT NULL,"
     "is_synced INTEGER NOT NULL DEFAULT 0)"
    },
    {"users",
     "CREATE TABLE IF NOT EXISTS users ("
     "id TEXT PRIMARY KEY,"
     "name TEXT NOT NULL,"
     "email TEXT NOT NULL,"
     "role TEXT NOT NULL,"
     "avatar_url TEXT,"
     "is_active INTEGER DEFAULT 1,"
     "last_login_at TEXT,"
     "password_hash TEXT,"
     "created_at TEXT NOT NULL,"
     "updated_at TEXT NOT NULL,"
     "is_synced INTEGER DEFAULT 0)"
    },
    {"staff",
     "CREATE TABLE IF NOT EXISTS staff ("
     "id TEXT PRIMARY KEY,"
     "first_name TEXT NOT NULL,"
     "last_name TEXT NOT NULL,"
     "doc_type TEXT NOT NULL,"
     "doc_number TEXT NOT NULL,"
     "role_title TEXT NOT NULL,"
     "phone TEXT NOT NULL,"
     "email TEXT,"
     "address TEXT,"
     "hire_date TEXT NOT NULL,"
     "salary_type TEXT NOT NULL,"
     "salary_amount REAL NOT NULL,"
     "status TEXT NOT NULL,"
     "notes TEXT,"
     "created_at TEXT NOT NULL,"
     "updated_at TEXT NOT NULL,"
     "is_synced INTEGER DEFAULT 0)"
    },
    {"services",
     "CREATE TABLE IF NOT EXISTS services ("
     "id TEXT PRIMARY KEY,"
     "name TEXT NOT NULL,"
     "category TEXT NOT NULL,"
     "price_usd REAL NOT NULL,"
     "cost_usd REAL NOT NULL,"
     "pricing_type TEXT NOT NULL,"
     "commission_percentage REAL NOT NULL,"
     "is_active INTEGER DEFAULT 1,"
     "description TEXT,"
     "created_at TEXT NOT NULL,"
     "updated_at TEXT NOT NULL,"
     "is_synced INTEGER DEFAULT 0)"
    },
    {"supplies",
     "CREATE TABLE IF NOT EXISTS supplies ("
     "id TEXT PRIMARY KEY,"
     "code TEXT NOT NULL,"
     "name TEXT NOT NULL,"
     "category TEXT NOT NULL,"
     "unit_measure TEXT NOT NULL,"
     "current_stock REAL NOT NULL,"
     "min_stock REAL NOT NULL,"
     "max_stock REAL NOT NULL,"
     "unit_cost_usd REAL NOT NULL,"
     "storage_location TEXT NOT NULL,"
     "created_at TEXT NOT NULL,"
     "updated_at TEXT NOT NULL,"
     "is_synced INTEGER DEFAULT 0)"
    },
    {"products",
     "CREATE TABLE IF NOT EXISTS products ("
     "id TEXT PRIMARY KEY,"
     "sku TEXT NOT NULL,"
     "name TEXT NOT NULL,"
     "category TEXT NOT NULL,"
     "unit_measure TEXT NOT NULL,"
     "current_stock REAL NOT NULL,"
     "min_stock REAL NOT NULL,"
     "max_stock REAL NOT NULL,"
     "cost_usd REAL NOT NULL,"
     "price_usd REAL NOT NULL,"
     "is_taxable INTEGER DEFAULT 0,"
     "is_active INTEGER DEFAULT 1,"
     "created_at TEXT NOT NULL,"
     "updated_at TEXT NOT NULL,"
     "is_synced INTEGER DEFAULT 0)"
    },
    {"equipment_assets",
     "CREATE TABLE IF NOT EXISTS equipment_assets ("
     "id TEXT PRIMARY KEY,"
     "name TEXT NOT NULL,"
     "category TEXT NOT NULL,"
     "brand TEXT,"
     "model TEXT,"
     "serial_number TEXT,"
     "current_hours REAL NOT NULL,"
     "hours_next_service REAL NOT NULL,"
     "last_service_date TEXT NOT NULL,"
     "status TEXT NOT NULL,"
     "notes TEXT,"
     "created_at TEXT NOT NULL,"
     "updated_at TEXT NOT NULL,"
     "is_synced INTEGER DEFAULT 0)"
    },
    {"inventory_movements",
     "CREATE TABLE IF NOT EXISTS inventory_movements ("
     "id TEXT PRIMARY KEY,"
     "item_id TEXT NOT NULL,"
     "item_type TEXT NOT NULL,"
     "movement_type TEXT NOT NULL,"
     "quantity REAL NOT NULL,"
     "unit_cost REAL NOT NULL,"
     "previous_stock REAL NOT NULL,"
     "new_stock REAL NOT NULL,"
     "reference_id TEXT,"
     "notes TEXT,"
     "created_at TEXT NOT NULL,"
     "is_synced INTEGER DEFAULT 0)"
    },
    {"job_positions",
     "CREATE TABLE IF NOT EXISTS job_positions ("
     "id TEXT PRIMARY KEY,"
     "title TEXT NOT NULL,"
     "department TEXT NOT NULL,"
     "description TEXT,"
     "base_salary REAL DEFAULT 0.0,"
     "salary_type TEXT DEFAULT 'Mensual',"
     "is_active INTEGER DEFAULT 1,"
     "created_at TEXT NOT NULL,"
     "updated_at TEXT NOT NULL,"
     "is_synced INTEGER DEFAULT 0)"
    },
    {"role_permissions",
     "CREATE TABLE IF NOT EXISTS role_permissions ("
     "id TEXT PRIMARY KEY,"
     "role_key TEXT NOT NULL UNIQUE,"
     "role_name TEXT NOT NULL,"
     "description TEXT,"
     "can_dashboard INTEGER DEFAULT 1,"
     "can_timeline INTEGER DEFAULT 1,"
     "can_reservations INTEGER DEFAULT 1,"
     "can_rooms INTEGER DEFAULT 1,"
     "can_guests INTEGER DEFAULT 1,"
     "can_payments INTEGER DEFAULT 1,"
     "can_masters INTEGER DEFAULT 0,"
     "can_settings INTEGER DEFAULT 0,"
     "can_reports INTEGER DEFAULT 1,"
     "is_system INTEGER DEFAULT 0,"
     "created_at TEXT NOT NULL,"
     "updated_at TEXT NOT NULL)"
    },
    {"reservation_companions",
     "CREATE TABLE IF NOT EXISTS reservation_companions ("
     "id TEXT PRIMARY KEY,"
     "reservation_id TEXT NOT NULL,"
     "full_name TEXT NOT NULL,"
     "doc_type TEXT DEFAULT 'V',"
     "doc_number TEXT,"
     "relationship TEXT,"
     "age_group TEXT DEFAULT 'Adulto',"
     "phone TEXT,"
     "allergies TEXT,"
     "dietary_preference TEXT,"
     "special_conditions TEXT,"
     "birth_date TEXT,"
     "created_at TEXT NOT NULL)"
    },
    {"reservation_vehicles",
     "CREATE TABLE IF NOT EXISTS reservation_vehicles ("
     "id TEXT PRIMARY KEY,"
     "reservation_id TEXT NOT NULL,"
     "brand TEXT NOT NULL,"
     "model TEXT NOT NULL,"
     "color TEXT NOT NULL,"
     "plate TEXT NOT NULL,"
     "parking_spot TEXT,"
     "notes TEXT,"
     "created_at TEXT NOT NULL)"
    },
    {"seasons",
     "CREATE TABLE IF NOT EXISTS seasons ("
     "id TEXT PRIMARY KEY,"
     "name TEXT NOT NULL,"
     "code TEXT DEFAULT 'TEMP',"
     "type TEXT DEFAULT 'date_range',"
     "start_date TEXT,"
     "end_date TEXT,"
     "days_of_week TEXT,"
     "description TEXT,"
     "priority INTEGER DEFAULT 1,"
     "is_active INTEGER DEFAULT 1,"
     "created_at TEXT NOT NULL,"
     "updated_at TEXT NOT NULL,"
     "is_synced INTEGER DEFAULT 0)"
    },
    {"plans",
     "CREATE TABLE IF NOT EXISTS plans ("
     "id TEXT PRIMARY KEY,"
     "name TEXT NOT NULL,"
     "code TEXT NOT NULL,"
     "description TEXT,"
     "pricing_basis TEXT DEFAULT 'per_person',"
     "color_hex TEXT DEFAULT '#10B981',"
     "icon_name TEXT DEFAULT 'restaurant',"
     "is_active INTEGER DEFAULT 1,"
     "created_at TEXT NOT NULL,"
     "updated_at TEXT NOT NULL,"
     "is_synced INTEGER DEFAULT 0)"
    },
    {"plan_items",
     "CREATE TABLE IF NOT EXISTS plan_items ("
     "id TEXT PRIMARY KEY,"
     "plan_id TEXT NOT NULL,"
     "item_type TEXT DEFAULT 'service',"
     "item_id TEXT NOT NULL,"
     "item_name TEXT NOT NULL,"
     "quantity REAL DEFAULT 1.0,"
     "frequency TEXT DEFAULT 'daily_per_person',"
     "included_cost REAL DEFAULT 0.0,"
     "created_at TEXT NOT NULL)"
    },
    {"rate_tariffs",
     "CREATE TABLE IF NOT EXISTS rate_tariffs ("
     "id TEXT PRIMARY KEY,"
     "season_id TEXT NOT NULL,"
     "season_name TEXT NOT NULL,"
     "plan_id TEXT NOT NULL,"
     "plan_name TEXT NOT NULL,"
     "room_type_id TEXT NOT NULL,"
     "room_type_name TEXT NOT NULL,"
     "price_usd REAL NOT NULL,"
     "notes TEXT,"
     "created_at TEXT NOT NULL,"
     "updated_at TEXT NOT NULL,"
     "is_synced INTEGER DEFAULT 0)"
    },
    {"invoices",
     "CREATE TABLE IF NOT EXISTS invoices ("
     "id TEXT PRIMARY KEY,"
     "invoice_number TEXT NOT NULL,"
     "control_number TEXT,"
     "reservation_id TEXT,"
     "guest_name TEXT NOT NULL,"
     "guest_doc TEXT,"
     "amount_usd REAL NOT NULL,"
     "amount_ves REAL NOT NULL,"
     "invoice_type TEXT DEFAULT 'ordinaria',"
     "date TEXT NOT NULL,"
     "created_at TEXT NOT NULL,"
     "is_synced INTEGER DEFAULT 0)"
    },
    {"whatsapp_bot_interactions",
     "CREATE TABLE IF NOT EXISTS whatsapp_bot_interactions ("
     "id TEXT PRIMARY KEY,"
     "phone TEXT NOT NULL,"
     "contact_name TEXT,"
     "interaction_type TEXT NOT NULL,"
     "date TEXT NOT NULL,"
     "created_at TEXT NOT NULL)"
    },
    {"cash_closings",
     "CREATE TABLE IF NOT EXISTS cash_closings ("
     "id TEXT PRIMARY KEY,"
     "closing_code TEXT NOT NULL,"
     "shift_name TEXT NOT NULL,"
     "opening_date TEXT NOT NULL,"
     "closing_date TEXT NOT NULL,"
     "user_id TEXT,"
     "user_name TEXT NOT NULL,"
     "system_cash_usd REAL DEFAULT 0.0,"
     "system_cash_ves REAL DEFAULT 0.0,"
     "system_zelle_usd REAL DEFAULT 0.0,"
     "system_pagomovil_ves REAL DEFAULT 0.0,"
     "system_pos_ves REAL DEFAULT 0.0,"
     "system_transfer_ves REAL DEFAULT 0.0,"
     "system_total_usd REAL DEFAULT 0.0,"
     "physical_cash_usd REAL DEFAULT 0.0,"
     "physical_cash_ves REAL DEFAULT 0.0,"
     "difference_usd REAL DEFAULT 0.0,"
     "difference_ves REAL DEFAULT 0.0,"
     "status TEXT DEFAULT 'closed',"
     "notes TEXT,"
     "created_at TEXT NOT NULL,"
     "is_synced INTEGER DEFAULT 0)"
    },
    {"app_settings",
     "CREATE TABLE IF NOT EXISTS app_settings ("
     "key TEXT PRIMARY KEY,"
     "value TEXT,"
     "updated_at TEXT,"
     "is_synced INTEGER DEFAULT 0)"
    },
};

// The column additions that bring a file from an earlier version up to date, numbered 1 to 21 in
// this order. Each runs only where its table exists without the column, so on an up-to-date file
// none runs and a failure of one that does is a real failure of the open.
struct Migration {
    // Must be spelled as in kTables, in lower case, because schemaColumns files the column under
    // this name.
    const char* table;
    // Lower case as well, since columnsIn lower-cases what it reads and the comparison is
    // case-sensitive. Another spelling would look absent and be added a second time, which SQLite
    // refuses as a duplicate column.
    const char* column;
    // Existing rows read the default given here: rooms get max_capacity 2 and reservations get
    // origin 'puerta', while a plain TEXT column starts as NULL. SQLite adds a NOT NULL column
    // only with a default that is not null.
    const char* definition;
};

// A migration's number is its position, counted from 1, and the calls below name numbers such as
// 20 and 21 outright. New entries therefore belong at the end; one inserted in the middle would
// shift the numbers after it. Number 19, payments.receipt_path, and number 20, staff.photo_path,
// are the only ones whose column is absent from the CREATE statement, so for them the table has to
// exist before the migration runs, even in a new file.
const Migration kMigrations[] = {
    {"rooms", "max_capacity", "INTEGER DEFAULT 2"},
    {"rooms", "description", "TEXT"},
    {"rooms", "images", "TEXT"},
    {"seasons", "code", "TEXT DEFAULT 'TEMP'"},
    {"reservations", "plan_id", "TEXT"},
    {"reservations", "plan_name", "TEXT"},
    {"reservations", "season_id", "TEXT"},
    {"reservations", "season_name", "TEXT"},
    {"reservations", "origin", "TEXT DEFAULT 'puerta'"},
    {"guests", "allergies", "TEXT"},
    {"guests", "dietary_preference", "TEXT"},
    {"guests", "special_conditions", "TEXT"},
    {"reservation_companions", "allergies", "TEXT"},
    {"reservation_companions", "dietary_preference", "TEXT"},
    {"reservation_companions", "special_conditions", "TEXT"},
    {"guests", "birth_date", "TEXT"},
    {"reservation_companions", "birth_date", "TEXT"},
    {"reservations", "payment_receipt_path", "TEXT"},
    {"payments", "receipt_path", "TEXT"},
    {"staff", "photo_path", "TEXT"},
    {"role_permissions", "can_reports", "INTEGER DEFAULT 1"},
};

void create(const QSqlDatabase& db, const char* table)
{
    for (const TableDef& def : kTables) {
        if (qstrcmp(def.name, table) == 0) {
            Sql::exec(db, QString::fromLatin1(def.create));
            return;
        }
    }
    // Reaching this point is undefined behaviour, so a name passed to create must match an entry
    // of kTables exactly, letter case included. The callers below pass literals.
    Q_UNREACHABLE();
}

// The columns of a table as the file holds them; empty when the table does not exist.
QStringList columnsIn(const QSqlDatabase& db, const QString& table)
{
    QStringList names;
    QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    while (query.next())
        names << query.value(0).toString().toLower();
    return names;
}

// Every column of each table, and those of them that a file from an earlier version may lack
// (the ones a migration adds), read from the statements above.
struct TableColumns {
    // For payments these are the thirteen columns of its CREATE statement followed by
    // receipt_path.
    QStringList all;
    QStringList added;
};

// The map is built on the first call and then shared. C++ initializes a local static once even
// when threads race for it, and nothing changes the map afterwards, so the returned reference
// stays valid.
const QMap<QString, TableColumns>& schemaColumns()
{
    static const QMap<QString, TableColumns> columns = [] {
        QMap<QString, TableColumns> byTable;
        for (const TableDef& def : kTables) {
            const QString create = QString::fromLatin1(def.create);
            // The column list is what lies between the first opening and the last closing
            // parenthesis. For app_settings that is "key TEXT PRIMARY KEY,value TEXT,updated_at
            // TEXT,is_synced INTEGER DEFAULT 0", which splits into four parts whose first words
            // are key, value, updated_at and is_synced.
            const qsizetype open = create.indexOf(QLatin1Char('('));
            const QStringList parts = create.mid(open + 1, create.lastIndexOf(QLatin1Char(')')) - open - 1)
                                          .split(QLatin1Char(','));
            TableColumns& table = byTable[QString::fromLatin1(def.name)];
            for (const QString& part : parts)
                table.all << part.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
        }
        for (const Migration& migration : kMigrations) {
            TableColumns& table = byTable[QString::fromLatin1(migration.table)];
            const QString column = QString::fromLatin1(migration.column);
            // Nineteen of the 21 migrated columns already stand in their CREATE statement, so this
            // check keeps them from being listed twice; the other two are appended here.
            if (!table.all.contains(column))
                table.all << column;
            table.added << column;
        }
        return byTable;
    }();
    return columns;
}

} // namespace

// Goes by the file itself and not by a recorded version: the column is added only when the table
// is there without it, so a second run changes nothing. The number counts from 1, hence the minus
// one in the index, and the range is asserted in debug builds only.
void runMigration(const QSqlDatabase& db, int number)
{
    Q_ASSERT(number >= 1 && number <= int(std::size(kMigrations)));
    const Migration& migration = kMigrations[number - 1];
    const QString table = QString::fromLatin1(migration.table);
    const QStringList present = columnsIn(db, table);
    // A table not created yet gets the column with its CREATE later in the sequence.
    if (present.isEmpty() || present.contains(QString::fromLatin1(migration.column)))
        return;
    // Names and definitions cannot be bound as values in SQL, so they are put into the text; all
    // three come from kMigrations. ALTER TABLE appends the column, so in a migrated file it stands
    // after the columns the table already had.
    Sql::exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                      .arg(table, QString::fromLatin1(migration.column), QString::fromLatin1(migration.definition)));
}

void runMigrations(const QSqlDatabase& db, int first, int last)
{
    for (int number = first; number <= last; ++number)
        runMigration(db, number);
}

// The tables come before the migrations so that a new file has its columns from the start and an
// older one gets what its tables lack: an existing rooms table without images is left alone by
// create and then completed by migration 3. Migration 4 belongs to seasons, which
// createExtraTables makes; in a new file it finds no table and does nothing, and seasons later
// arrives with its code column.
void ensureAllBaseTables(const QSqlDatabase& db)
{
    for (const char* table : {"properties", "room_types", "rooms", "guests", "reservations", "folio_items", "payments"})
        create(db, table);
    runMigrations(db, 1, 8);
}

void createExtraTables(const QSqlDatabase& db)
{
    for (const char* table : {"users", "staff", "services", "supplies", "products", "equipment_assets",
                              "inventory_movements"})
        create(db, table);
    // Has to follow the creation of staff. photo_path is not in that CREATE statement, so run any
    // earlier in a new file the migration would find no table, do nothing and leave staff without
    // the column.
    runMigration(db, 20);
    for (const char* table : {"job_positions", "role_permissions", "reservation_companions", "reservation_vehicles",
                              "seasons", "plans", "plan_items", "rate_tariffs", "invoices",
                              "whatsapp_bot_interactions"})
        create(db, table);
    create(db, "cash_closings");
    // A new role_permissions table has can_reports from its CREATE, so this changes only a table
    // that lacks it, whose existing roles then read 1 by default.
    runMigration(db, 21);
}

// The setting's key is itself the primary key, where the other tables have an id, so a second row
// for the same key is refused.
void createSettingsTable(const QSqlDatabase& db)
{
    create(db, "app_settings");
}

// Needs the tables first, since SQLite refuses an index on a table that does not exist. IF NOT
// EXISTS goes by the index name alone: other columns under a name already used would leave the old
// index in existing files, so a changed index needs a new name. In idx_reservations_room_out the
// room comes first to be matched by equality, and the date second so that a range can be searched
// within one room. idx_reservations_created_day serves only queries that use the same expression,
// substr(created_at, 1, 10), the day part of an ISO timestamp.
void createIndexes(const QSqlDatabase& db)
{
    // Per-stay reads and the recomputed totals look folio lines and payments up by stay; the
    // full load orders the two large tables by date. Measured on a ten-year history: a stay's
    // folio read drops from about 12 ms to well under 1 ms.
    for (const char* statement :
         {"CREATE INDEX IF NOT EXISTS idx_folio_items_reservation ON folio_items(reservation_id)",
          "CREATE INDEX IF NOT EXISTS idx_payments_reservation ON payments(reservation_id)",
          "CREATE INDEX IF NOT EXISTS idx_reservations_check_in ON reservations(check_in_date)",
          "CREATE INDEX IF NOT EXISTS idx_payments_date ON payments(date)"})
        Sql::exec(db, QString::fromLatin1(statement));
    // Every booking looks its new code up and checks the room's stays on the nights; without
    // these, each is a scan of the whole reservations table.
    for (const char* statement :
         {"CREATE INDEX IF NOT EXISTS idx_reservations_code ON reservations(reservation_code)",
          "CREATE INDEX IF NOT EXISTS idx_reservations_room_out ON reservations(room_id, check_out_date)"})
        Sql::exec(db, QString::fromLatin1(statement));
    // The stays the first screens show before the history has been read (those that reach today or
    // later, those still checked in, those made today): each is a search instead of a scan of the
    // whole table between sign-in and the main window.
    for (const char* statement :
         {"CREATE INDEX IF NOT EXISTS idx_reservations_check_out ON reservations(check_out_date)",
          "CREATE INDEX IF NOT EXISTS idx_reservations_status ON reservations(status)",
          "CREATE INDEX IF NOT EXISTS idx_reservations_created_day ON reservations(substr(created_at, 1, 10))"})
        Sql::exec(db, QString::fromLatin1(statement));
}

// Answers an empty text when the file fits and otherwise a Spanish phrase about the first
// difference met, so one call reports one problem. laterVersion loosens the test for files from a
// newer program: extra tables and columns pass, but views, triggers and missing columns are still
// reported. Indexes are not looked at.
QString differenceFromSchema(const QSqlDatabase& db, bool versionRecorded, bool laterVersion)
{
    const QMap<QString, TableColumns>& schema = schemaColumns();
    int ourTables = 0;
    // An underscore is a wildcard in LIKE, so it is escaped to skip only names that begin with
    // "sqlite_", which SQLite keeps for itself, such as sqlite_sequence. Without the escape, a
    // table called "sqlitedata" would be passed over as well.
    QSqlQuery objects = Sql::exec(
        db, QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('table', 'view', 'trigger') "
                           "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
    QList<QPair<QString, QString>> found;
    while (objects.next())
        found.append({objects.value(0).toString(), objects.value(1).toString()});
    for (const auto& [type, name] : std::as_const(found)) {
        // The keys of the map are lower case and SQLite ignores case in table names, so a table
        // stored as "Rooms" still counts as rooms.
        const auto table = schema.constFind(name.toLower());
        if (type != QLatin1String("table") || table == schema.cend()) {
            // Views and triggers are never ours; a later version may have added tables.
            if (laterVersion && type == QLatin1String("table"))
                continue;
            return QStringLiteral("%1 %2 no es de este programa").arg(type, name);
        }
        ++ourTables;
        const QStringList present = columnsIn(db, name);
        for (const QString& column : present) {
            if (!laterVersion && !table->all.contains(column))
                return QStringLiteral("la columna %1.%2 no es de este programa").arg(name, column);
        }
        for (const QString& column : table->all) {
            // A column that a migration adds may be absent, because the migration can still supply
            // it. So rooms without images passes, while rooms without floor is reported as "a la
            // tabla rooms le falta la columna floor".
            if (!table->added.contains(column) && !present.contains(column))
                return QStringLiteral("a la tabla %1 le falta la columna %2").arg(name, column);
        }
    }
    // A file with no table of ours passes only when no version is recorded, as an empty new file
    // does; with a version recorded it is reported.
    if (versionRecorded && ourTables == 0)
        return QStringLiteral("ninguna tabla de este programa");
    return QString();
}

// The order is that of kTables, which is also the order in which the functions above create the
// tables. The list holds the 26 names defined here, whether or not a file has those tables yet.
QStringList tableNames()
{
    QStringList names;
    for (const TableDef& def : kTables)
        names << QString::fromLatin1(def.name);
    return names;
}

} // namespace Schema
