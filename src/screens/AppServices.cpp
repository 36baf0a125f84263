/*
 * Builds the clients and the bot's services from one set of options, so that they share one
 * database, one cloud address and one timing. Each is owned here and handed out by reference
 * through the accessors.
 */
#include "screens/AppServices.h"

#include "clients/BackgroundSyncService.h"
#include "clients/CloudApiConfig.h"
#include "clients/EvolutionService.h"
#include "clients/OfficialRateService.h"
#include "clients/SupportTicketService.h"

AppServices::AppServices(AppDatabase& database) : AppServices(database, Options()) {}

AppServices::AppServices(AppDatabase& database, Options options)
    : m_database(database), m_passwordCost(options.passwordCost)
{
    // Resolved once, because the sync, update and ticket services must all be given the same
    // address.
    const QString cloudBase = options.cloudBase.isEmpty() ? CloudApiConfig::builtInBaseUrl() : options.cloudBase;
    const ServiceTiming timing = options.timing;
    // Only a gateway given in the options takes the scaled timing; the other constructor gets the
    // database alone.
    m_gateway = options.gateway ? std::make_unique<EvolutionService>(database, options.gateway->first,
                                                                     options.gateway->second, timing)
                                : std::make_unique<EvolutionService>(database);
    m_ai = std::make_unique<AiService>(options.aiHosts, timing);
    m_rate = std::make_unique<OfficialRateService>(options.rateBase.value_or(OfficialRateService::defaultBaseUrl()));
    m_sync = std::make_unique<BackgroundSyncService>(
        database, BackgroundSyncService::Options{cloudBase, options.scheduledSyncs, timing});
    // Worked on as a copy, so that the shared address and timing replace whatever the caller put
    // in these two fields.
    UpdateService::Options update = options.update;
    update.cloudBase = cloudBase;
    update.timing = timing;
    m_updates = std::make_unique<UpdateService>(database, std::move(update));
    m_tickets = std::make_unique<SupportTicketService>(database, cloudBase, timing);
    LocalBotApiService::Options localApi = std::move(options.localApi);
    localApi.timing = timing;
    m_bot = std::make_unique<BotServices>(std::move(localApi));
}

// The bot goes first: its listener and API reach the clients through the stores they run on.
AppServices::~AppServices()
{
    m_bot.reset();
}
