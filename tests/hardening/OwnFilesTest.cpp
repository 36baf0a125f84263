/*
 * Puts the program in front of database files that are foreign, of an earlier version, damaged,
 * surrounded by leftovers or taken away while open, and checks what it refuses, repairs or shows.
 * Tests prepare the data folder on disk first and then open the database, directly or through a
 * Shell that loads the data and picks a page. Content hashes taken before and after tell whether a
 * file was touched. The tests share testDatabase(), so it is closed after a preparation that
 * opened it; otherwise the next step would go on with the old connection.
 */
#include "HardeningSupport.h"
#include "ShellSupport.h"

#include "core/database/AppDatabase.h"
#include "core/database/Sql.h"
#include "screens/DatabaseErrorView.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>

using namespace HardeningSupport;
using namespace ShellSupport;

// Lets the enum be a column of a test table, as addColumn needs a type known to the meta-type
// system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(DatabaseOpenReason)

namespace {

// Runs statements on a file through a connection of "another program".
void onFile(const QString& path, const QStringList& statements)
{
    // A connection name of its own keeps these statements apart from the connections the program
    // uses.
    const QString name = QStringLiteral("other-program-file");
    {
        // The inner block destroys the connection object before removeDatabase; Qt warns about a
        // connection still in use otherwise. SQLite creates a missing file here but not a missing
        // folder, which is why the callers make the folder first.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        for (const QString& statement : statements)
            Sql::exec(db, statement);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A file of an earlier version of ours: two of the core tables, without the columns that
// migrations add later (rooms.images, reservations.origin …).
const QStringList kEarlierFile{
    QStringLiteral("CREATE TABLE rooms (id TEXT PRIMARY KEY, room_number TEXT NOT NULL, name TEXT NOT NULL, "
                   "room_type_id TEXT NOT NULL, room_type_name TEXT NOT NULL, price_per_night REAL NOT NULL DEFAULT "
                   "0.0, floor TEXT NOT NULL, status TEXT NOT NULL, notes TEXT, created_at TEXT NOT NULL, updated_at "
                   "TEXT NOT NULL, is_synced INTEGER NOT NULL DEFAULT 0)"),
    QStringLiteral("INSERT INTO rooms VALUES ('room-1','101','Doble','t','Doble',40,'1','available',NULL,'x','x',0)"),
    QStringLiteral("CREATE TABLE reservations (id TEXT PRIMARY KEY, reservation_code TEXT NOT NULL, guest_id TEXT NOT "
                   "NULL, guest_name TEXT NOT NULL, guest_phone TEXT NOT NULL, room_id TEXT NOT NULL, room_number TEXT "
                   "NOT NULL, check_in_date TEXT NOT NULL, check_out_date TEXT NOT NULL, nights INTEGER NOT NULL, "
                   "adults INTEGER NOT NULL, children INTEGER NOT NULL, room_rate REAL NOT NULL, total_amount REAL NOT "
                   "NULL, paid_amount REAL NOT NULL, status TEXT NOT NULL, notes TEXT, created_at TEXT NOT NULL, "
                   "updated_at TEXT NOT NULL, is_synced INTEGER NOT NULL DEFAULT 0)"),
    QStringLiteral("PRAGMA user_version = 1"),
};

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once for
// each row with a fresh data folder.
class OwnFilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fileNotOursIsRefusedUntouched_data();
    void fileNotOursIsRefusedUntouched();
    void openFailingPartWayChangesNothing();
    void damagedValueFailsTheLoad_data();
    void damagedValueFailsTheLoad();
    void possibleValuesOfEarlierVersionsLoad_data();
    void possibleValuesOfEarlierVersionsLoad();
    void onlyOwnLeftoversAreRemoved_data();
    void onlyOwnLeftoversAreRemoved();
    void fileLostWhileRunningIsShown_data();
    void fileLostWhileRunningIsShown();
};

void OwnFilesTest::fileNotOursIsRefusedUntouched_data()
{
    // Run in this order on a file that does not exist yet, so a row describes the whole content of
    // the file.
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<DatabaseOpenReason>("reason");
    // A table the program does not know. Used alone it is refused at versions 0, 1 and 2, so the
    // version number by itself does not make a file ours.
    const QString recipes = QStringLiteral("CREATE TABLE recetas (id INTEGER PRIMARY KEY, nombre TEXT)");
    QTest::newRow("another program's table at version 0") << QStringList{recipes} << DatabaseOpenReason::NotADatabase;
    QTest::newRow("another program's table at version 1")
        << QStringList{recipes, QStringLiteral("PRAGMA user_version = 1")} << DatabaseOpenReason::NotADatabase;
    // Version 2 is also what the last row has, yet the answer differs: without our tables the file
    // is foreign, not newer.
    QTest::newRow("another program's table at version 2")
        << QStringList{recipes, QStringLiteral("PRAGMA user_version = 2")} << DatabaseOpenReason::NotADatabase;
    // The name of a table is not enough; its columns are compared as well.
    QTest::newRow("a table of our name with other columns")
        << QStringList{QStringLiteral("CREATE TABLE rooms (id TEXT PRIMARY KEY, numero TEXT)"),
                       QStringLiteral("PRAGMA user_version = 1")}
        << DatabaseOpenReason::NotADatabase;
    // One unknown table beside ours is enough to refuse the file.
    QTest::newRow("our tables and another program's") << (kEarlierFile + QStringList{recipes})
                                                       << DatabaseOpenReason::NotADatabase;
    // At a version the program knows, a column it does not know marks the file as foreign. The
    // last row has such a column too, but at a later version, where it is to be expected.
    QTest::newRow("our table with a column of its own")
        << (kEarlierFile + QStringList{QStringLiteral("ALTER TABLE rooms ADD COLUMN precio_bs REAL")})
        << DatabaseOpenReason::NotADatabase;
    // Missing columns are accepted only where a migration would add them. kEarlierFile lacks some
    // of those and opens in the next test; this table lacks others, such as room_number.
    QTest::newRow("our table short of a column no migration adds")
        << QStringList{QStringLiteral("CREATE TABLE rooms (id TEXT PRIMARY KEY, name TEXT)"),
                       QStringLiteral("PRAGMA user_version = 1")}
        << DatabaseOpenReason::NotADatabase;
    // The tables are ours here, so this row shows that other kinds of schema objects are looked at
    // too.
    QTest::newRow("a view") << (kEarlierFile + QStringList{QStringLiteral("CREATE VIEW libres AS SELECT * FROM rooms")})
                            << DatabaseOpenReason::NotADatabase;
    // Creating and dropping a table leaves a real SQLite file with a version and no tables, which
    // must not be taken for a new, empty database.
    QTest::newRow("no table at version 1")
        << QStringList{QStringLiteral("CREATE TABLE borrador (x)"), QStringLiteral("DROP TABLE borrador"),
                       QStringLiteral("PRAGMA user_version = 1")}
        << DatabaseOpenReason::NotADatabase;
    // Our tables are recognised although there is an extra table and an extra column, so the user
    // is told about the version and not that the file is something else.
    QTest::newRow("ours, of a later version")
        << (kEarlierFile + QStringList{QStringLiteral("CREATE TABLE nueva (id TEXT)"),
                                       QStringLiteral("ALTER TABLE rooms ADD COLUMN wing TEXT"),
                                       QStringLiteral("PRAGMA user_version = 2")})
        << DatabaseOpenReason::NewerVersion;
}

void OwnFilesTest::fileNotOursIsRefusedUntouched()
{
    QFETCH(QStringList, statements);
    QFETCH(DatabaseOpenReason, reason);
    // Left unopened, because an open would already have put the program's own database at this
    // path.
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    QDir().mkpath(data.path());
    onFile(path, statements);
    ::chmod(QFile::encodeName(path).constData(), 0644);
    // Taken after the statements, so it covers the file exactly as the other program left it.
    const QByteArray before = sha256(path);

    // The second attempt shows that a refusal leaves nothing behind, in the file or in the
    // database object, that would change the next answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::optional<DatabaseOpenFailure> failure = openFailure();
        // Checked first because the reason is read through the optional, which is empty when the
        // open succeeds.
        QVERIFY(failure);
        QCOMPARE(failure->reason, reason);
        // Byte for byte as it was, its mode included.
        QCOMPARE(sha256(path), before);
        QCOMPARE(modeOf(path), 0644);
        QVERIFY(!journalLeftBehind());
    }
}

void OwnFilesTest::openFailingPartWayChangesNothing()
{
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    QDir().mkpath(data.path());
    onFile(path, kEarlierFile);
    const QByteArray before = sha256(path);
    // The columns fit in the pages the file has; the missing tables do not (a disk that fills up).
    const qint64 pages = QFileInfo(path).size() / 4096;
    // Says where the open has to fail: at a CREATE TABLE, after the added columns went in. If it
    // failed earlier the message would not come, the test would fail, and the rollback would have
    // had nothing to undo.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Database error: .*\\[CREATE TABLE")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Database open failed: ")));
    std::optional<DatabaseOpenFailure> failure;
    {
        // Allows one page more than the file has: 20480 bytes are 5 pages of 4096, so the limit
        // would be 6. SQLite keeps this limit per connection and not in the file, so the later
        // open is free of it. The block destroys this database before the file is hashed.
        AppDatabase diskFull(testDatabase().credentials(), AppDatabase::Options{{}, QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 1)});
        failure = openFailure(diskFull);
    }
    QVERIFY(failure);
    QCOMPARE(failure->reason, DatabaseOpenReason::DiskFull);
    // The migrations that had run are gone with the rest: the file is as it was.
    QCOMPARE(sha256(path), before);
    QVERIFY(!journalLeftBehind());

