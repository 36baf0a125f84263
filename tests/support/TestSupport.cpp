#include "support/TestSupport.h"

#include "bot/LocalBotApiService.h"
#include "clients/BackgroundSyncService.h"
#include "clients/EvolutionService.h"
#include "clients/OfficialRateService.h"
#include "core/database/AppDatabase.h"
#include "core/platform/AppPaths.h"
#include "models/Clock.h"

#include <QEventLoop>

namespace {

// Closes the connection and points XDG_DATA_HOME at `folder` in one job on the database worker.
// Work that a test started without waiting for it (a reload after a write, a guest notice, a
// secret saved once the keyring answers) can reach the worker while the switch is awaited; being
// queued behind this job, it opens the file of the folder switched to. Switched from the UI
// thread after the close, such work reopened the folder being left: the program's own folder,
// whose file the next test then used instead of its fresh one, or a folder being removed, where
// SQLite refuses every write to the unlinked file ("attempt to write a readonly database").
QCoro::Task<void> switchDataHome(QByteArray folder)
{
    AppDatabase& database = AppDatabase::instance();
    auto job = database.runRaw([&database, folder] {
        database.closeConnection();
        qputenv("XDG_DATA_HOME", folder);
    });
    co_await job;
}

} // namespace

TestAppData::TestAppData()
{
    m_previous = qgetenv("XDG_DATA_HOME");
    syncAwait(switchDataHome(m_dir.path().toUtf8()));
}

TestAppData::~TestAppData()
{
    syncAwait(switchDataHome(m_previous));
}

QString TestAppData::path() const
{
    return AppPaths::appDataDir();
}

FixedClock::FixedClock(const QDateTime& moment)
{
    Clock::setFixed(moment);
}

FixedClock::~FixedClock()
{
    Clock::clearFixed();
}

void FixedClock::set(const QDateTime& moment)
{
    Clock::setFixed(moment);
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
    : m_gateway(std::make_unique<EvolutionService>(options.gateway, options.gatewayKey)),
      m_ai(std::make_unique<AiService>(options.ai)),
      m_rate(std::make_unique<OfficialRateService>(options.rate, options.rateTimeoutMs)),
      m_sync(std::make_unique<BackgroundSyncService>(
          BackgroundSyncService::Options{options.cloudBase, options.scheduledSyncs}))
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
