#include "bot/BotServices.h"

#include "bot/WhatsappBotListenerService.h"
#include "providers/TaveloProvider.h"

BotServices::BotServices(LocalBotApiService::Options localApi)
    : m_listener(std::make_unique<WhatsappBotListenerService>(localApi.timing)),
      m_localApi(std::make_unique<LocalBotApiService>(std::move(localApi), m_listener.get()))
{
}

// The API goes first: its tunnel hands addresses to the listener.
BotServices::~BotServices()
{
    m_localApi.reset();
    m_listener.reset();
}
