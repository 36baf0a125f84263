// The public tunnel of the local bot API: the tunnel client run as a child process.

#include "bot/LocalBotApiService.h"
#include "clients/HttpExchange.h"
#include "core/platform/AppPaths.h"
#include "core/platform/LogCategories.h"
#include "providers/TaveloProvider.h"

#include "bot/WhatsappBotListenerService.h"
#include "clients/ServiceLog.h"
#include "core/platform/ChildProcess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {

const QString kNoClient = QStringLiteral("No se pudo descargar o localizar el cliente cloudflared.");
const QString kInstallHint =
    QStringLiteral(" Instale el cliente oficial cloudflared (por ejemplo en /usr/local/bin o /usr/bin) y vuelva a intentarlo.");
const QString kNamedLabel = QStringLiteral("Túnel Zero-Trust Activo (Dominio Propio)");
// A saved client of this size or smaller is not even hashed; it is downloaded again.
constexpr qint64 kMinimumClientBytes = 1000000;
// The pause between watchdog ticks in milliseconds, before m_timing scales it.
constexpr int kWatchdogMs = 45000;

// The file's digest as 64 lowercase hex digits, or an empty array when it cannot be opened or
// read. Callers must test for empty, as that is the only sign of failure.
QByteArray fileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result().toHex();
}

} // namespace

// Only "amd64" has a pinned release. For "arm64" the lookup in downloadClient() finds nothing, so
// such a machine depends on an installed client and startCloudflareTunnel() adds the install hint
// to its error.
LocalBotApiService::TunnelSetup LocalBotApiService::TunnelSetup::standard()
{
    TunnelSetup setup;
    setup.systemCandidates = {QStringLiteral("/opt/homebrew/bin/cloudflared"), QStringLiteral("/usr/local/bin/cloudflared"),
                              QStringLiteral("/usr/bin/cloudflared")};
    // A fixed release, so that its published checksum can be built in. Other architectures
    // use an installed client.
    setup.downloadBase = QUrl(QStringLiteral("https://github.com/cloudflare/cloudflared/releases/download/2024.12.2/"));
    setup.pinned.insert(QStringLiteral("amd64"),
                        PinnedClient{QStringLiteral("cloudflared-linux-amd64"),
                                     QByteArrayLiteral("55d789465955ccfffcd61ba72807a2a4495002f7d9b7cc5eadcaa1f93c279d25")});
    return setup;
}

// Matches anywhere in the name and ignores case and outer blanks: " AArch64 " gives "arm64", while
// "x86_64" falls through to "amd64".
QString LocalBotApiService::architectureFor(const QString& machine)
{
    const QString name = machine.trimmed().toLower();
    if (name.contains(QLatin1String("arm64")) || name.contains(QLatin1String("aarch64")))
        return QStringLiteral("arm64");
    return QStringLiteral("amd64");
}

QString LocalBotApiService::quickTunnelAddress(const QString& line) const
{
    const QRegularExpression pattern(QStringLiteral("https://[a-zA-Z0-9-]+\\.")
                                     + QRegularExpression::escape(m_setup.quickTunnelDomain));
    const QRegularExpressionMatch match = pattern.match(line);
    return match.hasMatch() ? match.captured(0) : QString();
}

QString LocalBotApiService::clientFolder() const
{
    return AppPaths::inAppData(QStringLiteral("bin"));
}

// Picks the architecture the same way as downloadClient(); the two must agree, or a freshly
// downloaded client would fail the check on the next start. With no pinned entry there is no
// digest, and a saved copy is then refused.
std::optional<QByteArray> LocalBotApiService::pinnedDigest() const
{
    const QString architecture = m_architecture.isEmpty() ? architectureFor(QSysInfo::currentCpuArchitecture())
                                                          : m_architecture;
    const auto pinned = m_setup.pinned.constFind(architecture);
    if (pinned == m_setup.pinned.constEnd())
        return std::nullopt;
    return pinned->sha256Hex;
}

