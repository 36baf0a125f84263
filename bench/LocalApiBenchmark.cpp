// The local bot API under load on a generated history: availability answered to 1 and to 20
// concurrent clients (each client its own thread with blocking sockets, a new connection per
// request, as bots connect), with the latency figures and the longest stall of the event loop
// that the front desk runs on meanwhile. Usage: tavelo_api_bench [--size=1|2|4] [--requests=N]
// Lines printed:
//   availability <size>x clients=<n> requests=<m> p50=<ms> p99=<ms> max=<ms> req/s=<r> ui-stall-max=<ms>

#include "HistoryGenerator.h"

#include "bot/LocalBotApiService.h"
#include "core/database/AppDatabase.h"
#include "core/platform/MemoryTuning.h"
#include "providers/TaveloProvider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// One GET on a fresh connection; the milliseconds it took, or a negative value on failure.
double timedGet(quint16 port, const std::string& request)
{
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    if (::send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return -1;
    }
    // "Connection: close": the answer ends when the server closes.
    std::string answer;
    char buffer[65536];
    ssize_t count = 0;
    while ((count = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<size_t>(count));
    ::close(fd);
    if (answer.compare(0, 12, "HTTP/1.1 200") != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
    double p50 = 0, p99 = 0, max = 0, perSecond = 0, stallMax = 0;
    int failures = 0;
};

Figures run(quint16 port, const std::string& request, int clients, int requests)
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

    std::vector<std::vector<double>> times(static_cast<size_t>(clients));
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    std::atomic<int> finished{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            while (next.fetch_add(1) < requests) {
                const double ms = timedGet(port, request);
                if (ms < 0)
                    ++failures;
                else
                    times[static_cast<size_t>(c)].push_back(ms);
            }
            ++finished;
        });
    }
    last = beat.nsecsElapsed();
    heart.start();
    while (finished.load() < clients)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    heart.stop();
    for (std::thread& thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<double> all;
    for (const auto& list : times)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    Figures figures;
    figures.failures = failures.load();
    if (!all.empty()) {
        figures.p50 = all[all.size() / 2];
        figures.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
        figures.max = all.back();
        figures.perSecond = double(all.size()) / seconds;
    }
    figures.stallMax = std::max(0.0, double(longest) / 1e6 - 1.0);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepLargeBlocksInHeap();
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    QCoreApplication app(argc, argv);
    int size = 1;
    int requests = 400;
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith(QStringLiteral("--size=")))
            size = std::max(1, argument.mid(7).toInt());
        else if (argument.startsWith(QStringLiteral("--requests=")))
            requests = std::max(1, argument.mid(11).toInt());
    }

    QTemporaryDir appData;
    useBenchSandbox(appData.path());
    HistorySize history;
    history.guests *= size;
    history.reservationsPerRoom *= size;
    const HistoryCounts counts =
        await(AppDatabase::instance().run([history](QSqlDatabase& db) { return generateHistory(db, history); }));
    // No tunnel, no rate fetch, no telemetry to the vendor: the API alone is measured.
    const QMap<QString, QString> settings{
        {QStringLiteral("rate_auto_sync"), QStringLiteral("0")},
        {QStringLiteral("ai_agent_enabled"), QStringLiteral("false")},
        {QStringLiteral("cloud_api_url"), QStringLiteral("http://127.0.0.1:9")},
    };
    await(AppDatabase::instance().saveMultipleSettings(settings));

    TaveloProvider store;
    await(store.loadAll());
    const QString token = await(store.ensureAiBotApiToken());
    auto& service = LocalBotApiService::instance();
    service.setPortRange(0, 0);
    await(service.start(false, store));
    const auto port = static_cast<quint16>(service.port());
    std::printf("History %dx: %lld rooms, %lld reservations; API on 127.0.0.1:%u\n", size, counts.rooms,
                counts.reservations, port);

    const std::string request = "GET /api/v1/availability?check_in=2026-06-10&check_out=2026-06-13&adults=2 "
                                "HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nX-Bot-Token: "
                                + token.toStdString() + "\r\n\r\n";
    run(port, request, 4, 40); // warm-up
    for (const int clients : {1, 20}) {
        const Figures f = run(port, request, clients, requests);
        std::printf("availability %dx clients=%d requests=%d p50=%.2f ms p99=%.2f ms max=%.2f ms req/s=%.0f "
                    "ui-stall-max=%.2f ms failures=%d\n",
                    size, clients, requests, f.p50, f.p99, f.max, f.perSecond, f.stallMax, f.failures);
        std::fflush(stdout);
    }
    service.resetForTests();
    await(AppDatabase::instance().close());
    return 0;
}
