// The local bot API under load on a generated history: availability answered to 1 and to 20
// concurrent clients (threads with blocking sockets in a separate process, a new connection per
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
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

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
Figures run(quint16 port, const QString& token, const QString& target, int clients, int requests)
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
    load.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tavelo_api_load"),
               {QString::number(port), QString::number(clients), QString::number(requests), target});
    Figures figures;
    if (!load.waitForStarted())
        return figures;
    load.write(token.toUtf8() + '\n');
    load.closeWriteChannel();
    last = beat.nsecsElapsed();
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

    const QString target = QStringLiteral("/api/v1/availability?check_in=2026-06-10&check_out=2026-06-13&adults=2");
    run(port, token, target, 4, 40); // warm-up
    for (const int clients : {1, 20}) {
        const Figures f = run(port, token, target, clients, requests);
        std::printf("availability %dx clients=%d requests=%d p50=%.2f ms p99=%.2f ms max=%.2f ms req/s=%.0f "
                    "ui-stall-max=%.2f ms failures=%d\n",
                    size, clients, requests, f.p50, f.p99, f.max, f.perSecond, f.stallMax, f.failures);
        std::fflush(stdout);
    }
    await(benchDatabase().close());
    return 0;
}