// Tries the fixed paths, then the search path, then the private copy, and downloads last; the
// first hit ends the search. Only the private copy and the download are compared with the pinned
// digest.
QCoro::Task<std::optional<QString>> LocalBotApiService::ensureCloudflaredBinary()
{
    for (const QString& candidate : m_setup.systemCandidates) {
        // isFile() follows symbolic links and turns directories down, so a client that is linked
        // into place counts.
        if (QFileInfo(candidate).isFile())
            co_return candidate;
    }
    if (m_setup.searchPath) {
        const QString found = QStandardPaths::findExecutable(QStringLiteral("cloudflared"));
        if (!found.isEmpty())
            co_return found;
    }

    const QString folder = clientFolder();
    if (!AppPaths::ensurePrivateDir(folder))
        co_return std::nullopt;
    const QString cached = QDir(folder).filePath(QStringLiteral("cloudflared"));
    const QFileInfo cachedInfo(cached);
    if (cachedInfo.isFile() && cachedInfo.size() > kMinimumClientBytes) {
        QPointer<LocalBotApiService> self(this);
        // The pool reads only values: this service may be gone before the file is hashed.
        // A named future: GCC 12 destroys a capturing lambda written inside `co_await` twice.
        QFuture<bool> verify = QtConcurrent::run([cached, expected = pinnedDigest()] {
            if (!expected)
                return false;
            const QByteArray actual = fileSha256(cached);
            return !actual.isEmpty() && actual.compare(*expected, Qt::CaseInsensitive) == 0;
        });
        const bool good = co_await verify;
        // Hashing runs on a pool thread so that the event loop keeps going, and the service may be
        // destroyed in the meantime. No member may be used before this check.
        if (!self)
            co_return std::nullopt;
        if (good)
            co_return cached;
        // The rejected copy stays on disk; the download below replaces it only once a new file has
        // passed its own check.
        ServiceLog::warn(
            lcTunnel(), QStringLiteral("LocalBotApiService: la copia guardada de cloudflared no pasó la verificación"));
    }
    auto download = downloadClient(folder);
    co_return co_await std::move(download);
}

// Fetches the pinned release, compares its digest and stores it in the folder; any failure returns
// none. It leaves the state at "downloading", and startCloudflareTunnel() sets what follows. The
// folder is taken by value so that it lives in the coroutine across the wait.
QCoro::Task<std::optional<QString>> LocalBotApiService::downloadClient(QString folder)
{
    const QString architecture = m_architecture.isEmpty() ? architectureFor(QSysInfo::currentCpuArchitecture())
                                                          : m_architecture;
    const auto pinned = m_setup.pinned.constFind(architecture);
    if (pinned == m_setup.pinned.constEnd())
        co_return std::nullopt;
    // Copied out, because the iterator must not be used after the wait, when m_setup may be gone.
    const PinnedClient client = *pinned;

    m_tunnelState = QStringLiteral("downloading");
    notifyChanged();
    ServiceLog::write(lcTunnel(),
                      QStringLiteral("LocalBotApiService: Descargando cliente oficial cloudflared automáticamente..."));

    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    HttpCall call;
    // resolved() replaces whatever follows the last slash of the base, so downloadBase has to end
    // in "/" for the file name to be added to the folder.
    call.url = m_setup.downloadBase.resolved(QUrl(client.fileName));
    call.timeoutMs = m_setup.downloadTimeoutMs;
    QPointer<LocalBotApiService> self(this);
    auto exchange = HttpExchange::send(*m_network, call, m_timing);
    const HttpAnswer answer = co_await std::move(exchange);
    if (!self)
        co_return std::nullopt;
    if (!answer.answered()) {
        ServiceLog::warn(lcTunnel(), QStringLiteral("Error auto-descargando cloudflared: ") + answer.error);
        co_return std::nullopt;
    }
    if (answer.status != 200)
        co_return std::nullopt;

    // Checked before anything is written under the client's name or made executable.
    const QByteArray actual = QCryptographicHash::hash(answer.body, QCryptographicHash::Sha256).toHex();
    // toHex() gives lowercase digits; ignoring case lets the pinned value be written either way.
    if (actual.compare(client.sha256Hex, Qt::CaseInsensitive) != 0) {
        ServiceLog::warn(
            lcTunnel(),
            QStringLiteral("Error auto-descargando cloudflared: la suma SHA-256 no coincide con la publicada"));
        co_return std::nullopt;
    }
    const QString target = QDir(folder).filePath(QStringLiteral("cloudflared"));
    // QSaveFile writes to a temporary file and renames it in commit(), so a write that breaks off
    // leaves the earlier copy untouched and never a half client under this name.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(answer.body) != answer.body.size()) {
        ServiceLog::warn(lcTunnel(), QStringLiteral("Error auto-descargando cloudflared: ") + file.errorString());
        co_return std::nullopt;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!file.commit()) {
        ServiceLog::warn(lcTunnel(), QStringLiteral("Error auto-descargando cloudflared: ") + file.errorString());
        co_return std::nullopt;
    }
    // The execute bit comes only after the commit, when the whole file is in place.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    co_return target;
}

