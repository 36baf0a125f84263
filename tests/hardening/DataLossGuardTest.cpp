/*
 * Loses, replaces or starves the database file and checks that the program reports it instead of
 * seeding a new one over it, and that a restore keeps what it replaces. Most tests build a real
 * database through testDatabase(), close it, change the file on disk and open it again, through a
 * Shell when the page matters or through openFailure() when only the reason does. The close has to
 * come before the change, so that the next open judges the file as it lies on disk. Hashes, sizes,
 * modes and folder listings then show whether something was touched.
 */
#include "HardeningSupport.h"
#include "ShellSupport.h"

#include "core/database/AppDatabase.h"
#include "core/database/Sql.h"
#include "screens/DatabaseErrorView.h"
#include "support/SmallDisk.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <sys/stat.h>

using namespace HardeningSupport;
using namespace ShellSupport;

namespace {

// States in which the live file holds no data. In the last one the journal beside the empty file
// is the only sign that there once was some.
enum class Lost { Missing, Empty, EmptyBesideJournal };

QString noteOf(DatabaseErrorView* page)
{
    return page->findChild<QLabel*>(QStringLiteral("databaseErrorNote"))->text();
}

// Runs after the click on the restore button has returned, so the dialog has to open without
// blocking: a nested exec() would hold the test before it could answer. A failed check in here
// returns only from this helper.
void answerRestoreQuestion(const QString& button)
{
    QMessageBox* question = nullptr;
    QTRY_VERIFY((question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())));
    QCOMPARE(question->objectName(), QStringLiteral("restoreConfirmDialog"));
    QTest::mouseClick(question->findChild<QPushButton*>(button), Qt::LeftButton);
}

} // namespace

// Lets Qt Test carry the enum in a data column. It stands outside the unnamed namespace because it
// specialises a Qt template, which cannot be done from inside another namespace.
Q_DECLARE_METATYPE(Lost)

class DataLossGuardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lostFileWithBackupsIsShownNotSeeded_data();
    void lostFileWithBackupsIsShownNotSeeded();
    void newDatabaseOnlyWhereNothingIsLost();
    void restoreFromTheListKeepsTheReplacedFile();
    void damagedReadOnlyFileOffersNoRestore();
    void anotherProgramsWalFileIsLeftAsItWas();
    void fullDiskDuringTheOpenLeavesTheFileAsItWas();
};

void DataLossGuardTest::lostFileWithBackupsIsShownNotSeeded_data()
{
    QTest::addColumn<Lost>("lost");
    QTest::addColumn<bool>("withBackup");
    QTest::newRow("missing, a backup in the folder") << Lost::Missing << true;
    QTest::newRow("empty, a backup in the folder") << Lost::Empty << true;
    // Without a backup an empty file would pass for a new installation, as
    // newDatabaseOnlyWhereNothingIsLost shows, so here the journal alone must prevent the seeding.
    QTest::newRow("empty beside its journal, no backup") << Lost::EmptyBesideJournal << false;
}

