// The store's full load against a generated history (ten years at --size=1, forty at --size=4),
// beside two floors: the same rows read with bare prepared statements through Qt, and the full
// load's own statements stepped through SQLite's C API. The summary table printed first holds, per
// size, the figures kept in docs/performance.md; the google-benchmark runs follow (filter them
// away with --benchmark_filter=^$ for a short run).

#include "HistoryGenerator.h"

#include "bot/LocalBotApiRoutes.h"
#include "core/database/AppDatabase.h"
#include "core/database/Sql.h"
#include "core/platform/MemoryTuning.h"
#include "models/CashBook.h"
#include "models/CashRules.h"
#include "models/Clock.h"
#include "models/ReportFigures.h"
#include "models/ReportPeriod.h"
#include "providers/PaymentListModel.h"
#include "providers/StoreList.h"
#include "providers/StoreRequests.h"
#include "providers/StoreSettings.h"
#include "providers/TaveloProvider.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSqlDriver>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>
#include <exception>
#include <optional>

namespace {

void pumpUntil(const bool& done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

template <typename T>
T await(QCoro::Task<T> task)
{
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    auto runner = [](QCoro::Task<T> inner, bool& finished, std::optional<T>& out,
                     std::exception_ptr& failure) -> QCoro::Task<void> {
        try {
            out.emplace(co_await std::move(inner));
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    };
    auto running = runner(std::move(task), done, value, error);
    pumpUntil(done);
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

void await(QCoro::Task<void> task)
{
    bool done = false;
    std::exception_ptr error;
    auto runner = [](QCoro::Task<void> inner, bool& finished, std::exception_ptr& failure) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    };
    auto running = runner(std::move(task), done, error);
    pumpUntil(done);
    if (error)
        std::rethrow_exception(error);
}

// Peak resident memory of the process in MB since the last reset.
double peakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void resetPeakRss()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The full load's own statements, as it runs them: the two large tables in table order (it sorts
// indices, not rows), everything else as its queries ask.
const char* const kLoadStatements[] = {
    "SELECT * FROM properties LIMIT 1",
    "SELECT * FROM rooms ORDER BY room_number ASC",
    "SELECT * FROM room_types ORDER BY name ASC",
    "SELECT * FROM guests ORDER BY last_name ASC, first_name ASC",
    "SELECT COUNT(*) FROM reservations",
    "SELECT * FROM reservations",
    "SELECT COUNT(*) FROM payments",
    "SELECT * FROM payments",
    "SELECT key, value FROM app_settings",
    "SELECT COUNT(*) as cnt FROM invoices WHERE date = '2026-01-01'",
    "SELECT COUNT(DISTINCT phone) as cnt FROM whatsapp_bot_interactions WHERE date = '2026-01-01'",
    "SELECT * FROM users ORDER BY name ASC",
    "SELECT * FROM staff ORDER BY last_name ASC, first_name ASC",
    "SELECT * FROM services ORDER BY name ASC",
    "SELECT * FROM supplies ORDER BY name ASC",
    "SELECT * FROM products ORDER BY name ASC",
    "SELECT * FROM job_positions ORDER BY title ASC",
    "SELECT * FROM role_permissions ORDER BY role_name ASC",
    "SELECT * FROM seasons ORDER BY priority DESC, name ASC",
    "SELECT * FROM plan_items ORDER BY rowid",
    "SELECT * FROM plans ORDER BY name ASC",
    "SELECT * FROM rate_tariffs ORDER BY room_type_name ASC, plan_name ASC",
    "SELECT * FROM cash_closings ORDER BY created_at DESC",
};

// Steps every row of those statements and reads every column by its type, allocating nothing:
// the least any full load can cost on this file. Each value is taken once from the row and read
// from there, as the load's own copy of the rows does (one trip through the connection's lock per
// value instead of one per call).
qint64 readCApiFloor(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    qint64 touched = 0;
    for (const char* sql : kLoadStatements) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) != SQLITE_OK)
            continue;
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                sqlite3_value* value = sqlite3_column_value(statement, i);
                switch (sqlite3_value_type(value)) {
                case SQLITE_INTEGER:
                    touched += sqlite3_value_int64(value) != 0;
                    break;
                case SQLITE_FLOAT:
                    touched += sqlite3_value_double(value) != 0.0;
                    break;
                case SQLITE_TEXT:
                    touched += sqlite3_value_text(value) != nullptr;
                    touched += sqlite3_value_bytes(value);
                    break;
                case SQLITE_BLOB:
                    touched += sqlite3_value_bytes(value);
                    break;
                default:
                    break;
                }
            }
        }
        sqlite3_finalize(statement);
    }
    return touched;
}

