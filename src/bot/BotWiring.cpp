#include "bot/BotWiring.h"

#include "bot/LocalBotApiService.h"
#include "bot/WhatsappBotListenerService.h"
#include "providers/TaveloProvider.h"

BotWiring::BotWiring(TaveloProvider& store, QObject* parent) : QObject(parent), m_store(&store)
{
    connect(&store, &TaveloProvider::loaded, this, &BotWiring::startAfterLoad);
    connect(&store, &TaveloProvider::settingChanged, this, &BotWiring::followSavedSetting);
    if (!store.isLoading() && !store.loadFailure())
        startAfterLoad();
}

void BotWiring::startAfterLoad()
{
    TaveloProvider& store = *m_store;
    auto& listener = WhatsappBotListenerService::instance();
    auto& localApi = LocalBotApiService::instance();
    QPointer<TaveloProvider> target(m_store);
    listener.onChanged = [target] {
        if (target)
            target->announceOutsideChange();
    };
    localApi.onChanged = [target, &localApi] {
        if (!target)
            return;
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
        WhatsappBotListenerService::instance().syncWithProvider(store);
    } else if (key == QLatin1String("ai_agent_enabled")) {
        WhatsappBotListenerService::instance().syncWithProvider(store);
        auto& localApi = LocalBotApiService::instance();
        if (store.settings().aiAgentEnabled())
            localApi.start(store.settings().aiEnableCloudflareTunnel(), store);
        else
            localApi.stopCloudflareTunnel();
    }
}
