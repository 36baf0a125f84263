/*
 * Plants odd or half-finished files in a scratch data folder, lets the program start on them, and
 * checks what it refuses, reports, removes or leaves byte for byte. A typical test creates
 * TestAppData first, makes a sound database, closes it, rearranges the files on disk, and then
 * calls openFailure(), which gives nothing when the open succeeds. The helpers on top talk to
 * SQLite directly, so the planted state and the expected answers do not depend on the database
 * code under test. The tests share testDatabase(), so it has to be closed before its file is
 * renamed, copied or replaced. The later tests apply the same idea to the backups folder, the
 * instance lock and the log file.
 */
#include "HardeningSupport.h"
#include "ShellSupport.h"

#include "core/database/AppDatabase.h"
#include "core/database/Sql.h"
#include "core/platform/LogFile.h"
#include "core/platform/SingleInstance.h"
#include "providers/SettingsEditState.h"
#include "providers/StoreBackups.h"
#include "screens/settings/BackupTab.h"
#include "support/SmallDisk.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace HardeningSupport;
using namespace ShellSupport;

Q_DECLARE_METATYPE(DatabaseOpenReason)

namespace {

// Thirty-two lowercase hex digits, the full mark of a temporary name. The near misses in the
// tables are cut from it: left(31) lacks one digit, left(12) lacks twenty, and toUpper() changes
// nothing but the case.
const QString kHex = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9");

// Runs `sql` on the file through sqlite3 directly (another program, or an earlier run of ours).
bool execOn(const QString& path, const char* sql)
{
    // sqlite3_open can hand back a handle even when it fails, so the close below runs on both
    // paths; closing a null handle does nothing.
    sqlite3* db = nullptr;
    const bool done = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// A copy of `source` with a write-ahead log: `update` committed into the log, which is not checkpointed.
bool withPendingLog(const QString& source, const QString& target, const char* update)
{
    // The log is built on a scratch copy so that `source` keeps its bytes. The target must not
    // exist yet, because QFile::copy refuses to overwrite; for the same reason a leftover scratch
    // file is removed first.
    const QString work = target + QStringLiteral(".work");
    QFile::remove(work);
    if (!QFile::copy(source, work))
        return false;
    sqlite3* db = nullptr;
    // The order matters: log mode comes first, then automatic checkpoints are switched off, then
    // the update commits. Its pages then stay in the -wal file, and the size check proves that
    // they did.
    bool made = sqlite3_open(QFile::encodeName(work).constData(), &db) == SQLITE_OK &&
                sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;", nullptr, nullptr,
                             nullptr) == SQLITE_OK &&
                sqlite3_exec(db, update, nullptr, nullptr, nullptr) == SQLITE_OK &&
                QFileInfo(work + QStringLiteral("-wal")).size() > 0;
    // Both files are copied while the connection is still open. Closing the last connection
    // normally writes the log back and deletes it, so after a close there would be no pending log
    // left to copy. The -shm file is left out because SQLite rebuilds it from the log.
    if (made)
        made = QFile::copy(work, target) && QFile::copy(work + QStringLiteral("-wal"), target + QStringLiteral("-wal"));
    // The work copy's own connection may checkpoint into the work copy only.
    if (db)
        sqlite3_close(db);
    // The results are ignored on purpose: after an ordinary close the -wal and -shm files are
    // already gone.
    for (const char* side : {"", "-wal", "-shm"})
        QFile::remove(work + QLatin1String(side));
    return made;
}

// One text answer of `sql` on the file, read without changing it.
QString answerOf(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    QString answer;
    // With immutable=1 SQLite takes no locks and looks at neither a journal nor a log, so the
    // answer comes from the main file alone and nothing is created beside it. The path goes into
    // the URI unescaped, so it has to be free of '?', '#' and '%'.
    const QByteArray uri = "file:" + QFile::encodeName(path) + "?immutable=1";
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // The text belongs to the statement, so it is copied into the QString before the finalize
        // below. A failed open, bad SQL, no row and an SQL NULL all end as an empty answer; a
        // caller that needs a real value has to check for that.
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            answer = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return answer;
}

// Asks through the program's own connection, so unlike answerOf() it sees what a journal or log
// contributed. It does not close the database; the caller does that before looking at the files.
QString answerOfOpen(const QString& sql)
{
    return syncAwait(testDatabase().run([sql](QSqlDatabase& db) {
        QSqlQuery query = Sql::exec(db, sql);
        return query.next() ? query.value(0).toString() : QString();
    }));
}

QStringList entriesOf(const QString& folder)
{
    // Hidden and System matter here: without System, Qt leaves out links whose target is missing.
    // A stray entry of either sort would otherwise slip past the listings that are compared before
    // and after an open.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Plain QString order, the same as the key order of a QMap, which lets a listing be compared
    // directly with the keys of a map of hashes.
    names.sort();
    return names;
}

// A valid SQLite file that has none of the program's tables. The 300 rows of 400 hex characters
// come to about 120,000 bytes, so the table spans many pages and an update leaves a journal or log
// of real size.
const char* const kForeignTable = "CREATE TABLE recetas (id INTEGER PRIMARY KEY, nombre TEXT);"
                                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                                  "INSERT INTO recetas (nombre) SELECT hex(randomblob(200)) FROM n;";

} // namespace