    // With room again the same open brings it up to date, its rows kept.
    QVERIFY(!openFailure());
    // Read through the database just opened, so these are the columns after the migrations.
    const QStringList rooms = syncAwait(testDatabase().run([](QSqlDatabase& db) {
        QStringList names;
        // Ordered by position, because ALTER TABLE adds new columns at the end of a table.
        QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT name FROM pragma_table_info('rooms') ORDER BY cid"));
        while (query.next())
            names << query.value(0).toString();
        return names;
    }));
    // The earlier rooms table has 12 columns, at positions 0 to 11, so mid(12) leaves exactly what
    // the migrations added.
    QCOMPARE(rooms.mid(12), (QStringList{"max_capacity", "description", "images"}));
    const qint64 kept = syncAwait(testDatabase().run([](QSqlDatabase& db) {
        return Sql::scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM rooms WHERE id = 'room-1'"));
    }));
    // The row of the earlier file is still there: the table was extended, not made anew.
    QCOMPARE(kept, 1);
}

void OwnFilesTest::damagedValueFailsTheLoad_data()
{
    // The rows work on the sample data of a new database; an UPDATE that met no row would spoil
    // nothing and the load would succeed.
    QTest::addColumn<QString>("spoil");
    // A piece of a regular expression, hence the escaped brackets. The id differs from run to run
    // and is matched by [^)]+.
    QTest::addColumn<QString>("logged"); // what the log line names
    // SQLite converts text in a REAL column only if it looks like a number, so 'abc' is stored as
    // text and the schema does not stop it.
    QTest::newRow("text in a money column")
        << "UPDATE reservations SET total_amount = 'abc'"
        << "tabla reservations \\(id [^)]+\\): Valor dañado en la columna total_amount: no es un número";
    QTest::newRow("text in a count column")
        << "UPDATE reservations SET nights = 'many'"
        << "tabla reservations \\(id [^)]+\\): Valor dañado en la columna nights: no es un número";
    // An INTEGER column keeps 2.5 as a real number, as it cannot be converted without loss.
    // Reading it as 2 would hide the damage.
    QTest::newRow("a fraction in a count column")
        << "UPDATE reservations SET adults = 2.5"
        << "tabla reservations \\(id [^)]+\\): Valor dañado en la columna adults: no es un número entero";
    // Has the right shape but names a day that February does not have, so a check of the pattern
    // alone would let it through.
    QTest::newRow("a date that does not parse")
        << "UPDATE reservations SET check_out_date = '2026-02-30'"
        << "tabla reservations \\(id [^)]+\\): Valor dañado en la columna check_out_date: no es una fecha";
    // A blob is stored unchanged in a TEXT column; it is refused for its type, before anything is
    // parsed.
    QTest::newRow("bytes for a date")
        << "UPDATE payments SET date = x'00ff'"
        << "tabla payments \\(id [^)]+\\): Valor dañado en la columna date: no es un texto";
    QTest::newRow("an unknown status")
        << "UPDATE reservations SET status = 'limbo'"
        << "tabla reservations \\(id [^)]+\\): Valor dañado en la columna status: estado desconocido";
    // Spoils the first row alone: one bad row has to fail the whole load, not just go missing from
    // the list.
    QTest::newRow("bytes for a room number")
        << "UPDATE rooms SET room_number = x'313031' WHERE rowid = (SELECT MIN(rowid) FROM rooms)"
        << "tabla rooms \\(id [^)]+\\): Valor dañado en la columna room_number: no es un texto";
    QTest::newRow("text in a catalogue price")
        << "UPDATE services SET price_usd = 'gratis' WHERE rowid = (SELECT MIN(rowid) FROM services)"
        << "tabla services \\(id [^)]+\\): Valor dañado en la columna price_usd: no es un número";
    // Of the right type but impossible in meaning. From here on the rows are about ranges and
    // about columns that contradict each other.
    QTest::newRow("a party without adults")
        << "UPDATE reservations SET adults = -4"
        << "tabla reservations \\(id [^)]+\\): Valor dañado en la columna adults: -4 \\(debe haber al menos un adulto\\)";
    QTest::newRow("fewer than no children")
        << "UPDATE reservations SET children = -1"
        << "tabla reservations \\(id [^)]+\\): Valor dañado en la columna children: -1 \\(no puede ser negativo\\)";
    QTest::newRow("no nights")
        << "UPDATE reservations SET nights = 0"
        << "tabla reservations \\(id [^)]+\\): Valor dañado en la columna nights: 0 \\(debe ser al menos 1\\)";
    // The stay has 3 nights by its dates, so 3 + 5 gives the 8 in the message. The dates are the
    // measure and nights is the column named.
    QTest::newRow("nights that are not the dates' difference")
        << "UPDATE reservations SET nights = nights + 5"
        << "tabla reservations \\(id [^)]+\\): Valor dañado en la columna nights: 8, pero del .* hay 3";
    // nights becomes 1, which is valid by itself, so that the order of the dates is what gets
    // reported.
    QTest::newRow("check-out before check-in")
        << "UPDATE reservations SET check_out_date = date(check_in_date, '-5 day'), nights = 1"
        << "tabla reservations \\(id [^)]+\\): Valor dañado en la columna check_out_date: .* es anterior a la entrada .*";
    QTest::newRow("less than nothing paid")
        << "UPDATE reservations SET paid_amount = -20"
        << "tabla reservations \\(id [^)]+\\): Valor dañado en la columna paid_amount: -20 \\(no puede ser negativo\\)";
    // Too low and too high have different messages for this column: a negative amount is called
    // negative, while one above the ceiling is given the range.
    QTest::newRow("a negative payment")
        << "UPDATE payments SET amount_usd = -500"
        << "tabla payments \\(id [^)]+\\): Valor dañado en la columna amount_usd: -500 \\(no puede ser negativo\\)";
    // A setting is identified by its key, so the id in the message is the key. INSERT OR REPLACE
    // works whether or not the key is already stored, and the 'x' as updated_at does not matter:
    // settings with the same 'x' load in the next test.
    QTest::newRow("bytes for a tax rate")
        << "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('invoice_tax_iva', x'3136', 'x')"
        << "tabla app_settings \\(id invoice_tax_iva\\): Valor dañado en la columna value: no es un texto";
    QTest::newRow("bytes for a switch")
        << "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('rate_auto_sync', x'31', 'x')"
        << "tabla app_settings \\(id rate_auto_sync\\): Valor dañado en la columna value: no es un texto";
    // Settings are stored as text. This one reads as a number and lies outside the range, which is
    // damage; text that is no number at all, such as 'abc', loads as the default instead.
    QTest::newRow("IVA below 0")
        << "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('invoice_tax_iva', '-16', 'x')"
        << "tabla app_settings \\(id invoice_tax_iva\\): Valor dañado en la columna value: -16 \\(debe estar entre 0 y 100\\)";
    // The message quotes the setting as it was typed. The same value in a REAL column is printed
    // from the number and appears as 1e+300, with the plus sign escaped in the pattern.
    QTest::newRow("IVA of 1e300")
        << "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('invoice_tax_iva', '1e300', 'x')"
        << "tabla app_settings \\(id invoice_tax_iva\\): Valor dañado en la columna value: 1e300 \\(debe estar entre 0 y 100\\)";
    // 2147483647 is the largest signed 32-bit number; the value does not fit and must not wrap
    // around into another invoice number.
    QTest::newRow("an invoice counter beyond any whole number the program counts")
        << "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('invoice_current_number', '99999999999', 'x')"
        << "tabla app_settings \\(id invoice_current_number\\): Valor dañado en la columna value: 99999999999 \\(debe ser como máximo 2147483647\\)";
    // Just above the upper end, to show where the range stops.
    QTest::newRow("a temperature above 1")
        << "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('ai_temperature', '1.01', 'x')"
        << "tabla app_settings \\(id ai_temperature\\): Valor dañado en la columna value: 1.01 \\(debe estar entre 0 y 1\\)";
    // The first value below the range, as ports begin at 1.
    QTest::newRow("port 0")
        << "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('ftp_port', '0', 'x')"
        << "tabla app_settings \\(id ftp_port\\): Valor dañado en la columna value: 0 \\(debe estar entre 1 y 65535\\)";
    // Zero is a valid start for the numbering and loads in the next test, so the limit lies
    // between 0 and below.
    QTest::newRow("a negative invoice counter")
        << "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('invoice_current_number', '-7', 'x')"
        << "tabla app_settings \\(id invoice_current_number\\): Valor dañado en la columna value: -7 \\(no puede ser negativo\\)";
    QTest::newRow("a room for fewer than one")
        << "UPDATE rooms SET max_capacity = -3 WHERE rowid = (SELECT MIN(rowid) FROM rooms)"
        << "tabla rooms \\(id [^)]+\\): Valor dañado en la columna max_capacity: -3 \\(debe ser al menos 1\\)";
    QTest::newRow("a room type for nobody")
        << "UPDATE room_types SET base_capacity = 0 WHERE rowid = (SELECT MIN(rowid) FROM room_types)"
        << "tabla room_types \\(id [^)]+\\): Valor dañado en la columna base_capacity: 0 \\(debe ser al menos 1\\)";
    // The message for a rate gives the whole range even when it is too low. Zero is inside it and
    // stands for no rate set.
    QTest::newRow("a negative property rate")
        << "UPDATE properties SET exchange_rate = -42.5"
        << "tabla properties \\(id [^)]+\\): Valor dañado en la columna exchange_rate: -42.5 \\(debe estar entre 0 y 1000000\\)";
    QTest::newRow("a negative payment rate")
        << "UPDATE payments SET exchange_rate = -1"
        << "tabla payments \\(id [^)]+\\): Valor dañado en la columna exchange_rate: -1 \\(debe estar entre 0 y 1000000\\)";
    // Above what the forms take: the screens refuse a rate above Bs. 1,000,000 and an amount above
    // $10,000,000 (or its bolívars at the payment's rate).
    QTest::newRow("a property rate of 1e300")
        << "UPDATE properties SET exchange_rate = 1e300"
        << "tabla properties \\(id [^)]+\\): Valor dañado en la columna exchange_rate: 1e\\+300 \\(debe estar entre 0 y 1000000\\)";
    // One hundredth above the ceiling; exactly 1000000 loads in the next test, so the two rows fix
    // the limit from both sides.
    QTest::newRow("a property rate just above the ceiling")
        << "UPDATE properties SET exchange_rate = 1000000.01"
        << "tabla properties \\(id [^)]+\\): Valor dañado en la columna exchange_rate: 1000000.01 \\(debe estar entre 0 y 1000000\\)";
    QTest::newRow("a payment rate of 1e300")
        << "UPDATE payments SET exchange_rate = 1e300"
        << "tabla payments \\(id [^)]+\\): Valor dañado en la columna exchange_rate: 1e\\+300 \\(debe estar entre 0 y 1000000\\)";
    QTest::newRow("a payment of 1e300 dollars")
        << "UPDATE payments SET amount_usd = 1e300"
        << "tabla payments \\(id [^)]+\\): Valor dañado en la columna amount_usd: 1e\\+300 \\(debe estar entre 0 y 10000000\\)";
    // Again one hundredth too much, with 10000000 itself accepted in the next test.
    QTest::newRow("a payment just above the ceiling")
        << "UPDATE payments SET amount_usd = 10000000.01"
        << "tabla payments \\(id [^)]+\\): Valor dañado en la columna amount_usd: 10000000.01 \\(debe estar entre 0 y 10000000\\)";
    // The ceiling for bolívars follows from the payment's own rate: 10000000 dollars at 40 are
    // 400000000, and the amount is one hundredth above.
    QTest::newRow("bolívars beyond the ceiling at the payment's rate")
        << "UPDATE payments SET currency = 'VES', exchange_rate = 40, amount_original = 400000000.01"
        << "tabla payments \\(id [^)]+\\): Valor dañado en la columna amount_original: 400000000.01 \\(debe estar entre 0 y 400000000\\)";
    // The WHERE after NULL is also what the test looks for to loosen the guests table first;
    // another row with a NULL has to keep to this wording and to this table.
    QTest::newRow("NULL in a required column, as before")
        << "UPDATE guests SET document_number = NULL WHERE rowid = (SELECT MIN(rowid) FROM guests)"
        << "tabla guests \\(id [^)]+\\): Falta la columna requerida: document_number";
}

