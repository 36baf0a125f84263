/*
 * Drives the backup half of AppDatabase against real files: creating a backup, copying it to a
 * second folder, listing, deleting, and the text forms of BackupInfo. Cases that touch the disk
 * begin with a TestAppData, whose folder becomes the root for every path they check, and wait for
 * each database call through syncAwait. Where a name or time matters, a FixedClock pins the
 * moment, so expected file names can be written out in full. Results are checked twice, as
 * returned values and as what actually lies on disk.
 */
#include "SettingsTestSupport.h"

#include "core/database/AppDatabase.h"
#include "models/BackupInfo.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace SettingsTestSupport;

namespace {

// Month, day, hour, minute and second all have one digit, so a missing leading zero would show up:
// the expected name carries 20250305_090407.
const QDateTime kMoment(QDate(2025, 3, 5), QTime(9, 4, 7));

// Writes the file first and sets its time last, because writing would move the modification time
// to the present. The default content is sixteen filler bytes and no database, which suits files
// that only have to exist or that the listing has to leave out.
void touch(const QString& path, const QDateTime& modified, const QByteArray& content = QByteArray(16, 'x'))
{
    writeAll(path, content);
    QFile file(path);
    // The time can only be set on an open file, and ReadWrite opens it without truncating what was
    // just written.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Keeps the order of the list, so comparing names also checks the sorting.
QStringList names(const QList<BackupInfo>& backups)
{
    QStringList list;
    for (const BackupInfo& backup : backups)
        list << backup.fileName;
    return list;
}

} // namespace

class BackupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void backupIsNamedAndWritten_data();
    void backupIsNamedAndWritten();
    void sameNameWithinOneSecondOverwrites();
    void customFolderCopy_data();
    void customFolderCopy();
    void listingKeepsBackupFilesNewestFirst();
    void formattedSize_data();
    void formattedSize();
    void formattedDate();
    void deleteStaysInsideBackupFolder_data();
    void deleteStaysInsideBackupFolder();
};

// Each row pairs a label with the whole file name it must give. In the last row the six characters
// of "../../" each turn into an underscore, and with the separator before the label that makes
// seven in front of "fuera".
void BackupTest::backupIsNamedAndWritten_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("expectedName");
    QTest::newRow("manual") << "manual"
                            << "velmora_backup_20250305_090407_manual.db";
    // With an empty label the separating underscore goes too, so the name ends right after the
    // time.
    QTest::newRow("no label") << ""
                              << "velmora_backup_20250305_090407.db";
    // The label becomes part of a file name and cannot lead out of the folder.
    QTest::newRow("label with a path") << "../../fuera"
                                       << "velmora_backup_20250305_090407_______fuera.db";
}

void BackupTest::backupIsNamedAndWritten()
{
    QFETCH(QString, label);
    QFETCH(QString, expectedName);
    TestAppData data;
    FixedClock clock(kMoment);
    AppDatabase& db = testDatabase();
    // The marker is saved before the backup and later read from the backup file itself, which
    // shows that the data was copied and not just a file created.
    syncAwait(db.saveSetting(QStringLiteral("marker"), QStringLiteral("copied")));

    const BackupInfo backup = syncAwait(db.createDatabaseBackup(label));

    const QString folder = QDir(data.path()).filePath(QStringLiteral("backups"));
    QCOMPARE(AppDatabase::getBackupDirectoryPath(), folder);
    QCOMPARE(backup.fileName, expectedName);
    QCOMPARE(backup.filePath, QDir(folder).filePath(expectedName));
    QCOMPARE(backup.sizeBytes, QFileInfo(backup.filePath).size());
    QVERIFY(backup.sizeBytes > 0);
    QCOMPARE(backup.createdAt, kMoment);
    QCOMPARE(settingInFile(backup.filePath, QStringLiteral("marker")), QStringLiteral("copied"));
    // The listing must find the new backup and nothing else in the folder.
    QCOMPARE(names(syncAwait(db.getBackupList())), QStringList{expectedName});
}

// Names resolve to one second, so the same label at the same pinned moment gives the same path.
// The later backup wins: the file holds "second" and the list still has one entry.
void BackupTest::sameNameWithinOneSecondOverwrites()
{
    TestAppData data;
    FixedClock clock(kMoment);
    AppDatabase& db = testDatabase();
    syncAwait(db.saveSetting(QStringLiteral("marker"), QStringLiteral("first")));
    const BackupInfo first = syncAwait(db.createDatabaseBackup(QStringLiteral("manual")));
    syncAwait(db.saveSetting(QStringLiteral("marker"), QStringLiteral("second")));

    const BackupInfo second = syncAwait(db.createDatabaseBackup(QStringLiteral("manual")));

    QCOMPARE(second.filePath, first.filePath);
    QCOMPARE(settingInFile(second.filePath, QStringLiteral("marker")), QStringLiteral("second"));
    QCOMPARE(syncAwait(db.getBackupList()).size(), 1);
}

