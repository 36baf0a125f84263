#pragma once

#include "bot/BotServices.h"
#include "clients/AiService.h"
#include "clients/UpdateService.h"
#include "providers/StorePeers.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class AppDatabase;
class BackgroundSyncService;
class EvolutionService;
class OfficialRateService;
class SupportTicketService;

// The program's clients of outside peers and the bot's services, made once, lower layers first,
// and handed by reference to the store, the bot and the screens that reach them; they outlive
// everything built on them. The database is the host's (or the test's), handed in: it outlives these.
// The host makes one for the program; tests make their own, pointed at local peers.
class AppServices {
public:
    // Where the clients go. Left as they are, the program's own peers.
    struct Options {
        AiService::Hosts aiHosts;
        std::optional<QUrl> rateBase;
        // The gateway's address and key; none: the ones of the .env file in the configuration folder.
        std::optional<std::pair<QString, QString>> gateway;
        // The vendor's cloud API when the setting `cloud_api_url` holds none; empty: the built-in one.
        QString cloudBase;
        bool scheduledSyncs = true;
        // The package key, opener and transports of the update download (its cloudBase is the one above).
        UpdateService::Options update;
        // The local bot API's ports and tunnel client.
        LocalBotApiService::Options localApi;
        // The Argon2id cost of the password hashes the window's store writes.
        PasswordHash::Cost passwordCost = PasswordHash::Cost::interactive();
        // Scales the clients' and the bot's time-outs and timer periods (the update download's and
        // the local API's included, whatever `update` and `localApi` say; the gateway named in
        // the .env file keeps the real ones).
        ServiceTiming timing;
    };

    explicit AppServices(AppDatabase& database);
    AppServices(AppDatabase& database, Options options);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    AppDatabase& database() const { return m_database; }
    EvolutionService& gateway() const { return *m_gateway; }
    AiService& ai() const { return *m_ai; }
    OfficialRateService& rate() const { return *m_rate; }
    BackgroundSyncService& sync() const { return *m_sync; }
    UpdateService& updates() const { return *m_updates; }
    SupportTicketService& tickets() const { return *m_tickets; }
    BotServices& bot() const { return *m_bot; }

    // The clients a store reaches.
    StorePeers storePeers() const { return {m_gateway.get(), m_ai.get(), m_rate.get(), m_sync.get(), m_passwordCost}; }

private:
    AppDatabase& m_database;
    PasswordHash::Cost m_passwordCost;
    std::unique_ptr<EvolutionService> m_gateway;
    std::unique_ptr<AiService> m_ai;
    std::unique_ptr<OfficialRateService> m_rate;
    std::unique_ptr<BackgroundSyncService> m_sync;
    std::unique_ptr<UpdateService> m_updates;
    std::unique_ptr<SupportTicketService> m_tickets;
    std::unique_ptr<BotServices> m_bot;
};