void OwnFilesTest::damagedValueFailsTheLoad()
{
    QFETCH(QString, spoil);
    QFETCH(QString, logged);
    TestAppData data(TestAppData::Unopened);
    // Opening creates the schema and the sample rows that the statement then spoils.
    syncAwait(testDatabase().database());
    quietSettings();
    const QString path = AppDatabase::getDatabasePath();
    // The schema's NOT NULL stands in the way of the NULL row: the guests table loses it.
    syncAwait(testDatabase().run([spoil](QSqlDatabase& db) {
        if (spoil.contains(QLatin1String("NULL WHERE"))) {
            // CREATE TABLE AS copies the columns and the rows but no constraints, so the table
            // renamed to guests afterwards accepts a NULL.
            Sql::exec(db, QStringLiteral("CREATE TABLE guests_loose AS SELECT * FROM guests"));
            Sql::exec(db, QStringLiteral("DROP TABLE guests"));
            Sql::exec(db, QStringLiteral("ALTER TABLE guests_loose RENAME TO guests"));
        }
        // Runs after the table was replaced, so the damage lands in the table the program will
        // read.
        Sql::exec(db, spoil);
    }));
    // Closed so that the shell opens the file itself and meets the damage while loading, as at a
    // start of the program.
    syncAwait(testDatabase().close());

    // Announced before the shell exists, because the load begins with it. The anchors at both ends
    // compare the whole line.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Error loading data: Fila dañada en la ") + logged + u'$'));
    auto calls = std::make_shared<Calls>();
    Shell shell(recordingHooks(calls));
    // The load runs asynchronously, so the check is repeated while events are processed until the
    // page appears or the time is up.
    QTRY_VERIFY(shell.onPage(MainLayout::Page::DatabaseError));
    // The provider keeps the failure too, so the page is not the only sign of it.
    QVERIFY(shell.provider().loadFailure());
    DatabaseErrorView* page = LayoutProbe::databaseErrorView(shell.layout());
    QCOMPARE(page->titleLabel()->text(), QStringLiteral("No se pudieron cargar los datos"));
    QCOMPARE(page->fileLabel()->text(), path);
    // The page itself names the table, the row and the column, as the log does.
    const QString reason = page->findChild<QLabel*>(QStringLiteral("databaseErrorReason"))->text();
    QVERIFY2(QRegularExpression(QStringLiteral("^No se pudieron leer todos los datos\\. Fila dañada en la ") + logged +
                                QStringLiteral("\\.$"))
                 .match(reason)
                 .hasMatch(),
             qPrintable(reason));
    // The open may have brought the file up to date: the page claims nothing about that.
    QVERIFY(!page->findChild<QLabel*>(QStringLiteral("databaseErrorNote"))->text().contains(QLatin1String("modificado")));
}

