#include "core/platform/SingleInstance.h"

#include "core/platform/AppPaths.h"
#include "core/platform/LogCategories.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {
constexpr char kActivate[] = "activate\n";
// The running copy's answer once it has brought its window forward.
constexpr char kShown[] = "shown\n";
constexpr int kMaxMessage = 64;

// The process that holds the kernel lock on `path`, from the kernel's table of locks; 0 when none
// is found (no lock, or no /proc).
qint64 lockHolderOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    // The kernel's tables report no size, so QFile::atEnd() is true before anything is read: the
    // table is read whole instead.
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; waiters ("1: -> FLOCK …") hold nothing.
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) == "->")
            continue;
        // Matched by inode alone: on layered file systems the table names the device underneath,
        // not the one stat() gives.
        const QList<QByteArray> where = fields.at(5).split(':');
        bool inodeOk = false;
        if (where.size() == 3 && where.at(2).toULongLong(&inodeOk) == quint64(info.st_ino) && inodeOk)
            return fields.at(4).toLongLong();
    }
    return 0;
}

// The name of the program a process runs (its executable's file name), or empty when it cannot be
// known (gone, or not ours to look at).
QString programOf(qint64 pid)
{
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (!exe.isEmpty())
        return QFileInfo(exe).fileName();
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

bool onReadOnlyFileSystem(const QString& folder)
{
    struct statvfs info {};
    return ::statvfs(QFile::encodeName(folder).constData(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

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
    m_lockUnavailable = false;
    m_lockErrorText.clear();
    m_holderPid = 0;
    m_holderProgram.clear();
    m_oddLockText.clear();
    if (m_server)
        return true;
    if (!AppPaths::ensurePrivateDir(m_dataFolder)) {
        m_lockUnavailable = true;
        m_lockErrorText = QStringLiteral("no se pudo crear la carpeta de datos ") + m_dataFolder;
        return false;
    }
    // Something other than a file at the lock's name (a folder, a link, a device) is no lock of a
    // running copy: this start says what it is and ends, leaving it as it is.
    {
        struct stat found {};
        if (::lstat(QFile::encodeName(m_lockPath).constData(), &found) == 0 && !S_ISREG(found.st_mode)) {
            m_oddLockText = S_ISDIR(found.st_mode)    ? QStringLiteral("una carpeta")
                            : S_ISLNK(found.st_mode) ? QStringLiteral("un enlace simbólico")
                                                     : QStringLiteral("algo que no es un archivo");
            qCWarning(lcUi()).noquote() << "SingleInstance:" << m_lockPath << "es" << m_oddLockText;
            return false;
        }
    }
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // A lock whose process is gone is stale at once; a live holder keeps it.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        const QLockFile::LockError error = m_lock->error();
        m_lock.reset();
        if (error != QLockFile::LockFailedError) {
            // Not another copy: the file cannot be written here at all.
            m_lockUnavailable = true;
            if (onReadOnlyFileSystem(m_dataFolder))
                m_lockErrorText = QStringLiteral("sistema de archivos de solo lectura en ") + m_dataFolder;
            else if (error == QLockFile::PermissionError)
                m_lockErrorText = QStringLiteral("sin permiso para escribir en ") + m_dataFolder;
            else
                m_lockErrorText = QStringLiteral("no se pudo escribir ") + m_lockPath;
            qCWarning(lcUi()).noquote() << "SingleInstance:" << m_lockErrorText;
            return false;
        }
        {
            qint64 pid = 0;
            QString host;
            QString application;
            if (QLockFile(m_lockPath).getLockInfo(&pid, &host, &application))
                m_holderPid = pid;
        }
        m_handedOver = askRunningCopy(waitMs);
        if (m_handedOver)
            return false;
        if (!takeOverUnheldLock()) {
            // Whoever holds the lock now: a copy of this program that does not answer (hung), or
            // another program altogether.
            if (const qint64 holder = lockHolderOf(m_lockPath))
                m_holderPid = holder;
            if (m_holderPid > 0) {
                const QString program = programOf(m_holderPid);
                if (!program.isEmpty() && program != programOf(QCoreApplication::applicationPid()))
                    m_holderProgram = program;
            }
            return false;
        }
    }
    listen();
    return true;
}

bool SingleInstance::takeOverUnheldLock()
{
    // No copy answers for this folder. The copy that holds the lock keeps it locked for as long as
    // it runs, so a lock file that can be removed names a live process that does not serve this
    // folder (the folder copied while a copy ran, or its process number now another copy's).
    if (!QLockFile(m_lockPath).removeStaleLockFile())
        return false;
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    qCWarning(lcUi()).noquote() << QStringLiteral("SingleInstance: el bloqueo de %1 nombraba el proceso %2, que no "
                                                  "atiende esta carpeta; se toma")
                                       .arg(m_dataFolder)
                                       .arg(m_holderPid);
    return true;
}

void SingleInstance::listen()
{
    // It holds our process id and host name: private like everything else in the folder.
    AppPaths::makePrivateFile(m_lockPath);
    // The lock is ours, so a socket file left at the name belongs to a copy that died.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(4);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    if (!m_server->listen(m_serverName))
        qCWarning(lcUi()).noquote() << "SingleInstance: no se pudo escuchar en" << m_serverName
                                    << m_server->errorString();
}

QString SingleInstance::refusalText() const
{
    if (!m_oddLockText.isEmpty())
        return QStringLiteral("En la carpeta de datos, %1 es %2 y no el archivo de bloqueo de Velmora; no se puede "
                              "saber si ya hay otra copia abierta, y este inicio termina. Quítelo o cámbiele el nombre "
                              "e inténtelo de nuevo.")
            .arg(m_lockPath, m_oddLockText);
    const QString holder = m_holderPid > 0 ? QStringLiteral(" (proceso %1)").arg(m_holderPid) : QString();
    if (!m_holderProgram.isEmpty())
        return QStringLiteral("Otro programa, %1%2, tiene bloqueado %3; no es Velmora. Este inicio termina: cierre ese "
                              "programa e inténtelo de nuevo.")
            .arg(m_holderProgram, holder, m_lockPath);
    if (m_handedOver)
        return QStringLiteral("Velmora ya está abierto para la carpeta de datos %1%2; se muestra esa ventana y este "
                              "inicio termina.")
            .arg(m_dataFolder, holder);
    return QStringLiteral("Velmora ya está abierto para la carpeta de datos %1%2, pero no respondió; este inicio "
                          "termina. Si no hay otra ventana de Velmora abierta, cierre ese proceso e inténtelo de nuevo.")
        .arg(m_dataFolder, holder);
}

bool SingleInstance::askRunningCopy(int waitMs)
{
    // The running copy may still be starting: try again until it listens or time runs out. It has
    // shown its window only when it says so; a copy that takes the request and never answers (hung,
    // stopped) has not.
    const QDeadlineTimer deadline(waitMs);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(qMax<qint64>(1, qMin<qint64>(500, deadline.remainingTime())))) {
            socket.write(kActivate);
            QByteArray answer;
            // The running copy may be this very process (its events are handled meanwhile).
            while (!answer.contains('\n') && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
                if (!socket.waitForReadyRead(qMax<qint64>(1, qMin<qint64>(50, deadline.remainingTime()))))
                    QCoreApplication::processEvents();
                answer += socket.read(kMaxMessage - answer.size());
            }
            answer += socket.read(kMaxMessage - answer.size());
            socket.abort();
            return answer.startsWith(QByteArray(kShown));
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
            if (message.startsWith(QByteArray(kActivate))) {
                Q_EMIT activationRequested();
                socket->write(kShown);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}
