// The local bot API under load on a generated history: availability answered to 1 and to 20
// concurrent clients (threads with blocking sockets in a separate process, a new connection per
// request, as bots connect), with the latency figures and the longest stall of the event loop
// that the front desk runs on meanwhile; then bookings posted by 1 and by 20 concurrent clients
// (each a night of its own, so that every one is stored), with the resident memory after them.
// Usage: tavelo_api_bench [--size=1|2|4] [--requests=N] [--bookings=N]
// Lines printed:
//   availability <size>x clients=<n> requests=<m> p50=<ms> p99=<ms> max=<ms> req/s=<r> ui-stall-max=<ms>
//   bookings <size>x clients=<n> bookings=<m> p50=<ms> p99=<ms> max=<ms> bookings/s=<r> ui-stall-max=<ms>
//   rss_mb <size>x after=<loaded|bookings clients=n|quiet> rss=<MB>
//   ui_cpu_ms <size>x per_booking=<ms> clients=1 bookings=<m>
//   search <size>x query=<text> p50=<ms> p99=<ms> max=<ms> ui-stall-max=<ms> answer=<index|list>
//   rss_mb <size>x after=search_index rss=<MB>   (the searches' index built and asked)

#include "HistoryGenerator.h"

#include "bot/LocalBotApiService.h"
#include "core/database/AppDatabase.h"
#include "core/platform/MemoryTuning.h"
#include "providers/ReservationSearch.h"
#include "providers/TaveloProvider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDate>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

#include <ctime>
#include <unistd.h>

namespace {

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
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

void await(QCoro::Task<void> task)
{
    auto wrapped = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    await(wrapped(std::move(task)));
}

struct Figures {
    double p50 = 0, p99 = 0, max = 0, perSecond = 0, stallMax = 0;
    int failures = -1;
};

// The clients run in a process of their own (tavelo_api_load, beside this program), as the bot's
// agent and the tunnel do: threads of this process would share its heap, and its locks, with the
// server's threads and the event loop being measured.
Figures run(quint16 port, const QString& token, const QString& target, int clients, int requests,
            const QString& firstNight = QString(), bool heartbeat = true)
{
    // The event loop's heartbeat: a 1 ms timer whose longest gap, less its period, is the
    // longest time the front desk could not have reacted.
    QElapsedTimer beat;
    beat.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer heart;
    heart.setTimerType(Qt::PreciseTimer);
    heart.setInterval(1);
    QObject::connect(&heart, &QTimer::timeout, [&] {
        const qint64 now = beat.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });

    QProcess load;
    load.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QString::number(port), QString::number(clients), QString::number(requests), target};
    if (!firstNight.isEmpty())
        arguments << firstNight;
    load.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tavelo_api_load"), arguments);
    Figures figures;
    if (!load.waitForStarted())
        return figures;
    load.write(token.toUtf8() + '\n');
    load.closeWriteChannel();
    last = beat.nsecsElapsed();
    if (heartbeat)
        heart.start();
    // Between events the loop sleeps, as the program's does; the heartbeat and the end of the
    // clients' process wake it.
    while (load.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    heart.stop();
    const QByteArray line = load.readAllStandardOutput();
    if (load.exitStatus() != QProcess::NormalExit || load.exitCode() != 0
        || std::sscanf(line.constData(), "p50=%lf ms p99=%lf ms max=%lf ms req/s=%lf failures=%d", &figures.p50,
                       &figures.p99, &figures.max, &figures.perSecond, &figures.failures)
               != 5) {
        std::fprintf(stderr, "tavelo_api_load failed: %s\n", line.constData());
        figures.failures = -1;
    }
    figures.stallMax = std::max(0.0, double(longest) / 1e6 - 1.0);
    return figures;
}

// The CPU time the calling thread (the event loop's) has used.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The process's resident memory.
double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0.0;
}