void DataLossGuardTest::lostFileWithBackupsIsShownNotSeeded()
{
    QFETCH(Lost, lost);
    QFETCH(bool, withBackup);
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    syncAwait(testDatabase().database());
    quietSettings();
    // Saved before the backup is made, so that reading it back at the end shows the data came from
    // the backup and not from a newly seeded file.
    syncAwait(testDatabase().saveSetting(QStringLiteral("zz_marker"), QStringLiteral("respaldo")));
    BackupInfo backup;
    if (withBackup)
        backup = syncAwait(testDatabase().createDatabaseBackup(QStringLiteral("manual")));
    syncAwait(testDatabase().close());
    const QString journal = path + QStringLiteral("-journal");
    switch (lost) {
    case Lost::Missing:
        QVERIFY(QFile::remove(path));
        break;
    case Lost::Empty:
        // Writing no bytes leaves a file of size zero. The mode 0644 set next is wider than the
        // program's own 0600, so a change of rights would show.
        QVERIFY(writeFile(path, QByteArray()));
        ::chmod(QFile::encodeName(path).constData(), 0644);
        break;
    case Lost::EmptyBesideJournal:
        QVERIFY(writeFile(path, QByteArray()));
        ::chmod(QFile::encodeName(path).constData(), 0644);
        // The 4096 filler bytes make the journal a file with content; it must still be there after
        // the refused open.
        QVERIFY(writeFile(journal, QByteArray(4096, '\x5a')));
        break;
    }
    // False only for the missing file. The checks below compare with it, so one test body serves
    // the three rows.
    const bool existed = QFile::exists(path);

    // Opened before the shell, so that it catches what the first open writes to the log.
    ProgramLog log;
    auto calls = std::make_shared<Calls>();
    Shell shell(recordingHooks(calls));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::DatabaseError));
    DatabaseErrorView* page = LayoutProbe::databaseErrorView(shell.layout());
    QCOMPARE(page->titleLabel()->text(), QStringLiteral("No se encuentra la base de datos"));
    QVERIFY(page->reasonLabel()->text().startsWith(QStringLiteral("El archivo no existe o está vacío")));
    QVERIFY(noteOf(page).startsWith(QStringLiteral("No se ha creado ni modificado ningún archivo.")));
    QVERIFY(log.text().contains(QStringLiteral("Database open refused:")));
    // Nothing was made, seeded or given other rights.
    QCOMPARE(QFile::exists(path), existed);
    if (existed) {
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(modeOf(path), 0644);
    }
    QCOMPARE(QFile::exists(journal), lost == Lost::EmptyBesideJournal);
    QCOMPARE(page->restoreButton()->isVisible(), true);
    if (!withBackup) {
        // The list of backups is read asynchronously, so its state is waited for. With nothing to
        // restore, the button stays in view but disabled.
        QTRY_COMPARE(page->backupList()->isEnabled(), false);
        QVERIFY(!page->restoreButton()->isEnabled());
        return;
    }

    // The backups are offered; the restore asks first.
    QTRY_COMPARE(page->backupList()->count(), 1);
    QCOMPARE(page->backupList()->currentData().toString(), backup.filePath);
    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
    // Cancelling must leave the file as it was, missing or empty. The wait for the button that
    // follows makes sure the page can take the second click.
    answerRestoreQuestion(QStringLiteral("cancelButton"));
    QTRY_VERIFY(page->restoreButton()->isEnabled());
    QCOMPARE(QFile::exists(path), existed);
    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
    answerRestoreQuestion(QStringLiteral("confirmButton"));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    // The value was stored before the backup, so the login page now rests on the restored data.
    QCOMPARE(syncAwait(testDatabase().getSetting(QStringLiteral("zz_marker"))),
             std::optional<QString>(QStringLiteral("respaldo")));
}

void DataLossGuardTest::newDatabaseOnlyWhereNothingIsLost()
{
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    {
        // This log ends with its block, so the text checked further down belongs to the second
        // open alone.
        ProgramLog log;
        QVERIFY(!openFailure());
        QVERIFY(log.text().contains(QStringLiteral("Base de datos nueva: no había archivo y no hay respaldos; se crea en ") + path));
    }
    syncAwait(testDatabase().close());
    // An empty file with neither backup nor journal counts as new. The same empty file with a
    // backup in the folder is refused in lostFileWithBackupsIsShownNotSeeded.
    QVERIFY(writeFile(path, QByteArray()));
    ProgramLog log;
    QVERIFY(!openFailure());
    QVERIFY(log.text().contains(QStringLiteral("Base de datos nueva: el archivo estaba vacío y no hay respaldos")));
}