// Qt Test runs the slots in the order declared here, and a slot named X_data fills the table for
// X, which then runs once per row. The class has no members: a test builds its own folder, and
// what carries over between tests is the process-wide state, such as testDatabase().
class StartFilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookAlikeNamesStay_data();
    void lookAlikeNamesStay();
    void ownFileAfterACrashOpensInPlace_data();
    void ownFileAfterACrashOpensInPlace();
    void foreignFileIsJudgedWithoutWritingBesideIt_data();
    void foreignFileIsJudgedWithoutWritingBesideIt();
    void ownFileWithAPendingLogOpens();
    void backupsNameTakenByAFile_data();
    void backupsNameTakenByAFile();
    void entryInTheWayIsNamed_data();
    void entryInTheWayIsNamed();
    void earlierInstallationIsCopiedSettled_data();
    void earlierInstallationIsCopiedSettled();
    void stampIsNeverWrittenThroughALink_data();
    void stampIsNeverWrittenThroughALink();
    void keptAsideCopiesAreDataToLose_data();
    void keptAsideCopiesAreDataToLose();
    void onlyRestorableBackupsAreListed_data();
    void onlyRestorableBackupsAreListed();
    void restoreKeepsNoTemporaryCopy();
    void lockThatIsNoFileIsNamed_data();
    void lockThatIsNoFileIsNamed();
    void unopenableLogIsExplained_data();
    void unopenableLogIsExplained();
};

namespace {
// What is planted under the tested name. The tables carry it as an int, so the enum needs no
// registration with Qt's type system, and the switches compare it with the enumerators again.
enum Kind { PlainFile, FolderWithPhoto, LinkToAFile };
} // namespace

void StartFilesTest::lookAlikeNamesStay_data()
{
    // Names are of the backups folder; "../" names the data folder.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("removed");
    // A well-formed backup name without its ending. The rows up to the comment further down change
    // one or two details of a name, its place or the kind of entry, and expect it to stay; the
    // last rows expect removal.
    const QString backup = QStringLiteral("velmora_backup_20260101_100000");
    QTest::newRow("another program's check file") << "../notes.db.check-beef" << int(PlainFile) << false;
    QTest::newRow("a folder with a photo in it") << "../photos.sqlite.check-00" << int(FolderWithPhoto) << false;
    QTest::newRow("a restore with a short mark") << "../tavelo_database.db.restore-1" << int(PlainFile) << false;
    QTest::newRow("a restore with 31 digits") << "../tavelo_database.db.restore-" + kHex.left(31) << int(PlainFile)
                                              << false;
    QTest::newRow("a restore in capitals") << "../tavelo_database.db.restore-" + kHex.toUpper() << int(PlainFile)
                                           << false;
    // Wrong twice over: the mark has 12 digits instead of 32, and partial marks belong to backup
    // names in the backups folder. The next row has the full mark, so the place and base name
    // alone must save it.
    QTest::newRow("a partial backup of the live name") << "../tavelo_database.db.partial-" + kHex.left(12)
                                                       << int(PlainFile) << false;
    QTest::newRow("a partial mark in the data folder") << "../tavelo_database.db.partial-" + kHex << int(PlainFile)
                                                       << false;
    QTest::newRow("a copy a restore kept") << "../tavelo_database.db.previous-" + kHex << int(PlainFile) << false;
    QTest::newRow("another base name, checked") << "mine.db.check-1" << int(PlainFile) << false;
    QTest::newRow("a backup name the program never gives") << "velmora_backup_x.db.part-1a2b" << int(PlainFile)
                                                           << false;
    QTest::newRow("a copy mark in the backups folder") << backup + ".db.part-" + kHex << int(PlainFile) << false;
    QTest::newRow("a backup's partial mark in the data folder") << "../" + backup + ".db.partial-" + kHex
                                                                << int(PlainFile) << false;
    QTest::newRow("the live name's restore in the backups folder") << "tavelo_database.db.restore-" + kHex
                                                                   << int(PlainFile) << false;
    QTest::newRow("one more ending") << backup + ".db.partial-" + kHex + ".txt" << int(PlainFile) << false;
    // In this row and the link row below, name and place are exactly right, so the kind of entry
    // decides: a folder or a link stays even under a name the program uses itself.
    QTest::newRow("a folder of our exact name") << "../tavelo_database.db.restore-" + kHex << int(FolderWithPhoto)
                                                << false;
    QTest::newRow("a link of our exact name") << backup + ".db.partial-" + kHex << int(LinkToAFile) << false;
    // In Perl-style patterns `$` also matches just before a final line feed, so a name check ended
    // that way would take this file and the next one for the program's own.
    QTest::newRow("our restore's name and a line feed") << "../tavelo_database.db.restore-" + kHex + "\n"
                                                        << int(PlainFile) << false;
    QTest::newRow("our partial backup's name and a line feed") << backup + ".db.partial-" + kHex + "-journal\n"
                                                               << int(PlainFile) << false;
    // What the program makes itself still goes.
    QTest::newRow("our partial backup") << backup + ".db.partial-" + kHex << int(PlainFile) << true;
    QTest::newRow("our partial labelled backup's journal") << backup + "_manual.db.partial-" + kHex + "-journal"
                                                           << int(PlainFile) << true;
    // The label contains a letter outside ASCII; a name check limited to a-z would leave this file
    // of the program's own behind.
    QTest::newRow("our labelled backup with a letter of its own") << backup + "_revisión.db.partial-" + kHex
                                                                  << int(PlainFile) << true;
    QTest::newRow("our restore") << "../tavelo_database.db.restore-" + kHex << int(PlainFile) << true;
    QTest::newRow("our copy set aside, its journal") << "../tavelo_database.db.part-" + kHex + "-journal"
                                                     << int(PlainFile) << true;
}