// Lets the event loop run for `ms` (the store's own timers, the pool's frees).
void idle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepLargeBlocksInHeap();
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    QCoreApplication app(argc, argv);
    int size = 1;
    int requests = 400;
    int bookings = 100;
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith(QStringLiteral("--size=")))
            size = std::max(1, argument.mid(7).toInt());
        else if (argument.startsWith(QStringLiteral("--requests=")))
            requests = std::max(1, argument.mid(11).toInt());
        else if (argument.startsWith(QStringLiteral("--bookings=")))
            bookings = std::max(1, argument.mid(11).toInt());
    }

    QTemporaryDir appData;
    useBenchSandbox(appData.path());
    HistorySize history;
    history.guests *= size;
    history.reservationsPerRoom *= size;
    await(benchDatabase().database());
    const HistoryCounts counts =
        await(benchDatabase().run([history](QSqlDatabase& db) { return generateHistory(db, history); }));
    // No tunnel, no rate fetch, no telemetry to the vendor: the API alone is measured.
    const QMap<QString, QString> settings{
        {QStringLiteral("rate_auto_sync"), QStringLiteral("0")},
        {QStringLiteral("ai_agent_enabled"), QStringLiteral("false")},
        {QStringLiteral("cloud_api_url"), QStringLiteral("http://127.0.0.1:9")},
    };
    await(benchDatabase().saveMultipleSettings(settings));

    TaveloProvider store(benchDatabase(), benchPeers());
    await(store.loadAll());
    const QString token = await(store.settings().ensureAiBotApiToken());
    LocalBotApiService service(benchLocalApi(), nullptr);
    await(service.start(false, store));
    const auto port = static_cast<quint16>(service.port());
    std::printf("History %dx: %lld rooms, %lld reservations; API on 127.0.0.1:%u\n", size, counts.rooms,
                counts.reservations, port);

    // Dates from today on: the API refuses a stay that starts before today.
    const QDate asked = QDate::currentDate().addDays(10);
    const QString target = QStringLiteral("/api/v1/availability?check_in=%1&check_out=%2&adults=2")
                               .arg(asked.toString(Qt::ISODate), asked.addDays(3).toString(Qt::ISODate));
    run(port, token, target, 4, 40); // warm-up
    for (const int clients : {1, 20}) {
        const Figures f = run(port, token, target, clients, requests);
        std::printf("availability %dx clients=%d requests=%d p50=%.2f ms p99=%.2f ms max=%.2f ms req/s=%.0f "
                    "ui-stall-max=%.2f ms failures=%d\n",
                    size, clients, requests, f.p50, f.p99, f.max, f.perSecond, f.stallMax, f.failures);
        std::fflush(stdout);
    }

    // Bookings: each request a night of its own from a day after the history's last, one adult.
    idle(3000);
    std::printf("rss_mb %dx after=loaded rss=%.1f\n", size, residentMb());
    const QString booked = QStringLiteral("/api/v1/reservations");
    QDate firstNight = QDate::currentDate().addDays(30);
    for (const int clients : {1, 20}) {
        const Figures f = run(port, token, booked, clients, bookings, firstNight.toString(Qt::ISODate));
        firstNight = firstNight.addDays(bookings);
        std::printf("bookings %dx clients=%d bookings=%d p50=%.2f ms p99=%.2f ms max=%.2f ms bookings/s=%.1f "
                    "ui-stall-max=%.2f ms failures=%d\n",
                    size, clients, bookings, f.p50, f.p99, f.max, f.perSecond, f.stallMax, f.failures);
        std::printf("rss_mb %dx after=bookings clients=%d rss=%.1f\n", size, clients, residentMb());
        std::fflush(stdout);
    }
    // The store gives the heap's free pages back once it has been quiet for a moment.
    idle(4000);
    std::printf("rss_mb %dx after=quiet rss=%.1f\n", size, residentMb());
    std::fflush(stdout);

    // One booking's work on the event loop's thread (the API's answer, the write's reload into the
    // lists, the new guest put in): one client, no heartbeat, the thread's CPU time over the run.
    {
        const double cpu0 = threadCpuMs();
        const Figures f = run(port, token, booked, 1, bookings, firstNight.toString(Qt::ISODate), false);
        firstNight = firstNight.addDays(bookings);
        idle(500);
        std::printf("ui_cpu_ms %dx per_booking=%.3f clients=1 bookings=%d failures=%d\n", size,
                    (threadCpuMs() - cpu0) / bookings, bookings, f.failures);
        std::fflush(stdout);
    }

    // The reservation search: a text no stay holds, a guest's name and a code's year. A search has
    // the store's index built; it is asked again until the index follows the list, and only then
    // are the figures taken.
    const QString probe = QStringLiteral("/api/v1/reservations?query=nadie-zq");
    while (!store.reservationIndex().isReady()) {
        run(port, token, probe, 1, 1);
        QElapsedTimer waited;
        waited.start();
        while (!store.reservationIndex().isReady() && waited.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    for (const char* query : {"nadie-zq", "gonz", "res-2019"}) {
        const Figures f = run(port, token, QStringLiteral("/api/v1/reservations?query=") + QLatin1String(query), 1,
                              std::min(requests, 200));
        // Whether the index named the stays to check, or the list was looked through.
        const bool fromIndex = store.reservationIndex().candidates(QString::fromLatin1(query)).has_value();
        std::printf("search %dx query=%s p50=%.2f ms p99=%.2f ms max=%.2f ms ui-stall-max=%.2f ms failures=%d "
                    "answer=%s\n",
                    size, query, f.p50, f.p99, f.max, f.stallMax, f.failures, fromIndex ? "index" : "list");
        std::fflush(stdout);
    }
    idle(4000);
    std::printf("rss_mb %dx after=search_index rss=%.1f\n", size, residentMb());
    std::fflush(stdout);
    await(benchDatabase().close());
    return 0;
}
