#include "ProviderFixture.h"
#include "WorkHolds.h"

#include "providers/ReservationSearch.h"
#include "support/TestRegistry.h"

#include <QFuture>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>

using namespace ProviderFixture;

namespace {

// Holds the database worker from the moment the day's lists are in until released, so that the
// rest of the history is read only then (its jobs queue behind the hold).
class HistoryHold {
public:
    explicit HistoryHold(TaveloProvider& store)
    {
        QObject::connect(&store, &TaveloProvider::firstScreensReady, &store, [this] { m_worker.hold(); });
    }
    void release() { m_worker.release(); }

private:
    WorkerHold m_worker;
};

// Keeps every thread of the pool busy until released: the load's steps that run there (putting the
// stays in order) wait, so that nothing the load reads replaces the store's lists meanwhile.
class BusyPool {
public:
    BusyPool() { m_pool.hold(); }
    void release() { m_pool.release(); }

private:
    PoolHold m_pool;
};

template <typename List>
qsizetype countOf(const List& list, const QString& id)
{
    return std::count_if(list.cbegin(), list.cend(), [&id](const auto& row) { return row.id == id; });
}

// Every job queued so far on the worker and the pool has ended and its answer has been handled.
void settleJobs()
{
    QThreadPool::globalInstance()->waitForDone();
    syncAwait(testDatabase().run([](QSqlDatabase&) { return 0; }));
    QCoreApplication::processEvents();
}

// Every stay (id, paid amount, status) and every payment id, in one sorted list: the store's lists
// against the file's rows.
QStringList linesOf(const DayRows<Reservation>& stays, const DayRows<Payment>& payments)
{
    QStringList lines;
    for (const Reservation& stay : stays)
        lines << QStringLiteral("stay %1 %2 %3").arg(stay.id, QString::number(stay.paidAmount, 'f', 2), stay.status);
    for (const Payment& payment : payments)
        lines << QStringLiteral("payment %1").arg(payment.id);
    lines.sort();
    return lines;
}

QStringList linesOfFile()
{
    QStringList lines = onDatabase([](QSqlDatabase& db) {
        QStringList found;
        QSqlQuery stays(db);
        stays.exec(QStringLiteral("SELECT id, paid_amount, status FROM reservations"));
        while (stays.next())
            found << QStringLiteral("stay %1 %2 %3")
                         .arg(stays.value(0).toString(), QString::number(stays.value(1).toDouble(), 'f', 2),
                              stays.value(2).toString());
        QSqlQuery payments(db);
        payments.exec(QStringLiteral("SELECT id FROM payments"));
        while (payments.next())
            found << QStringLiteral("payment %1").arg(payments.value(0).toString());
        return found;
    });
    lines.sort();
    return lines;
}

// A stay of `list` that the search index, following the list, does not name among its candidates
// for the stay's own code, guest name or phone: empty when it names them all.
QString stayTheIndexMisses(ReservationSearch& index, const DayRows<Reservation>& list)
{
    for (const Reservation& stay : list) {
        for (const QString& text : {stay.reservationCode, stay.guestName, stay.guestPhone}) {
            const std::optional<QList<ReservationSearch::Candidate>> candidates = index.candidates(text.toLower());
            if (candidates && std::none_of(candidates->cbegin(), candidates->cend(),
                                           [&stay](const ReservationSearch::Candidate& c) { return c.id == stay.id; }))
                return QStringLiteral("%1 (%2) for \"%3\"").arg(stay.reservationCode, stay.checkInDate, text);
        }
    }
    return QString();
}

} // namespace

class HistoryLoadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dayListsComeBeforeTheHistory();
    void writeWhileTheHistoryLoadsIsKeptOnce_data();
    void writeWhileTheHistoryLoadsIsKeptOnce();
    void overtakingLoadEndsEqualToTheFile_data();
    void overtakingLoadEndsEqualToTheFile();
    void searchIndexBuiltDuringTheLoadFollowsIt();
};

// The first screens' lists and figures are in (and announced) while the history is still held
// back; the complete lists replace them when it is read.
void HistoryLoadTest::dayListsComeBeforeTheHistory()
{
    Environment env;
    const qint64 stays = scalar(QStringLiteral("SELECT COUNT(*) FROM reservations"));
    const qint64 payments = scalar(QStringLiteral("SELECT COUNT(*) FROM payments"));
    const qint64 guests = scalar(QStringLiteral("SELECT COUNT(*) FROM guests"));
    QVERIFY(stays > 0);
    TaveloProvider store(testDatabase(), env.peers.store());
    HistoryHold hold(store);
    QSignalSpy firstScreens(&store, &TaveloProvider::firstScreensReady);
    QSignalSpy loaded(&store, &TaveloProvider::loaded);

    auto load = store.loadAll();
    QTRY_COMPARE(firstScreens.size(), 1);
    QVERIFY(store.isLoading());
    QVERIFY(store.firstScreensRead());
    QVERIFY(store.canSignIn());
    QCOMPARE(loaded.size(), 0);
    // What the dashboard and the rooms show is there; the history is not.
    QVERIFY(!store.rooms().isEmpty());
    QCOMPARE(store.guests().size(), guests);
    QVERIFY(!store.reservations().isEmpty());
    QVERIFY(store.reservations().size() <= stays);
    QVERIFY(!store.settings().values().isEmpty());

    hold.release();
    QTRY_VERIFY(!store.isLoading());
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(store.reservations().size(), stays);
    QCOMPARE(store.payments().size(), payments);
}