void StartFilesTest::lookAlikeNamesStay()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(bool, removed);
    TestAppData data(TestAppData::Unopened);
    makeSoundDatabase();
    const QDir folder(AppDatabase::getBackupDirectoryPath());
    // The cleaned path has to equal the one in the log line. For example "../notes.db.check-beef"
    // under the backups folder becomes notes.db.check-beef directly in the data folder, with no
    // ".." left in it.
    const QString path = QDir::cleanPath(folder.filePath(name));
    const QString elsewhere = QDir(data.root()).filePath(QStringLiteral("elsewhere.jpg"));
    QVERIFY(writeFile(elsewhere, QByteArray("a photo")));
    const QString photo = QDir(path).filePath(QStringLiteral("playa.jpg"));
    switch (kind) {
    case PlainFile:
        QVERIFY(writeFile(path, QByteArray("not the program's")));
        break;
    case FolderWithPhoto:
        QVERIFY(QDir().mkpath(path));
        QVERIFY(writeFile(photo, QByteArray("a photo")));
        break;
    case LinkToAFile:
        QVERIFY(QFile::link(elsewhere, path));
        break;
    }
    const QByteArray before = kind == PlainFile ? sha256(path) : QByteArray();

    {
        // The next start of the program.
        ProgramLog log;
        AppDatabase next(testDatabase().credentials());
        syncAwait(next.database());
        syncAwait(next.close());
        // One comparison covers both directions: a removed file must be named in the log, and a
        // file that stays must not be reported as removed.
        QCOMPARE(log.text().contains(QStringLiteral("Archivo temporal de un trabajo interrumpido eliminado: ") + path),
                 removed);
    }
    QFileInfo after(path);
    if (removed) {
        // exists() follows links and is false for a link to nothing, so the link itself is asked
        // about as well.
        QVERIFY(!after.exists() && !after.isSymLink());
        return;
    }
    switch (kind) {
    case PlainFile:
        QCOMPARE(sha256(path), before);
        break;
    case FolderWithPhoto:
        QVERIFY(after.isDir());
        QCOMPARE(readFile(photo), QByteArray("a photo"));
        break;
    case LinkToAFile:
        QVERIFY(after.isSymLink());
        QCOMPARE(readFile(elsewhere), QByteArray("a photo"));
        break;
    }
}

void StartFilesTest::ownFileAfterACrashOpensInPlace_data()
{
    QTest::addColumn<bool>("smallDisk");
    QTest::newRow("on the disk") << false;
    QTest::newRow("on a disk with less room than the file") << true;
}

// The journal of a write cut short is played back into the file itself: no copy of the file is
// made to judge it first, so a file larger than the free space opens wherever the journal fits.
void StartFilesTest::ownFileAfterACrashOpensInPlace()
{
    QFETCH(bool, smallDisk);
    TestAppData data(TestAppData::Unopened);
    syncAwait(testDatabase().database());
    // A few MB of data the write cut short does not touch.
    syncAwait(testDatabase().run([](QSqlDatabase& db) {
        // Sixty rows of 100,000 hex characters add about 6 MB. The write cut short touches guests
        // and rooms and not these rows, so its journal stays small next to the file; the size
        // check and the small disk below depend on that gap.
        Sql::exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                                     "INSERT INTO app_settings (key, value, updated_at) "
                                     "SELECT 'zz_relleno_' || i, hex(randomblob(50000)), 'x' FROM n"));
    }));
    syncAwait(testDatabase().close());
    const QString path = AppDatabase::getDatabasePath();
    const QString source = QDir(data.root()).filePath(QStringLiteral("source.db"));
    const QString staged = QDir(data.root()).filePath(QStringLiteral("staged.db"));
    // The database was closed just above, so the file is settled when it is moved away. It becomes
    // the reference that the recovered file is compared with.
    QVERIFY(QFile::rename(path, source));
    QVERIFY(copyWithHotJournal(source, staged,
                           "UPDATE guests SET first_name = hex(randomblob(300)); "
                           "UPDATE rooms SET name = hex(randomblob(300));"));
    // The inner ORDER BY fixes the order of the names, so two files with the same guests give the
    // same single string, such as "a|b|c".
    const QString guests = QStringLiteral("SELECT group_concat(first_name, '|') FROM (SELECT first_name FROM guests "
                                          "ORDER BY id)");
    const QString expected = answerOf(source, guests);
    // An unreadable file also answers with an empty string, and comparing two empty strings would
    // prove nothing.
    QVERIFY(!expected.isEmpty());
    // The file alone is not what it was: the journal holds what puts it back.
    QVERIFY(sha256(staged) != sha256(source));
    const qint64 fileSize = QFileInfo(staged).size();
    const qint64 journalSize = QFileInfo(staged + QStringLiteral("-journal")).size();
    // Keeps the small-disk case meaningful. With a file of about 6 MB the journal has to stay
    // under roughly 1.5 MB, so it can be played back where a second copy of the file could not be
    // made.
    QVERIFY(journalSize < fileSize / 4);

    // What the first open left here would otherwise turn up in the listing at the end, which
    // expects the database and at most its journal.
    for (const QString& name : entriesOf(data.path()))
        QVERIFY(QFile::remove(QDir(data.path()).filePath(name)));
    // Declared after `data`, so it is destroyed before the folder it is mounted on.
    std::unique_ptr<SmallDisk> disk;
    if (smallDisk) {
        // Room for the file, its journal and 1 MB more: less than another copy of the file.
        disk = std::make_unique<SmallDisk>(data.path(), fileSize + journalSize + 1024 * 1024);
        if (!disk->mounted())
            QSKIP(qPrintable(QStringLiteral("a tmpfs cannot be mounted here: ") + disk->error()));
    }
    QVERIFY(QFile::copy(staged, path));
    QVERIFY(QFile::copy(staged + QStringLiteral("-journal"), path + QStringLiteral("-journal")));
    // Once both files are in place roughly 1 MB is free, against a file of about 6 MB. If a second
    // copy would still fit, the test could pass without proving that none is made.
    if (smallDisk)
        QVERIFY(disk->free() < fileSize);

    const std::optional<DatabaseOpenFailure> failure = openFailure();
    QVERIFY2(!failure, failure ? qPrintable(failure->detail) : "");
    QCOMPARE(answerOfOpen(guests), expected);
    syncAwait(testDatabase().close());
    // A journal that is gone and one that was emptied both have size 0 here; either way there is
    // nothing left to play back. The listing below drops its name for the same reason.
    QVERIFY(QFileInfo(path + QStringLiteral("-journal")).size() == 0);
    // Nothing was made beside it on the way.
    QStringList left = entriesOf(data.path());
    left.removeAll(QStringLiteral("tavelo_database.db-journal"));
    QCOMPARE(left, QStringList{QStringLiteral("tavelo_database.db")});
}

