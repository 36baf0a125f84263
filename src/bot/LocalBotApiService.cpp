#include "bot/LocalBotApiService.h"

#include "bot/LocalBotApiRoutes.h"
#include "clients/ServiceLog.h"
#include "core/platform/LogCategories.h"
#include "providers/TaveloProvider.h"

#include "bot/LocalHttpServer.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTimer>

LocalBotApiService& LocalBotApiService::instance()
{
    static auto* service = new LocalBotApiService();
    return *service;
}

LocalBotApiService::LocalBotApiService() : QObject(QCoreApplication::instance()), m_setup(TunnelSetup::standard())
{
    // The tunnel client is a child of this program and ends with it.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &LocalBotApiService::shutdown);
}

TaveloProvider* LocalBotApiService::provider() const
{
    return m_provider;
}

void LocalBotApiService::notifyChanged()
{
    if (onChanged)
        onChanged();
}

QCoro::Task<void> LocalBotApiService::start(bool tunnel, TaveloProvider& provider)
{
    m_provider = &provider;
    co_await startLocalHttpServer();
    if (tunnel) {
        m_tunnelWanted = true;
        co_await startCloudflareTunnel();
        startWatchdog();
    } else {
        co_await stopCloudflareTunnel();
    }
}

void LocalBotApiService::setPortRange(int first, int last)
{
    m_firstPort = first;
    m_lastPort = last;
}

QCoro::Task<void> LocalBotApiService::startLocalHttpServer()
{
    if (m_server)
        co_return;
    for (int port = m_firstPort; port <= m_lastPort; ++port) {
        QPointer<LocalBotApiService> self(this);
        auto* server = new LocalHttpServer(
            [self](const LocalBotApi::Request& head) {
                return LocalBotApi::answerBeforeBody(head, self ? self->m_provider.data() : nullptr);
            },
            [self](LocalBotApi::Request request) {
                return LocalBotApi::handle(std::move(request),
                                           QPointer<TaveloProvider>(self ? self->m_provider.data() : nullptr));
            },
            this);
        if (!server->listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
            ServiceLog::write(lcApi(), QStringLiteral("Puerto ") + QString::number(port) +
                                           QStringLiteral(" ocupado, probando siguiente..."));
            delete server;
            continue;
        }
        connect(server, &QTcpServer::acceptError, this, [server](QAbstractSocket::SocketError) {
            ServiceLog::warn(lcApi(), QStringLiteral("LocalBotApiService HTTP error: ") + server->errorString());
        });
        m_server = server;
        m_port = server->serverPort();
        ServiceLog::write(lcApi(),
                          QStringLiteral("LocalBotApiService: Servidor API local escuchando en http://127.0.0.1:") +
                              QString::number(m_port));
        notifyChanged();
        co_return;
    }
}

void LocalBotApiService::resetForTests()
{
    terminate(m_tunnelProcess);
    m_tunnelProcess = nullptr;
    delete m_watchdog;
    m_watchdog = nullptr;
    delete m_server;
    m_server = nullptr;
    m_provider = nullptr;
    onChanged = nullptr;
    m_port = firstPort;
    m_tunnelState = QStringLiteral("stopped");
    m_publicUrl.clear();
    m_errorText.clear();
    m_tunnelWanted = false;
    m_launching = false;
    ++m_tunnelGeneration;
}
