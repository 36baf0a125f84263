/*
 * Exercises AppDatabase and the receipt folder directly, without a window. Spoiled files must be
 * refused with the right reason and keep their bytes, a creation that runs out of room must leave
 * nothing half-built, and folders, files, journal, backups and receipts must end with owner-only
 * modes. The last tests check that error messages shown to the user hide the SQL behind them, and
 * that a path counts as a receipt only if it still lies in the receipt folder once links are
 * followed. Each test works in its own TestAppData, created unopened so that the test decides when
 * the first open happens.
 */
#include "HardeningSupport.h"

#include "core/database/AppDatabase.h"
#include "core/database/Sql.h"
#include "core/platform/AppPaths.h"
#include "providers/PaymentReceipts.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace HardeningSupport;

// Both enums are columns of the data table below, and QTest stores its cells by metatype.
Q_DECLARE_METATYPE(HardeningSupport::Spoil)
Q_DECLARE_METATYPE(DatabaseOpenReason)

class DatabaseFileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unusableFileIsRefusedUntouched_data();
    void unusableFileIsRefusedUntouched();
    void newFileFailingPartWayLeavesNothing();
    void filesArePrivate_data();
    void filesArePrivate();
    void messagesCarryNoStatement();
    void receiptPathsResolveLinks();
};

void DatabaseFileTest::unusableFileIsRefusedUntouched_data()
{
    // The texts begin in lower case because they follow a colon in the full message. The error
    // page shows the same sentences with a capital.
    QTest::addColumn<Spoil>("spoil");
    QTest::addColumn<DatabaseOpenReason>("reason");
    QTest::addColumn<QString>("text");
    QTest::newRow("text file") << Spoil::TextFile << DatabaseOpenReason::NotADatabase
                               << "el archivo no es una base de datos de Velmora.";
    QTest::newRow("truncated database") << Spoil::Truncated << DatabaseOpenReason::Damaged
                                        << "la base de datos está dañada.";
    QTest::newRow("user_version 99") << Spoil::NewerVersion << DatabaseOpenReason::NewerVersion
                                     << "el archivo fue creado por una versión más reciente del programa.";
    QTest::newRow("read-only folder")
        << Spoil::ReadOnlyFolder << DatabaseOpenReason::ReadOnly
        << "la carpeta de datos o el archivo son de solo lectura; no se puede guardar nada.";
}

