#pragma once

#include "bot/LocalBotApiService.h"
#include "clients/AiService.h"
#include "providers/StorePeers.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <QUrl>

#include <exception>
#include <memory>
#include <optional>

class AppDatabase;

// The test program's one database, made by the shared main before the first test and closed
// after the last; tests and fixtures hand it to what they build.
AppDatabase& testDatabase();

// A fresh application-data folder for one test: waits until the database worker has no job left
// (work an earlier test started without waiting for it), then closes the database and points
// XDG_DATA_HOME at a temporary folder in one step on the worker, and opens the new file there
// (Unopened: the test lays a file first and opens it itself). A job of the connection closed here
// fails instead of reaching the new folder. On destruction the same steps lead back to the
// previous folder, whose file is opened again when it was open, before this one is removed.
class TestAppData {
public:
    enum Opening { Opened, Unopened };
    explicit TestAppData(Opening opening = Opened);
    ~TestAppData();
    QString path() const; // the velmora folder inside the temporary XDG_DATA_HOME
    QString root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_previousOpen = false;
};

// Fixes Clock::now() for the lifetime of the object (tests/support/TestClock.cpp).
class FixedClock {
public:
    explicit FixedClock(const QDateTime& moment);
    ~FixedClock();
    void set(const QDateTime& moment);
};

// Where outside services point in test programs: a closed port on 127.0.0.1, so nothing a test
// starts without a fake of its own ever leaves the machine.
namespace OfflineServices {
inline constexpr auto kClosedAddress = "http://127.0.0.1:9";
inline constexpr auto kGatewayKey = "test-gateway-key";
QString closed();
// The vendor's cloud API at the closed port.
QString cloudBase();
// Every AI provider at the closed port.
AiService::Hosts aiHosts();
// A local bot API on a free port whose tunnel finds no client and downloads none.
LocalBotApiService::Options localApi();
// The Argon2id cost of test stores' password hashes: libsodium's minimum, so that sign-ins take
// no noticeable time on a busy machine.
PasswordHash::Cost passwordCost();
// No outside peer at all, only the cheap password cost: for stores that reach no client.
StorePeers noPeers();
} // namespace OfflineServices

class BackgroundSyncService;
class EvolutionService;
class OfficialRateService;

// A test's own clients of the store's outside peers, each at the closed port unless the test
// names a local fake. Declared before the store built on them, so that they outlive it.
class TestPeers {
public:
    struct Options {
        QString gateway = OfflineServices::closed();
        QString gatewayKey = QString::fromLatin1(OfflineServices::kGatewayKey);
        AiService::Hosts ai = OfflineServices::aiHosts();
        QUrl rate = QUrl(OfflineServices::closed());
        int rateTimeoutMs = 8000;
        QString cloudBase = OfflineServices::cloudBase();
        // Timed telemetry would read the database while tests switch its folder.
        bool scheduledSyncs = false;
        // The clients' time-outs and timer periods; a test shortens them with a scale below 1.
        ServiceTiming timing;
    };

    TestPeers();
    explicit TestPeers(Options options);
    ~TestPeers();

    EvolutionService& gateway() const { return *m_gateway; }
    AiService& ai() const { return *m_ai; }
    OfficialRateService& rate() const { return *m_rate; }
    BackgroundSyncService& sync() const { return *m_sync; }
    // With the cheap password cost of every test store.
    StorePeers store() const
    {
        return {m_gateway.get(), m_ai.get(), m_rate.get(), m_sync.get(), OfflineServices::passwordCost()};
    }

private:
    std::unique_ptr<EvolutionService> m_gateway;
    std::unique_ptr<AiService> m_ai;
    std::unique_ptr<OfficialRateService> m_rate;
    std::unique_ptr<BackgroundSyncService> m_sync;
};

namespace TestDetail {
void pumpUntil(const bool& done);
} // namespace TestDetail

// Runs a task to completion on this thread's event loop and rethrows what it threw.
// (QCoro::waitFor hangs when the task throws.)
template <typename T>
T syncAwait(QCoro::Task<T> task)
{
    bool done = false;
    std::exception_ptr error;
    std::optional<T> result;
    auto runner = [](QCoro::Task<T> inner, bool& finished, std::exception_ptr& failure,
                     std::optional<T>& value) -> QCoro::Task<void> {
        try {
            value.emplace(co_await std::move(inner));
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    };
    auto running = runner(std::move(task), done, error, result);
    TestDetail::pumpUntil(done);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void syncAwait(QCoro::Task<void> task)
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
    TestDetail::pumpUntil(done);
    if (error)
        std::rethrow_exception(error);
}