void StartFilesTest::foreignFileIsJudgedWithoutWritingBesideIt_data()
{
    QTest::addColumn<QString>("side"); // what lies beside the file: "-journal", "-wal" or nothing
    QTest::newRow("with the hot journal of a write cut short") << QStringLiteral("-journal");
    QTest::newRow("with a log not yet written back") << QStringLiteral("-wal");
    // The file header still says log mode although nothing lies beside it. An ordinary open of
    // such a file, even just to read, makes -wal and -shm files, which is what this row would
    // catch.
    QTest::newRow("in log mode, its log written back") << QString();
}

// Another program's file, however it was left, is refused as it is: the file and what lies beside
// it keep every byte and mode, and no journal, log or shared memory is made beside it.
void StartFilesTest::foreignFileIsJudgedWithoutWritingBesideIt()
{
    QFETCH(QString, side);
    TestAppData data(TestAppData::Unopened);
    QDir().mkpath(data.path());
    const QString path = AppDatabase::getDatabasePath();
    const QString source = QDir(data.root()).filePath(QStringLiteral("recetas.db"));
    QVERIFY(execOn(source, kForeignTable));
    if (side == QLatin1String("-journal")) {
        QVERIFY(copyWithHotJournal(source, path, "UPDATE recetas SET nombre = hex(randomblob(200));"));
    } else if (side == QLatin1String("-wal")) {
        QVERIFY(withPendingLog(source, path, "UPDATE recetas SET nombre = 'sopa' WHERE id < 50;"));
    } else {
        // Log mode is stored in the file itself. execOn() then closes the one connection, which
        // writes the log back and removes it, so copying the main file alone gives a complete
        // database.
        QVERIFY(execOn(source, "PRAGMA journal_mode = WAL;"));
        QVERIFY(QFile::copy(source, path));
    }
    ::chmod(QFile::encodeName(path).constData(), 0644);
    const QStringList present = entriesOf(data.path());
    // Hashes are taken of the side files too, since playing back the journal or checkpointing the
    // log would change them or the main file.
    QMap<QString, QByteArray> before;
    for (const QString& name : present)
        before[name] = sha256(QDir(data.path()).filePath(name));

    const std::optional<DatabaseOpenFailure> failure = openFailure();
    QVERIFY(failure);
    QCOMPARE(failure->reason, DatabaseOpenReason::NotADatabase);
    QStringList after = entriesOf(data.path());
    // The program's own log may appear in the folder; apart from it, the listing must be the same
    // as before the open.
    after.removeAll(QStringLiteral("velmora.log"));
    QCOMPARE(after, present);
    for (const QString& name : present)
        QCOMPARE(sha256(QDir(data.path()).filePath(name)), before.value(name));
    // The mode was set to 0644 above, while the program's own database is expected at 0600
    // elsewhere in these tests. A file that turned out to be foreign must not have been tightened
    // first.
    QCOMPARE(modeOf(path), 0644);
}

// Ours in log mode with committed changes still in its log: judged through the log, then opened.
void StartFilesTest::ownFileWithAPendingLogOpens()
{
    TestAppData data(TestAppData::Unopened);
    makeSoundDatabase();
    const QString path = AppDatabase::getDatabasePath();
    const QString source = QDir(data.root()).filePath(QStringLiteral("source.db"));
    QVERIFY(QFile::rename(path, source));
    QVERIFY(withPendingLog(source, path,
                           "UPDATE rooms SET name = 'Vista del registro' WHERE rowid = (SELECT MIN(rowid) FROM rooms);"));
    QVERIFY(!openFailure());
    // The new name exists in the log and not in the main file, so a count of 0 would mean the log
    // was dropped. answerOf() could not check this, because it does not read logs.
    QCOMPARE(answerOfOpen(QStringLiteral("SELECT COUNT(*) FROM rooms WHERE name = 'Vista del registro'")),
             QStringLiteral("1"));
    syncAwait(testDatabase().close());
}

void StartFilesTest::backupsNameTakenByAFile_data()
{
    QTest::addColumn<bool>("withDatabase");
    QTest::addColumn<bool>("link"); // a link to a folder elsewhere, else a file
    QTest::addColumn<QString>("what");
    QTest::newRow("a file beside a sound database") << true << false << QStringLiteral("(hay un archivo con ese nombre)");
    QTest::newRow("a file with no database yet") << false << false << QStringLiteral("(hay un archivo con ese nombre)");
    QTest::newRow("a link to a folder beside a sound database")
        << true << true << QStringLiteral("(es un enlace simbólico, que no se sigue)");
}