void DataLossGuardTest::restoreFromTheListKeepsTheReplacedFile()
{
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    syncAwait(testDatabase().database());
    syncAwait(testDatabase().saveSetting(QStringLiteral("zz_marker"), QStringLiteral("respaldo")));
    const BackupInfo made = syncAwait(testDatabase().createDatabaseBackup(QStringLiteral("manual")));
    // Changed after the backup, so the marker tells the two files apart: "respaldo" is the
    // backup's data, "vivo" the data being replaced.
    syncAwait(testDatabase().saveSetting(QStringLiteral("zz_marker"), QStringLiteral("vivo")));
    // The backup is the one an editor left with an edit not yet written: its journal plays back.
    const QString backup = QDir(AppDatabase::getBackupDirectoryPath()).filePath(QStringLiteral("velmora_backup_20260105_090000.db"));
    QVERIFY(copyWithHotJournal(made.filePath, backup));
    // The backup and its journal are hashed separately, because playing the journal back in place
    // would change the one and remove the other. The restore may do neither.
    const QByteArray backupBefore = sha256(backup);
    const QByteArray journalBefore = sha256(backup + QStringLiteral("-journal"));

    syncAwait(testDatabase().restoreDatabaseBackup(backup));
    QCOMPARE(syncAwait(testDatabase().getSetting(QStringLiteral("zz_marker"))),
             std::optional<QString>(QStringLiteral("respaldo")));
    // The data replaced is kept aside, private, as the damaged-file page's restore keeps it.
    const QStringList kept = QDir(data.path()).entryList({QStringLiteral("tavelo_database.db.replaced-*")});
    // Exactly one file is expected; first() below relies on the list not being empty.
    QCOMPARE(kept.size(), 1);
    const QString keptPath = QDir(data.path()).filePath(kept.first());
    QCOMPARE(modeOf(keptPath), 0600);
    QString keptMarker;
    {
        // Opened on a separate connection, so the file kept aside is read without disturbing the
        // live database. The handle and the query both end with the block, before the connection
        // is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kept-file"));
        db.setDatabaseName(keptPath);
        QVERIFY(db.open());
        QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT value FROM app_settings WHERE key = 'zz_marker'"));
        // A missing row gives an empty string, which then fails the comparison with "vivo".
        keptMarker = query.next() ? query.value(0).toString() : QString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("kept-file"));
    QCOMPARE(keptMarker, QStringLiteral("vivo"));
    QCOMPARE(sha256(backup), backupBefore);
    QCOMPARE(sha256(backup + QStringLiteral("-journal")), journalBefore);
    // The journal that came with the backup must not end up beside the live file, where SQLite
    // could play it back into the wrong data.
    QVERIFY(!journalLeftBehind());
}

void DataLossGuardTest::damagedReadOnlyFileOffersNoRestore()
{
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    syncAwait(testDatabase().database());
    quietSettings();
    syncAwait(testDatabase().createDatabaseBackup(QStringLiteral("manual")));
    syncAwait(testDatabase().close());
    // The content is no SQLite file and the mode is read-only, so two reasons compete. The page
    // has to name the content, while the mode decides whether a restore is offered.
    QVERIFY(writeFile(path, QByteArray("no es una base de datos")));
    ::chmod(QFile::encodeName(path).constData(), 0400);

    auto calls = std::make_shared<Calls>();
    Shell shell(recordingHooks(calls));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::DatabaseError));
    DatabaseErrorView* page = LayoutProbe::databaseErrorView(shell.layout());
    QCOMPARE(page->reasonLabel()->text(), QStringLiteral("El archivo no es una base de datos de Velmora."));
    // The restored copy would take the file's rights and be refused as read-only in turn.
    QVERIFY(page->restoreButton()->isHidden());
    QVERIFY(noteOf(page).contains(QStringLiteral("No se ofrece restaurar un respaldo")));
    bool refused = false;
    try {
        // Hiding the button is not enough: the call itself must refuse as well. The backup made
        // above guarantees that the list has a first entry.
        syncAwait(testDatabase().restoreDatabaseBackup(syncAwait(testDatabase().getBackupList()).first().filePath));
    } catch (const DatabaseError& error) {
        refused = error.message().startsWith(QStringLiteral("No se puede restaurar: "));
    }
    QVERIFY(refused);
    // The old content is still there, so the restore was refused before it replaced anything.
    QCOMPARE(readFile(path), QByteArray("no es una base de datos"));
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

