#include "services/WhatsappBotListenerService.h"

#include "providers/TaveloProvider.h"

#include <QCoreApplication>

WhatsappBotListenerService& WhatsappBotListenerService::instance()
{
    static auto* service = new WhatsappBotListenerService();
    return *service;
}

WhatsappBotListenerService::WhatsappBotListenerService() : QObject(QCoreApplication::instance()) {}

void WhatsappBotListenerService::setState(const QString& state)
{
    m_connectionState = state;
    if (onChanged)
        onChanged();
}

QCoro::Task<void> WhatsappBotListenerService::syncWithProvider(TaveloProvider& provider)
{
    m_provider = &provider;
    const bool wanted = provider.aiAgentEnabled() && provider.aiEnableWhatsappBot()
                        && !provider.whatsappInstance().trimmed().isEmpty();
    if (wanted && !m_running) {
        // The gateway connection itself is not opened yet; the listener only takes its state.
        m_running = true;
        setState(QStringLiteral("connecting"));
    } else if (!wanted && m_running) {
        m_running = false;
        setState(QStringLiteral("disconnected"));
    }
    co_return;
}