void BackupTest::customFolderCopy_data()
{
    QTest::addColumn<QString>("given"); // "<dir>" stands for an existing folder
    QTest::addColumn<bool>("copied");
    QTest::newRow("existing folder") << "<dir>" << true;
    QTest::newRow("existing folder padded with spaces") << "  <dir> \t" << true;
    // A custom folder that does not exist is skipped, not created, and the backup itself still
    // succeeds.
    QTest::newRow("missing folder") << "<dir>/missing" << false;
    QTest::newRow("white space only") << "   " << false;
    QTest::newRow("empty") << "" << false;
}

void BackupTest::customFolderCopy()
{
    QFETCH(QString, given);
    QFETCH(bool, copied);
    TestAppData data;
    FixedClock clock(kMoment);
    QTemporaryDir custom;
    // Replaces the placeholder inside the padding, so "  <dir> \t" still reaches the database with
    // its spaces and tab, and trimming them is left to the code under test.
    const QString customPath = given.replace(QStringLiteral("<dir>"), custom.path());

    const BackupInfo backup = syncAwait(testDatabase().createDatabaseBackup(QStringLiteral("auto"), customPath));

    // The backup in the application's own folder must exist in every row, whether or not the extra
    // copy was made.
    QVERIFY(QFileInfo::exists(backup.filePath));
    const QString copy = QDir(custom.path()).filePath(backup.fileName);
    QCOMPARE(QFileInfo::exists(copy), copied);
    if (copied)
        QCOMPARE(readAll(copy), readAll(backup.filePath));
    QVERIFY(!QFileInfo::exists(QDir(custom.path()).filePath(QStringLiteral("missing"))));
    // Nothing else lands in the custom folder (no partial or temporary file).
    QCOMPARE(entriesUnder(custom.path()).size(), copied ? 1 : 0);
}

void BackupTest::listingKeepsBackupFilesNewestFirst()
{
    TestAppData data;
    AppDatabase& db = testDatabase();
    const QDir folder(AppDatabase::getBackupDirectoryPath());
    const QDateTime base(QDate(2025, 3, 1), QTime(10, 0, 0));
    // Only what a restore would take is listed: each of these holds a backup of the database.
    const BackupInfo made = syncAwait(db.createDatabaseBackup(QStringLiteral("molde")));
    // Bytes of a genuine backup, reused below under other names so that those files count as
    // restorable.
    QByteArray sound;
    {
        QFile file(made.filePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        sound = file.readAll();
    }
    // The source backup goes away, otherwise it would appear in the list as a fourth entry.
    QVERIFY(QFile::remove(made.filePath));
    // Names hold older times than their modification, so only the modification time can order them.
    touch(folder.filePath(QStringLiteral("velmora_backup_20250301_100000_manual.db")), base, sound);
    // From the base of 10:00, this file is dated 12:00 and the next one 11:00, giving the order
    // viejo, copia, velmora.
    touch(folder.filePath(QStringLiteral("viejo.bak")), base.addSecs(7200), sound);
    touch(folder.filePath(QStringLiteral("copia.sqlite")), base.addSecs(3600), sound);
    // These three are dated 12:30, later than the files that belong in the list, so one that
    // slipped in would stand first. They also hold filler instead of a database.
    touch(folder.filePath(QStringLiteral("MAYUSCULAS.DB")), base.addSecs(9000));
    touch(folder.filePath(QStringLiteral("notas.txt")), base.addSecs(9000));
    touch(folder.filePath(QStringLiteral("sub/dentro.db")), base.addSecs(9000));
    // A folder with a matching extension must not be taken for a backup.
    QVERIFY(folder.mkpath(QStringLiteral("carpeta.db")));

    QList<BackupInfo> list = syncAwait(db.getBackupList());
    QCOMPARE(names(list), (QStringList{QStringLiteral("viejo.bak"), QStringLiteral("copia.sqlite"),
                                       QStringLiteral("velmora_backup_20250301_100000_manual.db")}));
    QCOMPARE(list.at(0).sizeBytes, sound.size());
    // For a listed file, createdAt is its modification time.
    QCOMPARE(list.at(0).createdAt, base.addSecs(7200));
    QCOMPARE(list.at(0).filePath, folder.filePath(QStringLiteral("viejo.bak")));

    // Touching a file later moves it to the top.
    touch(folder.filePath(QStringLiteral("velmora_backup_20250301_100000_manual.db")), base.addSecs(10800), sound);
    // The file is now dated 13:00, past the 12:00 of viejo.bak, although its name still says
    // 10:00.
    list = syncAwait(db.getBackupList());
    QCOMPARE(list.first().fileName, QStringLiteral("velmora_backup_20250301_100000_manual.db"));
}

void BackupTest::formattedSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("512") << qint64(512) << "512 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    QTest::newRow("1024") << qint64(1024) << "1.0 KB";
    QTest::newRow("1536") << qint64(1536) << "1.5 KB";
    // The unit is chosen before rounding: 1048575 / 1024 is 1023.999, still below the megabyte
    // limit, and one decimal turns it into 1024.0 KB.
    QTest::newRow("just under a megabyte") << qint64(1048575) << "1024.0 KB";
    QTest::newRow("1048576") << qint64(1048576) << "1.00 MB";
    // Megabytes are the largest unit: 5 * 1024 + 512 gives 5632. The LL suffix keeps the product
    // from overflowing int.
    QTest::newRow("large") << qint64(5LL * 1024 * 1024 * 1024 + 512 * 1024 * 1024) << "5632.00 MB";
}