QTemporaryDir* g_appData = nullptr;
int g_size = 1;

void prepareHistory(const QString& copyTo)
{
    g_appData = new QTemporaryDir();
    useBenchSandbox(g_appData->path());

    QElapsedTimer timer;
    timer.start();
    HistorySize size;
    size.guests *= g_size;
    size.reservationsPerRoom *= g_size;
    await(benchDatabase().database());
    const HistoryCounts counts =
        await(benchDatabase().run([size](QSqlDatabase& db) { return generateHistory(db, size); }));
    const QMap<QString, QString> settings{{QStringLiteral("rate_auto_sync"), QStringLiteral("0")}};
    await(benchDatabase().saveMultipleSettings(settings));
    if (!copyTo.isEmpty()) {
        QFile::remove(copyTo);
        await(benchDatabase().run(
            [copyTo](QSqlDatabase& db) { Sql::exec(db, QStringLiteral("VACUUM INTO ?"), {copyTo}); }));
    }
    std::printf("History %dx: %lld rooms, %lld guests, %lld reservations, %lld folio items, %lld payments "
                "(generated in %.1f s, file %.1f MB)\n",
                g_size, counts.rooms, counts.guests, counts.reservations, counts.folioItems, counts.payments,
                double(timer.elapsed()) / 1000.0,
                double(QFile(AppDatabase::getDatabasePath()).size()) / 1048576.0);
}

// Lets go of what the last load replaced: the store frees those lists a moment after the load
// (half a second, once the window has been rebuilt); that moment passes, then the pool is waited
// for.
void letReplacedGo()
{
    QEventLoop pause;
    QTimer::singleShot(700, &pause, &QEventLoop::quit);
    pause.exec();
    QThreadPool::globalInstance()->waitForDone();
}

// A full load as the user meets one (at start, after signing in or a restore): the lists the one
// before replaced have been freed meanwhile, as they are long before anyone reloads by hand.
void BM_LoadAll(benchmark::State& state)
{
    TaveloProvider store(benchDatabase(), benchPeers());
    await(store.loadAll()); // token, first open and caches out of the measurement
    resetPeakRss();
    for (auto _ : state) {
        await(store.loadAll());
        state.PauseTiming();
        letReplacedGo();
        state.ResumeTiming();
    }
    state.counters["reservations"] = double(store.reservations().size());
    state.counters["peak_rss_MB"] = peakRssMb();
    store.dispose();
}

struct Spread {
    double min = 0;
    double median = 0;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2]};
}

struct ColdFigures {
    double loadMs = 0;
    double peakMb = 0;
    double openMs = 0;
    // The floor stepped in the same process right after its load.
    double floorMs = 0;
};

// One cold load in a fresh process (this benchmark with --cold-load); nothing if it failed.
std::optional<ColdFigures> runColdLoad()
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--cold-load=") + g_appData->path(), QStringLiteral("--size=%1").arg(g_size)});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    if (!child.waitForFinished(300000) || child.exitCode() != 0)
        return std::nullopt;
    // "<load ms> <peak MB> <open ms> <floor ms>" on its last line.
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    if (figures.size() != 4)
        return std::nullopt;
    return ColdFigures{figures.at(0).toDouble(), figures.at(1).toDouble(), figures.at(2).toDouble(),
                       figures.at(3).toDouble()};
}

