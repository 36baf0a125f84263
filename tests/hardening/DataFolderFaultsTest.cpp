/*
 * Puts the data folder and the database file through faults made with real system means
 * (permission bits, a second SQLite connection, a file-size limit, files of other programs) and
 * checks the reason the open gives, the page the shell shows and that the data on disk stays as it
 * was. Most tests start from an unopened TestAppData, prepare the file, bring in the fault and
 * then open; several hash the file before and after. The two helper classes hold their fault only
 * while they live, so a test puts them in an inner block or releases them, and then checks that
 * the same file or folder works again.
 */
#include "HardeningSupport.h"
#include "ShellSupport.h"

#include "core/database/AppDatabase.h"
#include "core/database/Sql.h"
#include "core/platform/AppPaths.h"
#include "core/platform/SingleInstance.h"
#include "providers/RoomPhotos.h"
#include "screens/DatabaseErrorView.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace HardeningSupport;
using namespace ShellSupport;

namespace {

bool runningAsRoot()
{
    // The effective user is what counts for file access, so a run raised to root by sudo is
    // recognised too.
    return ::geteuid() == 0;
}

// A connection of "another program" on the live file, holding a lock while it lives.
class OtherProgram {
public:
    // A failed open or a refused statement does not throw but leaves m_locked false, so a test
    // checks locked() before it relies on the lock.
    OtherProgram(const QString& path, const QString& begin)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        // Without a wait, a lock already held elsewhere makes the begin statement fail at once
        // instead of stalling the test.
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (m_db.open())
            m_locked = QSqlQuery(m_db).exec(begin);
    }
    ~OtherProgram() { release(); }
    bool locked() const { return m_locked; }
    // A second call, as when the destructor follows an explicit release, finds an invalid handle
    // and an unknown name and changes nothing.
    void release()
    {
        if (m_db.isOpen()) {
            QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
            m_db.close();
        }
        // The member must let go of the connection before it is removed by name; otherwise Qt
        // warns that it is still in use.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }

private:
    // The name is fixed, so only one object of this class may live at a time: Qt replaces a
    // connection when another is added under the same name.
    QString m_name = QStringLiteral("other-program");
    QSqlDatabase m_db;
    bool m_locked = false;
};

// A database that waits only briefly on a lock before it reports the file busy.
AppDatabase::Options shortBusyWait()
{
    // SQLite keeps retrying for 200 milliseconds and then gives up, so a test that holds the lock
    // throughout still gets its answer quickly.
    return AppDatabase::Options{QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"), {}};
}

// Opens the database and turns a refusal into its reason; nullopt means that it opened. Only
// DatabaseOpenError is caught, and other exceptions pass on to the caller.
std::optional<DatabaseOpenReason> openReason(AppDatabase& database = testDatabase())
{
    try {
        syncAwait(database.database());
    } catch (const DatabaseOpenError& error) {
        return error.failure().reason;
    }
    return std::nullopt;
}

// Writes an SQLite file of another program at the live path: its own table, user_version 0.
void writeForeignDatabase(const QString& path, bool withTable)
{
    const QString name = QStringLiteral("foreign-program");
    {
        // The handle lives in this inner block so that it is gone when removeDatabase runs below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // In a helper, a failing QVERIFY marks the test as failed but returns only from the
        // helper; the calling test goes on.
        QVERIFY(db.open());
        if (withTable) {
            Sql::exec(db, QStringLiteral("CREATE TABLE recetas (id INTEGER PRIMARY KEY, nombre TEXT)"));
            Sql::exec(db, QStringLiteral("INSERT INTO recetas (nombre) VALUES ('arepas')"));
        } else {
            // A valid, empty SQLite file (header and schema page, no table).
            Sql::exec(db, QStringLiteral("CREATE TABLE borrador (x)"));
            // The create and drop make SQLite write its header and schema page. Merely opening a
            // connection would leave a file of zero bytes, which is a different case.
            Sql::exec(db, QStringLiteral("DROP TABLE borrador"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Limits how large a file this process may write, as a full disk would.
class FileSizeLimit {
public:
    // The limit holds for the whole process and for the size of each single file, not for their
    // sum. Other files written while the object lives come under it too, so its scope is kept
    // small.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // A write past the limit raises SIGXFSZ, whose default action ends the process. With the
        // signal ignored, the write returns an error that the database code can report.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is lifted before the signal handler comes back, so no write can meet the small
    // limit while the default action is in force.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_previous {};
    void (*m_handler)(int) = nullptr;
};

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row. Each test builds its own folder, so none depends on what another left.
class DataFolderFaultsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modesAreOnlyEverTaken_data();
    void modesAreOnlyEverTaken();
    void readOnlyFileGetsTheReadOnlyPage();
    void lockThatCannotBeMadeIsNotAnotherCopy();
    void lockInAReadOnlyFolderIsNotAnotherCopy();
    void blockedStartShowsThePageAndRetryTakesTheLock();
    void busyFileIsNotDamaged_data();
    void busyFileIsNotDamaged();
    void busyPageOffersOnlyRetry();
    void foreignSqliteFileIsRefusedUntouched_data();
    void foreignSqliteFileIsRefusedUntouched();
    void backupOnAFullDiskLeavesNothing();
    void restoreOnAFullDiskSaysSo();
    void everythingCreatedIsPrivate();
    void failedFullLoadIsShown_data();
    void failedFullLoadIsShown();
};

// The expected modes are the old ones with group and other cleared and no owner bit added: 0755 &
// 0700 gives 0700, and 0444 & 0700 gives 0400.
void DataFolderFaultsTest::modesAreOnlyEverTaken_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderAfter");
    QTest::addColumn<int>("fileAfter");
    QTest::newRow("open modes lose group and other") << 0755 << 0644 << 0700 << 0600;
    // The owner has no write bit here, and 0555 must become 0500, not 0700: a folder somebody made
    // read-only is not opened up again.
    QTest::newRow("read-only folder stays read-only") << 0555 << 0644 << 0500 << 0600;
    QTest::newRow("read-only file stays read-only") << 0755 << 0444 << 0700 << 0400;
}

void DataFolderFaultsTest::modesAreOnlyEverTaken()
{
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(int, folderAfter);
    QFETCH(int, fileAfter);
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    // The database is made while the folder still has its ordinary rights; the modes under test
    // are set only afterwards.
    makeSoundDatabase();
    ::chmod(QFile::encodeName(path).constData(), fileMode);
    ::chmod(QFile::encodeName(data.path()).constData(), folderMode);

    // The result is dropped on purpose. With a read-only file or folder the open may be refused,
    // and the modes have to be right either way.
    openReason();
    SingleInstance instance(data.path());
    // Whether the lock is taken does not matter here either; only the modes left after both steps
    // are compared.
    instance.claim(0);
    QCOMPARE(modeOf(data.path()), folderAfter);
    QCOMPARE(modeOf(path), fileAfter);
    ::chmod(QFile::encodeName(data.path()).constData(), 0700);
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

void DataFolderFaultsTest::readOnlyFileGetsTheReadOnlyPage()
{
    if (runningAsRoot())
        QSKIP("root writes through permission bits; run this test as an ordinary user");
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    makeSoundDatabase();
    ::chmod(QFile::encodeName(path).constData(), 0444);
    // The hash covers the contents only, so the mode is compared separately below.
    const QByteArray before = sha256(path);
    QCOMPARE(openReason(), std::optional<DatabaseOpenReason>(DatabaseOpenReason::ReadOnly));
    QCOMPARE(sha256(path), before);
    // 0444 loses the bits of group and other but does not gain the owner's write bit, so the
    // refused open has not made the file writable.
    QCOMPARE(modeOf(path), 0400);
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

void DataFolderFaultsTest::lockThatCannotBeMadeIsNotAnotherCopy()
{
    // A data folder that cannot be made at all (here: below a plain file, which stops root too).
    QTemporaryDir root;
    const QString file = QDir(root.path()).filePath(QStringLiteral("plain-file"));
    QVERIFY(writeFile(file, "x"));
    SingleInstance instance(QDir(file).filePath(QStringLiteral("velmora")));
    QVERIFY(!instance.claim(3000));
    // A false claim does not say why it failed. lockUnavailable must be set and handedOver clear,
    // so that a folder fault is not taken for another running copy.
    QVERIFY(instance.lockUnavailable());
    QVERIFY(!instance.handedOver());
    QVERIFY(!instance.lockErrorText().isEmpty());
}

void DataFolderFaultsTest::lockInAReadOnlyFolderIsNotAnotherCopy()
{
    if (runningAsRoot())
        QSKIP("root writes through permission bits; run this test as an ordinary user");
    QTemporaryDir folder;
    ::chmod(QFile::encodeName(folder.path()).constData(), 0500);
    SingleInstance instance(folder.path());
    // The result is kept and the folder's rights are given back before the first check, because a
    // failing QVERIFY leaves the function at once.
    const bool claimed = instance.claim(3000);
    ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
    QVERIFY(!claimed);
    QVERIFY(instance.lockUnavailable());
    QVERIFY(!instance.handedOver());

    // Once the folder can be written again the same copy takes the lock, privately.
    QVERIFY(instance.claim(0));
    QCOMPARE(modeOf(instance.lockPath()), 0600);
}

void DataFolderFaultsTest::blockedStartShowsThePageAndRetryTakesTheLock()
{
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    syncAwait(testDatabase().database());
    quietSettings();
    syncAwait(testDatabase().close());
    // Hashed after the close, when the settings are written, so that a difference found later
    // comes from the blocked start.
    const QByteArray before = sha256(path);
    // The refusal is set before the shell exists, so its very first open meets it. The folder
    // itself stays writable; only the reported failure is simulated.
    testDatabase().setOpenBlocked(
        DatabaseOpenFailure{DatabaseOpenReason::NoLock, data.path(), QStringLiteral("sin permiso")});
    auto calls = std::make_shared<Calls>();
    MainLayout::Hooks hooks = recordingHooks(calls);
    // Both variables are captured by reference and declared before the shell, so they outlive the
    // hook that uses them.
    int retries = 0;
    bool folderWritable = false;
    // The hook runs before each retry and lifts the block only once folderWritable is set: the
    // first click counts 1 and stays blocked, the second counts 2 and opens.
    hooks.beforeRetry = [&retries, &folderWritable] {
        ++retries;
        if (folderWritable)
            testDatabase().setOpenBlocked(std::nullopt);
    };
    Shell shell(hooks);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::DatabaseError));
    DatabaseErrorView* page = LayoutProbe::databaseErrorView(shell.layout());
    // The folder is named, not the lock file in it.
    QCOMPARE(page->fileLabel()->text(), data.path());
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("databaseErrorFileCaption"))->text(),
             QStringLiteral("Carpeta de datos:"));
    QCOMPARE(page->reasonLabel()->text(),
             QStringLiteral("No se puede escribir en la carpeta de datos (solo lectura o disco lleno); no se puede "
                            "guardar nada."));
    QVERIFY(page->restoreButton()->isHidden());
    QCOMPARE(sha256(path), before);

    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    // The status line is what shows that the retry has run and failed, since the page itself stays
    // the same.
    QTRY_VERIFY(page->statusLabel()->isVisible());
    QCOMPARE(retries, 1);
    QVERIFY(shell.onPage(MainLayout::Page::DatabaseError));

    folderWritable = true;
    // The view is looked up again, so the click does not rely on the pointer taken before the
    // first retry.
    QTest::mouseClick(LayoutProbe::databaseErrorView(shell.layout())->retryButton(), Qt::LeftButton);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    QCOMPARE(retries, 2);
    testDatabase().setOpenBlocked(std::nullopt);
}

void DataFolderFaultsTest::busyFileIsNotDamaged_data()
{
    QTest::addColumn<QString>("begin");
    // An exclusive lock keeps out readers as well. An immediate one, with a rollback journal,
    // still lets others read, so the second row shows that the open also reports busy when it is
    // only writing that is barred.
    QTest::newRow("BEGIN EXCLUSIVE") << "BEGIN EXCLUSIVE";
    QTest::newRow("BEGIN IMMEDIATE") << "BEGIN IMMEDIATE";
}

void DataFolderFaultsTest::busyFileIsNotDamaged()
{
    QFETCH(QString, begin);
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    makeSoundDatabase();
    const QByteArray before = sha256(path);
    AppDatabase shortWait(testDatabase().credentials(), shortBusyWait());
    {
        // Nothing may read the file directly inside this block. On POSIX systems, closing any
        // descriptor of a file drops the locks the process holds on it, so hashing here could
        // release the very lock under test.
        OtherProgram other(path, begin);
        QVERIFY(other.locked());
        QCOMPARE(openReason(shortWait), std::optional<DatabaseOpenReason>(DatabaseOpenReason::Busy));
        QCOMPARE(DatabaseOpenFailure::reasonText(DatabaseOpenReason::Busy),
                 QStringLiteral("otro programa la está usando en este momento; ciérrelo o espere un momento e "
                                "inténtelo de nuevo."));
        // The file is sound and merely in use, so replacing it with a backup is not offered.
        QVERIFY(!DatabaseOpenFailure::restoreMayHelp(DatabaseOpenReason::Busy));
    }
    QCOMPARE(sha256(path), before);
    // The lock gone, the same file opens as it was.
    QVERIFY(!openReason(shortWait));
}

void DataFolderFaultsTest::busyPageOffersOnlyRetry()
{
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    syncAwait(testDatabase().database());
    quietSettings();
    syncAwait(testDatabase().close());
    AppDatabase shortWait(testDatabase().credentials(), shortBusyWait());
    // Held by pointer so that the lock can be released in the middle of the test, while the shell
    // stays alive.
    auto other = std::make_unique<OtherProgram>(path, QStringLiteral("BEGIN EXCLUSIVE"));
    QVERIFY(other->locked());

    auto calls = std::make_shared<Calls>();
    Shell shell(recordingHooks(calls), QSize(1280, 800), shortWait);
    QTRY_VERIFY_WITH_TIMEOUT(shell.onPage(MainLayout::Page::DatabaseError), TestWaits::kCeilingMs);
    DatabaseErrorView* page = LayoutProbe::databaseErrorView(shell.layout());
    // The same sentence as DatabaseOpenFailure::reasonText gives for Busy, with its first letter
    // raised because it stands alone on the page.
    QCOMPARE(page->reasonLabel()->text(),
             QStringLiteral("Otro programa la está usando en este momento; ciérrelo o espere un momento e inténtelo "
                            "de nuevo."));
    QVERIFY(page->restoreButton()->isHidden());
    QVERIFY(page->backupList()->isHidden());
    QVERIFY(page->retryButton()->isVisible());

    // The lock has to be gone before the click; otherwise the retry would wait out its 200
    // milliseconds and show the page again.
    other.reset();
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shell.onPage(MainLayout::Page::Login), TestWaits::kCeilingMs);
    // The users come from the file, so this shows that the data was loaded and not just that the
    // form appeared.
    QVERIFY(!shell.provider().session().users().isEmpty());
}

void DataFolderFaultsTest::foreignSqliteFileIsRefusedUntouched_data()
{
    QTest::addColumn<bool>("withTable");
    QTest::addColumn<bool>("refused");
    QTest::newRow("another program's tables") << true << true;
    QTest::newRow("valid SQLite file without tables") << false << false;
}

void DataFolderFaultsTest::foreignSqliteFileIsRefusedUntouched()
{
    QFETCH(bool, withTable);
    QFETCH(bool, refused);
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    // Nothing has opened the database yet, so the folder may not exist, and SQLite does not create
    // folders.
    QDir().mkpath(data.path());
    writeForeignDatabase(path, withTable);
    const QByteArray before = sha256(path);

    if (!refused) {
        QVERIFY(!openReason());
        const qint64 version = syncAwait(testDatabase().run(
            [](QSqlDatabase& db) { return Sql::scalarInt(db, QStringLiteral("PRAGMA user_version")); }));
        // The file began with user_version 0. Reading 1 shows that the open accepted it and set it
        // up as a database of its own.
        QCOMPARE(version, 1);
        // An accepted file is written to, so the comparison with the earlier hash below applies
        // only to refused ones.
        return;
    }
    // The second attempt shows that the first refusal left nothing behind, in the file or beside
    // it, that would change the verdict.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QCOMPARE(openReason(), std::optional<DatabaseOpenReason>(DatabaseOpenReason::NotADatabase));
        QCOMPARE(sha256(path), before);
        QVERIFY(!journalLeftBehind());
    }
}

void DataFolderFaultsTest::backupOnAFullDiskLeavesNothing()
{
    TestAppData data(TestAppData::Unopened);
    syncAwait(testDatabase().database());
    const QString live = AppDatabase::getDatabasePath();
    const QByteArray before = sha256(live);
    const QString folder = AppDatabase::getBackupDirectoryPath();
    // A precondition of the test: a file above 65536 bytes cannot be copied under the limit of
    // 16384, so the backup is bound to break off partway.
    QVERIFY(QFileInfo(live).size() > 64 * 1024);

    bool failed = false;
    QString said;
    {
        FileSizeLimit full(16 * 1024);
        try {
            syncAwait(testDatabase().createDatabaseBackup(QStringLiteral("manual")));
        } catch (const DatabaseError& error) {
            // The message is only stored here and examined after the block, when the limit no
            // longer applies to what the test itself writes.
            failed = DatabaseErrors::diskFull(error);
            said = error.message();
        }
    }
    QVERIFY(failed);
    // Said in Spanish, in the user's words, whatever the system's own text was.
    QVERIFY2(QRegularExpression(QStringLiteral("^No se pudo escribir el respaldo velmora_backup_\\S+\\.db: el disco está "
                                               "lleno\\.$"))
                 .match(said)
                 .hasMatch(),
             qPrintable(said));
    // Hidden files are listed too, so that a partial copy under a dotted name would not go
    // unnoticed.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(syncAwait(testDatabase().getBackupList()).isEmpty());
    QCOMPARE(sha256(live), before);

    // With room again, the backup is written whole and private.
    const BackupInfo backup = syncAwait(testDatabase().createDatabaseBackup(QStringLiteral("manual")));
    QVERIFY(backup.sizeBytes > 64 * 1024);
    QCOMPARE(modeOf(backup.filePath), 0600);
}

// A restore keeps a copy of the file it replaces; a disk too full for that copy is said as such,
// and the file stays in place, as it was, with nothing left beside it.
void DataFolderFaultsTest::restoreOnAFullDiskSaysSo()
{
    TestAppData data(TestAppData::Unopened);
    syncAwait(testDatabase().database());
    const BackupInfo backup = syncAwait(testDatabase().createDatabaseBackup(QStringLiteral("manual")));
    // Makes the live file much larger than the backup: 20 rows, each with 50000 random bytes
    // written as 100000 hex characters, add about 2 MB.
    syncAwait(testDatabase().run([](QSqlDatabase& db) {
        Sql::exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
                                     "INSERT INTO app_settings (key, value, updated_at) "
                                     "SELECT 'zz_relleno_' || i, hex(randomblob(50000)), 'x' FROM n"));
    }));
    const QString live = AppDatabase::getDatabasePath();
    // The limit lies between the two sizes. The backup plus 524288 bytes leaves room to copy the
    // backup, while the live file is about 2000000 bytes larger than it.
    const qint64 limit = backup.sizeBytes + 512 * 1024;
    QVERIFY(QFileInfo(live).size() > limit);
    const QStringList entriesBefore = QDir(data.path()).entryList(QDir::Files | QDir::Hidden);

    bool failed = false;
    QString said;
    {
        // Room for the backup's copy, not for the copy of the larger file it replaces.
        FileSizeLimit full(static_cast<rlim_t>(limit));
        try {
            syncAwait(testDatabase().restoreDatabaseBackup(backup.filePath));
        } catch (const DatabaseError& error) {
            failed = DatabaseErrors::diskFull(error);
            said = error.message();
        }
    }
    QVERIFY2(failed, qPrintable(said));
    QCOMPARE(said, QStringLiteral("No se pudo apartar la base de datos actual: el disco está lleno."));
    QCOMPARE(QDir(data.path()).entryList(QDir::Files | QDir::Hidden), entriesBefore);
    // The filler rows were added after the backup, so finding all 20 shows that the replaced file
    // is still in place and opens; a restore that went through would give 0.
    const qint64 kept = syncAwait(testDatabase().run([](QSqlDatabase& db) {
        return Sql::scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM app_settings WHERE key LIKE 'zz_relleno_%'"));
    }));
    QCOMPARE(kept, 20);
}