// The counterpart of the table above: values that look odd or sit on the edge of a range but can
// be in a real file. A check made stricter must still let these load.
void OwnFilesTest::possibleValuesOfEarlierVersionsLoad_data()
{
    QTest::addColumn<QString>("stored");
    // Zero adults is damage in a guest's reservation but right for a block, which belongs to
    // 'system_block' and not to a guest.
    QTest::newRow("a date block has no persons")
        << "UPDATE reservations SET guest_id = 'system_block', status = 'blocked', adults = 0, children = 0";
    // Once lifted, the row has the status of an ordinary cancelled stay; the guest_id is what
    // still marks it as a block.
    QTest::newRow("a lifted block neither")
        << "UPDATE reservations SET guest_id = 'system_block', status = 'cancelled', adults = 0, children = 0";
    // The dates differ by 0 days while one night is stored, so equality with the difference cannot
    // be demanded here.
    QTest::newRow("a stay that ends the day it starts") << "UPDATE reservations SET check_out_date = check_in_date, nights = 1";
    // One night less than the dates give is tolerated: 3 stored as 2 loads, while 8 is refused in
    // the table above.
    QTest::newRow("nights counted in whole days between the moments") << "UPDATE reservations SET nights = nights - 1";
    // A negative rate and the total that follows from it are accepted, unlike a negative
    // paid_amount.
    QTest::newRow("a typed rate below zero") << "UPDATE reservations SET room_rate = -50, total_amount = -150";
    // An unfamiliar word for a switch does not fail the load, whereas a blob in a switch does.
    QTest::newRow("a switch in other words")
        << "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('invoice_auto_apply_igtf', 'SI', 'x')";
    // Zero is the lower end of the range for a payment's rate and has to stay readable, although
    // it is no use for converting.
    QTest::newRow("a payment recorded while the property's rate was 0") << "UPDATE payments SET exchange_rate = 0";
    QTest::newRow("no property rate set") << "UPDATE properties SET exchange_rate = 0";
    // This row and the next one are the two ends of the range 0 to 100, both included and both
    // written with decimals.
    QTest::newRow("no IVA") << "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('invoice_tax_iva', '0.00', 'x')";
    QTest::newRow("IVA of 100") << "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('invoice_tax_iva', '100.00', 'x')";
    QTest::newRow("invoice numbering from 0")
        << "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('invoice_current_number', '0', 'x')";
    QTest::newRow("a room for one") << "UPDATE rooms SET max_capacity = 1";
    // Words in a number setting fall back to the default; numbers outside the range do not, as the
    // table above shows with -16.
    QTest::newRow("a tax rate in words, read as its default")
        << "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('invoice_tax_iva', 'abc', 'x')";
    QTest::newRow("a temperature in words, read as its default")
        << "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('ai_temperature', 'alta', 'x')";
    QTest::newRow("a port in letters, read as its default")
        << "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('ftp_port', 'abc', 'x')";
    // The four rows from here sit exactly on the ceilings that the table above goes past by one
    // hundredth.
    QTest::newRow("the highest property rate") << "UPDATE properties SET exchange_rate = 1000000";
    QTest::newRow("the highest payment rate") << "UPDATE payments SET exchange_rate = 1000000";
    QTest::newRow("the highest payment") << "UPDATE payments SET amount_usd = 10000000, amount_original = 10000000";
    // 400000000 at a rate of 40 are exactly 10000000 dollars, the highest payment.
    QTest::newRow("the most bolívars at the payment's rate")
        << "UPDATE payments SET currency = 'VES', exchange_rate = 40, amount_original = 400000000";
    QTest::newRow("a number setting left blank")
        << "INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES ('invoice_tax_iva', '', 'x')";
}