// The program's first load: a fresh process (this one, with --cold-load) opens the file and loads
// once, with an empty heap that every list grows. Timed by that process from the call until the
// load has ended; its peak resident memory, the median time of opening the file (`open_ms`,
// before the load, its integrity check included) and the two together (`with_open_ms`, what the
// program's start waits for) are reported beside.
void BM_LoadAllCold(benchmark::State& state)
{
    double peak = 0;
    std::vector<double> opens, withOpen, toOwnFloor;
    for (auto _ : state) {
        const std::optional<ColdFigures> cold = runColdLoad();
        if (!cold) {
            state.SkipWithError("the cold load's process failed");
            break;
        }
        state.SetIterationTime(cold->loadMs / 1000.0);
        peak = std::max(peak, cold->peakMb);
        opens.push_back(cold->openMs);
        withOpen.push_back(cold->openMs + cold->loadMs);
        if (cold->floorMs > 0)
            toOwnFloor.push_back(cold->loadMs / cold->floorMs);
    }
    state.counters["peak_rss_MB"] = peak;
    if (!opens.empty()) {
        state.counters["open_ms"] = spreadOf(opens).median;
        state.counters["with_open_ms"] = spreadOf(withOpen).median;
    }
    if (!toOwnFloor.empty())
        state.counters["own_floor_ratio"] = spreadOf(toOwnFloor).median;
}

// What --cold-load runs: one full load in this fresh process, on the history in `appData`. The
// file is opened first (its checks read the whole file once) and timed apart, so that the load is
// the same work BM_LoadAll times on an open file. The floor is stepped once after the load, on the
// same worker thread: each of this machine's processors keeps a speed of its own, and a thread
// stays on the one it started on, so a floor taken in another process may have run at the other
// speed.
int coldLoad(const QString& appData)
{
    useBenchSandbox(appData);
    TaveloProvider store(benchDatabase(), benchPeers());
    QElapsedTimer timer;
    timer.start();
    await(benchDatabase().open());
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    await(store.loadAll());
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const double peakMb = peakRssMb();
    timer.restart();
    await(benchDatabase().run([](QSqlDatabase& db) { return readCApiFloor(db); }));
    const double floorMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%.1f %.1f %.1f %.1f\n", ms, peakMb, openMs, floorMs);
    std::fflush(stdout);
    store.dispose();
    await(benchDatabase().close());
    return store.loadFailure() ? 1 : 0;
}

// Loads back to back: each one runs while the pool still frees the lists the one before replaced
// (both contend for the one heap), which no user waits through.
void BM_LoadAllBackToBack(benchmark::State& state)
{
    TaveloProvider store(benchDatabase(), benchPeers());
    await(store.loadAll());
    for (auto _ : state)
        await(store.loadAll());
    store.dispose();
}

// One query per database job, as a screen that reads a single list would.
template <typename F> auto onWorker(F fn)
{
    return benchDatabase().run(std::move(fn));
}

