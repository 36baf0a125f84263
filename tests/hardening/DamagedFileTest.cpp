#include "HardeningSupport.h"
#include "ShellSupport.h"

#include "core/database/AppDatabase.h"
#include "core/database/Sql.h"
#include "screens/DatabaseErrorView.h"
#include "support/FileDamage.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace HardeningSupport;
using namespace ShellSupport;

// A file damaged where the load does not read is never written into: found by the whole-file check
// (at the open, or beside the launch when a clean end let the open skip it) or by the first
// statement that meets it, it stops every write, the sign-in's included, shows the damaged-file
// page with its choices, and is not stamped as closed cleanly, so the next open checks it whole.
class DamagedFileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void damageAfterACleanEndIsFoundBeforeAnyWrite_data();
    void damageAfterACleanEndIsFoundBeforeAnyWrite();
    void damagedFileShowsItsPageAndTakesNoWrite_data();
    void damagedFileShowsItsPageAndTakesNoWrite();
};

namespace {

QString stampPath()
{
    return AppDatabase::getDatabasePath() + QStringLiteral(".closed");
}

// A file of ours, opened and ended as the program ends (stamped as closed cleanly), with the
// settings that keep a window quiet.
void endCleanly()
{
    AppDatabase database(testDatabase().credentials());
    syncAwait(database.database());
    quietSettings(database);
}

// The write a sign-in makes: the user's row.
void signInWrite(AppDatabase& database)
{
    syncAwait(database.run([](QSqlDatabase& db) {
        Sql::Transaction transaction(db);
        Sql::exec(db, QStringLiteral("UPDATE users SET last_login_at = '2026-06-10T09:00:00'"));
        transaction.commit();
    }));
}

// Whether a write is refused because the file is damaged.
bool writeRefusedAsDamaged(AppDatabase& database)
{
    try {
        signInWrite(database);
    } catch (const DatabaseError& error) {
        return DatabaseErrors::damaged(error) && error.message().contains(QStringLiteral("dañada"));
    }
    return false;
}

} // namespace

void DamagedFileTest::damageAfterACleanEndIsFoundBeforeAnyWrite_data()
{
    QTest::addColumn<QByteArray>("index");
    QTest::newRow("folio items by stay") << QByteArray("idx_folio_items_reservation");
    QTest::newRow("stays by code") << QByteArray("idx_reservations_code");
}

void DamagedFileTest::damageAfterACleanEndIsFoundBeforeAnyWrite()
{
    QFETCH(QByteArray, index);
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    endCleanly();
    QVERIFY(QFile::exists(stampPath()));
    // A disk fault after the end: the file's size and time stay as the stamp has them.
    QVERIFY(FileDamage::spoilIndexRoot(path, index.constData(), true));
    const QByteArray damaged = sha256(path);

    {
        AppDatabase database(testDatabase().credentials());
        // The open skips the whole-file check (the file is as the clean end left it) ...
        syncAwait(database.open());
        // ... and a write made at once waits for the check beside the launch, which fails it.
        QVERIFY(writeRefusedAsDamaged(database));
        QVERIFY(database.openFailure());
        QCOMPARE(database.openFailure()->reason, DatabaseOpenReason::Damaged);
        QVERIFY(writeRefusedAsDamaged(database));
        QCOMPARE(sha256(path), damaged);
        // No longer taken for closed cleanly: "Reintentar" opens it with the whole-file check.
        QVERIFY(!QFile::exists(stampPath()));
        database.clearFileLost();
        const std::optional<DatabaseOpenFailure> failure = openFailure(database);
        QVERIFY(failure);
        QCOMPARE(failure->reason, DatabaseOpenReason::Damaged);
    }
    // Its end stamps nothing, and nothing reached the file.
    QVERIFY(!QFile::exists(stampPath()));
    QCOMPARE(sha256(path), damaged);
}

void DamagedFileTest::damagedFileShowsItsPageAndTakesNoWrite_data()
{
    QTest::addColumn<bool>("whileRunning"); // else after a clean end
    QTest::newRow("after a clean end: the check beside the launch") << false;
    QTest::newRow("while running: a statement meets the page") << true;
}

void DamagedFileTest::damagedFileShowsItsPageAndTakesNoWrite()
{
    QFETCH(bool, whileRunning);
    TestAppData data(TestAppData::Unopened);
    const QString path = AppDatabase::getDatabasePath();
    const char* index = "idx_folio_items_reservation";
    endCleanly();
    if (!whileRunning)
        QVERIFY(FileDamage::spoilIndexRoot(path, index, true));

    auto database = std::make_unique<AppDatabase>(testDatabase().credentials());
    auto calls = std::make_shared<Calls>();
    auto shell = std::make_unique<Shell>(recordingHooks(calls), QSize(1280, 800), *database);
    if (whileRunning) {
        QTRY_VERIFY(shell->onPage(MainLayout::Page::Login) && !shell->provider().isLoading());
        // Another program's write makes the worker read the pages afresh; then the disk fault.
        QVERIFY(FileDamage::writeFromAnotherProgram(path));
        QVERIFY(FileDamage::spoilIndexRoot(path, index, false));
        bool met = false;
        try {
            syncAwait(database->run([](QSqlDatabase& db) {
                return Sql::scalarInt(db, QStringLiteral("SELECT count(*) FROM folio_items WHERE reservation_id = ?"),
                                      {QStringLiteral("r-1")});
            }));
        } catch (const DatabaseError& error) {
            met = DatabaseErrors::damaged(error);
        }
        QVERIFY(met);
    }
    const QByteArray damaged = sha256(path);

    // The damaged-file page, with its choices, as at the start.
    QTRY_VERIFY(shell->onPage(MainLayout::Page::DatabaseError));
    DatabaseErrorView* page = LayoutProbe::databaseErrorView(shell->layout());
    QCOMPARE(page->titleLabel()->text(), QStringLiteral("No se puede abrir la base de datos"));
    QCOMPARE(page->reasonLabel()->text(), QStringLiteral("La base de datos está dañada."));
    QVERIFY(!page->retryButton()->isHidden());
    QVERIFY(!page->restoreButton()->isHidden());
    QVERIFY(!QFile::exists(stampPath()));

    // No write reaches the file, nor does the end stamp it.
    QVERIFY(writeRefusedAsDamaged(*database));
    shell.reset();
    database.reset();
    QCOMPARE(sha256(path), damaged);
    QVERIFY(!QFile::exists(stampPath()));
}

TAVELO_TEST(DamagedFileTest)
#include "DamagedFileTest.moc"
