#include "services/LocalBotApiService.h"

#include "providers/TaveloProvider.h"

#include <QCoreApplication>

LocalBotApiService& LocalBotApiService::instance()
{
    static auto* service = new LocalBotApiService();
    return *service;
}

LocalBotApiService::LocalBotApiService() : QObject(QCoreApplication::instance()) {}

QCoro::Task<void> LocalBotApiService::start(bool tunnel, TaveloProvider& provider)
{
    m_provider = &provider;
    m_stopRequested = false;
    // The loopback server and the tunnel client are not started yet; only the wish is kept.
    m_tunnelWanted = tunnel;
    if (!tunnel)
        co_await stopCloudflareTunnel();
}

QCoro::Task<void> LocalBotApiService::stopCloudflareTunnel()
{
    m_tunnelWanted = false;
    m_publicUrl.clear();
    m_tunnelState = QStringLiteral("stopped");
    if (onChanged)
        onChanged();
    co_return;
}
