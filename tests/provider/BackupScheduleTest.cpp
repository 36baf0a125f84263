/*
 * Runs a provider store on a seeded database and checks when a backup is made, what its file is
 * called and which paths move backup_last_run. Settings rows are written first and the store is
 * loaded after them, so it starts from the values under test. The scheduled check and the manual
 * backup stamp the time of the run, while the logout backup leaves the stamp as it was. The
 * restore tests bring a saved file back into a loaded store, and expect a missing file to be
 * refused with memory and database unchanged.
 */
#include "ProviderFixture.h"
#include "support/WorkDrain.h"

#include "models/Clock.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace ProviderFixture;

class BackupScheduleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scheduledCheck_data();
    void scheduledCheck();
    void manualBackupStampsAndCopies_data();
    void manualBackupStampsAndCopies();
    void logoutBackup_data();
    void logoutBackup();
    void restoreAndDelete();
    void restoreOfMissingFileChangesNothing();
};

namespace {

// This moment appears in the expected file names as 20260510_120000, so changing it means changing
// those names too.
const QDateTime kNow(QDate(2026, 5, 10), QTime(12, 0, 0));

// Keeps the order of list(), which the manual test relies on when it takes the first name.
QStringList backupNames(const TaveloProvider& store)
{
    QStringList names;
    for (const BackupInfo& info : store.backups().list())
        names << info.fileName;
    return names;
}

} // namespace

void BackupScheduleTest::scheduledCheck_data()
{
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<QString>("lastRun"); // "<absent>", a text, or seconds before now
    QTest::addColumn<bool>("expectBackup");

    QTest::newRow("never run") << "daily" << "<absent>" << true;
    // A stamp that cannot be read as a time counts as no earlier run, so the backup is due.
    QTest::newRow("unreadable stamp") << "daily" << "ayer" << true;
    // The pairs around a limit show that reaching it is enough: 3599 s after the last run is too
    // early, 3600 s is due.
    QTest::newRow("hourly 3599 s") << "every_1h" << "3599" << false;
    QTest::newRow("hourly 3600 s") << "every_1h" << "3600" << true;
    QTest::newRow("6 h below") << "every_6h" << "21599" << false;
    QTest::newRow("6 h reached") << "every_6h" << "21600" << true;
    QTest::newRow("daily below") << "daily" << "86399" << false;
    QTest::newRow("daily reached") << "daily" << "86400" << true;
    // An unknown frequency falls back to one day, 86400 s, instead of switching the schedule off.
    QTest::newRow("unknown word is daily, below") << "weekly" << "86399" << false;
    QTest::newRow("unknown word is daily, reached") << "weekly" << "86400" << true;
}

void BackupScheduleTest::scheduledCheck()
{
    QFETCH(QString, frequency);
    QFETCH(QString, lastRun);
    QFETCH(bool, expectBackup);

    Environment env;
    FixedClock clock(kNow);
    // With the rate sync on, loading the store would also ask for an exchange rate in the
    // background.
    QMap<QString, QString> settings{{QStringLiteral("rate_auto_sync"), QStringLiteral("0")},
                                    {QStringLiteral("backup_frequency"), frequency}};
    bool isSeconds = false;
    // The conversion flag tells the kinds of lastRun apart: "3599" becomes a stamp at 11:00:01,
    // "ayer" is stored as it stands, and "<absent>" leaves the stamp empty so that no row is
    // written.
    const int seconds = lastRun.toInt(&isSeconds);
    QString stamp;
    if (isSeconds)
        stamp = Clock::isoOf(kNow.addSecs(-seconds));
    else if (lastRun != QLatin1String("<absent>"))
        stamp = lastRun;
    if (!stamp.isEmpty())
        settings.insert(QStringLiteral("backup_last_run"), stamp);
    seedSettings(settings);
    auto store = loadedStore();
    QVERIFY(store->backups().backupTimer());
    // Counted after the load, so the difference measures what the check itself adds.
    const qsizetype before = store->backups().list().size();

    syncAwait(store->backups().runScheduledBackupCheck());

    if (expectBackup) {
        QCOMPARE(store->backups().list().size(), before + 1);
        QVERIFY(backupNames(*store).contains(QStringLiteral("velmora_backup_20260510_120000_auto.db")));
        // The new stamp must be in memory as well as in the database, or the running store would
        // go on judging by the old one.
        QCOMPARE(store->settings().values().value(QStringLiteral("backup_last_run")), Clock::isoOf(kNow));
        QCOMPARE(storedSetting(QStringLiteral("backup_last_run")), Clock::isoOf(kNow));
    } else {
        QCOMPARE(store->backups().list().size(), before);
        // The rows that expect no backup all have a stamp; an absent setting reads as no value,
        // which would not equal an empty text.
        QCOMPARE(storedSetting(QStringLiteral("backup_last_run")), stamp);
    }
}

void BackupScheduleTest::manualBackupStampsAndCopies_data()
{
    QTest::addColumn<QString>("destinationType");
    QTest::addColumn<bool>("expectCopy");
    QTest::newRow("local with folder") << "local" << true;
    QTest::newRow("ftp ignores the folder") << "ftp" << false;
}

