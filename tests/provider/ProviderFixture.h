#pragma once

#include "bot/BotServices.h"
#include "bot/WhatsappBotListenerService.h"
#include "clients/OfficialRateService.h"
#include "core/database/AppDatabase.h"
#include "core/database/Queries.h"
#include "core/database/Sql.h"
#include "core/platform/CredentialStore.h"
#include "fakes/FakeHttpServer.h"
#include "providers/TaveloProvider.h"
#include "support/TestSupport.h"
#include "support/WorkDrain.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace ProviderFixture {

inline const QString kRatePath = QStringLiteral("/v1/dolares/oficial");

inline void forgetSecrets()
{
    for (const QString& key : CredentialStore::secretKeys())
        syncAwait(testDatabase().credentials().remove(key));
}

inline FakeHttpServer& listening(FakeHttpServer& server)
{
    if (!server.listen())
        qFatal("the fake rate server cannot listen");
    return server;
}

inline TestPeers::Options ratesAt(FakeHttpServer& rates, TestPeers::Options options, int timeoutMs)
{
    options.rate = listening(rates).baseUrl();
    options.rateTimeoutMs = timeoutMs;
    return options;
}

// A fresh application-data folder, forgotten secrets, and store peers whose official-rate
// client asks a local server (which answers 404 until a test gives it a reply).
struct Environment {
    TestAppData data;
    FakeHttpServer rates;
    TestPeers peers;
    // The bot's listener and local API, for tests that wire them to a store.
    BotServices bot{OfflineServices::localApi()};

    explicit Environment(int rateTimeoutMs = 2000) : Environment(TestPeers::Options(), rateTimeoutMs) {}
    // The other peers as `options` give them.
    explicit Environment(TestPeers::Options options, int rateTimeoutMs = 2000)
        : peers(ratesAt(rates, std::move(options), rateTimeoutMs))
    {
        forgetSecrets();
        // The WhatsApp listener talks to a gateway and announces each state change; tests that
        // want it switch the agent on themselves.
        syncAwait(testDatabase().saveSetting(QStringLiteral("ai_agent_enabled"), QStringLiteral("false")));
    }
    ~Environment() { syncAwait(bot.listener().stop()); }
};

inline void exec(const QString& sql, const QVariantList& binds = {})
{
    syncAwait(testDatabase().run([sql, binds](QSqlDatabase& db) { Sql::exec(db, sql, binds); }));
}

inline qint64 scalar(const QString& sql, const QVariantList& binds = {})
{
    return syncAwait(testDatabase().run([sql, binds](QSqlDatabase& db) { return Sql::scalarInt(db, sql, binds); }));
}

// Runs Queries::… on the worker (the test body is no coroutine, so the job may be a temporary).
template <typename F>
auto onDatabase(F fn)
{
    return syncAwait(testDatabase().run(std::move(fn)));
}

inline void seedSettings(const QMap<QString, QString>& values)
{
    syncAwait(testDatabase().saveMultipleSettings(values));
}

inline std::optional<QString> storedSetting(const QString& key)
{
    return syncAwait(testDatabase().getSetting(key));
}

inline std::unique_ptr<TaveloProvider> loadedStore(StorePeers peers = {})
{
    auto store = std::make_unique<TaveloProvider>(testDatabase(), peers);
    syncAwait(store->loadAll());
    return store;
}

// Waits until the directory view the store narrows off the UI thread matches its filter and search.
inline void waitForDirectory(TaveloProvider& store)
{
    QTRY_VERIFY_WITH_TIMEOUT(store.isDirectoryCurrent(), TestWaits::kCeilingMs);
}

} // namespace ProviderFixture