void OwnFilesTest::possibleValuesOfEarlierVersionsLoad()
{
    QFETCH(QString, stored);
    TestAppData data(TestAppData::Unopened);
    syncAwait(testDatabase().database());
    quietSettings();
    syncAwait(testDatabase().run([stored](QSqlDatabase& db) { Sql::exec(db, stored); }));
    // Closed for the same reason as in the test above: the shell has to read the value from the
    // file.
    syncAwait(testDatabase().close());

    auto calls = std::make_shared<Calls>();
    Shell shell(recordingHooks(calls));
    // Waits for the end of the load as well as for the page, because the checks below read what
    // the load left in the provider.
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login) && !shell.provider().isLoading());
    QVERIFY(!shell.provider().loadFailure());
    // An empty list would mean that the rows were skipped instead of read, which the missing
    // failure alone would not show.
    QVERIFY(!shell.provider().reservations().isEmpty());
}

namespace {
// What a test file in the folders holds.
enum Content { Garbage, SoundCopy, EmptyFile, WithHotJournal, Folder };
} // namespace

void OwnFilesTest::onlyOwnLeftoversAreRemoved_data()
{
    // Names are of the backups folder; "../" names the data folder.
    QTest::addColumn<QVariantMap>("files");
    // The names that the next start has to delete; whatever else is in the two folders has to
    // stay.
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("listed"); // besides the sound backup made first
    // 32 hexadecimal digits, the ending by which the program tells its own temporary names.
    const QString hex = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9");
    const QString cut = QStringLiteral("velmora_backup_20260101_100000_auto.db.partial-") + hex;
    // The journal of a partial copy goes with it, since it is of no use without its file.
    QTest::newRow("a partial copy and its journal")
        << QVariantMap{{cut, Garbage}, {cut + "-journal", Garbage}} << QStringList{cut, cut + "-journal"} << QStringList();
    // In the data folder the ending is .part-, in the backups folder .partial-. The two are not
    // interchangeable, as a row below shows.
    const QString copying = QStringLiteral("../tavelo_database.db.part-") + hex;
    QTest::newRow("a copy being set aside") << QVariantMap{{copying, Garbage}} << QStringList{copying} << QStringList();
    const QString restoring = QStringLiteral("../tavelo_database.db.restore-") + hex;
    const QString checking = QStringLiteral("../tavelo_database.db.check-") + hex;
    const QString previous = QStringLiteral("../tavelo_database.db.previous-") + hex;
    // Three similar endings, treated differently: .restore- is a half-made file and goes, while
    // .previous- is the file a restore set aside and must survive, as must a folder ending in
    // .check-.
    QTest::newRow("a restore cut short; a folder of an earlier check and the file a restore set aside stay")
        << QVariantMap{{restoring, Garbage}, {checking, Folder}, {previous, Garbage}} << QStringList{restoring}
        << QStringList();
    // Near misses: another program's prefix, an ending that is not hexadecimal, something after
    // the digits, and .part- where this folder has .partial-. Deleting by a looser pattern would
    // take a user's file.
    QTest::newRow("names like ours that are not ours")
        << QVariantMap{{"mis_respaldos.db.partial-" + hex, Garbage},
                       {"velmora_backup_20260101_100000.db.partial-xyz", Garbage},
                       {"velmora_backup_20260101_100000.db.partial-" + hex + ".txt", Garbage},
                       {"velmora_backup_20260101_100000_manual.db.part-" + hex, Garbage}}
        << QStringList() << QStringList();
    // Has the full name of a finished backup, so it is not deleted, but its content is no database
    // and it is left out of the list.
    const QString earlier = QStringLiteral("velmora_backup_20260101_100000_manual.db");
    QTest::newRow("a backup cut short beside its journal: kept, not listed")
        << QVariantMap{{earlier, Garbage}, {earlier + "-journal", Garbage}} << QStringList() << QStringList();
    // A journal whose backup is gone is neither deleted nor listed.
    QTest::newRow("a journal alone") << QVariantMap{{"velmora_backup_20260101_100000_logout.db-journal", Garbage}}
                                     << QStringList() << QStringList();
    const QString emptyJournal = QStringLiteral("velmora_backup_20260102_100000_manual.db");
    // An empty journal holds nothing to play back, so it does not make the backup unsound.
    QTest::newRow("a sound backup beside an empty journal")
        << QVariantMap{{emptyJournal, SoundCopy}, {emptyJournal + "-journal", EmptyFile}} << QStringList()
        << QStringList{emptyJournal};
    const QString hot = QStringLiteral("velmora_backup_20260103_100000_manual.db");
    // One entry makes two files. The database alone holds half of an unfinished write and gives
    // its true data only together with the journal, so the list has to read the two together.
    QTest::newRow("a sound backup beside a journal that plays back") << QVariantMap{{hot, WithHotJournal}}
                                                                     << QStringList() << QStringList{hot};
}

