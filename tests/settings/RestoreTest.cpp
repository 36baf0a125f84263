/*
 * Checks what restoring a backup does to the live database: refusing bad files, swapping in good
 * ones, migrating old ones and rolling back when the new file will not open. The cases share a
 * pattern: save a marker setting, take a backup to a folder outside the application data, alter
 * that copy or the live data, then restore and read the marker again. Comparing the list of files
 * before and after shows whether the restore left anything behind, so that list is taken once the
 * setup is complete.
 */
#include "SettingsTestSupport.h"

#include "core/database/AppDatabase.h"
#include "models/BackupInfo.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

using namespace SettingsTestSupport;

namespace {

// Returns columns in table order, so last() is the one added most recently. An unknown table
// yields no rows and thus an empty list, which is how a missing table shows.
QStringList columnsIn(QSqlDatabase& db, const QString& table)
{
    QStringList names;
    QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table});
    while (query.next())
        names << query.value(0).toString();
    return names;
}

// A backup of the live database, saved aside under `name` so the test can alter it.
QString backupCopy(const QTemporaryDir& aside, const QString& name)
{
    const BackupInfo backup = syncAwait(testDatabase().createDatabaseBackup(QStringLiteral("manual")));
    const QString path = aside.filePath(name);
    // QFile::copy refuses to overwrite, so an earlier file of that name has to go first.
    QFile::remove(path);
    // Throws because QVERIFY returns without a value and cannot be used in a function that returns
    // a string.
    if (!QFile::copy(backup.filePath, path))
        throw std::runtime_error("cannot copy backup");
    // Removes the original so that the backup folder does not keep an extra file and the copy is
    // the only one left.
    QFile::remove(backup.filePath);
    return path;
}

// Gives the message of a refused restore, or an empty string when it succeeded. Exceptions other
// than DatabaseError pass through to the test.
QString errorOf(const QString& path)
{
    try {
        syncAwait(testDatabase().restoreDatabaseBackup(path));
    } catch (const DatabaseError& error) {
        return error.message();
    }
    return QString();
}

} // namespace

class RestoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unusableFileIsRefused_data();
    void unusableFileIsRefused();
    void restoreReplacesLiveDataAndHoldsOtherRequests();
    void olderBackupIsMigratedOnReopen();
    void failedReopenPutsBackPreviousDatabase();
};

// Messages are matched as substrings, so a row may hold just the telling part, such as "faltan las
// tablas".
void RestoreTest::unusableFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << "missing"
                                  << "El archivo de respaldo seleccionado no existe.";
    QTest::newRow("text file named .db") << "text"
                                         << "El archivo seleccionado no es una base de datos SQLite.";
    QTest::newRow("truncated database") << "truncated"
                                        << "El archivo seleccionado no es un respaldo válido";
    QTest::newRow("database of another program") << "foreign"
                                                 << "faltan las tablas";
    QTest::newRow("a folder") << "folder"
                              << "El archivo seleccionado no es un respaldo válido";
}

void RestoreTest::unusableFileIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    TestAppData data;
    QTemporaryDir aside;
    AppDatabase& db = testDatabase();
    syncAwait(db.saveSetting(QStringLiteral("marker"), QStringLiteral("live")));

    // For the "missing" row nothing below creates this path, so it stays absent.
    QString path = aside.filePath(QStringLiteral("respaldo.db"));
    if (kind == QLatin1String("text")) {
        writeAll(path, "esto no es una base de datos\n");
    } else if (kind == QLatin1String("truncated")) {
        path = backupCopy(aside, QStringLiteral("respaldo.db"));
        QFile file(path);
        // The cut leaves the header at the start of the file intact, so it still looks like SQLite
        // and must be caught by a deeper check than the one that stops the text file.
        QVERIFY(file.resize(file.size() / 2));
    } else if (kind == QLatin1String("foreign")) {
        // A valid SQLite file that lacks the application's tables, so only a check of the schema
        // can refuse it.
        withFile(path, [](QSqlDatabase& other) {
            return Sql::exec(other, QStringLiteral("CREATE TABLE notes (id TEXT PRIMARY KEY, body TEXT)")).isActive();
        });
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    }
    const QStringList filesBefore = entriesUnder(data.path());

    const QString error = errorOf(path);
    QVERIFY2(error.contains(message), qPrintable(error));

    // A refusal must leave the live data unchanged and no working files in the data folder.
    QCOMPARE(tableValue(QStringLiteral("marker")), QStringLiteral("live"));
    QCOMPARE(entriesUnder(data.path()), filesBefore);
}

void RestoreTest::restoreReplacesLiveDataAndHoldsOtherRequests()
{
    TestAppData data;
    QTemporaryDir aside;
    AppDatabase& db = testDatabase();
    syncAwait(db.saveSetting(QStringLiteral("marker"), QStringLiteral("from backup")));
    const QString path = backupCopy(aside, QStringLiteral("bueno.db"));
    // Makes live data differ from the backup, so the value read later tells which database
    // answered.
    syncAwait(db.saveSetting(QStringLiteral("marker"), QStringLiteral("after backup")));
    const QStringList filesBefore = entriesUnder(data.path());

    // A request made while the restore runs waits for the reopened database.
    QCoro::Task<void> restore = db.restoreDatabaseBackup(path);
    // Asked for before the restore is awaited. Reading "after backup" here would mean the request
    // was served by the old database.
    QCoro::Task<std::optional<QString>> read = db.getSetting(QStringLiteral("marker"));
    // A task can be moved but not copied, hence the std::move.
    syncAwait(std::move(restore));
    QCOMPARE(syncAwait(std::move(read)), QStringLiteral("from backup"));

    QCOMPARE(tableValue(QStringLiteral("marker")), QStringLiteral("from backup"));
    // Nothing else is left behind than the file replaced, kept aside.
    QStringList filesAfter = entriesUnder(data.path());
    // The pattern is anchored at both ends and expects a date of eight digits and a time of six.
    // One match is required, and without it the list must equal the earlier one.
    const QStringList replaced =
        filesAfter.filter(QRegularExpression(QStringLiteral("^tavelo_database\\.db\\.replaced-\\d{8}_\\d{6}$")));
    QCOMPARE(replaced.size(), 1);
    filesAfter.removeAll(replaced.first());
    QCOMPARE(filesAfter, filesBefore);
    // Restoring copies from the chosen file and must not consume it.
    QVERIFY(QFileInfo::exists(path));
}

