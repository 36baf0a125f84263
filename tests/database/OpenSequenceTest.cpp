/*
 * Exercises opening the application database from start to finish: creating the schema in an empty
 * folder, reopening it unchanged, upgrading an older file, refusing an unusable one, taking over a
 * file found under the home folder, and failing work whose connection is gone. A test sets up a
 * TestAppData fixture, mostly an unopened one, so that it can put a file in place or look at the
 * folder before the first open. The first database() or open() call then does the work under test.
 * After that the helpers read the result through run(), which needs the database to be open
 * already.
 */
#include "core/database/AppDatabase.h"
#include "core/database/Sql.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

QStringList columnsOf(const QString& table)
{
    return syncAwait(testDatabase().run([table](QSqlDatabase& db) {
        QStringList names;
        QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table});
        while (query.next())
            names << query.value(0).toString();
        return names;
    }));
}

// The NOT LIKE filter drops the tables SQLite keeps for itself, such as sqlite_sequence. Sorting
// by name lets the result be compared with a written list.
QStringList tables()
{
    return syncAwait(testDatabase().run([](QSqlDatabase& db) {
        QStringList names;
        QSqlQuery query = Sql::exec(
            db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                               "ORDER BY name"));
        while (query.next())
            names << query.value(0).toString();
        return names;
    }));
}

qint64 scalar(const QString& sql)
{
    return syncAwait(testDatabase().run([sql](QSqlDatabase& db) { return Sql::scalarInt(db, sql); }));
}

// Opening with WriteOnly truncates, so the file ends up holding exactly `bytes`, even where a
// longer one stood. A failed QVERIFY returns from this helper and marks the test failed, but the
// caller goes on running.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, just like one with no content, so callers compare
// with content known not to be empty or check the size.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds an old-style database by hand: rooms without `images`, reservations without `origin`.
void writeOldDatabase(const QString& path)
{
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // A named connection apart from the application's own, so the file is complete before
        // AppDatabase sees it. The inner block ends the life of `db` before removeDatabase is
        // called, as Qt requires: a connection removed while a handle to it still exists is
        // reported as in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old-file"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        Sql::exec(db, QStringLiteral("CREATE TABLE rooms (id TEXT PRIMARY KEY, room_number TEXT NOT NULL, name TEXT NOT "
                                     "NULL, room_type_id TEXT NOT NULL, room_type_name TEXT NOT NULL, price_per_night "
                                     "REAL NOT NULL DEFAULT 0.0, floor TEXT NOT NULL, status TEXT NOT NULL, notes TEXT, "
                                     "created_at TEXT NOT NULL, updated_at TEXT NOT NULL, is_synced INTEGER NOT NULL "
                                     "DEFAULT 0)"));
        // There is no column list, so the values must match the twelve columns above in number and
        // order.
        Sql::exec(db, QStringLiteral("INSERT INTO rooms VALUES ('room-1','101','Doble','t','Doble',40,'1',"
                                     "'available',NULL,'x','x',0)"));
        Sql::exec(db, QStringLiteral(
                          "CREATE TABLE reservations (id TEXT PRIMARY KEY, reservation_code TEXT NOT NULL, guest_id "
                          "TEXT NOT NULL, guest_name TEXT NOT NULL, guest_phone TEXT NOT NULL, room_id TEXT NOT NULL, "
                          "room_number TEXT NOT NULL, check_in_date TEXT NOT NULL, check_out_date TEXT NOT NULL, "
                          "nights INTEGER NOT NULL, adults INTEGER NOT NULL, children INTEGER NOT NULL, room_rate REAL "
                          "NOT NULL, total_amount REAL NOT NULL, paid_amount REAL NOT NULL, status TEXT NOT NULL, "
                          "notes TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, is_synced INTEGER NOT NULL "
                          "DEFAULT 0)"));
        // Two tests look for this row by its id: olderFileIsMigrated reads the origin it was
        // given, and earlierInstallationIsCopiedOnce counts it to show which file was used.
        Sql::exec(db, QStringLiteral("INSERT INTO reservations VALUES ('old-1','RES-2020-001','g','Ana','','r','101',"
                                     "'2020-01-01','2020-01-02',1,1,0,10,10,0,'confirmed',NULL,'x','x',0)"));
        // A newly created file also carries version 1, so the version number cannot tell this file
        // from a current one. The missing columns have to be noticed by other means.
        Sql::exec(db, QStringLiteral("PRAGMA user_version = 1"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old-file"));
}

} // namespace