void HistoryLoadTest::writeWhileTheHistoryLoadsIsKeptOnce_data()
{
    QTest::addColumn<bool>("payment");
    QTest::newRow("a payment") << true;
    QTest::newRow("a stay cancelled") << false;
}

// A write stored after the history's read was queued is not in what that read brings, and its own
// reload went into the day's lists: it is read again into the complete lists, and shows once.
void HistoryLoadTest::writeWhileTheHistoryLoadsIsKeptOnce()
{
    QFETCH(bool, payment);
    Environment env;
    const qint64 payments = scalar(QStringLiteral("SELECT COUNT(*) FROM payments"));
    const qint64 stays = scalar(QStringLiteral("SELECT COUNT(*) FROM reservations"));
    TaveloProvider store(testDatabase(), env.peers.store());
    HistoryHold hold(store);

    auto load = store.loadAll();
    QTRY_VERIFY(store.firstScreensRead());
    QVERIFY(store.isLoading());
    std::optional<Reservation> stay;
    for (const Reservation& reservation : store.reservations()) {
        if (reservation.status != QLatin1String("cancelled") && reservation.status != QLatin1String("blocked"))
            stay = reservation;
    }
    QVERIFY(stay);

    // Queued behind the history's read, which therefore misses it; its reload is shown before the
    // history replaces the day's lists.
    BusyPool pool;
    QCoro::Task<void> write = payment ? store.addPayment(PaymentEntry{stay->id, QStringLiteral("USD Efectivo"),
                                                                      QStringLiteral("USD"), 12.5, 12.5, 1.0})
                                      : store.cancelOrUnblockReservation(*stay);
    hold.release();
    syncAwait(std::move(write));
    QVERIFY(store.isLoading());
    pool.release();
    QTRY_VERIFY(!store.isLoading());
    settleJobs();
    settleJobs();

    if (payment) {
        const QString id = syncAwait(testDatabase().run([](QSqlDatabase& db) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT id FROM payments ORDER BY rowid DESC LIMIT 1"));
            return query.exec() && query.next() ? query.value(0).toString() : QString();
        }));
        QCOMPARE(countOf(store.payments(), id), qsizetype(1));
        QCOMPARE(store.payments().size(), payments + 1);
    } else {
        QCOMPARE(countOf(store.reservations(), stay->id), qsizetype(1));
        const auto it = std::find_if(store.reservations().cbegin(), store.reservations().cend(),
                                     [&stay](const Reservation& r) { return r.id == stay->id; });
        QCOMPARE(it->status, QStringLiteral("cancelled"));
        QCOMPARE(store.reservations().size(), stays);
    }
}

void HistoryLoadTest::overtakingLoadEndsEqualToTheFile_data()
{
    QTest::addColumn<bool>("restore");
    QTest::newRow("a second load") << false;
    QTest::newRow("a restore") << true;
}

// A load (or a restore) asked for while the first load's history is still to be read takes over:
// the first stops, nothing says "loaded" or drops the loading flag before the newest has read it
// all, and a payment made meanwhile is in the store as it is in the file.
void HistoryLoadTest::overtakingLoadEndsEqualToTheFile()
{
    QFETCH(bool, restore);
    Environment env;
    const qint64 stays = scalar(QStringLiteral("SELECT COUNT(*) FROM reservations"));
    const QString backup = restore ? syncAwait(testDatabase().createDatabaseBackup(QStringLiteral("manual"))).filePath
                                   : QString();
    const QString stayId = onDatabase([](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.exec(QStringLiteral("SELECT id FROM reservations WHERE status NOT IN ('cancelled', 'blocked') LIMIT 1"));
        return query.next() ? query.value(0).toString() : QString();
    });
    QVERIFY(!stayId.isEmpty());
    TaveloProvider store(testDatabase(), env.peers.store());
    HistoryHold hold(store);
    QSignalSpy loaded(&store, &TaveloProvider::loaded);
    QSignalSpy signInReady(&store, &TaveloProvider::signInReady);
    qsizetype staysWhenLoaded = -1;
    connect(&store, &TaveloProvider::loaded, &store, [&] { staysWhenLoaded = store.reservations().size(); });
    int loadingEnded = 0;
    bool wasLoading = true;
    connect(&store, &TaveloProvider::changed, &store, [&] {
        if (wasLoading && !store.isLoading())
            ++loadingEnded;
        wasLoading = store.isLoading();
    });

    auto first = store.loadAll();
    QTRY_VERIFY(store.firstScreensRead());
    QVERIFY(store.isLoading());
    // Nothing the loads run on the pool ends until released.
    BusyPool pool;
    QCoro::Task<void> overtaking = restore ? store.restoreFromBackup(backup) : store.loadAll();
    hold.release();
    // The newer load has opened the file and read what signing in needs; a payment made now is
    // stored while it reads the rest.
    QTRY_COMPARE_WITH_TIMEOUT(signInReady.size(), 2, TestWaits::kCeilingMs);
    QVERIFY(store.isLoading());
    syncAwait(store.addPayment(
        PaymentEntry{stayId, QStringLiteral("USD Efectivo"), QStringLiteral("USD"), 7.25, 7.25, 1.0}));
    QVERIFY(store.isLoading());
    QCOMPARE(loaded.size(), 0);
    pool.release();
    syncAwait(std::move(overtaking));
    syncAwait(std::move(first));
    QVERIFY(!store.isLoading());
    settleJobs();
    settleJobs();

    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loadingEnded, 1);
    QCOMPARE(staysWhenLoaded, stays);
    QCOMPARE(linesOf(store.reservations(), store.payments()), linesOfFile());
    QVERIFY(scalar(QStringLiteral("SELECT COUNT(*) FROM payments WHERE reservation_id = ? AND amount_usd = 7.25"),
                   {stayId})
            == 1);
}