void RestoreTest::olderBackupIsMigratedOnReopen()
{
    TestAppData data;
    QTemporaryDir aside;
    AppDatabase& db = testDatabase();
    // Opening the database builds the current schema, which the copy then has taken away from it
    // piece by piece.
    syncAwait(db.database());
    const QString path = backupCopy(aside, QStringLiteral("antiguo.db"));
    // What an earlier version wrote: no rooms.images, no reservations.origin, no cash closings.
    withFile(path, [](QSqlDatabase& old) {
        Sql::exec(old, QStringLiteral("ALTER TABLE rooms DROP COLUMN images"));
        Sql::exec(old, QStringLiteral("ALTER TABLE reservations DROP COLUMN origin"));
        Sql::exec(old, QStringLiteral("DROP TABLE cash_closings"));
        Sql::exec(old, QStringLiteral("DELETE FROM reservations"));
        // The row cannot name origin, since that column was dropped above; the migration has to
        // supply its value.
        Sql::exec(old,
                  QStringLiteral("INSERT INTO reservations (id, reservation_code, guest_id, guest_name, guest_phone, "
                                 "room_id, room_number, check_in_date, check_out_date, nights, adults, children, "
                                 "room_rate, total_amount, paid_amount, status, created_at, updated_at) VALUES "
                                 "('old-1', 'RES-2020-001', 'g', 'Ana', '', 'r', '101', '2020-01-01', '2020-01-02', "
                                 "1, 1, 0, 10, 10, 0, 'confirmed', 'x', 'x')"));
        return 0;
    });

    syncAwait(db.restoreDatabaseBackup(path));

    // Reads through the application's own connection, so the result reflects the schema after the
    // restore has reopened and migrated the file.
    const auto [rooms, reservations, closings, origin] = syncAwait(db.run([](QSqlDatabase& live) {
        QSqlQuery query =
            Sql::exec(live, QStringLiteral("SELECT origin FROM reservations WHERE id = ?"), {QStringLiteral("old-1")});
        return std::tuple{columnsIn(live, QStringLiteral("rooms")), columnsIn(live, QStringLiteral("reservations")),
                          columnsIn(live, QStringLiteral("cash_closings")),
                          query.next() ? query.value(0).toString() : QString()};
    }));
    // SQLite appends added columns at the end, so finding images and origin last fits columns that
    // were put back by the migration.
    QCOMPARE(rooms.last(), QStringLiteral("images"));
    QCOMPARE(reservations.last(), QStringLiteral("origin"));
    QVERIFY(!closings.isEmpty());
    // The old reservation must receive "puerta" in the new column, not an empty value.
    QCOMPARE(origin, QStringLiteral("puerta"));
}

void RestoreTest::failedReopenPutsBackPreviousDatabase()
{
    TestAppData data;
    QTemporaryDir aside;
    AppDatabase& db = testDatabase();
    syncAwait(db.saveSetting(QStringLiteral("marker"), QStringLiteral("from backup")));
    const QString path = backupCopy(aside, QStringLiteral("trampa.db"));
    // A sound file with the core tables whose opening sequence still fails: an index holds the
    // name of a table the sequence has to create.
    withFile(path, [](QSqlDatabase& file) {
        // Tables and indexes share one set of names in SQLite. The table has to be dropped before
        // the index can take the name, and from then on creating a table called users fails.
        Sql::exec(file, QStringLiteral("DROP TABLE users"));
        Sql::exec(file, QStringLiteral("CREATE INDEX users ON rooms (id)"));
        return 0;
    });
    syncAwait(db.saveSetting(QStringLiteral("marker"), QStringLiteral("live")));
    // The raw bytes are kept as well as the marker, so the rollback must bring back the very same
    // file and not merely equal settings.
    const QByteArray liveBefore = readAll(AppDatabase::getDatabasePath());
    const QStringList filesBefore = entriesUnder(data.path());

    const QString error = errorOf(path);

    QVERIFY2(error.startsWith(QStringLiteral("No se pudo abrir el respaldo")), qPrintable(error));
    QCOMPARE(tableValue(QStringLiteral("marker")), QStringLiteral("live"));
    QCOMPARE(readAll(AppDatabase::getDatabasePath()), liveBefore);
    // Equal lists also mean that no ".replaced-" file remains after a rollback.
    QCOMPARE(entriesUnder(data.path()), filesBefore);
    // Writing once more proves that the database was reopened for use and not just put back on
    // disk.
    syncAwait(db.saveSetting(QStringLiteral("marker"), QStringLiteral("still writable")));
    QCOMPARE(tableValue(QStringLiteral("marker")), QStringLiteral("still writable"));
}

TAVELO_TEST(RestoreTest)
#include "RestoreTest.moc"