// Finds the client, makes sure the server is bound, then launches. Failures end up in
// m_tunnelState and m_errorText instead of reaching the caller. Each wait is followed by a check
// that the service still exists and, before launching, that no stop came in between.
QCoro::Task<void> LocalBotApiService::startCloudflareTunnel()
{
    // m_launching covers the stretch in which the client is still being located and
    // m_tunnelProcess is null; without it a second call would start a second child.
    if (m_tunnelProcess || m_launching)
        co_return;
    m_launching = true;
    // A stop during the wait raises the counter: with 3 noted here and 4 found later, this start
    // gives up.
    const int generation = m_tunnelGeneration;
    m_tunnelState = QStringLiteral("starting");
    m_errorText.clear();
    notifyChanged();

    QPointer<LocalBotApiService> self(this);
    auto locate = ensureCloudflaredBinary();
    const std::optional<QString> program = co_await std::move(locate);
    if (!self)
        co_return;
    if (generation != m_tunnelGeneration) {
        // Stopped while the client was being located.
        m_launching = false;
        co_return;
    }
    if (!program) {
        m_launching = false;
        const QString architecture = m_architecture.isEmpty() ? architectureFor(QSysInfo::currentCpuArchitecture())
                                                              : m_architecture;
        m_tunnelState = QStringLiteral("error");
        // With the standard setup, a failed download on amd64 shows the plain message, while arm64
        // also gets the advice to install a client.
        m_errorText = m_setup.pinned.contains(architecture) ? kNoClient : kNoClient + kInstallHint;
        notifyChanged();
        co_return;
    }

    // A quick tunnel is pointed at m_port, so the port must be settled before launch() builds the
    // arguments. Returns at once when the server is already bound.
    co_await startLocalHttpServer();
    if (!self)
        co_return;
    m_launching = false;
    if (generation != m_tunnelGeneration || m_tunnelProcess)
        co_return;
    // A token made only of blanks counts as none and gives a quick tunnel.
    const QString token = m_provider ? m_provider->settings().aiCloudflareTunnelToken().trimmed() : QString();
    launch(*program, !token.isEmpty(), token);
}