void BackupScheduleTest::manualBackupStampsAndCopies()
{
    QFETCH(QString, destinationType);
    QFETCH(bool, expectCopy);

    Environment env;
    FixedClock clock(kNow);
    QTemporaryDir folder;
    // The folder is set in both rows, so the destination type alone decides whether a copy lands
    // there.
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")},
                  {QStringLiteral("backup_destination_type"), destinationType},
                  {QStringLiteral("backup_custom_path"), folder.path()}});
    auto store = loadedStore();
    QSignalSpy notices(store.get(), &TaveloProvider::changed);

    const BackupInfo info = syncAwait(store->backups().createManualBackup());

    QCOMPARE(info.fileName, QStringLiteral("velmora_backup_20260510_120000_manual.db"));
    QVERIFY(QFileInfo::exists(info.filePath));
    QCOMPARE(QFileInfo::exists(QDir(folder.path()).filePath(info.fileName)), expectCopy);
    QCOMPARE(storedSetting(QStringLiteral("backup_last_run")), Clock::isoOf(kNow));
    QCOMPARE(backupNames(*store).first(), info.fileName);
    // Backup, copy and stamp together are announced once.
    QCOMPARE(notices.size(), 1);
}

void BackupScheduleTest::logoutBackup_data()
{
    QTest::addColumn<bool>("backupOnLogout");
    QTest::newRow("default setting") << true;
    QTest::newRow("turned off") << false;
}

void BackupScheduleTest::logoutBackup()
{
    QFETCH(bool, backupOnLogout);

    Environment env;
    FixedClock clock(kNow);
    // More than nine days older than the clock, so a logout that stamped its own time would show
    // at the end.
    QMap<QString, QString> settings{{QStringLiteral("rate_auto_sync"), QStringLiteral("0")},
                                    {QStringLiteral("backup_last_run"), QStringLiteral("2026-05-01T08:00:00.000")}};
    // The default row writes no setting at all: a missing backup_on_logout means on.
    if (!backupOnLogout)
        settings.insert(QStringLiteral("backup_on_logout"), QStringLiteral("0"));
    seedSettings(settings);
    auto store = loadedStore();
    store->session().loginAs(store->session().users().first());
    const qsizetype before = store->backups().list().size();

    store->session().logout();
    QVERIFY(!store->session().currentUser());

    const QString expected = QStringLiteral("velmora_backup_20260510_120000_logout.db");
    if (backupOnLogout) {
        // logout() ends the session without waiting for the backup, so the file has to be waited
        // for here.
        QTRY_VERIFY(backupNames(*store).contains(expected));
        QCOMPARE(store->backups().list().size(), before + 1);
    } else {
        // Whatever the logout started (a backup is a worker job) has run to its end.
        TestWaits::drainStartedWork();
        QCOMPARE(store->backups().list().size(), before);
        // Looked for on disk too, so that a backup made but not listed would also fail the test.
        QVERIFY(!QFileInfo::exists(QDir(AppDatabase::getBackupDirectoryPath()).filePath(expected)));
    }
    QCOMPARE(storedSetting(QStringLiteral("backup_last_run")), QStringLiteral("2026-05-01T08:00:00.000"));
    QCOMPARE(store->settings().values().value(QStringLiteral("backup_last_run")),
             QStringLiteral("2026-05-01T08:00:00.000"));
}

void BackupScheduleTest::restoreAndDelete()
{
    Environment env;
    FixedClock clock(kNow);
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")}});
    auto store = loadedStore();
    // Held as a QString of its own, so it keeps the old name while the property is reloaded and
    // restored.
    const QString originalName = store->property()->name;
    const BackupInfo info = syncAwait(store->backups().createManualBackup(QStringLiteral("antes")));

    // Written past the store, which goes on showing the old name until loadAll() reads the row
    // again.
    exec(QStringLiteral("UPDATE properties SET name = 'Cambiada'"));
    syncAwait(store->loadAll());
    QCOMPARE(store->property()->name, QStringLiteral("Cambiada"));

    syncAwait(store->restoreFromBackup(info.filePath));
    // No loadAll() comes in between: the awaited restore has to include reading the data again.
    QCOMPARE(store->property()->name, originalName);
    QVERIFY(!store->isLoading());

    syncAwait(store->backups().deleteBackup(info.filePath));
    QVERIFY(!QFileInfo::exists(info.filePath));
    QVERIFY(!backupNames(*store).contains(info.fileName));
}

void BackupScheduleTest::restoreOfMissingFileChangesNothing()
{
    Environment env;
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")}});
    auto store = loadedStore();
    const qsizetype rooms = store->rooms().size();
    QSignalSpy notices(store.get(), &TaveloProvider::changed);

    const QString missing = QDir(env.data.root()).filePath(QStringLiteral("no-existe.db"));
    QString message;
    // syncAwait() passes the task's exception on. If nothing is thrown, message stays empty and
    // the comparison below fails.
    try {
        syncAwait(store->restoreFromBackup(missing));
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    }
    QCOMPARE(message, QStringLiteral("El archivo de respaldo seleccionado no existe."));
    QCOMPARE(notices.size(), 0);
    QCOMPARE(store->rooms().size(), rooms);
    // Memory could look right over a damaged database, so the rows are counted there as well.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM rooms")), rooms);
}

TAVELO_TEST(BackupScheduleTest)
#include "BackupScheduleTest.moc"
