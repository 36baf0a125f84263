/*
 * Destroys a loaded or loading store while one of its coroutines is stopped at a chosen wait, then
 * lets the wait end and looks at how the coroutine finishes. A hold on the worker or on the pool
 * decides where the coroutine stops. The order is the same in both tests: hold, start the
 * coroutine, reset the store, release, await the task. The tasks are owned by the test and not by
 * the store, so they can still be awaited after it is gone.
 */
#include "ProviderFixture.h"
#include "WorkHolds.h"

#include "support/TestRegistry.h"

#include <functional>

using namespace ProviderFixture;

namespace {

// Asks the database directly and not through a store, so it can be used after the store is
// destroyed.
std::optional<QString> storedHashOf(const QString& userId)
{
    return onDatabase([userId](QSqlDatabase& db) { return Queries::getUserPasswordHash(db, userId); });
}

} // namespace

// The store (with its parts) destroyed while one of its coroutines waits: once the wait ends,
// nothing of the store is touched (AddressSanitizer finds a read of freed memory in a build with
// it), the coroutine ends, and a write whose job had not been posted yet is not made and says so.
class StoreGoneDuringWaitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadStopsInEachPhase_data();
    void loadStopsInEachPhase();
    void writeStopsAfterItsWait_data();
    void writeStopsAfterItsWait();
};

void StoreGoneDuringWaitTest::loadStopsInEachPhase_data()
{
    QTest::addColumn<QString>("phase");
    QTest::newRow("the open and what signing in needs") << QStringLiteral("signIn");
    QTest::newRow("the day lists") << QStringLiteral("dayLists");
    QTest::newRow("the history read on the worker") << QStringLiteral("history");
    QTest::newRow("the stays put in order on the pool") << QStringLiteral("ordering");
}

// Stops the load in one phase, destroys the store there and expects the load to end without an
// exception. A new store must then load its reservations with the same peers.
void StoreGoneDuringWaitTest::loadStopsInEachPhase()
{
    QFETCH(QString, phase);
    Environment env;
    auto store = std::make_unique<TaveloProvider>(testDatabase(), env.peers.store());
    WorkerHold worker;
    PoolHold pool;
    bool held = false;
    if (phase == QLatin1String("signIn")) {
        worker.hold();
        held = true;
    } else if (phase == QLatin1String("dayLists")) {
        // The hold is set from inside the signal, so the sign-in phase runs freely and only the
        // work after it is stopped. The store is also the context object, so the connection ends
        // with it.
        connect(store.get(), &TaveloProvider::signInReady, store.get(), [&] {
            worker.hold();
            held = true;
        });
    } else {
        // Both remaining phases begin after firstScreensReady and differ in what is held: the
        // worker for the history, the pool for the ordering.
        connect(store.get(), &TaveloProvider::firstScreensReady, store.get(), [&] {
            if (phase == QLatin1String("history"))
                worker.hold();
            else
                pool.hold();
            held = true;
        });
    }
    auto load = store->loadAll();
    // Runs the event loop until the chosen phase is reached. The flag checked next shows that the
    // load is still under way when the store goes.
    QTRY_VERIFY(held);
    QVERIFY(store->isLoading());

    // The store must go before the releases; the other way round the load could finish first and
    // nothing would be tested.
    store.reset();
    worker.release();
    pool.release();
    syncAwait(std::move(load));
    // The worker goes on with the next store's jobs.
    QVERIFY(loadedStore(env.peers.store())->reservations().size() > 0);
}

void StoreGoneDuringWaitTest::writeStopsAfterItsWait_data()
{
    QTest::addColumn<QString>("write");
    QTest::newRow("a setting saved on the worker, then the vendor cloud asked") << QStringLiteral("tunnel");
    QTest::newRow("a password hashed on the pool") << QStringLiteral("password");
    QTest::newRow("a user's data and new password hashed on the pool") << QStringLiteral("user");
    QTest::newRow("a user's delete waiting for the user's earlier write") << QStringLiteral("delete");
}

void StoreGoneDuringWaitTest::writeStopsAfterItsWait()
{
    QFETCH(QString, write);
    Environment env;
    std::unique_ptr<TaveloProvider> store = loadedStore(env.peers.store());
    std::optional<UserModel> manager;
    std::optional<UserModel> administrator;
    // The users are copied out of the session, because the manager's id and name are still needed
    // after the store is destroyed.
    for (const UserModel& user : store->session().users()) {
        if (user.role == QLatin1String("manager"))
            manager = user;
        else if (user.role == QLatin1String("admin"))
            administrator = user;
    }
    QVERIFY(manager && administrator);
    store->session().loginAs(*administrator);
    const std::optional<QString> hashBefore = storedHashOf(manager->id);

    WorkerHold worker;
    PoolHold pool;
    // A QCoro task starts running when it is called, so each hold below is set before the call
    // that has to stop at it.
    std::vector<QCoro::Task<void>> tasks;
    std::optional<QCoro::Task<DeleteValidationResult>> deleting;
    const QString url = QStringLiteral("https://tunel.example.org");
    if (write == QLatin1String("tunnel")) {
        worker.hold();
        tasks.push_back(store->updateDetectedTunnelUrl(url));
    } else if (write == QLatin1String("password")) {
        pool.hold();
        tasks.push_back(store->session().setUserPassword(manager->id, QStringLiteral("Otra-Clave-2024")));
    } else if (write == QLatin1String("user")) {
        pool.hold();
        UserModel renamed = *manager;
        renamed.name = QStringLiteral("Gerente Nuevo");
        tasks.push_back(store->session().updateUser(renamed, QStringLiteral("Otra-Clave-2024")));
    } else {
        // Two writes for one user: the password change is stopped on the pool and the delete waits
        // behind it. Both must end, and both must report that they were not made.
        pool.hold();
        tasks.push_back(store->session().setUserPassword(manager->id, QStringLiteral("Otra-Clave-2024")));
        deleting = store->session().validateAndDeleteUser(*manager);
    }

    store.reset();
    worker.release();
    pool.release();
    QStringList outcomes;
    for (QCoro::Task<void>& task : tasks) {
        try {
            syncAwait(std::move(task));
            outcomes << QStringLiteral("done");
        } catch (const DatabaseClosedError&) {
            outcomes << QStringLiteral("not made");
        }
    }
    if (deleting) {
        try {
            syncAwait(std::move(*deleting));
            outcomes << QStringLiteral("done");
        } catch (const DatabaseClosedError&) {
            outcomes << QStringLiteral("not made");
        }
    }

    if (write == QLatin1String("tunnel")) {
        // Its job was posted before the store went: stored.
        QCOMPARE(outcomes, QStringList{QStringLiteral("done")});
        QCOMPARE(storedSetting(QStringLiteral("ai_detected_tunnel_url")), std::optional<QString>(url));
        return;
    }
    // One outcome is expected for each coroutine, so the delete case gives two entries of "not
    // made" and the password and user cases give one.
    QCOMPARE(outcomes, QStringList(qsizetype(tasks.size()) + (deleting ? 1 : 0), QStringLiteral("not made")));
    QCOMPARE(storedHashOf(manager->id), hashBefore);
    // Counting by id and old name covers two cases at once: a stored rename or a completed delete
    // would each give 0.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE id = ? AND name = ?"),
                    {manager->id, manager->name}),
             qint64(1));
}

TAVELO_TEST(StoreGoneDuringWaitTest)
#include "StoreGoneDuringWaitTest.moc"