void BM_LoadThroughGetters(benchmark::State& state)
{
    auto load = []() -> QCoro::Task<qsizetype> {
        AppDatabase& db = benchDatabase();
        qsizetype rows = 0;
        rows += (co_await onWorker([](QSqlDatabase& d) { return Queries::getProperty(d); })) ? 1 : 0;
        rows += (co_await onWorker([](QSqlDatabase& d) { return Queries::getRooms(d); })).size();
        rows += (co_await onWorker([](QSqlDatabase& d) { return Queries::getRoomTypes(d); })).size();
        rows += (co_await onWorker([](QSqlDatabase& d) { return Queries::getGuests(d); })).size();
        rows += (co_await onWorker([](QSqlDatabase& d) {
                    return Queries::getReservations(d, QString(), QStringLiteral("all"));
                })).size();
        rows += (co_await onWorker([](QSqlDatabase& d) { return Queries::getPayments(d); })).size();
        rows += (co_await db.getAllSettings()).size();
        rows += (co_await onWorker([](QSqlDatabase& d) { return Queries::getUsers(d); })).size();
        rows += (co_await onWorker([](QSqlDatabase& d) { return Queries::getStaffList(d); })).size();
        rows += (co_await onWorker([](QSqlDatabase& d) { return Queries::getServices(d); })).size();
        rows += (co_await onWorker([](QSqlDatabase& d) { return Queries::getSupplies(d); })).size();
        rows += (co_await onWorker([](QSqlDatabase& d) { return Queries::getProducts(d); })).size();
        rows += (co_await onWorker([](QSqlDatabase& d) { return Queries::getJobPositions(d); })).size();
        rows += (co_await onWorker([](QSqlDatabase& d) { return Queries::getRolePermissions(d); })).size();
        rows += (co_await onWorker([](QSqlDatabase& d) { return Queries::getSeasons(d); })).size();
        rows += (co_await onWorker([](QSqlDatabase& d) { return Queries::getPlans(d); })).size();
        rows += (co_await onWorker([](QSqlDatabase& d) { return Queries::getRateTariffs(d); })).size();
        rows += (co_await onWorker([](QSqlDatabase& d) { return Queries::getCashClosings(d); })).size();
        co_return rows;
    };
    resetPeakRss();
    for (auto _ : state)
        benchmark::DoNotOptimize(await(load()));
    state.counters["peak_rss_MB"] = peakRssMb();
}

void BM_FloorCApi(benchmark::State& state)
{
    for (auto _ : state) {
        const qint64 touched = await(benchDatabase().run([](QSqlDatabase& db) { return readCApiFloor(db); }));
        benchmark::DoNotOptimize(touched);
    }
}

// ---- Summary --------------------------------------------------------------------------------

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Time the UI thread spends working (in `start`, then in every event it handles) until `done`.
double uiThreadMs(const std::function<void()>& start, const bool& done)
{
    QElapsedTimer timer;
    timer.start();
    start();
    double busy = msSince(timer);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 30000) {
        timer.restart();
        if (dispatcher->processEvents(QEventLoop::AllEvents))
            busy += msSince(timer);
    }
    return busy;
}