void DataFolderFaultsTest::everythingCreatedIsPrivate()
{
    TestAppData data(TestAppData::Unopened);
    QTemporaryDir picked;
    const QString photo = QDir(picked.path()).filePath(QStringLiteral("Plano.PNG"));
    QVERIFY(writeFile(photo, QByteArray("png")));
    ::chmod(QFile::encodeName(photo).constData(), 0644);
    // The picked photo is readable by everyone, so a copy that kept the mode of its source would
    // fail the checks below.
    const QStringList stored = RoomPhotos::storeCopies({photo});
    QCOMPARE(stored.size(), 1);
    QCOMPARE(modeOf(RoomPhotos::folder()), 0700);
    QCOMPARE(modeOf(stored.first()), 0600);
    QCOMPARE(modeOf(data.path()), 0700);

    SingleInstance instance(data.path());
    QVERIFY(instance.claim(0));
    QCOMPARE(modeOf(instance.lockPath()), 0600);
}

void DataFolderFaultsTest::failedFullLoadIsShown_data()
{
    QTest::addColumn<QStringList>("spoil");
    // CREATE TABLE AS copies the rows but not the constraints, so the rebuilt table accepts a
    // season whose name is NULL. The query itself works, and the load fails on the row.
    QTest::newRow("bad row") << QStringList{
        QStringLiteral("CREATE TABLE seasons_loose AS SELECT * FROM seasons"), QStringLiteral("DROP TABLE seasons"),
        QStringLiteral("ALTER TABLE seasons_loose RENAME TO seasons"),
        QStringLiteral("INSERT INTO seasons (id, name, created_at, updated_at) VALUES ('s-bad', NULL, 'x', 'x')")};
    // Here the table is missing altogether, so the statement that reads it fails before it gives a
    // row.
    QTest::newRow("failed statement") << QStringList{QStringLiteral("DROP TABLE cash_closings")};
}