// Anything but a folder where the backups folder goes never fails the load: the program starts,
// the backups tab and the log say what is there, and nothing in a folder a link points to is
// touched, a file with a name the program gives its own temporary files included.
void StartFilesTest::backupsNameTakenByAFile()
{
    QFETCH(bool, withDatabase);
    QFETCH(bool, link);
    QFETCH(QString, what);
    TestAppData data(TestAppData::Unopened);
    // Without these settings the shell could start work of its own, such as a rate fetch. The
    // database is closed again before the entry is planted and the window opens it.
    if (withDatabase) {
        syncAwait(testDatabase().database());
        quietSettings();
        syncAwait(testDatabase().close());
    }
    QDir().mkpath(data.path());
    const QString backups = QDir(data.path()).filePath(QStringLiteral("backups"));
    const QString elsewhere = QDir(data.root()).filePath(QStringLiteral("otra-carpeta"));
    // The name has the exact form of an interrupted backup, which lookAlikeNamesStay expects to be
    // removed from a real backups folder. A clean-up that went through the link would therefore
    // delete this file.
    const QString lookAlike =
        QDir(elsewhere).filePath(QStringLiteral("velmora_backup_20260101_100000.db.partial-") + kHex);
    if (link) {
        QVERIFY(writeFile(lookAlike, QByteArray("mis notas")));
        QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0755) == 0);
        QVERIFY(QFile::link(elsewhere, backups));
    } else {
        QVERIFY(writeFile(backups, QByteArray("mis notas")));
    }

    // Started before the shell, because the lines about the backups folder are written while the
    // shell loads.
    ProgramLog log;
    auto calls = std::make_shared<Calls>();
    Shell shell(recordingHooks(calls));
    // The load runs in the event loop, so the state is polled: the login page must be showing and
    // the provider must have finished loading before the failure and backup lists mean anything.
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login) && !shell.provider().isLoading());
    QVERIFY(!shell.provider().loadFailure());
    QVERIFY(shell.provider().backups().list().isEmpty());
    const QString problem = shell.provider().backups().folderProblem();
    QCOMPARE(problem, backups + QStringLiteral(" no es una carpeta ") + what +
                          QStringLiteral("; no se puede guardar ni listar respaldos allí"));
    QVERIFY2(log.text().contains(QStringLiteral("La carpeta de respaldos no se puede usar: ") + problem),
             qPrintable(log.text()));
    QVERIFY(!log.text().contains(QStringLiteral("Archivo temporal de un trabajo interrumpido")));

    // Declared before the tab that is given it, so it is destroyed after the tab.
    SettingsEditState state = SettingsEditState::seed(shell.provider());
    BackupTab tab(shell.provider(), state);
    auto* notice = tab.findChild<QLabel*>(QStringLiteral("backupFolderProblem"));
    QVERIFY(notice);
    QCOMPARE(notice->text(), QStringLiteral("La carpeta de respaldos no se puede usar: ") + problem);
    // The link case ends here. What follows deletes the file in the way and makes a real backup,
    // which applies to the two rows with a file.
    if (link) {
        QVERIFY(QFileInfo(backups).isSymLink());
        QCOMPARE(readFile(lookAlike), QByteArray("mis notas"));
        QCOMPARE(modeOf(elsewhere), 0755);
        return;
    }
    QCOMPARE(readFile(backups), QByteArray("mis notas"));

    // With the file gone, a backup made from the tab is listed there at once: the list follows the
    // backup rather than the problem read before.
    QVERIFY(QFile::remove(backups));
    // Signs in the first user with the admin role and stops there, so the backup below is made
    // within a session.
    for (const UserModel& user : shell.provider().session().users()) {
        if (user.role == QLatin1String("admin")) {
            shell.provider().session().loginAs(user);
            break;
        }
    }
    QTest::mouseClick(tab.findChild<QPushButton*>(QStringLiteral("createBackupButton")), Qt::LeftButton);
    // The backup is not finished when the click returns, so the list is polled first and then the
    // tab, which redraws in its own time.
    QTRY_COMPARE(shell.provider().backups().list().size(), 1);
    QCOMPARE(shell.provider().backups().folderProblem(), QString());
    QTRY_VERIFY(tab.findChildren<QFrame*>(QStringLiteral("backupRow")).size() == 1);
    // Searched by name again instead of through `notice`, because that label may have been deleted
    // when the tab was redrawn.
    QVERIFY(!tab.findChild<QLabel*>(QStringLiteral("backupFolderProblem")));
}

namespace {
// What is planted at a name SQLite would use. The first three leave the database file sound and
// occupy a side name; the last replaces the database file itself.
enum InTheWay { JournalFolder, LogFolder, JournalLink, LinkToNothing };
} // namespace

void StartFilesTest::entryInTheWayIsNamed_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("cause");
    QTest::newRow("a folder where the journal goes")
        << int(JournalFolder)
        << QStringLiteral("Junto a la base de datos, tavelo_database.db-journal (el nombre de su diario) es una "
                          "carpeta, y SQLite no puede usar el archivo mientras esté allí.");
    QTest::newRow("a folder where the log goes")
        << int(LogFolder)
        << QStringLiteral("Junto a la base de datos, tavelo_database.db-wal (el nombre de su registro de escritura "
                          "anticipada) es una carpeta, y SQLite no puede usar el archivo mientras esté allí.");
    QTest::newRow("a link where the journal goes")
        << int(JournalLink)
        << QStringLiteral("Junto a la base de datos, tavelo_database.db-journal (el nombre de su diario) es un enlace "
                          "simbólico, y SQLite no puede usar el archivo mientras esté allí.");
    // The message goes on with the link's target, which differs from run to run, so the table
    // holds just its beginning. That is why the test compares with startsWith().
    QTest::newRow("a link to nothing in the file's place")
        << int(LinkToNothing) << QStringLiteral("El archivo de la base de datos es un enlace simbólico a ");
}