void DataLossGuardTest::anotherProgramsWalFileIsLeftAsItWas()
{
    TestAppData data(TestAppData::Unopened);
    QDir().mkpath(data.path());
    const QString path = AppDatabase::getDatabasePath();
    // Another program's file in write-ahead-log mode, its last writes still in the log: as that
    // program leaves it when it is killed (copied while its connection is open).
    const QString work = QDir(data.root()).filePath(QStringLiteral("recetas.db"));
    const QString name = QStringLiteral("recipes-program");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(work);
        QVERIFY(db.open());
        Sql::exec(db, QStringLiteral("PRAGMA journal_mode = WAL"));
        // With automatic checkpoints off, the table and its rows stay in the log instead of being
        // moved into the main file.
        Sql::exec(db, QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        Sql::exec(db, QStringLiteral("CREATE TABLE recetas (id INTEGER PRIMARY KEY, nombre TEXT)"));
        Sql::exec(db, QStringLiteral("INSERT INTO recetas (nombre) VALUES ('arepas'), ('cachapas')"));
        // The copies have to be made before the close: the last connection to close normally
        // checkpoints the log into the file and deletes it.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QVERIFY(QFile::copy(work + suffix, path + suffix));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // Guards the setup: with an empty log, the comparisons below would prove nothing about unsaved
    // writes.
    QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    const QByteArray file = sha256(path);
    const QByteArray wal = sha256(path + QStringLiteral("-wal"));

    const std::optional<DatabaseOpenFailure> failure = openFailure();
    QVERIFY(failure);
    QCOMPARE(failure->reason, DatabaseOpenReason::NotADatabase);
    // Judged without writing: its log is neither checkpointed into it nor removed.
    QCOMPARE(sha256(path), file);
    QCOMPARE(sha256(path + QStringLiteral("-wal")), wal);
    QVERIFY(QFile::exists(path + QStringLiteral("-shm")));
    // Working copies with this name pattern must not remain in the folder after the verdict.
    QCOMPARE(QDir(data.path()).entryList({QStringLiteral("*.check-*")}), QStringList());
}

void DataLossGuardTest::fullDiskDuringTheOpenLeavesTheFileAsItWas()
{
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    // A file of ours whose open has much to write: a history without its indexes.
    syncAwait(testDatabase().database());
    syncAwait(testDatabase().run([](QSqlDatabase& db) {
        Sql::exec(db, QStringLiteral("BEGIN"));
        // Holds the numbers 1 to 6000, each of which becomes one reservation below. As a temporary
        // table it is not stored in the database file.
        Sql::exec(db, QStringLiteral("CREATE TEMP TABLE n (i INTEGER)"));
        Sql::exec(db, QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 6000) "
                                     "INSERT INTO n SELECT i FROM c"));
        // The remainders spread the stays over 700 dates and 7 rooms. For i = 705 both give 5:
        // room-5, number 105, arriving on 2024-01-06 and leaving on 2024-01-08, which fits the 2
        // nights.
        Sql::exec(db, QStringLiteral(
                          "INSERT INTO reservations (id, reservation_code, guest_id, guest_name, guest_phone, room_id, "
                          "room_number, check_in_date, check_out_date, nights, adults, children, room_rate, total_amount, "
                          "paid_amount, status, created_at, updated_at) "
                          "SELECT 'r-' || i || '-' || hex(randomblob(16)), 'RES-' || i, 'g-' || i, 'Huésped ' || i, '0414', "
                          "'room-' || (i % 7), '10' || (i % 7), date('2024-01-01', '+' || (i % 700) || ' day'), "
                          "date('2024-01-03', '+' || (i % 700) || ' day'), 2, 2, 0, 50, 100, 0, 'checked_out', "
                          "'2024-01-01T10:00:00', '2024-01-01T10:00:00' FROM n"));
        // The names are gathered first and the indexes dropped afterwards, so that no query is
        // still reading the schema while it changes. Indexes without SQL text belong to PRIMARY
        // KEY or UNIQUE constraints and cannot be dropped.
        const QStringList indexes = [&db] {
            QStringList names;
            QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                                           "sql IS NOT NULL"));
            while (query.next())
                names << query.value(0).toString();
            return names;
        }();
        for (const QString& index : indexes)
            Sql::exec(db, QStringLiteral("DROP INDEX \"%1\"").arg(index));
        Sql::exec(db, QStringLiteral("COMMIT"));
        // VACUUM cannot run inside a transaction, so it follows the COMMIT. It gives back the
        // pages of the dropped indexes; otherwise the rebuilt ones could fill them without needing
        // more disk.
        Sql::exec(db, QStringLiteral("VACUUM"));
    }));
    syncAwait(testDatabase().close());
    // The file is held in memory, so it can be written to the small disk once that has taken the
    // folder's place.
    const QByteArray whole = readFile(path);
    const QByteArray before = sha256(path);
    QVERIFY(QFile::remove(path));

    // The folder becomes a disk with room for the file and its journal, not for the indexes.
    SmallDisk disk(data.path(), whole.size() + 96 * 1024);
    if (!disk.mounted())
        QSKIP("no small file system can be mounted here");
    QVERIFY(writeFile(path, whole));
    ::chmod(QFile::encodeName(path).constData(), 0600);
    const std::optional<DatabaseOpenFailure> failure = openFailure();
    QVERIFY(failure);
    QCOMPARE(failure->reason, DatabaseOpenReason::DiskFull);
    // No journal may stay behind; otherwise the file by itself could hold a half-finished change.
    QVERIFY(!failure->journalLeft);
    // The journal was played back: the file alone is the file as it was.
    QCOMPARE(sha256(path), before);
    QVERIFY(!journalLeftBehind());

    // A second open on the same full disk, this time through the shell, to see what the user is
    // told.
    auto calls = std::make_shared<Calls>();
    Shell shell(recordingHooks(calls));
    QTRY_VERIFY(shell.onPage(MainLayout::Page::DatabaseError));
    DatabaseErrorView* page = LayoutProbe::databaseErrorView(shell.layout());
    // What is free and what the open may need, not merely a full disk.
    const QString reason = page->reasonLabel()->text();
    QVERIFY2(reason.startsWith(QStringLiteral("No hay espacio suficiente en el disco de la carpeta de datos: quedan ")),
             qPrintable(reason));
    // Either unit is accepted: megabytes with one decimal, where 1572864 bytes read as 1.5 MB, or
    // kilobytes rounded up, where 1500 bytes give (1500 + 1023) / 1024 = 2 KB.
    QVERIFY2(reason.contains(QStringLiteral("puede necesitar hasta %1 MB").arg(double(whole.size()) / (1024.0 * 1024.0), 0, 'f', 1)) ||
                 reason.contains(QStringLiteral("puede necesitar hasta %1 KB").arg((whole.size() + 1023) / 1024)),
             qPrintable(reason));
    QVERIFY(noteOf(page).startsWith(QStringLiteral("El archivo no se ha modificado.")));
    // The window goes first and the database is closed after it, so the last hash is taken when
    // neither can write any more.
    shell.window.reset();
    syncAwait(testDatabase().close());
    QCOMPARE(sha256(path), before);
}

TAVELO_TEST(DataLossGuardTest)
#include "DataLossGuardTest.moc"