void DataFolderFaultsTest::failedFullLoadIsShown()
{
    QFETCH(QStringList, spoil);
    TestAppData data(TestAppData::Unopened);
    syncAwait(testDatabase().database());
    quietSettings();
    auto calls = std::make_shared<Calls>();
    Shell shell(recordingHooks(calls));
    // The login form shows while the start's own load still reads the rest: spoil the file after it.
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login) && !shell.provider().isLoading());

    syncAwait(testDatabase().run([spoil](QSqlDatabase& db) {
        for (const QString& statement : spoil)
            Sql::exec(db, statement);
    }));
    // The expected warning has to be announced before the load. Qt Test also fails the test if the
    // message never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error loading data: ")));
    syncAwait(shell.provider().loadAll());
    QVERIFY(shell.provider().loadFailure());
    QTRY_VERIFY(shell.onPage(MainLayout::Page::DatabaseError));
    DatabaseErrorView* page = LayoutProbe::databaseErrorView(shell.layout());
    // The file did open, so the title speaks of loading the data and not of opening the database.
    QCOMPARE(page->titleLabel()->text(), QStringLiteral("No se pudieron cargar los datos"));
    QVERIFY(page->reasonLabel()->text().startsWith(QStringLiteral("No se pudieron leer todos los datos")));
    QCOMPARE(page->fileLabel()->text(), AppDatabase::getDatabasePath());
    QVERIFY(page->retryButton()->isVisible());

    // Mended (here: the bad row goes, the table comes back at the next open), "Reintentar" loads.
    syncAwait(testDatabase().run(
        [](QSqlDatabase& db) { Sql::exec(db, QStringLiteral("DELETE FROM seasons WHERE id = 's-bad'")); }));
    // The close makes the retry open the file anew, which is what brings the dropped table back.
    // In that row the DELETE above matches nothing.
    syncAwait(testDatabase().close());
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login));
    QVERIFY(!shell.provider().loadFailure());
}

TAVELO_TEST(DataFolderFaultsTest)
#include "DataFolderFaultsTest.moc"
