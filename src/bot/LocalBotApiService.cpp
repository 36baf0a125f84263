/*
 * Binds the bot's local HTTP API and ties its life to the tunnel's. start() keeps the provider,
 * has startLocalHttpServer() take a port, then either opens the tunnel and its watchdog or stops
 * the tunnel. The server's two callbacks look the provider and listener up through guarded
 * pointers at each request, so once the service is gone they pass null instead of a dangling
 * pointer. A co_await may resume after the service was destroyed, which is why start() tests a
 * QPointer to itself before it touches members again.
 */
#include "bot/LocalBotApiService.h"

#include "bot/LocalBotApiRoutes.h"
#include "clients/ServiceLog.h"
#include "core/platform/LogCategories.h"
#include "providers/TaveloProvider.h"

#include "bot/LocalHttpServer.h"
#include "bot/WhatsappBotListenerService.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTimer>

// Only stores the options and hooks the quit signal: no port is bound and no client runs until
// start().
LocalBotApiService::LocalBotApiService(Options options, WhatsappBotListenerService* listener, QObject* parent)
    : QObject(parent), m_listener(listener), m_firstPort(options.firstPort), m_lastPort(options.lastPort),
      m_setup(std::move(options.tunnel)), m_architecture(std::move(options.architecture)), m_timing(options.timing)
{
    // The tunnel client is a child of this program and ends with it.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &LocalBotApiService::shutdown);
}

LocalBotApiService::~LocalBotApiService()
{
    // A start still locating its client gives up; the client itself ends with this service.
    ++m_tunnelGeneration;
    onChanged = nullptr;
    shutdown();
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
    // Set before the server binds, because its callbacks read m_provider at each request. A later
    // start() with another provider therefore also reaches a server that is already running.
    m_provider = &provider;
    QPointer<LocalBotApiService> self(this);
    co_await startLocalHttpServer();
    if (!self)
        co_return;
    if (tunnel) {
        m_tunnelWanted = true;
        co_await startCloudflareTunnel();
        if (!self)
            co_return;
        // Runs even when the tunnel failed to open, so that a later tick can try again.
        startWatchdog();
    } else {
        co_await stopCloudflareTunnel();
    }
}

QCoro::Task<void> LocalBotApiService::startLocalHttpServer()
{
    if (m_server)
        co_return;
    // With the default range this tries 8765 to 8775, eleven ports at most. A range of 0 to 0
    // makes one pass and the system picks the port.
    for (int port = m_firstPort; port <= m_lastPort; ++port) {
        QPointer<LocalBotApiService> self(this);
        auto* server = new LocalHttpServer(
            [self](const LocalBotApi::Request& head) {
                return LocalBotApi::answerBeforeBody(head, self ? self->m_provider.data() : nullptr);
            },
            [self](LocalBotApi::Request request) {
                return LocalBotApi::handle(std::move(request),
                                           QPointer<TaveloProvider>(self ? self->m_provider.data() : nullptr),
                                           self ? self->m_listener : QPointer<WhatsappBotListenerService>());
            },
            m_timing, this);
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
        // Read back from the server, since with port 0 the number asked for is not the number
        // bound.
        m_port = server->serverPort();
        ServiceLog::write(lcApi(),
                          QStringLiteral("LocalBotApiService: Servidor API local escuchando en http://127.0.0.1:") +
                              QString::number(m_port));
        notifyChanged();
        co_return;
    }
    // m_server is still null here, so the next call goes through the range again.
    ServiceLog::warn(lcApi(), QStringLiteral("LocalBotApiService: no hay ningún puerto libre entre %1 y %2; la API "
                                             "local no se inicia")
                                  .arg(m_firstPort)
                                  .arg(m_lastPort));
}