void DatabaseFileTest::unusableFileIsRefusedUntouched()
{
    QFETCH(Spoil, spoil);
    QFETCH(DatabaseOpenReason, reason);
    QFETCH(QString, text);
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    const QByteArray before = spoilDatabase(spoil);
    // Guards the digest comparison in the loop: an empty value would say nothing about the file's
    // bytes.
    QVERIFY(!before.isEmpty());
    std::optional<ReadOnlyFolder> readOnly;
    if (spoil == Spoil::ReadOnlyFolder)
        readOnly.emplace(data.path(), path);

    AppDatabase& database = readOnly ? readOnly->database() : testDatabase();

    // Twice: a failed open caches nothing, and the second try fails the same way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Declared outside the try so that the text caught there can be checked after it, together
        // with the failure the database object remembers.
        QString message;
        try {
            syncAwait(database.database());
            // QFAIL returns from the test at once, so an open that succeeds never reaches the
            // checks below.
            QFAIL("the file was opened");
        } catch (const DatabaseOpenError& error) {
            QCOMPARE(error.failure().reason, reason);
            QCOMPARE(error.failure().path, path);
            message = error.message();
        }
        QCOMPARE(message, QStringLiteral("No se puede abrir la base de datos %1: %2").arg(path, text));
        // The failure must be readable from the object after the exception is gone, for callers
        // that did not catch it themselves.
        const std::optional<DatabaseOpenFailure> failure = database.openFailure();
        QVERIFY(failure);
        QCOMPARE(failure->reason, reason);
        QCOMPARE(DatabaseOpenFailure::reasonText(failure->reason), text);
        QCOMPARE(sha256(path), before);
        QVERIFY(!journalLeftBehind());
    }
    if (readOnly)
        readOnly->lift();
    if (spoil == Spoil::NewerVersion) {
        // Never migrated or seeded: the tables hold what they held, the version stays.
        const QString name = QStringLiteral("hardening-check");
        {
            // A plain connection, because AppDatabase refuses this file. The inner scope ends the
            // handle before removeDatabase, which Qt requires: a connection still in use must not
            // be removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QCOMPARE(Sql::scalarInt(db, QStringLiteral("PRAGMA user_version")), 99);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // Once the file is sound again (here: gone, so a new one is made), the failure clears.
    QVERIFY(QFile::remove(path));
    // An open that succeeds must also leave no failure behind, or a caller asking openFailure()
    // would still be told that the file is bad.
    syncAwait(testDatabase().database());
    QVERIFY(!testDatabase().openFailure());
}

void DatabaseFileTest::newFileFailingPartWayLeavesNothing()
{
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    // A disk that fills up after a few pages: the creation stops part-way through its tables.
    std::optional<DatabaseOpenReason> reason;
    {
        AppDatabase diskFull(testDatabase().credentials(), AppDatabase::Options{{}, QStringLiteral("PRAGMA max_page_count = 6")});
        try {
            syncAwait(diskFull.database());
        } catch (const DatabaseOpenError& error) {
            // Stays empty if the open succeeds, so the comparison below fails in that case too.
            reason = error.failure().reason;
        }
    }
    QCOMPARE(reason, std::optional<DatabaseOpenReason>(DatabaseOpenReason::DiskFull));
    // Nothing half-built: an empty file, which the next open takes as new.
    QCOMPARE(QFileInfo(path).size(), 0);
    QVERIFY(!journalLeftBehind());

    syncAwait(testDatabase().database());
    QVERIFY(!testDatabase().openFailure());
    const qint64 version = syncAwait(
        testDatabase().run([](QSqlDatabase& db) { return Sql::scalarInt(db, QStringLiteral("PRAGMA user_version")); }));
    // The version and the users together show that the second open ran the whole creation, tables
    // and first rows, instead of accepting the leftover file as finished.
    QCOMPARE(version, 1);
    const qint64 users = syncAwait(testDatabase().run(
        [](QSqlDatabase& db) { return Sql::scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM users")); }));
    QVERIFY(users > 0);
}

void DatabaseFileTest::filesArePrivate_data()
{
    QTest::addColumn<bool>("earlierModes");
    QTest::newRow("new installation") << false;
    QTest::newRow("installation with open modes") << true;
}

void DatabaseFileTest::filesArePrivate()
{
    QFETCH(bool, earlierModes);
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    if (earlierModes) {
        // Makes an installation whose folder and file others can read. The open that follows must
        // tighten both, from 0755 to 0700 and from 0644 to 0600.
        makeSoundDatabase();
        ::chmod(QFile::encodeName(data.path()).constData(), 0755);
        ::chmod(QFile::encodeName(path).constData(), 0644);
    }
    syncAwait(testDatabase().database());
    QCOMPARE(modeOf(data.path()), 0700);
    QCOMPARE(modeOf(path), 0600);

    // The journal SQLite writes beside the file during a change takes the file's mode.
    const int journalMode = syncAwait(testDatabase().run([path](QSqlDatabase& db) {
        // SQLite creates the rollback journal when a transaction first changes a page, and ending
        // the transaction normally removes it. The mode therefore has to be read after the INSERT
        // and before the ROLLBACK, which also keeps the probe row from being stored.
        Sql::exec(db, QStringLiteral("BEGIN IMMEDIATE"));
        Sql::exec(db, QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value, updated_at, is_synced) "
                                     "VALUES ('zz_probe', 'x', 'now', 0)"));
        const int mode = modeOf(path + QStringLiteral("-journal"));
        Sql::exec(db, QStringLiteral("ROLLBACK"));
        return mode;
    }));
    QCOMPARE(journalMode, 0600);

    const BackupInfo backup = syncAwait(testDatabase().createDatabaseBackup(QStringLiteral("manual")));
    QCOMPARE(modeOf(AppDatabase::getBackupDirectoryPath()), 0700);
    QCOMPARE(modeOf(backup.filePath), 0600);

    QTemporaryDir picked;
    const QString receipt = QDir(picked.path()).filePath(QStringLiteral("recibo.png"));
    QVERIFY(writeFile(receipt, QByteArray("png")));
    ::chmod(QFile::encodeName(receipt).constData(), 0644);
    // The picked file is 0644, so 0600 on the stored copy shows that the mode was set and not
    // carried over from the source.
    const QString stored = PaymentReceipts::storeCopy(receipt, QStringLiteral("RES-2026-001"));
    QCOMPARE(modeOf(PaymentReceipts::folder()), 0700);
    QCOMPARE(modeOf(stored), 0600);
}

void DatabaseFileTest::messagesCarryNoStatement()
{
    TestAppData data(TestAppData::Unopened);
    syncAwait(testDatabase().database());
    syncAwait(testDatabase().run([](QSqlDatabase& db) {
        // The trigger fires for this one key, so other settings can still be saved. Its RAISE text
        // is a marker that can be searched for in the messages.
        Sql::exec(db, QStringLiteral("CREATE TRIGGER refuse_probe BEFORE INSERT ON app_settings WHEN NEW.key = "
                                     "'zz_refused' BEGIN SELECT RAISE(ABORT, 'texto-del-controlador'); END"));
    }));
    try {
        syncAwait(testDatabase().saveSetting(QStringLiteral("zz_refused"), QStringLiteral("1")));
        QFAIL("the refused row was stored");
    } catch (const DatabaseError& error) {
        // Both ways of reading the error are checked, since a caller that catches std::exception
        // sees what() and not message().
        for (const QString& shown : {error.message(), QString::fromUtf8(error.what())}) {
            QVERIFY2(!shown.contains(QLatin1String("texto-del-controlador")), qPrintable(shown));
            QVERIFY2(!shown.contains(QLatin1String("INSERT"), Qt::CaseInsensitive), qPrintable(shown));
            QVERIFY2(!shown.contains(QLatin1String("app_settings")), qPrintable(shown));
        }
        QCOMPARE(error.message(),
                 QStringLiteral("No se guardó: la base de datos rechazó el cambio por una de sus reglas."));
        // The log keeps what happened.
        QVERIFY(error.detail().contains(QLatin1String("texto-del-controlador")));
        QVERIFY(error.detail().contains(QLatin1String("app_settings")));
    }
}

void DatabaseFileTest::receiptPathsResolveLinks()
{
    TestAppData data(TestAppData::Unopened);
    QTemporaryDir outside;
    const QString secret = QDir(outside.path()).filePath(QStringLiteral("secreto.txt"));
    QVERIFY(writeFile(secret, QByteArray("fuera")));
    // The folder must exist before files and links can be placed in it.
    QVERIFY(AppPaths::ensurePrivateDir(PaymentReceipts::folder()));
    const QDir receipts(PaymentReceipts::folder());

    const QString real = receipts.filePath(QStringLiteral("comprobante_RES_1.png"));
    QVERIFY(writeFile(real, QByteArray("png")));
    const QString link = receipts.filePath(QStringLiteral("comprobante_RES_2.png"));
    QVERIFY(QFile::link(secret, link));
    // The link's target does not exist, which sets this case apart from the plain missing file
    // below.
    const QString dangling = receipts.filePath(QStringLiteral("comprobante_RES_3.png"));
    QVERIFY(QFile::link(QDir(outside.path()).filePath(QStringLiteral("no-existe")), dangling));
    const QString linkedFolder = receipts.filePath(QStringLiteral("sub"));
    QVERIFY(QFile::link(outside.path(), linkedFolder));

    QVERIFY(PaymentReceipts::isInside(real));
    // A name with nothing behind it still counts as inside, as its path does not leave the folder.
    QVERIFY(PaymentReceipts::isInside(receipts.filePath(QStringLiteral("todavia-no-existe.png"))));
    QVERIFY(!PaymentReceipts::isInside(link));
    // Refused although the target is missing: what matters is where the link points, not whether
    // anything is there yet.
    QVERIFY(!PaymentReceipts::isInside(dangling));
    // The last part of this path is an ordinary file; the link is the folder before it, so
    // checking the final name alone would miss it.
    QVERIFY(!PaymentReceipts::isInside(linkedFolder + QStringLiteral("/secreto.txt")));
    // No link here: ".." steps out of the receipt folder, even though the text of the path begins
    // with it.
    QVERIFY(!PaymentReceipts::isInside(receipts.filePath(QStringLiteral("../tavelo_database.db"))));
    QVERIFY(!PaymentReceipts::isInside(secret));
}

TAVELO_TEST(DatabaseFileTest)
#include "DatabaseFileTest.moc"