// The slots build their own fixture as a local instead of sharing one through init(), because they
// start from different states: the index test takes an opened database, the others an unopened
// folder.
class OpenSequenceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartCreatesEveryTable();
    void secondStartAddsNothing();
    void olderFileIsMigrated();
    void unusableFileIsRefusedAndKept_data();
    void unusableFileIsRefusedAndKept();
    void earlierInstallationIsCopiedOnce();
    void stayLookupsUseAnIndex_data();
    void stayLookupsUseAnIndex();
    void workOutlivingItsConnectionFails();
};

// Pins the layout of a new file, so a column added or moved in the schema has to be followed here.
// Positions count from zero: payments has 14 columns, with is_synced at 12 and receipt_path last
// at 13.
void OpenSequenceTest::firstStartCreatesEveryTable()
{
    TestAppData data(TestAppData::Unopened);
    syncAwait(testDatabase().database());
    QVERIFY(QFile::exists(QDir(data.path()).filePath(QStringLiteral("tavelo_database.db"))));
    QCOMPARE(scalar(QStringLiteral("PRAGMA user_version")), 1);

    // The whole list is compared, so an extra table fails as much as a missing one. It must stay
    // in SQLite's byte order, where the underscore sorts before lower-case letters: plan_items
    // before plans, room_types before rooms.
    const QStringList expected = {
        "app_settings", "cash_closings", "equipment_assets", "folio_items", "guests", "inventory_movements",
        "invoices", "job_positions", "payments", "plan_items", "plans", "products", "properties", "rate_tariffs",
        "reservation_companions", "reservation_vehicles", "reservations", "role_permissions", "room_types", "rooms",
        "seasons", "services", "staff", "supplies", "users", "whatsapp_bot_interactions"};
    QCOMPARE(tables(), expected);

    const QStringList payments = columnsOf(QStringLiteral("payments"));
    QCOMPARE(payments.size(), 14);
    QCOMPARE(payments.last(), QStringLiteral("receipt_path"));
    QCOMPARE(payments.at(12), QStringLiteral("is_synced"));
    const QStringList staff = columnsOf(QStringLiteral("staff"));
    QCOMPARE(staff.size(), 18);
    QCOMPARE(staff.last(), QStringLiteral("photo_path"));
    const QStringList reservations = columnsOf(QStringLiteral("reservations"));
    QCOMPARE(reservations.size(), 26);
    QCOMPARE(reservations.at(21), QStringLiteral("origin"));
    QCOMPARE(columnsOf(QStringLiteral("role_permissions")).at(12), QStringLiteral("can_reports"));
    QCOMPARE(columnsOf(QStringLiteral("rooms")).size(), 15);
    QCOMPARE(columnsOf(QStringLiteral("guests")).size(), 18);
    QCOMPARE(columnsOf(QStringLiteral("cash_closings")).size(), 22);
}

// Row counts are kept beside the columns so that starting rows inserted a second time would show.
// A table that appears only after the reopening is caught too: `columnsBefore` gives an empty list
// for it, which cannot equal its real columns.
void OpenSequenceTest::secondStartAddsNothing()
{
    TestAppData data(TestAppData::Unopened);
    syncAwait(testDatabase().database());
    QMap<QString, qint64> before;
    QMap<QString, QStringList> columnsBefore;
    for (const QString& table : tables()) {
        before[table] = scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        columnsBefore[table] = columnsOf(table);
    }
    // Without the close, the next database() call would have no reason to open the file again, and
    // the second start would not be tested.
    syncAwait(testDatabase().close());
    syncAwait(testDatabase().database());
    for (const QString& table : tables()) {
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table), before.value(table));
        QCOMPARE(columnsOf(table), columnsBefore.value(table));
    }
}

void OpenSequenceTest::olderFileIsMigrated()
{
    TestAppData data(TestAppData::Unopened);
    writeOldDatabase(AppDatabase::getDatabasePath());
    syncAwait(testDatabase().database());

    const QStringList rooms = columnsOf(QStringLiteral("rooms"));
    // The hand-written rooms table fills positions 0 to 11, so mid(12) is exactly what the upgrade
    // appended, in its order.
    QCOMPARE(rooms.mid(12), (QStringList{"max_capacity", "description", "images"}));
    const QStringList reservations = columnsOf(QStringLiteral("reservations"));
    QVERIFY(reservations.contains(QStringLiteral("origin")));
    // The twenty old columns take 0 to 19 and four more come before origin. In a new file origin
    // is at 21 instead, so a reader of this table cannot rely on one fixed position for both kinds
    // of file.
    QCOMPARE(reservations.indexOf(QStringLiteral("origin")), 24); // after the old columns and plan/season
    const QString origin = syncAwait(testDatabase().run([](QSqlDatabase& db) {
        QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT origin FROM reservations WHERE id = 'old-1'"));
        return query.next() ? query.value(0).toString() : QString();
    }));
    // The old row was written without this column, so the value can only come from the upgrade.
    QCOMPARE(origin, QStringLiteral("puerta"));
    // The old file has no payments table at all: the open also creates whole tables that are
    // missing, with the full set of columns.
    QCOMPARE(columnsOf(QStringLiteral("payments")).size(), 14);
}

