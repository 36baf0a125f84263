/*
 * Two store signals drive the services, and the callbacks installed here carry the services'
 * changes back to the store. The callbacks are set before the listener is synced and the API
 * started, so changes raised by those calls are announced too. A saved setting repeats the sync or
 * start but keeps the callbacks.
 */
#include "bot/BotWiring.h"

#include "bot/LocalBotApiService.h"
#include "bot/WhatsappBotListenerService.h"
#include "providers/TaveloProvider.h"

BotWiring::BotWiring(TaveloProvider& store, BotServices& bot, QObject* parent)
    : QObject(parent), m_store(&store), m_bot(bot)
{
    connect(&store, &TaveloProvider::loaded, this, &BotWiring::startAfterLoad);
    connect(&store, &TaveloProvider::settingChanged, this, &BotWiring::followSavedSetting);
    // A load that ended before the connections above emits nothing to them; one still running or
    // failed waits for the next `loaded`.
    if (!store.isLoading() && !store.loadFailure())
        startAfterLoad();
}

void BotWiring::startAfterLoad()
{
    TaveloProvider& store = *m_store;
    auto& listener = m_bot.listener();
    auto& localApi = m_bot.localApi();
    // The services outlive this wiring, so their callbacks hold a guarded pointer, null once the
    // store is destroyed.
    QPointer<TaveloProvider> target(m_store);
    listener.onChanged = [target] {
        if (target)
            target->announceOutsideChange();
    };
    localApi.onChanged = [target, &localApi] {
        if (!target)
            return;
        // Set before the announcement, so whoever rereads on it finds the new address.
        target->settings().setLiveTunnelUrl(localApi.publicUrl());
        target->announceOutsideChange();
    };

    listener.syncWithProvider(store);
    if (store.settings().aiAgentEnabled())
        localApi.start(store.settings().aiEnableCloudflareTunnel(), store);
}

void BotWiring::followSavedSetting(const QString& key)
{
    // Each saver writes its whole group, so one key of the group stands for the save.
    TaveloProvider& store = *m_store;
    if (key == QLatin1String("whatsapp_instance")) {
        m_bot.listener().syncWithProvider(store);
    } else if (key == QLatin1String("ai_agent_enabled")) {
        m_bot.listener().syncWithProvider(store);
        auto& localApi = m_bot.localApi();
        if (store.settings().aiAgentEnabled())
            localApi.start(store.settings().aiEnableCloudflareTunnel(), store);
        else
            localApi.stopCloudflareTunnel();
    }
}
