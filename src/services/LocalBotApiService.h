#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

class TaveloProvider;

// The local JSON API for the bot and outside agents, and the tunnel that publishes it.
// One instance for the process. Tunnel states: stopped, starting, downloading, connected, error.
class LocalBotApiService : public QObject {
    Q_OBJECT
public:
    static LocalBotApiService& instance();

    static constexpr int firstPort = 8765;
    static constexpr int lastPort = 8775;

    // Called when the tunnel state or the public address changes.
    std::function<void()> onChanged;

    int port() const { return m_port; }
    const QString& tunnelState() const { return m_tunnelState; }
    // The running tunnel's public address, or empty.
    const QString& publicUrl() const { return m_publicUrl; }
    const QString& errorText() const { return m_errorText; }
    bool isServerRunning() const { return m_serverRunning; }
    bool tunnelWanted() const { return m_tunnelWanted; }
    TaveloProvider* provider() const { return m_provider; }

    // Remembers the store and starts the server when it is not running; with `tunnel` on
    // it starts the tunnel, otherwise it stops it. Failures stay here as state.
    QCoro::Task<void> start(bool tunnel, TaveloProvider& provider);
    // Ends the tunnel and forgets its address; the server keeps running. Never throws.
    QCoro::Task<void> stopCloudflareTunnel();

private:
    LocalBotApiService();

    QPointer<TaveloProvider> m_provider;
    int m_port = firstPort;
    QString m_tunnelState = QStringLiteral("stopped");
    QString m_publicUrl;
    QString m_errorText;
    bool m_serverRunning = false;
    bool m_stopRequested = false;
    bool m_tunnelWanted = false;
};