// The empty content is a marker, not a zero-length file: it tells the test to make a damaged
// database itself, which needs a real one to start from.
void OpenSequenceTest::unusableFileIsRefusedAndKept_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text file") << QByteArray("these are not the rows you are looking for\n");
    QTest::newRow("damaged sqlite") << QByteArray();
}

void OpenSequenceTest::unusableFileIsRefusedAndKept()
{
    QFETCH(QByteArray, content);
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    if (content.isEmpty()) {
        // A real database cut short: header intact, pages missing.
        syncAwait(testDatabase().database());
        // Closed before the bytes are read, so that no connection is still writing to the file
        // while it is copied and then overwritten.
        syncAwait(testDatabase().close());
        QByteArray whole = readFile(path);
        QVERIFY(whole.size() > 8192);
        QByteArray damaged = whole.left(whole.size() / 2);
        // Bytes 0 to 4095, with the SQLite header, stay as they were, so the file still presents
        // itself as a database. The filler starts at byte 4096, which puts damage in the content
        // as well as in the length.
        damaged.replace(4096, 4096, QByteArray(4096, '\x5a'));
        content = damaged;
    }
    writeFile(path, content);

    QVERIFY_THROWS_EXCEPTION(DatabaseError, syncAwait(testDatabase().database()));
    // A refused open must leave the file byte for byte as it was, neither repairing it nor putting
    // a new database in its place.
    QCOMPARE(readFile(path), content);
    // Nothing was cached: the next request tries again and fails the same way.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, syncAwait(testDatabase().database()));
    QCOMPARE(readFile(path), content);
}

void OpenSequenceTest::earlierInstallationIsCopiedOnce()
{
    TestAppData data(TestAppData::Unopened);
    QTemporaryDir home;
    const QByteArray previousHome = qgetenv("HOME");
    // Set before the first open, because that is when the earlier folder is looked for, and it is
    // looked for under HOME.
    qputenv("HOME", home.path().toUtf8());
    const QString earlier = home.path() + QStringLiteral("/Library/Containers/com.tavelo.velmora/Data/Library/"
                                                         "Application Support/com.tavelo.velmora");
    writeOldDatabase(earlier + QStringLiteral("/tavelo_database.db"));
    writeFile(earlier + QStringLiteral("/bin/cloudflared"), QByteArray("tunnel-client"));

    syncAwait(testDatabase().database());
    // Put back before the checks: a failing QCOMPARE returns at once and would leave the tests
    // that follow with this temporary home.
    qputenv("HOME", previousHome);

    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM reservations WHERE id = 'old-1'")), 1);
    // Only data comes along: a program from the earlier folder is never copied into ours.
    QVERIFY(!QFile::exists(data.path() + QStringLiteral("/bin/cloudflared")));
    QVERIFY(!QFile::exists(data.path() + QStringLiteral("/bin")));
}

// No row needs to match 'x', since the test looks at the plan SQLite chooses and not at results.
void OpenSequenceTest::stayLookupsUseAnIndex_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("folio of a stay") << QStringLiteral("SELECT * FROM folio_items WHERE reservation_id = 'x'");
    QTest::newRow("payments of a stay") << QStringLiteral("SELECT SUM(amount_usd) FROM payments WHERE reservation_id = 'x'");
    QTest::newRow("reservations by date") << QStringLiteral("SELECT * FROM reservations ORDER BY check_in_date DESC");
}

void OpenSequenceTest::stayLookupsUseAnIndex()
{
    QFETCH(QString, query);
    TestAppData data;
    const QString plan = syncAwait(testDatabase().run([query](QSqlDatabase& db) {
        QStringList steps;
        QSqlQuery explain = Sql::exec(db, QStringLiteral("EXPLAIN QUERY PLAN ") + query);
        // Column 3 of EXPLAIN QUERY PLAN is the readable detail, after the step's id, its parent
        // and an unused column.
        while (explain.next())
            steps << explain.value(3).toString();
        return steps.join(QLatin1Char(' '));
    }));
    // SQLite writes COVERING when the index alone holds every column the query needs, so both
    // wordings count. A SCAN is not refused here: the query by date has no WHERE and reads all
    // rows, but through the index, which spares it a sort.
    QVERIFY2(plan.contains(QLatin1String("USING INDEX")) || plan.contains(QLatin1String("USING COVERING INDEX")),
             qPrintable(plan));
}