// What stands at the file's name or beside it is said for what it is: a sound file is neither
// "damaged" nor "read-only" because of it, and nothing is written, here or where a link points.
void StartFilesTest::entryInTheWayIsNamed()
{
    QFETCH(int, entry);
    QFETCH(QString, cause);
    TestAppData data(TestAppData::Unopened);
    makeSoundDatabase();
    const QString path = AppDatabase::getDatabasePath();
    const QString elsewhere = QDir(data.root()).filePath(QStringLiteral("notas.txt"));
    QVERIFY(writeFile(elsewhere, QByteArray("mis notas")));
    switch (entry) {
    case JournalFolder:
        QVERIFY(QDir().mkpath(path + QStringLiteral("-journal")));
        break;
    case LogFolder:
        QVERIFY(QDir().mkpath(path + QStringLiteral("-wal")));
        break;
    case JournalLink:
        QVERIFY(QFile::link(elsewhere, path + QStringLiteral("-journal")));
        break;
    case LinkToNothing:
        QVERIFY(QFile::remove(path));
        // The target does not exist. SQLite follows links, so an open that may create files would
        // make movida.db over there; the end of the test checks that it did not.
        QVERIFY(QFile::link(QDir(data.root()).filePath(QStringLiteral("movida.db")), path));
        break;
    }
    const QByteArray before = entry == LinkToNothing ? QByteArray() : sha256(path);

    // The message ends by offering a retry, so the open is tried twice: the first refusal must
    // leave things as they were, and the second must give the same reason and not, say, a damaged
    // file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::optional<DatabaseOpenFailure> failure = openFailure();
        QVERIFY(failure);
        QCOMPARE(failure->reason, DatabaseOpenReason::Other);
        QVERIFY2(failure->cause.startsWith(cause), qPrintable(failure->cause));
        QVERIFY(failure->cause.endsWith(QStringLiteral("«Reintentar».")));
        // The database file is sound or lies elsewhere, so offering a restore would invite the
        // user to replace good data over an entry that merely has to be moved.
        QVERIFY(!DatabaseOpenFailure::restoreMayHelp(failure->reason));
    }
    QCOMPARE(readFile(elsewhere), QByteArray("mis notas"));
    if (entry == LinkToNothing) {
        QVERIFY(QFileInfo(path).isSymLink());
        QVERIFY(!QFileInfo::exists(QDir(data.root()).filePath(QStringLiteral("movida.db"))));
    } else {
        QCOMPARE(sha256(path), before);
    }
}

void StartFilesTest::earlierInstallationIsCopiedSettled_data()
{
    QTest::addColumn<QString>("side"); // what lies beside the earlier file: "-journal", "-wal" or nothing
    QTest::addColumn<QString>("name"); // the first room's name in the copy
    // An empty name stands for the room's present name, which the test reads from the file before
    // copying it. Just the log row expects a different one, because its change was committed.
    QTest::newRow("a file alone") << QString() << QString();
    QTest::newRow("a committed change only in its log") << QStringLiteral("-wal") << QStringLiteral("Vista del registro");
    QTest::newRow("the hot journal of a write cut short") << QStringLiteral("-journal") << QString();
}

// The database of an earlier installation is copied in as SQLite reads it there: what its log
// holds comes along, a write its journal undoes does not; the earlier folder is only read.
void StartFilesTest::earlierInstallationIsCopiedSettled()
{
    QFETCH(QString, side);
    QFETCH(QString, name);
    TestAppData data(TestAppData::Unopened);
    makeSoundDatabase();
    const QString path = AppDatabase::getDatabasePath();
    const QString firstRoom = QStringLiteral("SELECT name FROM rooms WHERE rowid = (SELECT MIN(rowid) FROM rooms)");
    if (name.isEmpty())
        name = answerOf(path, firstRoom);
    QVERIFY(!name.isEmpty());
    // What the write cut short changed first (its pages reach the file before it ends).
    const QString settings = QStringLiteral("SELECT group_concat(value, '|') FROM (SELECT value FROM app_settings "
                                            "ORDER BY key)");
    const QString guests = QStringLiteral("SELECT group_concat(first_name, '|') FROM (SELECT first_name FROM guests "
                                          "ORDER BY id)");
    // The reference values are read before the file is copied. In the journal row the write cut
    // short has already changed pages of the copy, so matching these values shows that the write
    // was undone.
    const QString settingsBefore = answerOf(path, settings);
    const QString guestsBefore = answerOf(path, guests);

    QTemporaryDir home;
    // The folder a sandboxed macOS app keeps its data in, built here under a temporary home so
    // that the search for an earlier installation ends up in it.
    const QString earlier = home.path() + QStringLiteral("/Library/Containers/com.tavelo.velmora/Data/Library/"
                                                         "Application Support/com.tavelo.velmora");
    const QString earlierDb = earlier + QStringLiteral("/tavelo_database.db");
    QVERIFY(QDir().mkpath(earlier));
    if (side == QLatin1String("-wal"))
        QVERIFY(withPendingLog(path, earlierDb,
                               "UPDATE rooms SET name = 'Vista del registro' WHERE rowid = (SELECT MIN(rowid) FROM rooms);"));
    else if (side == QLatin1String("-journal"))
        QVERIFY(copyWithHotJournal(path, earlierDb));
    else
        QVERIFY(QFile::copy(path, earlierDb));
    QMap<QString, QByteArray> before;
    for (const QString& entry : entriesOf(earlier))
        before[entry] = sha256(QDir(earlier).filePath(entry));
    // The data folder is emptied so that no current database is found and the open has to turn to
    // the earlier installation.
    QVERIFY(QDir(data.path()).removeRecursively());
    QVERIFY(QDir().mkpath(data.path()));

    // HOME belongs to the whole process. It is put back right after the open and before the next
    // check, because a failing QVERIFY returns from the function and would leave later tests with
    // the temporary home.
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const std::optional<DatabaseOpenFailure> failure = openFailure();
    qputenv("HOME", previousHome);
    QVERIFY2(!failure, failure ? qPrintable(failure->detail) : "");
    QCOMPARE(answerOfOpen(firstRoom), name);
    QCOMPARE(answerOfOpen(settings), settingsBefore);
    QCOMPARE(answerOfOpen(guests), guestsBefore);
    // The values above come from three tables; this also has SQLite check the structure of the
    // whole copy, which a mix of old and new pages could break.
    QCOMPARE(answerOfOpen(QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
    syncAwait(testDatabase().close());
    QCOMPARE(modeOf(path), 0600);
    // The listing must match as well as the hashes: reading a file in log mode in the usual way
    // could leave a -shm file in the earlier folder without changing a byte of the others.
    QCOMPARE(entriesOf(earlier), QStringList(before.keys()));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(sha256(QDir(earlier).filePath(it.key())), it.value());
}

void StartFilesTest::stampIsNeverWrittenThroughALink_data()
{
    QTest::addColumn<bool>("symbolic"); // a symbolic link, else a second name of the same file
    QTest::newRow("a link to a file elsewhere") << true;
    QTest::newRow("a second name of a file elsewhere") << false;
}

// The stamp of a clean end is written only into a plain file of its own: a file elsewhere that
// its name leads to keeps its bytes and its mode.
void StartFilesTest::stampIsNeverWrittenThroughALink()
{
    QFETCH(bool, symbolic);
    TestAppData data(TestAppData::Unopened);
    makeSoundDatabase();
    const QString stamp = AppDatabase::getDatabasePath() + QStringLiteral(".closed");
    // Neither kind of link can be made while the name is taken. The result is ignored because
    // there may be no stamp yet.
    QFile::remove(stamp);
    const QString elsewhere = QDir(data.root()).filePath(QStringLiteral("notas.txt"));
    QVERIFY(writeFile(elsewhere, QByteArray("mis notas")));
    QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0644) == 0);
    if (symbolic)
        QVERIFY(QFile::link(elsewhere, stamp));
    else
        QVERIFY(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(stamp).constData()) == 0);

    ProgramLog log;
    {
        // There is no explicit close: the end of the block destroys the object, and that is the
        // clean end after which the stamp would be written.
        AppDatabase database(testDatabase().credentials());
        syncAwait(database.open());
    }
    QCOMPARE(readFile(elsewhere), QByteArray("mis notas"));
    QCOMPARE(modeOf(elsewhere), 0644);
    if (symbolic) {
        QVERIFY(QFileInfo(stamp).isSymLink());
        QVERIFY(log.text().contains(QStringLiteral("No se marca el cierre limpio: ") + stamp +
                                    QStringLiteral(" es un enlace simbólico, que no se sigue")));
    } else {
        // Removing a second name leaves the file under its first name, so the stamp's name may go
        // while notas.txt keeps its bytes and mode, as checked above.
        QVERIFY(!QFileInfo::exists(stamp));
    }
}