void OwnFilesTest::onlyOwnLeftoversAreRemoved()
{
    QFETCH(QVariantMap, files);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, listed);
    TestAppData data(TestAppData::Unopened);
    syncAwait(testDatabase().database());
    // Serves as the source for the sound copies and as the one backup that must come through
    // unchanged.
    const BackupInfo sound = syncAwait(testDatabase().createDatabaseBackup(QStringLiteral("manual")));
    syncAwait(testDatabase().close());
    const QDir folder(AppDatabase::getBackupDirectoryPath());
    // A sound backup is never written beside a journal or under a partial name.
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList{sound.fileName});
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        // Resolves the "../" of the names for the data folder: the backups folder lies directly
        // inside it, so one step up is enough.
        const QString path = QDir::cleanPath(folder.filePath(it.key()));
        // The enum was stored in the map as a plain number, because it is unscoped and converts by
        // itself.
        switch (it.value().toInt()) {
        case Garbage:
            QVERIFY(writeFile(path, QByteArray("cut short")));
            break;
        case SoundCopy:
            QVERIFY(QFile::copy(sound.filePath, path));
            break;
        case EmptyFile:
            QVERIFY(writeFile(path, QByteArray()));
            break;
        case WithHotJournal:
            // Writes the database and its journal from a copy, so the sound backup itself is not
            // touched.
            QVERIFY(copyWithHotJournal(sound.filePath, path));
            break;
        case Folder:
            // Writing a file into it creates the folder on the way and leaves it not empty.
            QVERIFY(writeFile(QDir(path).filePath(QStringLiteral("tavelo_database.db")), QByteArray("copy")));
            break;
        }
    }
    // Names from both folders in the form the table has them. Hidden entries and folders are
    // included, so that nothing can appear or vanish unnoticed.
    const auto present = [&] {
        QStringList names = folder.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& name : QDir(data.path()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            names << QStringLiteral("../") + name;
        return names;
    };
    // Built from what is really on disk now, the program's own database included, and then reduced
    // by the names to be removed.
    QStringList expectedKept = present();
    for (const QString& name : removed)
        expectedKept.removeAll(name);
    // Sorted, as listedNames is, because the order of the list is not what this test is about.
    QStringList expectedListed = listed;
    expectedListed << sound.fileName;
    expectedListed.sort();
    const auto listedNames = [] {
        QStringList names;
        for (const BackupInfo& backup : syncAwait(testDatabase().getBackupList()))
            names << backup.fileName;
        names.sort();
        return names;
    };
    // Listed as they read back, even before the start looks at the folder.
    QCOMPARE(listedNames(), expectedListed);

    const QByteArray before = sha256(sound.filePath);
    {
        // The next start of the program.
        ProgramLog log;
        // A second database object stands for a new start; opening it is what clears the folders.
        // The log is created first so that it catches the lines written meanwhile.
        AppDatabase next(testDatabase().credentials());
        syncAwait(next.database());
        syncAwait(next.close());
        // A deletion must leave a trace with the full path. The same cleanPath as above makes the
        // text equal for names with "../".
        for (const QString& name : removed) {
            QVERIFY2(log.text().contains(QStringLiteral("Archivo temporal de un trabajo interrumpido eliminado: ") +
                                         QDir::cleanPath(folder.filePath(name))),
                     qPrintable(log.text()));
        }
    }
    QStringList after = present();
    // The log file was created after the first look at the folders, so it is no leftover to
    // account for.
    after.removeAll(QStringLiteral("../velmora.log"));
    expectedKept.sort();
    after.sort();
    // Equal lists prove both directions: the leftovers are gone, and nothing else was deleted or
    // newly made.
    QCOMPARE(after, expectedKept);
    // Clearing the folders does not change which backups are offered.
    QCOMPARE(listedNames(), expectedListed);
    QCOMPARE(sha256(sound.filePath), before);
    // A backup read through its journal is left with it, untouched.
    for (const QString& name : listed)
        QCOMPARE(QFile::exists(folder.filePath(name + QStringLiteral("-journal"))), true);
}

