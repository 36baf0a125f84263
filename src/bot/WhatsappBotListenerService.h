#pragma once

#include "bot/BotBookings.h"
#include "clients/HttpExchange.h"
#include "clients/ServiceTiming.h"
#include "models/JsonText.h"
#include "providers/PaymentReceipts.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AiService;
class EvolutionService;
class QNetworkAccessManager;
class QTimer;
class QWebSocket;
class TaveloProvider;

// Listens to the WhatsApp gateway for guest messages and answers each burst of one contact
// with one agent turn. The program makes one (see BotServices). Three transports run at once while it
// runs: the gateway's Socket.IO stream over a WebSocket, a poll of recent messages every 4 s
// (backing off to 60 s while the gateway does not answer), and the gateway's webhook (posts
// handed in by the local bot API). Repeats are dropped by
// message id. States: disconnected, connecting, listening, polling_fallback.
class WhatsappBotListenerService : public QObject {
    Q_OBJECT
public:
    // `timing` scales its polls, waits and time-outs.
    explicit WhatsappBotListenerService(ServiceTiming timing = ServiceTiming(), QObject* parent = nullptr);
    ~WhatsappBotListenerService() override;

    // Called whenever the connection state or the reply counters change.
    std::function<void()> onChanged;

    const QString& connectionStatus() const { return m_connectionStatus; }
    const QString& connectionState() const { return m_connectionStatus; }
    int repliesSent() const { return m_repliesSent; }
    const QString& lastRepliedContact() const { return m_lastRepliedContact; }
    bool isRunning() const { return m_running; }
    TaveloProvider* provider() const { return m_store; }

    // Runs exactly while the agent and the bot are on and an instance name is set.
    QCoro::Task<void> syncWithProvider(TaveloProvider& provider);
    QCoro::Task<void> start(TaveloProvider& provider);
    QCoro::Task<void> stop();
    // Points the gateway's webhook at <publicUrl>/api/v1/evolution-webhook (https only). Never throws.
    QCoro::Task<void> registerEvolutionWebhook(QString publicUrl);
    // A decoded webhook post of the gateway.
    void handleWebhookPayload(const OrderedJson& payload);
    // One message record found by any transport.
    void processIncomingMessage(const OrderedJson& record);

    std::optional<QString> pendingReceipt(const QString& phone) const;
    // What contacts' images may take of the receipts folder.
    void setReceiptQuota(const PaymentReceipts::Quota& quota) { m_receiptQuota = quota; }