void StartFilesTest::keptAsideCopiesAreDataToLose_data()
{
    // In these rows there is no usable database, yet something nearby shows that there was one.
    // Starting a new, empty database would hide that, so the open is expected to be refused.
    QTest::addColumn<QString>("besides"); // a name beside the missing or empty file
    QTest::addColumn<bool>("emptyFile");
    QTest::addColumn<QString>("named");   // what the log line names
    QTest::newRow("a replaced file kept") << "tavelo_database.db.replaced-20260101_100000" << false
                                          << "1 copia(s) apartada(s)";
    QTest::newRow("an unusable file kept") << "tavelo_database.db.unusable-20260101_100000~2" << true
                                           << "1 copia(s) apartada(s)";
    QTest::newRow("a file a restore was setting aside") << "tavelo_database.db.previous-" + kHex << false
                                                        << "1 copia(s) apartada(s)";
    QTest::newRow("a journal beside an empty file") << "tavelo_database.db-journal" << true
                                                    << "un diario (-journal o -wal) junto al archivo";
}

void StartFilesTest::keptAsideCopiesAreDataToLose()
{
    QFETCH(QString, besides);
    QFETCH(bool, emptyFile);
    QFETCH(QString, named);
    TestAppData data(TestAppData::Unopened);
    QDir().mkpath(data.path());
    const QString path = AppDatabase::getDatabasePath();
    QVERIFY(writeFile(QDir(data.path()).filePath(besides), QByteArray("what was there")));
    if (emptyFile)
        QVERIFY(writeFile(path, QByteArray()));
    ProgramLog log;
    // Qt Test fails a test whose announced message does not arrive, so this also requires the
    // warning to be written. The same holds for the other ignoreMessage calls here.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Database open refused: ")));
    const std::optional<DatabaseOpenFailure> failure = openFailure();
    QVERIFY(failure);
    // An empty file is reported the same way as an absent one, since it holds no data either.
    QCOMPARE(failure->reason, DatabaseOpenReason::Missing);
    QVERIFY2(failure->detail.contains(named), qPrintable(failure->detail));
    // The page claims no backup that is not there.
    QVERIFY(!failure->detail.contains(QStringLiteral("respaldo")));
    QVERIFY(!DatabaseOpenFailure::reasonText(failure->reason).contains(QStringLiteral("hay respaldos")));
    // Size 0 fits both an absent and an empty file; the next check tells them apart. Together they
    // show that the refused open neither created a database nor removed the empty file.
    QCOMPARE(QFileInfo(path).size(), 0);
    QCOMPARE(QFileInfo::exists(path), emptyFile);
}

namespace {
enum BackupState { NewerVersion, CutShort, NotSqlite };
} // namespace

void StartFilesTest::onlyRestorableBackupsAreListed_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("of a newer version") << int(NewerVersion);
    QTest::newRow("cut short") << int(CutShort);
    QTest::newRow("not a database") << int(NotSqlite);
}