void printSummary(int runs)
{
    std::vector<double> load, floor, peak, payment, filter, search, figures;
    TaveloProvider store(benchDatabase(), benchPeers());
    await(store.loadAll()); // token, first open and caches out of the measurement
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        await(benchDatabase().run([](QSqlDatabase& db) { return readCApiFloor(db); }));
        floor.push_back(msSince(timer));

        resetPeakRss();
        timer.restart();
        await(store.loadAll());
        load.push_back(msSince(timer));
        peak.push_back(peakRssMb());
    }

    const QString stayId = store.reservations().at(store.reservations().size() / 2).id;
    bool notified = false;
    QObject::connect(&store, &TaveloProvider::changed, &store, [&notified] { notified = true; });
    bool narrowed = false;
    QObject::connect(&store, &TaveloProvider::listChanged, &store, [&narrowed](StoreList list) {
        if (list == StoreList::DirectoryReservations)
            narrowed = true;
    });
    const QStringList filters{QStringLiteral("cancelled"), QStringLiteral("confirmed"), QStringLiteral("checked_out")};
    const QStringList searches{QStringLiteral("RES-2019"), QStringLiteral("Pérez 4"), QStringLiteral("H01")};
    for (int i = 0; i < runs; ++i) {
        PaymentEntry entry{stayId, QStringLiteral("USD Efectivo"), QStringLiteral("USD"), 10.0, 10.0, 1.0};
        notified = false;
        QElapsedTimer timer;
        timer.start();
        await(store.addPayment(entry));
        if (notified)
            payment.push_back(msSince(timer));

        narrowed = false;
        filter.push_back(uiThreadMs([&] { store.setReservationFilter(filters.at(i % 3)); }, narrowed));
        narrowed = false;
        uiThreadMs([&] { store.setReservationFilter(QStringLiteral("all")); }, narrowed);
        narrowed = false;
        search.push_back(uiThreadMs([&] { store.setReservationSearch(searches.at(i % 3)); }, narrowed));
        narrowed = false;
        uiThreadMs([&] { store.setReservationSearch(QString()); }, narrowed);

        timer.restart();
        int sum = store.figures().todayCheckInsCount() + store.figures().todayCheckOutsCount() +
                  store.figures().todayDoorReservationsCount() + store.figures().todayBotReservationsCount() +
                  store.figures().todayDoorPreReservationsCount() + store.figures().todayBotPreReservationsCount() +
                  store.figures().todayWhatsappBotContactsCount() + store.figures().occupiedRooms() +
                  store.figures().availableRooms();
        sum +=
            int(store.figures().todayIncomeUsd() + store.figures().todayIncomeVes() + store.figures().occupancyRate());
        benchmark::DoNotOptimize(sum);
        figures.push_back(msSince(timer));
    }
    store.dispose();

    const Spread l = spreadOf(load), f = spreadOf(floor), p = spreadOf(peak), pay = spreadOf(payment),
                 fi = spreadOf(filter), se = spreadOf(search), fg = spreadOf(figures);
    std::printf("\nSummary %dx (min / median of %d runs, ms unless noted)\n", g_size, runs);
    std::printf("| size | loadAll | C-API floor | ratio (median) | peak RSS MB | payment to notice | filter change (UI) "
                "| search keystroke (UI) | day's figures (UI) |\n");
    std::printf("| %dx | %.0f / %.0f | %.0f / %.0f | %.2f | %.0f | %.1f / %.1f | %.2f / %.2f | %.2f / %.2f | "
                "%.3f / %.3f |\n",
                g_size, l.min, l.median, f.min, f.median, l.median / f.median, p.median, pay.min, pay.median, fi.min,
                fi.median, se.min, se.median, fg.min, fg.median);
    std::fflush(stdout);
}

// The floor, the warm reload (as BM_LoadAll, letting go between loads as it does) and the cold
// first load (as BM_LoadAllCold), one after the other in each run, so that each ratio compares
// figures of the same moments: the machine's speed moves between runs, and between benchmark
// lines far more.
void printLoadRatios(int runs)
{
    std::vector<double> floor, warm, cold, coldWithOpen, coldToOwnFloor;
    TaveloProvider store(benchDatabase(), benchPeers());
    await(store.loadAll());
    for (int i = 0; i < runs; ++i) {
        letReplacedGo();
        QElapsedTimer timer;
        timer.start();
        await(benchDatabase().run([](QSqlDatabase& db) { return readCApiFloor(db); }));
        floor.push_back(msSince(timer));
        timer.restart();
        await(store.loadAll());
        warm.push_back(msSince(timer));
        letReplacedGo();
        const std::optional<ColdFigures> coldLoad = runColdLoad();
        if (!coldLoad) {
            std::printf("\nFull load %dx: the cold load's process failed\n", g_size);
            store.dispose();
            return;
        }
        cold.push_back(coldLoad->loadMs);
        coldWithOpen.push_back(coldLoad->openMs + coldLoad->loadMs);
        if (coldLoad->floorMs > 0)
            coldToOwnFloor.push_back(coldLoad->loadMs / coldLoad->floorMs);
    }
    store.dispose();
    const Spread f = spreadOf(floor), w = spreadOf(warm), c = spreadOf(cold), co = spreadOf(coldWithOpen);
    const Spread own = coldToOwnFloor.empty() ? Spread{} : spreadOf(coldToOwnFloor);
    std::printf("\nFull load %dx against the floor, interleaved (min / median of %d runs, ms)\n", g_size, runs);
    std::printf("| size | C-API floor | warm reload | cold first load | cold first load with the open "
                "| warm / floor (median) | cold / floor (median) | cold / its process's floor (min / median) |\n");
    std::printf("| %dx | %.0f / %.0f | %.0f / %.0f | %.0f / %.0f | %.0f / %.0f | %.2f | %.2f | %.2f / %.2f |\n",
                g_size, f.min, f.median, w.min, w.median, c.min, c.median, co.min, co.median, w.median / f.median,
                c.median / f.median, own.min, own.median);
    std::fflush(stdout);
}