// The search index built from the day's lists while the history is read, with writes' reloads
// during its build and the complete list put in before the load tells of it: once it says it follows
// the store's list, it names every stay of that list, the history's included.
void HistoryLoadTest::searchIndexBuiltDuringTheLoadFollowsIt()
{
    Environment env;
    // Stays long past, more than the day's lists take, so that the history holds stays they lack.
    exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
        "INSERT INTO reservations (id, reservation_code, guest_id, guest_name, guest_phone, room_id, room_number, "
        "check_in_date, check_out_date, nights, adults, children, room_rate, total_amount, paid_amount, status, "
        "created_at, updated_at) "
        "SELECT printf('antigua-%03d', i), printf('HIST-2010-%03d', i), r.guest_id, printf('Huésped Antiguo %03d', i), "
        "printf('+58212%07d', i), r.room_id, r.room_number, date('2010-01-01', '+' || i || ' days'), "
        "date('2010-01-02', '+' || i || ' days'), 1, 1, 0, 10.0, 10.0, 0.0, 'checked_out', "
        "date('2010-01-01', '+' || i || ' days') || 'T12:00:00.000', "
        "date('2010-01-01', '+' || i || ' days') || 'T12:00:00.000' FROM n, (SELECT * FROM reservations LIMIT 1) AS r"));
    const QString stayId = onDatabase([](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.exec(QStringLiteral("SELECT id FROM reservations WHERE status = 'checked_in' LIMIT 1"));
        return query.next() ? query.value(0).toString() : QString();
    });
    QVERIFY(!stayId.isEmpty());
    // One thread in the pool: what the load and the index run there runs in the order it was asked for.
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const auto restoreThreads = qScopeGuard([threads] { QThreadPool::globalInstance()->setMaxThreadCount(threads); });

    TaveloProvider store(testDatabase(), env.peers.store());
    ReservationSearch& index = store.reservationIndex();
    HistoryHold hold(store);
    auto load = store.loadAll();
    QTRY_VERIFY(store.firstScreensRead());
    const qsizetype dayStays = store.reservations().size();
    // The history is read; putting it in order waits on the pool.
    BusyPool pool;
    hold.release();
    syncAwait(testDatabase().run([](QSqlDatabase&) { return 0; }));
    QVERIFY(store.isLoading());
    QCOMPARE(store.reservations().size(), dayStays);

    // Two payments: the first one's reload has the index built (after the history's ordering, on
    // the pool), the second one's comes while it is.
    int reloads = 0;
    connect(&store, &TaveloProvider::listChanged, &store, [&](StoreList which) {
        if (which == StoreList::Reservations && ++reloads == 1)
            QVERIFY(!index.candidates(QStringLiteral("hist")));
    });
    auto first = store.addPayment(PaymentEntry{stayId, QStringLiteral("USD Efectivo"), QStringLiteral("USD"), 5.0, 5.0, 1.0});
    auto second = store.addPayment(PaymentEntry{stayId, QStringLiteral("USD Efectivo"), QStringLiteral("USD"), 6.0, 6.0, 1.0});
    syncAwait(std::move(first));
    syncAwait(std::move(second));
    QTRY_COMPARE(reloads, 2);
    QVERIFY(store.isLoading());
    QSignalSpy built(&index, &ReservationSearch::built);
    pool.release();
    QTRY_COMPARE(built.size(), 1);
    QTRY_VERIFY(!store.isLoading());
    settleJobs();
    settleJobs();
    QVERIFY(store.reservations().size() > dayStays);

    QString missed = index.isReady() ? stayTheIndexMisses(index, store.reservations()) : QString();
    QVERIFY2(missed.isEmpty(), qPrintable(missed));
    // Asked again, it is built anew if it has to be.
    index.candidates(QStringLiteral("hist"));
    QTRY_VERIFY(index.isReady());
    missed = stayTheIndexMisses(index, store.reservations());
    QVERIFY2(missed.isEmpty(), qPrintable(missed));
}

TAVELO_TEST(HistoryLoadTest)
#include "HistoryLoadTest.moc"