// Only sets the child going; connection, failure and exit arrive later through the signals
// connected here. All handlers are in place before start(), so none of its reports is missed.
void LocalBotApiService::launch(const QString& program, bool named, const QString& token)
{
    QStringList arguments{QStringLiteral("tunnel"), QStringLiteral("--no-autoupdate")};
    auto* process = new QProcess(this);
    if (named) {
        // The token goes in the child's environment: other local users can read command lines.
        arguments << QStringLiteral("run");
        ServiceLog::addSecret(token);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TUNNEL_TOKEN"), token);
        process->setProcessEnvironment(environment);
    } else {
        arguments << QStringLiteral("--url") << QStringLiteral("http://127.0.0.1:") + QString::number(m_port);
    }
    ServiceLog::write(lcTunnel(), QStringLiteral("LocalBotApiService: Iniciando cloudflared (") + program +
                                      QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QLatin1Char(')'));

    m_namedTunnel = named;
    // The handlers compare their own process with this pointer to tell the current child from one
    // that was stopped or replaced.
    m_tunnelProcess = process;
    const auto readFrom = [this, process](QProcess::ProcessChannel channel) {
        process->setReadChannel(channel);
        QByteArray& buffer = m_outputBuffers[process];
        buffer += process->readAll();
        qsizetype end = 0;
        // Output arrives in arbitrary pieces, so only complete lines are passed on: "abc\nde"
        // delivers "abc" and keeps "de" until its line end comes.
        while ((end = buffer.indexOf('\n')) >= 0) {
            QByteArray line = buffer.left(end);
            buffer.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            onOutputLine(process, QString::fromUtf8(line));
        }
    };
    connect(process, &QProcess::readyReadStandardOutput, this,
            [readFrom] { readFrom(QProcess::StandardOutput); });
    connect(process, &QProcess::readyReadStandardError, this, [readFrom] { readFrom(QProcess::StandardError); });
    connect(process, &QProcess::finished, this,
            [this, process](int exitCode, QProcess::ExitStatus) { onProcessFinished(process, exitCode); });
    // A child that never started emits no finished signal, so this handler does that clean-up
    // itself. Other errors are left alone: a crash, for one, also emits finished and goes through
    // onProcessFinished().
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        ServiceLog::warn(lcTunnel(),
                         QStringLiteral("LocalBotApiService startCloudflareTunnel error: ") + process->errorString());
        if (m_tunnelProcess == process) {
            m_tunnelProcess = nullptr;
            m_tunnelState = QStringLiteral("error");
            m_errorText = process->errorString();
            notifyChanged();
        }
        m_outputBuffers.remove(process);
        process->deleteLater();
    });
    // The tunnel publishes our port: it must never outlive us, even when we are killed.
    ChildProcess::endWithParent(*process);
    process->start(program, arguments);
}

// Turns the client's output into state. A new quick address is stored first, then handed to the
// provider and the listener; later lines with the same address do not register it again.
void LocalBotApiService::onOutputLine(QProcess* process, const QString& line)
{
    // A stopped child can still print while it ends; its address must not overwrite the current
    // state.
    if (process != m_tunnelProcess)
        return;
    const QString address = quickTunnelAddress(line);
    if (!address.isEmpty()) {
        if (address == m_publicUrl) {
            // The client prints its address on both streams, and a restarted quick tunnel can
            // get its old address back: announced once, but the new child is connected too.
            if (m_tunnelState != QLatin1String("connected")) {
                m_tunnelState = QStringLiteral("connected");
                notifyChanged();
            }
            return;
        }
        m_publicUrl = address;
        m_tunnelState = QStringLiteral("connected");
        ServiceLog::write(lcTunnel(), QStringLiteral("LocalBotApiService: ¡Túnel Cloudflare Activo! -> ") + address);
        if (m_provider)
            m_provider->updateDetectedTunnelUrl(address);
        if (m_listener)
            m_listener->registerEvolutionWebhook(address);
        notifyChanged();
        return;
    }
    // A named tunnel is recognised by its connection lines. m_publicUrl then holds a label and not
    // a URL, so neither the provider nor the listener is told of it.
    if (m_namedTunnel
        && (line.contains(QLatin1String("Registered tunnel connection"))
            || line.contains(QLatin1String("Connection registered")))) {
        m_tunnelState = QStringLiteral("connected");
        if (m_publicUrl.isEmpty())
            m_publicUrl = kNamedLabel;
        notifyChanged();
    }
}