// A booking from each door on the generated history: the desk's create of a named room and an
// outside booking that brings its guest and leaves the room to the write, each from the call to
// the store's notice; and the local API's answer to one availability request.
void printBookingFigures(int runs)
{
    std::vector<double> desk, outside, availability;
    TaveloProvider store(benchDatabase(), benchPeers());
    await(store.loadAll());
    bool notified = false;
    QObject::connect(&store, &TaveloProvider::changed, &store, [&notified] { notified = true; });
    QDate last = Clock::today();
    for (const Reservation& stay : store.reservations())
        last = std::max(last, QDate::fromString(stay.checkOutDate.left(10), Qt::ISODate));
    const QList<Room> rooms = store.rooms();
    const Guest guest = store.guests().first();
    for (int i = 0; i < runs; ++i) {
        NewReservation request;
        request.guest = guest;
        request.room = rooms.at(i % rooms.size());
        request.checkIn = QDateTime(last.addDays(10 + 3 * i), QTime(0, 0));
        request.checkOut = request.checkIn.addDays(2);
        request.adults = 2;
        request.roomRate = 60.0;
        notified = false;
        QElapsedTimer timer;
        timer.start();
        await(store.createReservation(request));
        if (notified)
            desk.push_back(msSince(timer));

        NewBooking booking;
        NewGuest newGuest;
        newGuest.firstName = QStringLiteral("Banco");
        newGuest.lastName = QStringLiteral("Prueba %1").arg(i);
        newGuest.documentNumber = QString::number(90000000 + i);
        booking.newGuest = newGuest;
        booking.checkIn = request.checkIn.date();
        booking.checkOut = request.checkOut.date();
        booking.adults = 2;
        BookingStay stay;
        stay.candidates = rooms;
        booking.stays = {stay};
        booking.roomTypes = store.roomTypes();
        booking.tariffs = store.catalogues().rateTariffs();
        notified = false;
        timer.restart();
        await(store.book(booking));
        if (notified)
            outside.push_back(msSince(timer));

        LocalBotApi::Request ask;
        ask.method = "GET";
        ask.path = QStringLiteral("/api/v1/availability");
        ask.query.addQueryItem(QStringLiteral("check_in"), last.addDays(5).toString(Qt::ISODate));
        ask.query.addQueryItem(QStringLiteral("check_out"), last.addDays(7).toString(Qt::ISODate));
        ask.query.addQueryItem(QStringLiteral("token"), store.settings().aiBotApiToken());
        timer.restart();
        const LocalBotApi::Answer answer = await(LocalBotApi::handle(ask, QPointer<TaveloProvider>(&store)));
        if (answer.status == 200)
            availability.push_back(msSince(timer));
    }
    store.dispose();
    if (desk.empty() || outside.empty() || availability.empty()) {
        std::printf("\nBooking %dx: a measurement did not complete\n", g_size);
        return;
    }
    const Spread d = spreadOf(desk), o = spreadOf(outside), a = spreadOf(availability);
    std::printf("\nBooking %dx (min / median of %d runs, ms)\n", g_size, runs);
    std::printf("| size | desk create to notice | outside booking to notice | availability, one request |\n");
    std::printf("| %dx | %.1f / %.1f | %.1f / %.1f | %.2f / %.2f |\n", g_size, d.min, d.median, o.min, o.median,
                a.min, a.median);
    std::fflush(stdout);
}

