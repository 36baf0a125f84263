#pragma once

#include "clients/ServiceTiming.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class LocalHttpServer;
class QNetworkAccessManager;
#include <QProcess>
class QTimer;
class TaveloProvider;
class WhatsappBotListenerService;

// The local JSON API for the bot and outside agents, and the tunnel that publishes it.
// The program makes one (see BotServices). Tunnel states: stopped, starting, downloading,
// connected, error.
class LocalBotApiService : public QObject {
    Q_OBJECT
public:
    static constexpr int firstPort = 8765;
    static constexpr int lastPort = 8775;

    // A tunnel client release pinned for one architecture: its file under the download base and
    // the SHA-256 of that file, which every copy must match before it is run.
    struct PinnedClient {
        QString fileName;
        QByteArray sha256Hex;
    };
    // Where the tunnel client comes from.
    struct TunnelSetup {
        // Installed clients, tried in order before the private copy.
        QStringList systemCandidates;
        bool searchPath = true;
        // The pinned release's download folder (https in the program).
        QUrl downloadBase;
        // By architecture ("amd64", "arm64"); an architecture without an entry gets no download.
        QHash<QString, PinnedClient> pinned;
        QString quickTunnelDomain = QStringLiteral("trycloudflare.com");
        int downloadTimeoutMs = 90000;
        static TunnelSetup standard();
    };
    // Where the server binds and where its tunnel client comes from.
    struct Options {
        // The server takes the first free port of this range (0 to 0: any free port).
        int firstPort = LocalBotApiService::firstPort;
        int lastPort = LocalBotApiService::lastPort;
        TunnelSetup tunnel = TunnelSetup::standard();
        // The architecture whose pinned release is downloaded; empty: this machine's.
        QString architecture;
        // Scales the server's time-outs, the tunnel's watchdog and download, and the bot's
        // listener beside it.
        ServiceTiming timing{};
    };

    // `listener` receives the gateway's webhook posts and learns the tunnel's address; it may be
    // null (posts are then acknowledged and dropped).
    LocalBotApiService(Options options, WhatsappBotListenerService* listener, QObject* parent = nullptr);
    ~LocalBotApiService() override;

    // Called when the tunnel state or the public address changes.
    std::function<void()> onChanged;

    int port() const { return m_port; }
    int localPort() const { return m_port; }
    const QString& tunnelState() const { return m_tunnelState; }
    const QString& tunnelStatus() const { return m_tunnelState; }
    // The running tunnel's public address (or the named tunnel's label), or empty.
    const QString& publicUrl() const { return m_publicUrl; }
    const QString& errorText() const { return m_errorText; }
    const QString& tunnelError() const { return m_errorText; }
    bool isServerRunning() const { return m_server != nullptr; }
    // The bound server (its limits and open connections), or nullptr.
    LocalHttpServer* server() const { return m_server; }
    bool tunnelWanted() const { return m_tunnelWanted; }
    TaveloProvider* provider() const;
    // The running tunnel client, or nullptr.
    QProcess* tunnelProcess() const { return m_tunnelProcess; }
    const QTimer* watchdogTimer() const { return m_watchdog; }

    // Remembers the store and starts the server when it is not running; with `tunnel` on
    // it starts the tunnel and its watchdog, otherwise it stops the tunnel. Failures stay here
    // as state.
    QCoro::Task<void> start(bool tunnel, TaveloProvider& provider);
    // Binds 127.0.0.1 on the first free port of the range; nothing when already bound.
    QCoro::Task<void> startLocalHttpServer();
    // Locates (or downloads and verifies) the client and runs it; nothing while a client runs
    // or another start is under way.
    QCoro::Task<void> startCloudflareTunnel();
    // Ends the tunnel and forgets its address; the server keeps running. Never throws.
    QCoro::Task<void> stopCloudflareTunnel();
    // The path of a verified runnable client, or none.
    QCoro::Task<std::optional<QString>> ensureCloudflaredBinary();
    void startWatchdog();
    // Ends the tunnel client and waits briefly for it; run when the program quits.
    void shutdown();

    // "arm64" for ARM machines ("arm64", "aarch64"), else "amd64".
    static QString architectureFor(const QString& machine);
    // The line's quick-tunnel address, or empty.
    QString quickTunnelAddress(const QString& line) const;

    const TunnelSetup& tunnelSetup() const { return m_setup; }

private:
    void notifyChanged();
    QString clientFolder() const;
    // The pinned SHA-256 (hex) of the client for this machine, or none.
    std::optional<QByteArray> pinnedDigest() const;
    QCoro::Task<std::optional<QString>> downloadClient(QString folder);
    void launch(const QString& program, bool named, const QString& token);
    void onOutputLine(QProcess* process, const QString& line);
    void onProcessFinished(QProcess* process, int exitCode);
    void terminate(QProcess* process);
    QCoro::Task<void> watchdogTick();

    QPointer<TaveloProvider> m_provider;
    QPointer<WhatsappBotListenerService> m_listener;
    LocalHttpServer* m_server = nullptr;
    QPointer<QProcess> m_tunnelProcess;
    QTimer* m_watchdog = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    int m_port = firstPort;
    int m_firstPort;
    int m_lastPort;
    QString m_tunnelState = QStringLiteral("stopped");
    QString m_publicUrl;
    QString m_errorText;
    bool m_tunnelWanted = false;
    bool m_launching = false;
    bool m_namedTunnel = false;
    // Raised by every stop, so that a start still locating its client gives up.
    int m_tunnelGeneration = 0;
    TunnelSetup m_setup;
    QString m_architecture;
    ServiceTiming m_timing;
    QHash<QProcess*, QByteArray> m_outputBuffers;
};
