#pragma once

#include "bot/LocalBotApiService.h"

#include <memory>

class WhatsappBotListenerService;

// The bot's long-lived services: the WhatsApp listener and the local API with its tunnel, which
// hands the gateway's webhook posts and the tunnel's address to that listener. The application
// makes one beside its clients of outside peers; tests make their own.
class BotServices {
public:
    // The listener follows the local API's timing.
    explicit BotServices(LocalBotApiService::Options localApi);
    ~BotServices();
    BotServices(const BotServices&) = delete;
    BotServices& operator=(const BotServices&) = delete;

    WhatsappBotListenerService& listener() const { return *m_listener; }
    LocalBotApiService& localApi() const { return *m_localApi; }

private:
    std::unique_ptr<WhatsappBotListenerService> m_listener;
    std::unique_ptr<LocalBotApiService> m_localApi;
};
