#include "core/platform/SingleInstance.h"

#include "core/platform/AppPaths.h"
#include "core/platform/LogCategories.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {
constexpr char kActivate[] = "activate\n";
constexpr int kMaxMessage = 64;

QString socketFolder(const QString& dataFolder)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return dataFolder;
}
} // namespace

SingleInstance::SingleInstance(QString dataFolder, QObject* parent) : QObject(parent), m_dataFolder(std::move(dataFolder))
{
    const QString canonical = QFileInfo(m_dataFolder).absoluteFilePath();
    m_lockPath = QDir(m_dataFolder).filePath(QStringLiteral("velmora.lock"));
    const QByteArray digest =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    m_serverName = QDir(socketFolder(m_dataFolder)).filePath(QStringLiteral("velmora-") + QString::fromLatin1(digest));
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::claim(int waitMs)
{
    m_handedOver = false;
    AppPaths::ensurePrivateDir(m_dataFolder);
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // A lock whose process is gone is stale at once; a live holder keeps it.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        m_handedOver = askRunningCopy(waitMs);
        return false;
    }
    // The lock is ours, so a socket file left at the name belongs to a copy that died.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(4);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    if (!m_server->listen(m_serverName))
        qCWarning(lcUi()).noquote() << "SingleInstance: no se pudo escuchar en" << m_serverName
                                    << m_server->errorString();
    return true;
}

bool SingleInstance::askRunningCopy(int waitMs)
{
    // The running copy may still be starting: try again until it listens or time runs out.
    const QDeadlineTimer deadline(waitMs);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(qMax<qint64>(1, qMin<qint64>(500, deadline.remainingTime())))) {
            socket.write(kActivate);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return sent;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one request is understood; anything else is dropped with the connection.
            const QByteArray message = socket->read(kMaxMessage);
            if (message.startsWith(QByteArray(kActivate)))
                Q_EMIT activationRequested();
            socket->disconnectFromServer();
        });
    }
}