// Frees the child in every case, but changes state only for the current one. m_publicUrl is kept,
// which lets onOutputLine() notice when a restarted tunnel gets the same address. The "stopped"
// state lets the watchdog open the tunnel again.
void LocalBotApiService::onProcessFinished(QProcess* process, int exitCode)
{
    ServiceLog::warn(lcTunnel(), QStringLiteral("LocalBotApiService: Proceso cloudflared terminó con código ") +
                                     QString::number(exitCode));
    m_outputBuffers.remove(process);
    process->deleteLater();
    // The report of a child that was stopped (and perhaps replaced) changes nothing.
    if (process != m_tunnelProcess)
        return;
    m_tunnelProcess = nullptr;
    m_tunnelState = QStringLiteral("stopped");
    notifyChanged();
}

// Asks the child to end and returns without waiting. The kill follows after five seconds if it
// still runs; the guard is null by then if the process object was already deleted.
void LocalBotApiService::terminate(QProcess* process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    // A client that ignores the signal is killed a little later.
    QPointer<QProcess> guard(process);
    QTimer::singleShot(5000, this, [guard] {
        if (guard && guard->state() != QProcess::NotRunning)
            guard->kill();
    });
}

QCoro::Task<void> LocalBotApiService::stopCloudflareTunnel()
{
    // Makes a start that is still waiting for its client give up when it resumes.
    ++m_tunnelGeneration;
    m_launching = false;
    m_tunnelWanted = false;
    if (m_tunnelProcess) {
        terminate(m_tunnelProcess);
        // Cleared while the child may still be ending, so that its late exit report is taken as
        // that of an old child and cannot disturb a newer one.
        m_tunnelProcess = nullptr;
    }
    m_publicUrl.clear();
    m_tunnelState = QStringLiteral("stopped");
    notifyChanged();
    // Makes this function a coroutine, as its return type requires. Nothing here suspends, so the
    // stop is complete when the call returns.
    co_return;
}

// Blocks for up to four seconds, three after the polite request and one after the kill, because a
// delayed kill as in terminate() needs an event loop that is about to end. It runs on quit and
// again from the destructor; the second call finds no process and returns.
void LocalBotApiService::shutdown()
{
    QProcess* process = m_tunnelProcess;
    // Cleared before the wait, since waitForFinished() can emit finished from within;
    // onProcessFinished() then leaves the state alone and notifies nobody.
    m_tunnelProcess = nullptr;
    ++m_tunnelGeneration;
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(1000);
    }
}

// Replaces an earlier timer, so repeated starts leave one watchdog, and its first tick comes a
// full interval later.
void LocalBotApiService::startWatchdog()
{
    delete m_watchdog;
    m_watchdog = new QTimer(this);
    m_watchdog->setInterval(m_timing.scaled(kWatchdogMs));
    connect(m_watchdog, &QTimer::timeout, this, [this] { watchdogTick(); });
    m_watchdog->start();
}

// Reopens a tunnel that ended or failed. The settings are read afresh at each tick, so a change to
// them takes effect without restarting the timer.
QCoro::Task<void> LocalBotApiService::watchdogTick()
{
    // Only while the saved agent and tunnel settings are both on. The bridge panel's switch acts at
    // once but is stored only by the agent tab's save: switched off and not saved, the tunnel is
    // opened again here at the next tick.
    if (!m_provider || !m_provider->settings().aiAgentEnabled() || !m_provider->settings().aiEnableCloudflareTunnel())
        co_return;
    // Leaves a running child or a start under way alone; "stopped" and "error" pass on to the
    // restart.
    if (m_tunnelProcess || m_launching || m_tunnelState == QLatin1String("downloading")
        || m_tunnelState == QLatin1String("starting"))
        co_return;
    ServiceLog::warn(lcTunnel(), QStringLiteral("LocalBotApiService Watchdog: Reiniciando túnel Cloudflare..."));
    m_tunnelWanted = true;
    // No member is used after this wait, so no check that the service still exists is needed.
    co_await startCloudflareTunnel();
}