    // What is kept of each contact (the recent conversation, texts waiting for their turn, the
    // last receipt) is let go once the contact has written nothing for `idleMs`, and, while more
    // than `maxContacts` are held, for the longest idle first (never for a contact whose turn is
    // running or waiting). Any sender reaches this, so neither number nor age is unbounded.
    // At most `maxTurns` turns run at once (each holds its question and the AI's answer while the
    // AI works); the bursts of other contacts wait as their texts alone, in arrival order, at most
    // `maxContacts` of them; the senders of bursts beyond that are asked to write again.
    struct ContactLimits {
        int maxContacts = 500;
        qint64 idleMs = qint64(12) * 60 * 60 * 1000;
        int maxTurns = 16;
    };
    void setContactLimits(const ContactLimits& limits) { m_contactLimits = limits; }
    // The contacts something is kept of now.
    qsizetype heldContacts() const;

private:
    void setStatus(const QString& status);
    void notifyChanged();
    QString instanceName() const;
    QCoro::Task<HttpAnswer> post(QString path, OrderedJson body, int timeoutMs);
    QCoro::Task<void> enableWebsocketEvents(QString instance);
    QCoro::Task<void> pollRecentMessages(QString instance);
    // The next poll after the current wait (longer while the gateway does not answer).
    void schedulePoll();
    QCoro::Task<void> pollThenWait();
    // An unreachable gateway is told once per outage, and its return once.
    // `answered`: the gateway answered, with something the listener cannot use.
    void gatewayFailed(const QString& line, bool answered = false);
    void gatewayAnswered();
    void connectWebSocket(QString instance);
    void onSocketFrame(const QString& frame);
    void handleSocketIoEvent(const QString& text);
    void onSocketDown(const QString& instance, const QString& reason, bool failedHandshake);
    void scheduleReconnect(const QString& instance);
    void startReply(const QString& phone, const QString& name);
    // A turn is over: its place goes to the bursts waiting, then to this contact's next burst.
    void endTurn(const QString& phone);
    // Starts the turns of the bursts waiting for a free place, oldest first.
    void startQueuedTurns();
    // The heap's free pages go back to the system once bot activity has been quiet for a moment
    // and no turn runs or waits (a wave of contacts leaves hundreds of megabytes of them).
    void giveBackMemoryWhenQuiet();
    QCoro::Task<void> saveReceipt(OrderedJson record, QString phone);
    // Counts the receipts folder once, off this thread (PaymentReceipts::scanTally); images wait
    // for the count, then keep it up to date themselves.
    void startReceiptTally();
    QCoro::Task<void> generateAndSendReply(QString phone, QString name, QString text);
    // Adds one line to the contact's memory, which keeps the last `window` lines.
    void remember(const QString& phone, const QString& role, const QString& text, int window);
    // The contact is active now; lets idle contacts go first when it is new and the cap is
    // reached, or when the last look at them is old.
    void touchContact(const QString& phone);
    void letIdleContactsGo(qint64 now);
    void forgetContact(const QString& phone);
    bool contactBusy(const QString& phone) const;
    // The bookings the reply asks for: its tags (taken out of `reply`; one whose value is not a
    // JSON object is kept as none, to be told as unread), else what the conversation says when
    // the reply tells of a booking (no tag could be read then, or there was none). `dropped`
    // counts the tags beyond BotBookings::kMaxTags.
    struct AskedBookings {
        QList<std::optional<OrderedJson>> tags;
        std::optional<OrderedJson> fromConversation;
        int dropped = 0;
    };
    AskedBookings bookingsAskedIn(QString& reply, const TaveloProvider& store, const QString& phone,
                                  const QString& name, const QString& text) const;
    bool agentWanted() const;
    // The store's gateway and AI clients, or nullptr.
    EvolutionService* gateway() const;
    AiService* ai() const;

    QPointer<TaveloProvider> m_store;
    QNetworkAccessManager* m_network;
    ServiceTiming m_timing;
    QPointer<QWebSocket> m_socket;
    QTimer* m_reconnectTimer = nullptr;
    QTimer* m_pollTimer = nullptr;
    bool m_running = false;
    bool m_gatewayDown = false;
    int m_pollFailures = 0;
    int m_socketFailures = 0;
    QString m_connectionStatus = QStringLiteral("disconnected");
    int m_repliesSent = 0;
    QString m_lastRepliedContact;
    QStringList m_seenOrder;
    QSet<QString> m_seen;
    bool m_seeded = false;
    ContactLimits m_contactLimits;
    // When each contact held was last active (ms since the epoch), and when idle ones were last let go.
    QHash<QString, qint64> m_lastActive;
    qint64 m_lastSweep = 0;
    QHash<QString, QList<BotBookings::HistoryEntry>> m_histories;
    QHash<QString, QStringList> m_pendingTexts;
    QHash<QString, QTimer*> m_debounceTimers;
    QHash<QString, QString> m_pendingReceipts;
    PaymentReceipts::Quota m_receiptQuota;
    bool m_tallyStarted = false;
    QFuture<PaymentReceipts::Tally> m_tallyScan;
    std::optional<PaymentReceipts::Tally> m_receiptTally;
    bool m_aiKeyMissingTold = false;
    // The caps already told in the log (a contact's digits, or empty for the folder's): once each.
    QSet<QString> m_receiptCapsLogged;
    // Turns of one contact run one after the other: the contact's turn in progress, and the
    // name of a burst that arrived meanwhile and waits for it.
    QSet<QString> m_turnRunning;
    QHash<QString, QString> m_turnWaiting;
    // Contacts whose burst waits for one of the `maxTurns` places (with the burst's name), in order.
    QStringList m_turnQueue;
    QHash<QString, QString> m_turnQueued;
    bool m_busyTold = false;
    QTimer* m_giveBackTimer = nullptr;
};