// Nothing opens the file on demand: a job that reaches the worker while the database is closed
// fails and creates nothing, also in the folder a fixture switched to. An owner's jobs run only on
// the connection it opened: once that one was closed and another opened (a restore, another
// folder), they fail instead of reaching a file that is not theirs. A fixture lets the work
// already posted end on the folder it was posted for before it switches.
void OpenSequenceTest::workOutlivingItsConnectionFails()
{
    // The same object serves both fixtures, which change the folder beneath it. That is why this
    // reference stays usable throughout and its generation numbers can be compared.
    AppDatabase& database = testDatabase();
    // A coroutine lambda keeps its captures in the lambda object, not in the coroutine, so the
    // object must outlive each task. It does here: `fileOf` is a named local and its tasks are
    // waited for at once.
    const auto fileOf = [&database](quint64 opened) -> QCoro::Task<QString> {
        co_return co_await database.jobFor(opened, [](QSqlDatabase& db) { return db.databaseName(); });
    };

    TestAppData outer(TestAppData::Unopened);
    const QString outerFile = AppDatabase::getDatabasePath();
    QVERIFY(!QFileInfo::exists(outerFile));
    QVERIFY_THROWS_EXCEPTION(DatabaseClosedError,
                             syncAwait(database.run([](QSqlDatabase& db) { return db.databaseName(); })));
    QVERIFY(!QFileInfo::exists(outerFile));
    syncAwait(database.open());
    // Identifies the connection just opened. jobFor accepts this number while that connection is
    // the current one and throws DatabaseClosedError afterwards.
    const quint64 opened = database.generation();
    QCOMPARE(syncAwait(fileOf(opened)), outerFile);

    // Held on the worker while the next folder is set up: the fixture waits for it, so it answers
    // from the folder it was posted for.
    auto gate = std::make_shared<QSemaphore>();
    // Occupies the worker so that the next job stays queued behind it. This one must not be waited
    // for here, since the release comes from this same thread.
    database.runRaw([gate] { gate->acquire(); });
    auto stray =
        database.runRaw([&database] { return database.connectionFor(AppDatabase::kAnyConnection).databaseName(); });
    // A zero timer fires when this thread next runs its event loop, which happens while the inner
    // fixture waits for the worker. Releasing the gate directly would let the job finish before
    // the switch and test nothing.
    QTimer::singleShot(0, [gate] { gate->release(); });
    {
        TestAppData inner(TestAppData::Unopened);
        QVERIFY(stray.isFinished());
        QCOMPARE(stray.result(), outerFile);
        const QString innerFile = AppDatabase::getDatabasePath();
        QVERIFY(innerFile != outerFile);
        QVERIFY_THROWS_EXCEPTION(DatabaseClosedError, syncAwait(fileOf(opened)));
        QVERIFY_THROWS_EXCEPTION(DatabaseClosedError,
                                 syncAwait(database.run([](QSqlDatabase& db) { return db.databaseName(); })));
        QVERIFY(!QFileInfo::exists(innerFile));

        syncAwait(database.open());
        QCOMPARE(syncAwait(database.run([](QSqlDatabase& db) { return db.databaseName(); })), innerFile);
        // Replaced: the outer folder's owner gets no answer from the inner file.
        QVERIFY_THROWS_EXCEPTION(DatabaseClosedError, syncAwait(fileOf(opened)));
        // The current number is accepted, so the refusal just before was due to the old number and
        // not to the file.
        QCOMPARE(syncAwait(fileOf(database.generation())), innerFile);
    }
    // The outer folder is current again, but the number belongs to a connection that was closed,
    // so going back to the same path does not revive it.
    QVERIFY_THROWS_EXCEPTION(DatabaseClosedError, syncAwait(fileOf(opened)));
    syncAwait(database.open());
    // Opening the same file again gives a new number, so an owner from before must take the new
    // one. A plain run() has no number to match and simply reaches the file now open.
    QVERIFY(database.generation() != opened);
    QCOMPARE(syncAwait(database.run([](QSqlDatabase& db) { return db.databaseName(); })), outerFile);
}

TAVELO_TEST(OpenSequenceTest)
#include "OpenSequenceTest.moc"