// What the cash book computes when it is shown: the totals over every payment and the rows that
// a first screenful of the list asks its model for.
void BM_CashBookShown(benchmark::State& state)
{
    TaveloProvider store(benchDatabase(), benchPeers());
    await(store.loadAll());
    for (auto _ : state) {
        const CashBook::Totals totals = CashBook::totals(store.payments());
        benchmark::DoNotOptimize(CashBook::approxText(totals, store.exchangeRate()));
        for (const CashBook::MethodTotal& method : totals.methods)
            benchmark::DoNotOptimize(CashBook::chipText(method, store.exchangeRate()));
        PaymentListModel model(store);
        for (int row = 0; row < std::min(12, model.rowCount()); ++row) {
            const QModelIndex index = model.index(row, 0);
            for (int role = PaymentListModel::DateRole; role <= PaymentListModel::RateRole; ++role)
                benchmark::DoNotOptimize(index.data(role));
        }
    }
    state.counters["payments"] = double(store.payments().size());
    store.dispose();
}

// Every figure of the report tabs and of the printed report for "Este Mes" on the last month of
// the history.
void BM_ReportTabsThisMonth(benchmark::State& state)
{
    TaveloProvider store(benchDatabase(), benchPeers());
    await(store.loadAll());
    QDate last = QDate(2016, 1, 1);
    for (const Payment& payment : store.payments())
        last = std::max(last, QDate::fromString(payment.date.left(10), Qt::ISODate));
    const ReportPeriod period = ReportPeriod::fromPreset(QStringLiteral("month"), last);
    qsizetype inPeriod = 0;
    for (auto _ : state) {
        const QList<Payment> payments =
            CashRules::paymentsInPeriod(store.payments(), period.startText(), period.endText());
        inPeriod = payments.size();
        benchmark::DoNotOptimize(CashRules::sum(payments, store.exchangeRate()));
        benchmark::DoNotOptimize(ReportFigures::sales(payments, store.exchangeRate(), store.settings().invoiceTaxRateIva()));
        benchmark::DoNotOptimize(ReportFigures::occupancy(store.rooms(), store.reservations()));
        benchmark::DoNotOptimize(
            ReportFigures::guests(store.guests(), store.reservations(), period.startText(), period.endText()));
        benchmark::DoNotOptimize(ReportFigures::generalReport(payments, store.rooms(), store.exchangeRate()));
    }
    state.counters["period_payments"] = double(inPeriod);
    store.dispose();
}

} // namespace

BENCHMARK(BM_FloorCApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CashBookShown)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ReportTabsThisMonth)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_LoadAll)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LoadAllCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_LoadAllBackToBack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LoadThroughGetters)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv)
{
    // Measured as the program runs.
    MemoryTuning::keepLargeBlocksInHeap();
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    QCoreApplication app(argc, argv);
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith(QStringLiteral("--cold-load=")))
            return coldLoad(argument.mid(12));
    }
    benchmark::Initialize(&argc, argv);
    // --history-copy=<file> keeps a copy of the generated database for profiling by hand;
    // --size=<1|2|4> scales the guests and the stays; --runs=<n> sets the summary's runs (5).
    QString copyTo;
    int runs = 5;
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith(QStringLiteral("--history-copy=")))
            copyTo = argument.mid(15);
        else if (argument.startsWith(QStringLiteral("--size=")))
            g_size = std::max(1, argument.mid(7).toInt());
        else if (argument.startsWith(QStringLiteral("--runs=")))
            runs = std::max(1, argument.mid(7).toInt());
    }
    prepareHistory(copyTo);
    printSummary(runs);
    printLoadRatios(runs);
    printBookingFigures(runs);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    await(benchDatabase().close());
    delete g_appData;
    return 0;
}