// A backup the restore would refuse is neither listed nor counted as data a new file would lose.
void StartFilesTest::onlyRestorableBackupsAreListed()
{
    QFETCH(int, state);
    TestAppData data(TestAppData::Unopened);
    syncAwait(testDatabase().database());
    const BackupInfo sound = syncAwait(testDatabase().createDatabaseBackup(QStringLiteral("manual")));
    syncAwait(testDatabase().close());
    // The name has the form of a proper labelled backup, so the file's contents have to be what
    // keeps it off the list.
    const QString odd = QDir(AppDatabase::getBackupDirectoryPath()).filePath(QStringLiteral("velmora_backup_20300101_100000_manual.db"));
    switch (state) {
    case NewerVersion:
        QVERIFY(QFile::copy(sound.filePath, odd));
        // The copy is a sound backup in other respects, so the version number alone must exclude
        // it.
        setUserVersion(odd, 99);
        break;
    case CutShort: {
        // The first half still begins with a valid SQLite header, so looking at the header's
        // opening bytes would not be enough to notice the missing pages.
        const QByteArray whole = readFile(sound.filePath);
        QVERIFY(writeFile(odd, whole.left(whole.size() / 2)));
        break;
    }
    case NotSqlite:
        QVERIFY(writeFile(odd, QByteArray("copia de seguridad")));
        break;
    }
    // Reads the folder anew at each call, so the same lambda serves before and after the sound
    // backup is deleted.
    const auto names = [] {
        QStringList listed;
        for (const BackupInfo& backup : AppDatabase::backupsOnDisk())
            listed << backup.fileName;
        return listed;
    };
    QCOMPARE(names(), QStringList{sound.fileName});

    // Alone in the folder, it keeps no new database from being made.
    QVERIFY(QFile::remove(sound.filePath));
    // Now there is no database and the unusable backup is alone. If it counted as data, the open
    // would be refused as Missing, as in keptAsideCopiesAreDataToLose; instead a new database is
    // made and the odd file stays.
    QVERIFY(QFile::remove(AppDatabase::getDatabasePath()));
    QVERIFY(names().isEmpty());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Base de datos nueva: no había archivo")));
    QVERIFY(!openFailure());
    syncAwait(testDatabase().close());
    QVERIFY(QFileInfo::exists(odd));
}

// A restore writes the copy of the file it replaces under a temporary name and keeps it under its
// own only once whole.
void StartFilesTest::restoreKeepsNoTemporaryCopy()
{
    TestAppData data(TestAppData::Unopened);
    syncAwait(testDatabase().database());
    const BackupInfo backup = syncAwait(testDatabase().createDatabaseBackup(QStringLiteral("manual")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Restaurar: la base de datos reemplazada queda en")));
    syncAwait(testDatabase().restoreDatabaseBackup(backup.filePath));
    syncAwait(testDatabase().close());
    QStringList kept;
    for (const QString& name : entriesOf(data.path())) {
        // These three marks belong to steps within a restore: .part- and .restore- files are
        // leftovers to clear, and .previous- is a file on its way to being set aside. After a
        // completed restore none of them may remain.
        QVERIFY2(!name.contains(QLatin1String(".part-")) && !name.contains(QLatin1String(".previous-")) &&
                     !name.contains(QLatin1String(".restore-")),
                 qPrintable(name));
        if (name.contains(QLatin1String(".replaced-")))
            kept << name;
    }
    // The name is matched anywhere in the entry, so a journal or log lying beside the kept copy
    // would be counted too and fail this check.
    QCOMPARE(kept.size(), 1);
    QCOMPARE(modeOf(QDir(data.path()).filePath(kept.first())), 0600);
}

void StartFilesTest::lockThatIsNoFileIsNamed_data()
{
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("what");
    QTest::newRow("a folder") << false << QStringLiteral("una carpeta");
    QTest::newRow("a link") << true << QStringLiteral("un enlace simbólico");
}

// Something other than a file at the lock's name is said for what it is, not as a running copy.
void StartFilesTest::lockThatIsNoFileIsNamed()
{
    QFETCH(bool, link);
    QFETCH(QString, what);
    QTemporaryDir folder;
    const QString lock = QDir(folder.path()).filePath(QStringLiteral("velmora.lock"));
    // The link points to nothing, so a lock opened through it would create the file elsewhere. The
    // folder gets one inside it, which keeps it from being removed as an empty directory.
    if (link)
        QVERIFY(QFile::link(QDir(folder.path()).filePath(QStringLiteral("elsewhere")), lock));
    else
        QVERIFY(QDir().mkpath(QDir(lock).filePath(QStringLiteral("inside"))));
    SingleInstance instance(folder.path());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^SingleInstance: ")));
    QVERIFY(!instance.claim(200));
    // The refusal has its own state: it is neither a running copy that took over the request nor a
    // lock that could not be used, and the text must not say that another copy failed to answer.
    QVERIFY(instance.oddLock());
    QVERIFY(!instance.handedOver());
    QVERIFY(!instance.lockUnavailable());
    const QString text = instance.refusalText();
    QVERIFY2(text.contains(lock + QStringLiteral(" es ") + what), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("no respondió")));
    // The odd entry is still what it was: the claim did not replace the link or the folder with a
    // lock file of its own.
    QCOMPARE(QFileInfo(lock).isSymLink(), link);
    if (!link)
        QVERIFY(QFileInfo(QDir(lock).filePath(QStringLiteral("inside"))).isDir());
}

void StartFilesTest::unopenableLogIsExplained_data()
{
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("why");
    QTest::newRow("a symbolic link") << true << QStringLiteral("es un enlace simbólico, que no se sigue");
    QTest::newRow("a folder") << false << QStringLiteral("es una carpeta, no un archivo");
}

void StartFilesTest::unopenableLogIsExplained()
{
    QFETCH(bool, link);
    QFETCH(QString, why);
    QTemporaryDir folder;
    const QString log = QDir(folder.path()).filePath(QStringLiteral("velmora.log"));
    const QString target = QDir(folder.path()).filePath(QStringLiteral("elsewhere.txt"));
    QVERIFY(writeFile(target, QByteArray("kept")));
    // Here the link's target exists and can be written, so following the link would succeed and
    // add log lines to elsewhere.txt. The last check of its contents would show that.
    if (link)
        QVERIFY(QFile::link(target, log));
    else
        QVERIFY(QDir().mkpath(log));
    QVERIFY(!LogFile::install(log));
    QCOMPARE(LogFile::openError(), why);
    // LogFile is used without an object, so its state belongs to the process; it is reset even
    // though the install was refused, so that nothing carries over to later tests.
    LogFile::uninstall();
    QCOMPARE(readFile(target), QByteArray("kept"));
}

TAVELO_TEST(StartFilesTest)
#include "StartFilesTest.moc"
