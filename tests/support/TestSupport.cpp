#include "support/TestSupport.h"
#include "support/WorkDrain.h"

#include "bot/LocalBotApiService.h"
#include "clients/BackgroundSyncService.h"
#include "clients/EvolutionService.h"
#include "clients/OfficialRateService.h"
#include "core/database/AppDatabase.h"
#include "core/platform/AppPaths.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QEventLoop>

namespace {

// Counts what reaches the main thread from elsewhere (a job's answer, a queued call), leaving
// out the drain's own marker and what only paints or ticks.
class ArrivalCounter : public QObject {
public:
    explicit ArrivalCounter(const QObject* own) : m_own(own) {}
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_own && (event->type() == QEvent::MetaCall || event->type() == QEvent::FutureCallOut))
            ++count;
        return false;
    }

private:
    const QObject* m_own;
};

// Closes the connection and points XDG_DATA_HOME at `folder` in one job on the database worker.
// A job that still reaches the worker afterwards was posted for the connection closed here and
// fails; nothing opens the new folder's file until a test or its store opens it.
// Answers whether the folder left had its database open.
QCoro::Task<bool> switchDataHome(QByteArray folder)
{
    AppDatabase& database = testDatabase();
    auto job = database.runRaw([&database, folder] {
        bool wasOpen = true;
        try {
            database.connectionFor(AppDatabase::kAnyConnection);
        } catch (const DatabaseClosedError&) {
            wasOpen = false;
        }
        database.closeConnection();
        qputenv("XDG_DATA_HOME", folder);
        return wasOpen;
    });
    co_return co_await job;
}

} // namespace

TestAppData::TestAppData(Opening opening)
{
    m_previous = qgetenv("XDG_DATA_HOME");
    // Work that a test started without waiting for it (a reload after a write, a guest notice, a
    // secret saved once the keyring answers) runs to its end before the folder changes.
    TestWaits::drainStartedWork();
    m_previousOpen = syncAwait(switchDataHome(m_dir.path().toUtf8()));
    if (opening == Opened)
        syncAwait(testDatabase().open());
}

TestAppData::~TestAppData()
{
    TestWaits::drainStartedWork();
    syncAwait(switchDataHome(m_previous));
    // An enclosing folder (a class's own, made once for all its tests) gets its file back open.
    if (m_previousOpen)
        syncAwait(testDatabase().open());
}

QString TestAppData::path() const
{
    return AppPaths::appDataDir();
}

void TestWaits::drainStartedWork()
{
    const QDeadlineTimer deadline(TestWaits::kCeilingMs);
    QFutureWatcher<void> marker;
    bool reached = false;
    QObject::connect(&marker, &QFutureWatcherBase::finished, &marker, [&reached] { reached = true; });
    ArrivalCounter arrivals(&marker);
    QCoreApplication::instance()->installEventFilter(&arrivals);
    int quietRounds = 0;
    while (quietRounds < 2 && !deadline.hasExpired()) {
        const int before = arrivals.count;
        reached = false;
        marker.setFuture(testDatabase().runRaw([] {}));
        TestDetail::pumpUntil(reached);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quietRounds = arrivals.count == before ? quietRounds + 1 : 0;
    }
    QCoreApplication::instance()->removeEventFilter(&arrivals);
}

void TestDetail::pumpUntil(const bool& done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

QString OfflineServices::closed()
{
    return QString::fromLatin1(kClosedAddress);
}

QString OfflineServices::cloudBase()
{
    return closed() + QStringLiteral("/admin/api");
}

AiService::Hosts OfflineServices::aiHosts()
{
    AiService::Hosts hosts;
    const QString address = closed();
    hosts.gemini = hosts.anthropic = hosts.openai = hosts.deepseek = hosts.xai = hosts.openrouter = hosts.ollama =
        address;
    return hosts;
}

TestPeers::TestPeers() : TestPeers(Options()) {}

TestPeers::TestPeers(Options options)
    : m_gateway(std::make_unique<EvolutionService>(testDatabase(), options.gateway, options.gatewayKey, options.timing)),
      m_ai(std::make_unique<AiService>(options.ai, options.timing)),
      m_rate(std::make_unique<OfficialRateService>(options.rate, options.rateTimeoutMs)),
      m_sync(std::make_unique<BackgroundSyncService>(
          testDatabase(), BackgroundSyncService::Options{options.cloudBase, options.scheduledSyncs, options.timing}))
{
}

TestPeers::~TestPeers() = default;

LocalBotApiService::Options OfflineServices::localApi()
{
    LocalBotApiService::Options options;
    options.firstPort = 0;
    options.lastPort = 0;
    options.tunnel = LocalBotApiService::TunnelSetup();
    options.tunnel.searchPath = false;
    return options;
}

PasswordHash::Cost OfflineServices::passwordCost()
{
    return PasswordHash::Cost::minimal();
}

StorePeers OfflineServices::noPeers()
{
    StorePeers peers;
    peers.passwordCost = passwordCost();
    return peers;
}