void OwnFilesTest::fileLostWhileRunningIsShown_data()
{
    QTest::addColumn<bool>("replaced"); // else removed
    QTest::newRow("replaced by a copy") << true;
    QTest::newRow("removed") << false;
}

void OwnFilesTest::fileLostWhileRunningIsShown()
{
    QFETCH(bool, replaced);
    TestAppData data(TestAppData::Unopened);
    syncAwait(testDatabase().database());
    quietSettings();
    const QString path = AppDatabase::getDatabasePath();
    auto calls = std::make_shared<Calls>();
    Shell shell(recordingHooks(calls));
    // From here the program has loaded its data and has the file open, which is the state the loss
    // has to hit.
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login) && !shell.provider().isLoading());

    // Another program puts a copy in place of the file (or removes it) under the running program.
    const QString copy = path + QStringLiteral(".copy");
    // Made in both cases: it replaces the file in one and is kept to be put back in the other.
    QVERIFY(QFile::copy(path, copy));
    // rename puts the copy at the path in one step, while the open connection keeps the old file,
    // which no longer has a name. Writes through it would succeed and be lost, so the program has
    // to notice. QFile::rename is not used because it does not overwrite.
    if (replaced)
        QVERIFY(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) == 0);
    else
        QVERIFY(QFile::remove(path));
    // The hash of the copy, or no bytes when the file was removed, as sha256 answers for a file it
    // cannot open. The comparison further down works in both cases.
    const QByteArray inPlace = sha256(path);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Database error: ")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Database file lost while running: ")));
    // Stays false if the write goes through or fails for another database reason, so either one
    // fails the test.
    bool lost = false;
    try {
        syncAwait(testDatabase().saveSetting(QStringLiteral("zz_marker"), QStringLiteral("1")));
    } catch (const DatabaseError& error) {
        lost = DatabaseErrors::fileLost(error);
    }
    QVERIFY(lost);
    // The failed write alone brings up the page; nothing in the test asks the shell to look at the
    // file.
    QTRY_VERIFY(shell.onPage(MainLayout::Page::DatabaseError));
    DatabaseErrorView* page = LayoutProbe::databaseErrorView(shell.layout());
    QCOMPARE(page->titleLabel()->text(), QStringLiteral("No se puede guardar en la base de datos"));
    // Restoring is not offered in this state; the way on is the retry button.
    QVERIFY(page->restoreButton()->isHidden());

    // Later writes are refused the same way; nothing is made or changed at the path meanwhile.
    bool refused = false;
    // The second write shows that the connection does not recover by itself, and does not make a
    // new file at the path.
    try {
        syncAwait(testDatabase().saveSetting(QStringLiteral("zz_marker"), QStringLiteral("2")));
    } catch (const std::exception& error) {
        refused = DatabaseErrors::fileLost(error);
    }
    QVERIFY(refused);
    QCOMPARE(sha256(path), inPlace);
    // Needed beside the hash, because an unreadable file and a missing one both give an empty
    // hash.
    QCOMPARE(QFile::exists(path), replaced);

    // The file put back, "Reintentar" opens it.
    if (!replaced)
        QVERIFY(QFile::rename(copy, path));
    // When the file was replaced, the copy at the path is sound and retry opens that one; when it
    // was removed, it has just been put back.
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    // Throws, and so fails the test, if writes are still refused: the page going away is not
    // enough, the database has to take data again.
    syncAwait(testDatabase().saveSetting(QStringLiteral("zz_marker"), QStringLiteral("3")));
}

TAVELO_TEST(OwnFilesTest)
#include "OwnFilesTest.moc"
