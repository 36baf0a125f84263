#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

class TaveloProvider;

// Listens to the WhatsApp gateway for guest messages and answers them through the agent.
// One instance for the process. States: disconnected, connecting, listening, polling_fallback.
class WhatsappBotListenerService : public QObject {
    Q_OBJECT
public:
    static WhatsappBotListenerService& instance();

    // Called whenever the connection state or the counters change.
    std::function<void()> onChanged;

    const QString& connectionState() const { return m_connectionState; }
    // Agent replies sent since the process started, and the contact answered last.
    int repliesSent() const { return m_repliesSent; }
    const QString& lastRepliedContact() const { return m_lastRepliedContact; }
    bool isRunning() const { return m_running; }
    TaveloProvider* provider() const { return m_provider; }

    // Runs exactly while the agent and the bot are on and an instance name is set: starts when
    // wanted and stopped, stops when running and not wanted. Never throws.
    QCoro::Task<void> syncWithProvider(TaveloProvider& provider);

private:
    WhatsappBotListenerService();
    void setState(const QString& state);

    QPointer<TaveloProvider> m_provider;
    QString m_connectionState = QStringLiteral("disconnected");
    bool m_running = false;
    int m_repliesSent = 0;
    QString m_lastRepliedContact;
};
