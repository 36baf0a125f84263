#include "services/LocalBotApiService.h"

#include "core/platform/LogCategories.h"
#include "providers/TaveloProvider.h"
#include "services/LocalBotApiRoutes.h"
#include "services/ServiceLog.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}
} // namespace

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
        auto* listener = new QTcpServer(this);
        if (!listener->listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
            ServiceLog::write(lcApi(), QStringLiteral("Puerto ") + QString::number(port) +
                                           QStringLiteral(" ocupado, probando siguiente..."));
            delete listener;
            continue;
        }
        connect(listener, &QTcpServer::acceptError, this, [listener](QAbstractSocket::SocketError) {
            ServiceLog::warn(lcApi(), QStringLiteral("LocalBotApiService HTTP error: ") + listener->errorString());
        });
        m_server = new QHttpServer(this);
        // Every request reaches one handler: the routes are matched by the API itself.
        m_server->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            LocalBotApi::Request copy;
            copy.method = methodName(request.method());
            copy.path = request.url().path();
            copy.query = request.query();
            copy.headers = request.headers();
            copy.body = request.body();
            serve(copy, std::move(responder));
        });
        m_server->bind(listener);
        listener->setParent(m_server);
        m_port = listener->serverPort();
        ServiceLog::write(lcApi(),
                          QStringLiteral("LocalBotApiService: Servidor API local escuchando en http://127.0.0.1:") +
                              QString::number(m_port));
        notifyChanged();
        co_return;
    }
}

void LocalBotApiService::serve(const LocalBotApi::Request& request, QHttpServerResponder&& responder)
{
    // The answer may come much later (an agent turn): the responder is kept, and the socket is
    // checked before writing, because the client may have gone away meanwhile.
    auto kept = std::make_shared<QHttpServerResponder>(std::move(responder));
    QPointer<QTcpSocket> socket(kept->socket());
    auto run = [](LocalBotApi::Request request, QPointer<TaveloProvider> store,
                  std::shared_ptr<QHttpServerResponder> kept, QPointer<QTcpSocket> socket) -> QCoro::Task<void> {
        auto handling = LocalBotApi::handle(std::move(request), store);
        const LocalBotApi::Answer answer = co_await std::move(handling);
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            co_return;
        kept->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.status));
        for (const auto& [name, value] : LocalBotApi::answerHeaders())
            kept->writeHeader(name, value);
        kept->writeHeader("Content-Length", QByteArray::number(answer.body.size()));
        kept->writeBody(answer.body);
    };
    run(request, m_provider, std::move(kept), socket);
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