void BackupTest::formattedSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    BackupInfo info;
    info.sizeBytes = bytes;
    QCOMPARE(info.formattedSize(), text);
}

// Checks zero padding with the first date and the 24-hour clock with the second.
void BackupTest::formattedDate()
{
    BackupInfo info;
    info.createdAt = QDateTime(QDate(2025, 3, 5), QTime(9, 4, 7));
    QCOMPARE(info.formattedDate(), QStringLiteral("2025-03-05 09:04:07"));
    info.createdAt = QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59));
    QCOMPARE(info.formattedDate(), QStringLiteral("2025-12-31 23:59:59"));
}

void BackupTest::deleteStaysInsideBackupFolder_data()
{
    // Paths are relative to the application-data folder.
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("survivor"); // a file that must still exist afterwards
    QTest::newRow("backup in the folder") << "backups/b.db" << false << "";
    // Deleting a file that is already gone counts as success and leaves its neighbour alone.
    QTest::newRow("missing file in the folder") << "backups/nada.db" << false << "backups/b.db";
    QTest::newRow("the live database") << "tavelo_database.db" << true << "tavelo_database.db";
    // The text of this path starts with the backup folder, so a plain prefix comparison would
    // accept it; only the resolved path shows that it leaves.
    QTest::newRow("climbing out with ..") << "backups/../tavelo_database.db" << true << "tavelo_database.db";
    // No ".." here: the path looks inside, but "enlace" is a link to a sibling folder, so links
    // must be resolved too.
    QTest::newRow("through a link to elsewhere") << "backups/enlace/ajeno.db" << true << "ajeno/ajeno.db";
}

void BackupTest::deleteStaysInsideBackupFolder()
{
    QFETCH(QString, target);
    QFETCH(bool, refused);
    QFETCH(QString, survivor);
    TestAppData data;
    AppDatabase& db = testDatabase();
    // Opens the database so that the live file exists for the rows that aim at it.
    syncAwait(db.database());
    const QDir root(data.path());
    const QString folder = AppDatabase::getBackupDirectoryPath();
    touch(root.filePath(QStringLiteral("backups/b.db")), QDateTime::currentDateTime());
    touch(root.filePath(QStringLiteral("ajeno/ajeno.db")), QDateTime::currentDateTime());
    QVERIFY(QFile::link(root.filePath(QStringLiteral("ajeno")), QDir(folder).filePath(QStringLiteral("enlace"))));
    const QString path = root.filePath(target);

    if (refused) {
        QVERIFY_THROWS_EXCEPTION(DatabaseError, syncAwait(db.deleteBackupFile(path)));
    } else {
        syncAwait(db.deleteBackupFile(path));
        QVERIFY(!QFileInfo::exists(path));
    }
    // An empty survivor means the row has no other file to check.
    if (!survivor.isEmpty())
        QVERIFY(QFileInfo::exists(root.filePath(survivor)));
}

TAVELO_TEST(BackupTest)
#include "BackupTest.moc"
