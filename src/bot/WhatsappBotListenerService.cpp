/*
 * Takes in WhatsApp messages through an Evolution API gateway and answers them with the AI agent.
 * Messages arrive by polling, by WebSocket and by webhook, and meet in processIncomingMessage,
 * where remembered ids drop repeats. A contact's texts gather behind a debounce timer; startReply
 * then runs a turn, queues it or asks the guest to write again. A turn asks the agent, stores the
 * bookings its reply contains and sends the reply, and its end starts the next waiting one. The
 * store is set by syncWithProvider or start, and coroutines recheck guarded pointers after each
 * wait that is followed by use of members.
 */
#include "bot/WhatsappBotListenerService.h"

#include "clients/AiService.h"
#include "clients/EvolutionService.h"
#include "clients/ServiceLog.h"
#include "clients/ServiceTiming.h"
#include "core/platform/LogCategories.h"
#include "core/platform/MemoryTuning.h"
#include "models/Clock.h"
#include "providers/PaymentReceipts.h"
#include "providers/TaveloProvider.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

// Message ids remembered so that the same message coming by two roads is handled once; past this
// number the oldest id goes.
constexpr int kSeenLimit = 800;
// Measured on the decoded image, but checked on the Base64 length before anything is decoded.
constexpr qsizetype kMaxReceiptBytes = 8 * 1024 * 1024;
// The pause from the end of one poll to the start of the next, not a fixed rate.
constexpr int kPollMs = 4000;
// The wait before the first reconnect, whether an open socket was lost or a connect failed.
constexpr int kReconnectMs = 25000;
// While the gateway does not answer, each failed attempt doubles the wait before the next, up to
// these.
constexpr int kPollMaxMs = 60000;
constexpr int kReconnectMaxMs = 300000;

// Doubles baseMs once per failure: a base of 4000 with 3 failures gives 32000, and with 4 it
// reaches 64000 and is cut to a maxMs of 60000. The loop stops as soon as the cap is reached, so a
// failure count that has grown for days cannot overflow the value.
int backedOff(ServiceTiming timing, int baseMs, int failures, int maxMs)
{
    qint64 wait = baseMs;
    for (int i = 0; i < failures && wait < maxMs; ++i)
        wait *= 2;
    // The cap is applied before the scaling, so a scaled timing moves the ceiling together with
    // the base.
    return timing.scaled(int(std::min<qint64>(wait, maxMs)));
}
// How long a contact must be quiet before its burst is answered; each further message starts the
// wait again.
constexpr int kDebounceMs = 2000;
// How often, at most, idle contacts are looked for when the cap is not reached.
constexpr qint64 kContactSweepMs = 10 * 60 * 1000;
// The presence is sent again at this interval while the agent's answer is awaited.
constexpr int kPresenceMs = 7000;
// Bot activity quiet this long: the heap's free pages go back to the system.
constexpr int kGiveBackQuietMs = 3000;
// The sender of a burst beyond the bursts that may wait for a turn.
const QString kWriteAgain = QStringLiteral("Estamos atendiendo muchas conversaciones en este momento y no pudimos "
                                           "leer su mensaje. Por favor, escríbanos de nuevo en unos minutos.");
// The longest a socket may take from open() to connected before it counts as a failed connect.
constexpr int kHandshakeMs = 12000;

void log(const QString& line)
{
    ServiceLog::write(lcBot(), line);
}

void logFailure(const QString& line)
{
    ServiceLog::warn(lcBot(), line);
}

QString beforeAt(const QString& address)
{
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    return at < 0 ? address : address.left(at);
}

// Keeps ASCII digits only, so "+12 345-6" and "123456" compare equal. Phones are matched with
// reservations, and receipts are counted per contact, in this form.
QString digitsOf(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

// One shared object with static lifetime, so that objectMember can return a reference even when
// the member is missing; a temporary would dangle.
const OrderedJson& emptyObject()
{
    static const OrderedJson object = OrderedJson::object();
    return object;
}

// Gives an empty object for a missing member or one of another type, so calls can be nested
// without checks between them. The reference points into `object` and is good only as long as that
// lives.
const OrderedJson& objectMember(const OrderedJson& object, const char* key)
{
    if (!object.is_object())
        return emptyObject();
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? *it : emptyObject();
}

// Only a JSON boolean counts: the string "true" or the number 1 gives false.
bool isTrue(const OrderedJson& object, const char* key)
{
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Looks at key.id first, then at a top-level id. An empty result means that the record cannot be
// recognised when it comes again.
QString recordId(const OrderedJson& record)
{
    if (auto id = JsonText::member(objectMember(record, "key"), "id"))
        return *id;
    return JsonText::member(record, "id").value_or(QString());
}

} // namespace

// Opens no connection and starts no timer; that waits for start(). The network manager is a child
// object and goes with the service.
WhatsappBotListenerService::WhatsappBotListenerService(ServiceTiming timing, QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_timing(timing)
{
}

WhatsappBotListenerService::~WhatsappBotListenerService()
{
    // Cleared first, so that a change reported while the service is torn down no longer reaches
    // the callback.
    onChanged = nullptr;
}

void WhatsappBotListenerService::setStatus(const QString& status)
{
    m_connectionStatus = status;
    notifyChanged();
}

void WhatsappBotListenerService::notifyChanged()
{
    if (onChanged)
        onChanged();
}

// Read from the settings at every call, so each poll uses the present name, while a socket and its
// reconnects keep the name they were opened with. Empty without a store.
QString WhatsappBotListenerService::instanceName() const
{
    return m_store ? m_store->settings().whatsappInstance().trimmed() : QString();
}

// Null before a store is set or when the store has no gateway, so callers check the result.
EvolutionService* WhatsappBotListenerService::gateway() const
{
    return m_store ? m_store->peers().gateway : nullptr;
}

AiService* WhatsappBotListenerService::ai() const
{
    return m_store ? m_store->peers().ai : nullptr;
}

// Both switches must be on. It is asked again at each message and turn, so switching the agent off
// takes effect on the next one without a restart.
bool WhatsappBotListenerService::agentWanted() const
{
    return m_store && m_store->settings().aiAgentEnabled() && m_store->settings().aiEnableWhatsappBot();
}

// ---- Contacts held --------------------------------------------------------------------------

qsizetype WhatsappBotListenerService::heldContacts() const
{
    // A contact can stand in several of these tables at once; the set counts it once.
    QSet<QString> held;
    for (auto it = m_lastActive.cbegin(); it != m_lastActive.cend(); ++it)
        held.insert(it.key());
    for (auto it = m_histories.cbegin(); it != m_histories.cend(); ++it)
        held.insert(it.key());
    for (auto it = m_pendingTexts.cbegin(); it != m_pendingTexts.cend(); ++it)
        held.insert(it.key());
    for (auto it = m_pendingReceipts.cbegin(); it != m_pendingReceipts.cend(); ++it)
        held.insert(it.key());
    return held.size();
}

// A busy contact is passed over by the sweep. Forgetting it would lose texts that a debounce timer
// or a queued turn is about to take, or the history a running turn is using.
bool WhatsappBotListenerService::contactBusy(const QString& phone) const
{
    return m_turnRunning.contains(phone) || m_turnWaiting.contains(phone) || m_turnQueued.contains(phone) ||
           m_debounceTimers.contains(phone);
}

void WhatsappBotListenerService::touchContact(const QString& phone)
{
    const qint64 now = Clock::now().toMSecsSinceEpoch();
    // The size the table will have after the insert below: with a cap of 100 and 100 held, a new
    // phone gives 101 and sets off a sweep, while a known phone gives 100 and does not.
    const qsizetype held = m_lastActive.size() + (m_lastActive.contains(phone) ? 0 : 1);
    // The last test covers a clock that was set back; without it the next timed sweep would wait
    // until the clock had caught up with the old mark.
    if (held > m_contactLimits.maxContacts || now - m_lastSweep >= kContactSweepMs || now < m_lastSweep)
        letIdleContactsGo(now);
    // Inserted after the sweep, which may just have dropped this very contact as idle; it then
    // starts again with an empty history.
    m_lastActive.insert(phone, now);
}

// Drops the contacts idle for idleMs or longer and, if the table is still at its cap, the longest
// idle of the others. Busy contacts stay in either case, so the table can remain above the cap
// until their turns end.
void WhatsappBotListenerService::letIdleContactsGo(qint64 now)
{
    m_lastSweep = now;
    QList<std::pair<qint64, QString>> kept;
    QStringList idle;
    // The loop only collects; the removals come after it, since erasing from the table here would
    // invalidate the iterator.
    for (auto it = m_lastActive.cbegin(); it != m_lastActive.cend(); ++it) {
        if (contactBusy(it.key()))
            continue;
        if (now - it.value() >= m_contactLimits.idleMs)
            idle << it.key();
        else
            kept.append({it.value(), it.key()});
    }
    const qsizetype before = m_lastActive.size();
    for (const QString& phone : std::as_const(idle))
        forgetContact(phone);
    // Still at the cap: the longest idle go until a quarter of the room is free again, so that
    // this runs once for many new contacts, not for each.
    const qsizetype target = std::max<qsizetype>(0, m_contactLimits.maxContacts - 1 - m_contactLimits.maxContacts / 4);
    // With a cap of 100 the target is 100 - 1 - 25 = 74, so a sweep that finds 100 contacts lets
    // up to 26 go, fewer when the others are busy.
    if (m_lastActive.size() >= m_contactLimits.maxContacts && !kept.isEmpty()) {
        // The pairs start with the time of last activity, so the longest idle come first.
        std::sort(kept.begin(), kept.end());
        for (const auto& [last, phone] : std::as_const(kept)) {
            if (m_lastActive.size() <= target)
                break;
            forgetContact(phone);
        }
    }
    if (m_lastActive.size() < before) {
        // The tables' own room goes too, not only their entries.
        m_lastActive.squeeze();
        m_histories.squeeze();
        m_pendingTexts.squeeze();
        m_pendingReceipts.squeeze();
        m_receiptCapsLogged.squeeze();
    }
}

// The turn and timer tables are left alone, because the sweep passes only contacts that are in
// none of them. The cap note is keyed by digits, and removing it lets a contact who comes back be
// logged again.
void WhatsappBotListenerService::forgetContact(const QString& phone)
{
    m_lastActive.remove(phone);
    m_histories.remove(phone);
    m_pendingTexts.remove(phone);
    m_pendingReceipts.remove(phone);
    m_receiptCapsLogged.remove(digitsOf(phone));
}

// Looks without taking: the receipt stays pending until a booking claims it.
std::optional<QString> WhatsappBotListenerService::pendingReceipt(const QString& phone) const
{
    const auto it = m_pendingReceipts.constFind(phone);
    return it == m_pendingReceipts.cend() ? std::nullopt : std::optional<QString>(*it);
}

// Sends one JSON POST to the gateway. Without a gateway, or with a refused key, nothing is sent
// and an answer with status 0 and the reason as its error comes back, so callers need one failure
// path only. Path and body are taken by value because the coroutine has to own them while it
// waits.
QCoro::Task<HttpAnswer> WhatsappBotListenerService::post(QString path, OrderedJson body, int timeoutMs)
{
    HttpCall call;
    call.method = "POST";
    EvolutionService* client = gateway();
    if (!client)
        co_return HttpAnswer{0, {}, QStringLiteral("no gateway"), false};
    if (client->keyRefused())
        co_return HttpAnswer{0, {}, EvolutionService::keyRefusal(), false};
    call.url = QUrl(client->baseUrl() + path);
    call.headers = {HttpHeader("apikey", client->apiKey().toUtf8()), HttpHeader("Content-Type", "application/json")};
    call.body = JsonText::encode(body);
    call.timeoutMs = timeoutMs;
    auto exchange = HttpExchange::send(*m_network, std::move(call), m_timing);
    co_return co_await std::move(exchange);
}

// ---- Life cycle -------------------------------------------------------------------------------

QCoro::Task<void> WhatsappBotListenerService::syncWithProvider(TaveloProvider& provider)
{
    // The store is taken over in every case. After that the service starts if it is wanted and not
    // running, stops if it runs and is not wanted, and otherwise goes on as it is.
    m_store = &provider;
    const bool wanted = provider.settings().aiAgentEnabled() && provider.settings().aiEnableWhatsappBot() &&
                        !provider.settings().whatsappInstance().trimmed().isEmpty();
    if (wanted && !m_running) {
        auto starting = start(provider);
        co_await std::move(starting);
    } else if (!wanted && m_running) {
        auto stopping = stop();
        co_await std::move(stopping);
    }
}

QCoro::Task<void> WhatsappBotListenerService::start(TaveloProvider& provider)
{
    m_store = &provider;
    if (m_running)
        co_return;
    // Set before the first wait, so that a second start() arriving during the set-up calls returns
    // at once instead of opening a second socket and poll loop.
    m_running = true;
    // The count of stored receipts begins on a worker thread now, so that the first image has less
    // to wait for.
    startReceiptTally();
    setStatus(QStringLiteral("connecting"));
    const QString instance = instanceName();
    // Makes the next usable poll take what it finds as the baseline; otherwise a restart could
    // answer old messages as if they were new.
    m_seeded = false;

    // The service may be destroyed while a request is awaited. The pointer lives in the coroutine
    // frame, so it can be tested afterwards when `this` could not.
    QPointer<WhatsappBotListenerService> self(this);
    auto enable = enableWebsocketEvents(instance);
    co_await std::move(enable);
    if (!self)
        co_return;
    // The baseline is read before the socket opens. If this poll fails, m_seeded stays false and
    // the first later poll with a usable answer does the seeding.
    auto seed = pollRecentMessages(instance);
    co_await std::move(seed);
    if (!self)
        co_return;
    connectWebSocket(instance);

    if (m_store) {
        const QString tunnel = m_store->settings().aiDetectedTunnelUrl();
        // Started without waiting for it: its outcome is only logged, and the poll and the socket
        // work without the webhook.
        if (tunnel.startsWith(QLatin1String("https://")))
            registerEvolutionWebhook(tunnel);
    }

    if (m_pollTimer)
        m_pollTimer->deleteLater();
    m_pollTimer = new QTimer(this);
    // Single shot, armed again only when a poll has ended, so a slow answer delays the next poll
    // instead of overlapping it.
    m_pollTimer->setSingleShot(true);
    connect(m_pollTimer, &QTimer::timeout, this, [this] {
        if (m_running && m_store)
            pollThenWait();
    });
    schedulePoll();
}

// Does nothing once stop() has run, which is how the poll loop ends. After two failed polls in a
// row the wait is 4000 * 2 * 2 = 16000 ms, before scaling.
void WhatsappBotListenerService::schedulePoll()
{
    if (m_running && m_pollTimer)
        m_pollTimer->start(backedOff(m_timing, kPollMs, m_pollFailures, kPollMaxMs));
}

QCoro::Task<void> WhatsappBotListenerService::pollThenWait()
{
    QPointer<WhatsappBotListenerService> self(this);
    auto poll = pollRecentMessages(instanceName());
    co_await std::move(poll);
    if (self)
        schedulePoll();
}

// Logs the first failure of an outage and stays quiet until gatewayAnswered clears the mark.
// `answered` only chooses the wording; the failure count that stretches the waits is kept by the
// caller.
void WhatsappBotListenerService::gatewayFailed(const QString& line, bool answered)
{
    if (m_gatewayDown)
        return;
    m_gatewayDown = true;
    logFailure(line + (answered ? QStringLiteral(" (la pasarela respondió algo que no se puede usar; se reintentará "
                                                 "con esperas crecientes y no se repetirá este aviso hasta que "
                                                 "vuelva a responder bien)")
                                : QStringLiteral(" (la pasarela no responde; se reintentará con esperas crecientes y "
                                                 "no se repetirá este aviso hasta que vuelva a responder)")));
}

// Called by the poll and by a socket that connects. The reset count shows at the next
// schedulePoll; a wait already running is not shortened.
void WhatsappBotListenerService::gatewayAnswered()
{
    m_pollFailures = 0;
    if (!m_gatewayDown)
        return;
    m_gatewayDown = false;
    log(QStringLiteral("WhatsappBotListenerService: la pasarela responde de nuevo."));
}

QCoro::Task<void> WhatsappBotListenerService::stop()
{
    // Comes first, because timers and coroutines still under way test it before they connect or
    // poll again. Turns that already run are not cancelled here.
    m_running = false;
    if (m_reconnectTimer) {
        m_reconnectTimer->deleteLater();
        m_reconnectTimer = nullptr;
    }
    if (m_pollTimer) {
        m_pollTimer->deleteLater();
        m_pollTimer = nullptr;
    }
    for (QTimer* timer : std::as_const(m_debounceTimers))
        timer->deleteLater();
    // Texts gathered behind these timers stay in m_pendingTexts and join the contact's next burst.
    m_debounceTimers.clear();
    // Their texts stay with the contacts, answered with the contact's next burst.
    m_turnQueue.clear();
    m_turnQueued.clear();
    // Detached before it is closed, so that the disconnected signal does not reach onSocketDown
    // and look like a lost connection.
    if (QPointer<QWebSocket> socket = m_socket) {
        m_socket = nullptr;
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
    setStatus(QStringLiteral("disconnected"));
    co_return;
}

// ---- Gateway set-up ---------------------------------------------------------------------------

QCoro::Task<void> WhatsappBotListenerService::enableWebsocketEvents(QString instance)
{
    if (!m_store || instance.isEmpty())
        co_return;
    const OrderedJson events = OrderedJson::array({"MESSAGES_UPSERT"});
    OrderedJson body;
    // The settings go out both nested under "websocket" and at the top level, so a gateway that
    // reads either shape finds them.
    body["websocket"] = {{"enabled", true}, {"events", events}};
    body["enabled"] = true;
    body["events"] = events;
    auto request = post(QStringLiteral("/websocket/set/") + instance, body, 8000);
    const HttpAnswer answer = co_await std::move(request);
    // From here on only locals are used, so the service may be gone by now. A member used after
    // the wait would need a guard as in start().
    if (answer.answered())
        log(QStringLiteral("WhatsappBotListenerService: WebSocket habilitado en Evolution API para ") + instance);
    else
        log(QStringLiteral("WhatsappBotListenerService _enableEvolutionWebsocketConfig info: ") + answer.error);
}

QCoro::Task<void> WhatsappBotListenerService::registerEvolutionWebhook(QString publicUrl)
{
    const QString instance = instanceName();
    // An empty instance name or an address that is not https ends it here, before the token is put
    // into any URL.
    if (!m_store || instance.isEmpty() || !publicUrl.startsWith(QLatin1String("https://")))
        co_return;
    const QString token = m_store->settings().aiBotApiToken();
    // Made known to the log before the token becomes part of a URL, which could turn up in an
    // error text.
    ServiceLog::addSecret(token);
    const QString address = publicUrl + QStringLiteral("/api/v1/evolution-webhook");
    // A token may hold characters that mean something in a query: "a+b&c" has to travel as
    // "a%2Bb%26c". The address without the token is kept apart for the log line below.
    const QString withToken = address + QStringLiteral("?token=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
    const OrderedJson events = OrderedJson::array({"MESSAGES_UPSERT"});
    OrderedJson body;
    body["webhook"] = {{"enabled", true},
                       {"url", JsonText::utf8(withToken)},
                       {"byEvents", false},
                       {"base64", false},
                       {"events", events}};
    body["enabled"] = true;
    body["url"] = JsonText::utf8(withToken);
    body["webhookByEvents"] = false;
    body["webhookBase64"] = false;
    body["events"] = events;
    auto request = post(QStringLiteral("/webhook/set/") + instance, body, 8000);
    const HttpAnswer answer = co_await std::move(request);
    if (answer.answered())
        log(QStringLiteral("WhatsappBotListenerService: Webhook Evolution API apuntando a ") + address);
    else
        log(QStringLiteral("WhatsappBotListenerService registerEvolutionWebhook info: ") + answer.error);
}

// ---- Poll -------------------------------------------------------------------------------------

QCoro::Task<void> WhatsappBotListenerService::pollRecentMessages(QString instance)
{
    if (!m_running || !m_store || instance.isEmpty())
        co_return;
    QPointer<WhatsappBotListenerService> self(this);
    auto request = post(QStringLiteral("/chat/findMessages/") + instance, OrderedJson{{"limit", 10}}, 8000);
    const HttpAnswer answer = co_await std::move(request);
    if (!self)
        co_return;
    // No answer at all: the count lengthens the next wait, and the outage is logged once.
    if (!answer.answered()) {
        ++m_pollFailures;
        gatewayFailed(QStringLiteral("WhatsappBotListenerService poll error: ") + answer.error);
        co_return;
    }
    // An HTTP error still shows that the gateway is there, so the waits return to normal. There is
    // nothing to read in it.
    if (!answer.ok()) {
        gatewayAnswered();
        co_return;
    }
    const auto body = JsonText::decode(answer.body);
    if (!body) {
        // Not an answer the listener can use (a proxy's page, a broken gateway): backed off and
        // told once, as a gateway that does not answer.
        ++m_pollFailures;
        gatewayFailed(QStringLiteral("WhatsappBotListenerService poll error: respuesta que no es JSON"), true);
        co_return;
    }
    gatewayAnswered();
    // Three shapes are understood: {"messages": {"records": [...]}}, {"messages": [...]} and a
    // bare array. Anything else leaves the list empty, which is handled as a poll without
    // messages.
    OrderedJson records = OrderedJson::array();
    const OrderedJson& messages = body->is_object() && body->contains("messages") ? (*body)["messages"] : emptyObject();
    if (messages.is_object() && messages.contains("records") && messages["records"].is_array())
        records = messages["records"];
    else if (messages.is_array())
        records = messages;
    else if (body->is_array())
        records = *body;

    // The first usable poll sets the baseline. The records are read as newest first; the first one
    // of our own, at index k, marks how far the guests were answered. With guests at 0 and 1 and
    // our message at 2, everything from 2 on is marked as seen, then 1 and 0 are processed as new.
    if (!m_seeded) {
        m_seeded = true;
        int k = -1;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].is_object() && isTrue(objectMember(records[i], "key"), "fromMe")) {
                k = static_cast<int>(i);
                break;
            }
        }
        // No message of ours (-1), ours being the newest (0), or more than 3 guest messages before
        // it: all records become baseline and none is answered.
        if (k <= 0 || k > 3)
            k = 0;
        for (std::size_t i = static_cast<std::size_t>(k); i < records.size(); ++i) {
            if (!records[i].is_object())
                continue;
            const QString id = recordId(records[i]);
            // Keeps the set and the order list in step, one entry per id in each. A second list
            // entry would later evict an id from the set too early.
            if (!id.isEmpty() && !m_seen.contains(id)) {
                m_seen.insert(id);
                m_seenOrder.append(id);
            }
        }
        log(QStringLiteral("WhatsappBotListenerService: Sembrados %1 mensajes previos como base.").arg(m_seen.size()));
        for (int i = k - 1; i >= 0; --i) {
            if (records[static_cast<std::size_t>(i)].is_object())
                processIncomingMessage(records[static_cast<std::size_t>(i)]);
        }
        co_return;
    }
    // Goes from the last record to the first, so that the oldest is handled first and a burst
    // keeps the order in which it was written. Testing before decrementing keeps the unsigned
    // index right for an empty list.
    for (std::size_t i = records.size(); i-- > 0;) {
        const OrderedJson& record = records[i];
        if (!record.is_object())
            continue;
        const QString id = recordId(record);
        // Records without an id are left out, since each poll would bring them again and nothing
        // would recognise them.
        if (!id.isEmpty() && !m_seen.contains(id))
            processIncomingMessage(record);
    }
}

// ---- WebSocket --------------------------------------------------------------------------------

void WhatsappBotListenerService::connectWebSocket(QString instance)
{
    // Also reached from the reconnect timer, so the state is checked again: the listener may have
    // stopped or the gateway gone during the wait.
    if (!m_running || !m_store || !gateway() || instance.isEmpty())
        return;
    // Treated as a failed connect, so the attempts go on with growing waits and a key corrected
    // later is picked up.
    if (gateway()->keyRefused()) {
        onSocketDown(instance, EvolutionService::keyRefusal(), true);
        return;
    }
    QString address = gateway()->baseUrl();
    if (const qsizetype at = address.indexOf(QLatin1String("https://")); at >= 0)
        address.replace(at, 8, QStringLiteral("wss://"));
    if (const qsizetype at = address.indexOf(QLatin1String("http://")); at >= 0)
        address.replace(at, 7, QStringLiteral("ws://"));
    address += QLatin1Char('/') + instance + QStringLiteral("/socket.io/?EIO=4&transport=websocket");

    if (m_socket) {
        // The member is cleared and the signals cut before the abort, so the old socket's end is
        // not taken for the loss of the new one.
        QPointer<QWebSocket> old = m_socket;
        m_socket = nullptr;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    // A child of the socket, so it disappears with it.
    auto* handshake = new QTimer(socket);
    handshake->setSingleShot(true);
    // Shared by the handlers below: it tells an error before the connection stood (a failed
    // connect, longer waits) from one after it (a lost connection).
    auto opened = std::make_shared<bool>(false);
    connect(handshake, &QTimer::timeout, this, [this, socket, instance] {
        // Detaching a socket cuts the socket's own signals but not this timer's, so the comparison
        // keeps a replaced socket's timer from bringing down its successor.
        if (m_socket != socket)
            return;
        onSocketDown(instance, QStringLiteral("tiempo de espera agotado en el saludo WebSocket"), true);
    });
    connect(socket, &QWebSocket::connected, this, [this, socket, handshake, opened, instance] {
        if (m_socket != socket)
            return;
        *opened = true;
        handshake->stop();
        // A later loss starts again from the shortest reconnect wait.
        m_socketFailures = 0;
        gatewayAnswered();
        setStatus(QStringLiteral("listening"));
        log(QStringLiteral("WhatsappBotListenerService: Conectado vía WebSocket a Evolution API (") + instance
            + QStringLiteral(")"));
        // The Socket.IO connect packet: 4 for an Engine.IO message, 0 for connect. The server
        // delivers no events to a client that has not joined.
        socket->sendTextMessage(QStringLiteral("40"));
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& frame) {
        if (m_socket == socket)
            onSocketFrame(frame);
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket, opened, instance](QAbstractSocket::SocketError) {
        if (m_socket != socket)
            return;
        onSocketDown(instance, socket->errorString(), !*opened);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket, opened, instance] {
        if (m_socket != socket)
            return;
        onSocketDown(instance, QString(), !*opened);
    });
    QNetworkRequest request{QUrl(address)};
    request.setRawHeader("apikey", gateway()->apiKey().toUtf8());
    handshake->start(m_timing.scaled(kHandshakeMs));
    socket->open(request);
}

// The one place where a socket is given up, after a failed connect as well as after a loss.
// Clearing m_socket and cutting the signals first means that an error followed by a disconnect is
// counted once.
void WhatsappBotListenerService::onSocketDown(const QString& instance, const QString& reason, bool failedHandshake)
{
    QPointer<QWebSocket> socket = m_socket;
    m_socket = nullptr;
    if (socket) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (failedHandshake) {
        // Told once for a run of failed connects; each one waits longer before the next.
        if (m_socketFailures++ == 0 && !m_gatewayDown)
            log(QStringLiteral("WhatsappBotListenerService WebSocket connect fallback: ") + reason);
    } else if (reason.isEmpty())
        log(QStringLiteral("WhatsappBotListenerService: WebSocket cerrado."));
    else
        logFailure(QStringLiteral("WhatsappBotListenerService WebSocket error: ") + reason);
    if (!m_running)
        return;
    // Messages still arrive by the poll, whose timer runs independently of the socket.
    setStatus(QStringLiteral("polling_fallback"));
    scheduleReconnect(instance);
}

void WhatsappBotListenerService::scheduleReconnect(const QString& instance)
{
    if (m_reconnectTimer)
        m_reconnectTimer->deleteLater();
    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setSingleShot(true);
    connect(m_reconnectTimer, &QTimer::timeout, this, [this, instance] {
        if (m_running)
            connectWebSocket(instance);
    });
    // The first failed connect has already raised the count to 1, hence the minus one: the waits
    // run 25000, 50000, 100000, 200000 and then stay at 300000 ms, before scaling. After the loss
    // of an open socket the count is 0, which max() keeps from becoming -1.
    m_reconnectTimer->start(backedOff(m_timing, kReconnectMs, std::max(0, m_socketFailures - 1), kReconnectMaxMs));
}

void WhatsappBotListenerService::onSocketFrame(const QString& frame)
{
    // An Engine.IO ping, to be answered with the pong "3"; a server that misses it closes the
    // connection.
    if (frame == QLatin1String("2")) {
        if (m_socket)
            m_socket->sendTextMessage(QStringLiteral("3"));
    } else if (frame.startsWith(QLatin1Char('0'))) {
        // The server's open packet is answered with the Socket.IO connect packet.
        if (m_socket)
            m_socket->sendTextMessage(QStringLiteral("40"));
    } else if (frame.startsWith(QLatin1String("42"))) {
        // An event packet: 42["messages.upsert",{...}] leaves the JSON array once its two digits
        // are cut. Other frames are ignored.
        handleSocketIoEvent(frame.mid(2));
    }
}

void WhatsappBotListenerService::handleSocketIoEvent(const QString& text)
{
    const auto decoded = JsonText::decode(text.toUtf8());
    if (!decoded) {
        logFailure(QStringLiteral("WhatsappBotListenerService frame parse error: no es JSON válido"));
        return;
    }
    if (!decoded->is_array() || decoded->size() < 2)
        return;
    // Compared in lower case, so "MESSAGES_UPSERT" and "messages.upsert" both pass.
    const QString event = JsonText::textOf((*decoded)[0]).toLower();
    if (!event.contains(QLatin1String("messages.upsert")) && !event.contains(QLatin1String("messages_upsert")))
        return;
    const OrderedJson& second = (*decoded)[1];
    if (!second.is_object())
        return;
    // The message, or an array of them, usually sits under "data"; when that is missing or null,
    // the event's second element is itself taken as the message.
    const auto data = second.find("data");
    const OrderedJson& payload = data == second.end() || data->is_null() ? second : *data;
    if (payload.is_object()) {
        processIncomingMessage(payload);
    } else if (payload.is_array()) {
        for (const auto& element : payload) {
            if (element.is_object())
                processIncomingMessage(element);
        }
    }
}

// ---- Webhook ----------------------------------------------------------------------------------

void WhatsappBotListenerService::handleWebhookPayload(const OrderedJson& payload)
{
    // A payload of unexpected shape can make the JSON calls throw; that ends in the log and not in
    // the caller.
    try {
        const QString event = JsonText::member(payload, "event").value_or(QString()).toLower();
        // A payload without an event name is let through, while a socket event has to carry one.
        if (!event.isEmpty() && !event.contains(QLatin1String("messages.upsert"))
            && !event.contains(QLatin1String("messages_upsert")))
            return;
        const auto data = payload.is_object() ? payload.find("data") : payload.end();
        // Falls back to the whole payload when there is no usable "data", so a bare record or a
        // bare array of records is accepted too.
        const OrderedJson& body = !payload.is_object() || data == payload.end() || data->is_null() ? payload : *data;
        // Tested before the plain object case, because a wrapper holding "messages" is an object
        // too and would otherwise be handled as one message.
        if (body.is_object() && body.contains("messages") && body["messages"].is_array()) {
            for (const auto& element : body["messages"]) {
                if (element.is_object())
                    processIncomingMessage(element);
            }
        } else if (body.is_object()) {
            processIncomingMessage(body);
        } else if (body.is_array()) {
            for (const auto& element : body) {
                if (element.is_object())
                    processIncomingMessage(element);
            }
        }
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("WhatsappBotListenerService handleWebhookPayload error: ") +
                   QString::fromUtf8(error.what()));
    }
}

// ---- Intake -----------------------------------------------------------------------------------

void WhatsappBotListenerService::processIncomingMessage(const OrderedJson& record)
{
    const OrderedJson& key = objectMember(record, "key");
    const QString id = recordId(record);
    // The id is noted before any filter, so a message that is skipped below is not looked at again
    // when another road brings it. The 801st id pushes out the first. A record without an id
    // passes every time.
    if (!id.isEmpty()) {
        if (m_seen.contains(id))
            return;
        m_seen.insert(id);
        m_seenOrder.append(id);
        if (m_seenOrder.size() > kSeenLimit)
            m_seen.remove(m_seenOrder.takeFirst());
    }
    // Messages sent from the bot's own account come back through the gateway; answering them would
    // have the bot talking to itself.
    if (isTrue(key, "fromMe"))
        return;

    const QString chat = JsonText::member(key, "remoteJid").value_or(QString()).trimmed();
    // The first of these that is present wins: remoteJidAlt in the key, remoteJidAlt in the
    // record, senderPn in the key.
    QString alternative = JsonText::member(key, "remoteJidAlt")
                              .value_or(JsonText::member(record, "remoteJidAlt")
                                            .value_or(JsonText::member(key, "senderPn").value_or(QString())))
                              .trimmed();
    // Only one-to-one chats are answered, not groups, broadcasts or status posts.
    if (chat.isEmpty() || chat.endsWith(QLatin1String("@g.us")) || chat.contains(QLatin1String("broadcast")))
        return;
    QString phone;
    if (alternative.endsWith(QLatin1String("@s.whatsapp.net")))
        phone = beforeAt(alternative);
    else if (chat.endsWith(QLatin1String("@s.whatsapp.net")))
        phone = beforeAt(chat);
    else if (!alternative.isEmpty())
        phone = beforeAt(alternative);
    else
        phone = chat;

    const OrderedJson& message = objectMember(record, "message");
    // Images and voice notes get a fixed text in their place, so that they start a turn and the
    // agent knows that something arrived.
    QString text;
    if (message.contains("conversation") && !message["conversation"].is_null()) {
        text = JsonText::textOf(message["conversation"]);
    } else if (message.contains("extendedTextMessage") && message["extendedTextMessage"].is_object()) {
        text = JsonText::member(message["extendedTextMessage"], "text").value_or(QString());
    } else if (message.contains("imageMessage") && message["imageMessage"].is_object()) {
        const QString caption = JsonText::member(message["imageMessage"], "caption").value_or(QString()).trimmed();
        text = caption.isEmpty() ? QStringLiteral("[Comprobante o captura de pago recibida del cliente]")
                                 : QStringLiteral("[Comprobante o captura adjunta recibida del cliente] ") + caption;
        // Not waited for: the text goes on at once, and the stored image is found later in
        // m_pendingReceipts.
        saveReceipt(record, phone);
    } else if (message.contains("audioMessage") && message["audioMessage"].is_object()) {
        text = QStringLiteral("[Nota de voz recibida del cliente]");
    }
    text = text.trimmed();
    // Kinds of message not handled above leave the text empty and end here without a turn.
    if (text.isEmpty())
        return;

    const QString name = JsonText::member(record, "pushName").value_or(QStringLiteral("Huésped"));
    log(QStringLiteral("WhatsappBotListenerService: Mensaje entrante detectado de ") + name + QStringLiteral(" (")
        + phone + QStringLiteral("): \"") + text + QStringLiteral("\""));

    // The message is marked as read only when the agent is to answer it; otherwise it stays unread
    // for the staff.
    if (agentWanted() && gateway()) {
        EvolutionService& client = *gateway();
        const QString instance = instanceName();
        if (!id.isEmpty())
            client.markMessageAsRead(instance, id, chat);
        client.sendPresence(instance, phone);
    }

    // Has to come before the append: the sweep inside may drop everything held for a contact idle
    // too long, and the new text must not go with it.
    touchContact(phone);
    m_pendingTexts[phone].append(text);
    // Replaces the running timer, so the burst is answered only once the contact has been quiet
    // for the whole debounce time, under the name that came with its last message.
    if (QTimer* old = m_debounceTimers.take(phone))
        old->deleteLater();
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    m_debounceTimers.insert(phone, timer);
    connect(timer, &QTimer::timeout, this, [this, phone, name, timer] {
        // Only this timer's own entry is removed; a newer one for the same contact would stay.
        if (m_debounceTimers.value(phone) == timer)
            m_debounceTimers.remove(phone);
        timer->deleteLater();
        startReply(phone, name);
        // The contact counted as busy until its timer left the table, so a sweep could not reach
        // it before; the cap is checked again now.
        if (m_lastActive.size() > m_contactLimits.maxContacts)
            letIdleContactsGo(Clock::now().toMSecsSinceEpoch());
        giveBackMemoryWhenQuiet();
    });
    timer->start(m_timing.scaled(kDebounceMs));
}

// Decides what becomes of a finished burst: left to the contact's running turn, joined to its
// queued one, queued, refused or started. One turn at a time per contact keeps its history and
// replies in order.
void WhatsappBotListenerService::startReply(const QString& phone, const QString& name)
{
    if (m_turnRunning.contains(phone)) {
        // The running turn of this contact picks these texts up when it ends.
        m_turnWaiting.insert(phone, name);
        return;
    }
    if (m_turnQueued.contains(phone)) {
        // Already waiting for a place: these texts join the burst that waits.
        m_turnQueued.insert(phone, name);
        return;
    }
    // max() keeps one place open, since with a limit of 0 no turn could ever start.
    if (m_turnRunning.size() >= std::max(1, m_contactLimits.maxTurns)) {
        // With the agent off nobody would answer a queued burst, so its texts are dropped now.
        if (!agentWanted()) {
            m_pendingTexts.remove(phone);
            return;
        }
        // The queue holds each contact once and is bounded by the contact cap.
        if (m_turnQueue.size() < m_contactLimits.maxContacts) {
            m_turnQueue.append(phone);
            m_turnQueued.insert(phone, name);
            return;
        }
        // Nothing more waits: the guest is asked to write again, the texts are not kept.
        m_pendingTexts.remove(phone);
        if (!m_busyTold) {
            m_busyTold = true;
            logFailure(QStringLiteral("WhatsappBotListenerService: demasiadas conversaciones esperan al agente; "
                                      "se pide a los nuevos contactos que escriban de nuevo."));
        }
        if (EvolutionService* client = gateway())
            client->sendTextMessage(instanceName(), phone, kWriteAgain, 600);
        return;
    }
    // Taking the texts empties the list, so whatever comes from now on belongs to the next burst.
    // "Hola" and "Precio?" reach the agent as one message of two lines. The list may be empty if
    // an earlier turn already took the texts.
    const QString joined = m_pendingTexts.take(phone).join(QLatin1Char('\n'));
    if (joined.isEmpty())
        return;
    generateAndSendReply(phone, name, joined);
}

void WhatsappBotListenerService::startQueuedTurns()
{
    while (!m_turnQueue.isEmpty() && m_turnRunning.size() < std::max(1, m_contactLimits.maxTurns)) {
        // Taken out of both queue tables before the call; startReply would otherwise find the
        // contact still queued and return without starting it. A started turn enters m_turnRunning
        // before it first waits, so the loop condition counts it.
        const QString phone = m_turnQueue.takeFirst();
        const QString name = m_turnQueued.take(phone);
        startReply(phone, name);
    }
    // The rush is over: the next one will be logged again.
    if (m_turnQueue.isEmpty()) {
        m_busyTold = false;
        m_turnQueue.squeeze();
        m_turnQueued.squeeze();
    }
}

// Every call restarts the one timer, so the memory is released after the last activity and not
// after each turn.
void WhatsappBotListenerService::giveBackMemoryWhenQuiet()
{
    if (!m_giveBackTimer) {
        m_giveBackTimer = new QTimer(this);
        m_giveBackTimer->setSingleShot(true);
        connect(m_giveBackTimer, &QTimer::timeout, this, [this] {
            // A turn still running or waiting gives it back when it ends.
            if (!m_turnRunning.isEmpty() || !m_turnQueue.isEmpty())
                return;
            // Runs on a pool thread, so the event loop does not stand still meanwhile.
            QThreadPool::globalInstance()->start([] { MemoryTuning::giveBackFreePages(); });
        });
    }
    m_giveBackTimer->start(m_timing.scaled(kGiveBackQuietMs));
}

// Stores the image of a message and links it to the contact's reservation. Record and phone are
// taken by value, because the caller's record may be gone before the download ends.
QCoro::Task<void> WhatsappBotListenerService::saveReceipt(OrderedJson record, QString phone)
{
    QPointer<WhatsappBotListenerService> self(this);
    if (!m_store || !gateway())
        co_return;
    std::optional<QString> path;
    try {
        auto download = gateway()->downloadMediaBase64(instanceName(), record);
        std::optional<QString> media = co_await std::move(download);
        if (!self)
            co_return;
        if (!media || media->isEmpty()) {
            // Without the full image, the small preview carried in the message itself is kept.
            const OrderedJson& image = objectMember(objectMember(record, "message"), "imageMessage");
            media = JsonText::member(image, "jpegThumbnail");
        }
        if (!media || media->isEmpty())
            co_return;
        QString encoded = *media;
        // Cuts a data URL prefix: "data:image/jpeg;base64,AAAA" leaves "AAAA". Base64 itself has
        // no comma.
        if (const qsizetype comma = encoded.lastIndexOf(QLatin1Char(',')); comma >= 0)
            encoded = encoded.mid(comma + 1);
        // Four characters carry three bytes, so the size is known before memory is spent on
        // decoding. With a limit of 8388608 bytes, 11184812 characters are the first length
        // refused.
        if (encoded.size() / 4 * 3 > kMaxReceiptBytes)
            throw std::runtime_error("el archivo supera el tamaño permitido");
        // One character outside the alphabet rejects the whole image; skipping it would store a
        // damaged file.
        const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw std::runtime_error("Base64 no válido");
        // Several images can wait for the same scan. The first to resume takes the count in, and
        // the others must keep it, as it may already include what that one stored.
        if (!m_receiptTally) {
            startReceiptTally();
            QFuture<PaymentReceipts::Tally> scan = m_tallyScan;
            PaymentReceipts::Tally counted = co_await scan;
            if (!self)
                co_return;
            if (!m_receiptTally) // not taken in by another image that waited for the same count
                m_receiptTally = std::move(counted);
        }
        const PaymentReceipts::BotReceipt kept =
            PaymentReceipts::storeBotImage(*decoded, digitsOf(phone), m_receiptQuota, *m_receiptTally);
        if (kept.refused != PaymentReceipts::BotReceipt::Refused::None) {
            // Beyond a cap the image is not kept; the guest is still answered with its placeholder.
            const bool contact = kept.refused == PaymentReceipts::BotReceipt::Refused::ContactFull;
            // Each contact that is full is logged once, and the full folder once for everyone.
            const QString key = contact ? digitsOf(phone) : QString();
            if (!m_receiptCapsLogged.contains(key)) {
                m_receiptCapsLogged.insert(key);
                logFailure(contact ? QStringLiteral("WhatsappBotListenerService: comprobante no guardado: el contacto ")
                                         + phone + QStringLiteral(" llegó al límite de comprobantes.")
                                   : QStringLiteral("WhatsappBotListenerService: comprobante no guardado: la carpeta de "
                                                    "comprobantes llegó a su límite."));
            }
            co_return;
        }
        log(QStringLiteral("WhatsappBotListenerService: Comprobante de pago guardado localmente en ") + kept.path);
        path = kept.path;
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("WhatsappBotListenerService _saveMediaReceiptToDisk error: ") +
                   QString::fromUtf8(error.what()));
        co_return;
    }
    if (!self || !path)
        co_return;
    touchContact(phone);
    // One receipt is held per contact; a newer one replaces it.
    m_pendingReceipts.insert(phone, *path);
    if (!m_store)
        co_return;
    // Compared by digits, as the desk may have typed the phone with spaces or a plus sign.
    const QString wanted = digitsOf(phone);
    for (const Reservation& reservation : m_store->reservations()) {
        if (digitsOf(reservation.guestPhone) != wanted || reservation.status == QLatin1String("checked_out")
            || reservation.status == QLatin1String("cancelled"))
            continue;
        try {
            auto attach = m_store->attachPaymentReceipt(*path, reservation.id);
            co_await std::move(attach);
            log(QStringLiteral("WhatsappBotListenerService: Comprobante vinculado exitosamente a reserva existente ")
                + reservation.reservationCode);
        } catch (const std::exception& error) {
            logFailure(QStringLiteral("WhatsappBotListenerService _saveMediaReceiptToDisk error: ") +
                       QString::fromUtf8(error.what()));
        }
        // Only the first open reservation found gets the receipt, whether or not the linking
        // worked. It also stays pending for a booking made later in the chat.
        break;
    }
}

// Scans the receipts once in the life of the service, on a worker thread. The mark is not reset by
// stop(), so a restart goes on with the same count.
void WhatsappBotListenerService::startReceiptTally()
{
    if (m_tallyStarted)
        return;
    m_tallyStarted = true;
    m_tallyScan = QtConcurrent::run(&PaymentReceipts::scanTally);
}

// ---- Agent turn -------------------------------------------------------------------------------

namespace {

// What the agent is asked: the contact's recent conversation, then the message to answer.
QString turnText(const QList<BotBookings::HistoryEntry>& history, const QString& name, const QString& phone,
                 const QString& text)
{
    QStringList lines;
    // The current message was remembered before this is called, so it ends the history and also
    // stands alone under the last heading.
    for (const auto& entry : history)
        lines.append(entry.role + QStringLiteral(": ") + entry.text);
    return (QStringLiteral("HISTORIAL RECIENTE DE LA CONVERSACIÓN CON ") + name + QStringLiteral(" (") + phone +
            QStringLiteral("):\n") + lines.join(QLatin1Char('\n')) +
            QStringLiteral("\n\nMENSAJE ACTUAL DEL HUÉSPED A RESPONDER:\n") + text + QLatin1Char('\n'))
        .trimmed();
}

// What the reply gains from a booking: why nothing was booked, or the codes booked when the reply
// does not already name them all, and the rooms asked for that were left out. `label` tells which
// of several bookings of one reply it is.
QString bookingNote(const BotBookings::Created& created, const QString& reply, const QString& label)
{
    if (created.refusal)
        return QStringLiteral("\n\n⚠️ ") + label + *created.refusal;
    if (created.codes.isEmpty())
        return QString();
    QString note;
    const bool mentioned = std::all_of(created.codes.cbegin(), created.codes.cend(),
                                       [&reply](const QString& code) { return reply.contains(code); });
    // If the reply names only one of two codes, both are listed, so the guest has the full set in
    // one place.
    if (!mentioned) {
        note = QStringLiteral("\n\n✅ ") + label + QStringLiteral("*") +
               (created.status == QLatin1String("pre_reservation") ? QStringLiteral("Pre-Reserva")
                                                                   : QStringLiteral("Reservación confirmada")) +
               QStringLiteral(" registrada en el sistema con el código: ") + created.codes.join(QStringLiteral(" y ")) +
               QStringLiteral("* (visible en el Rack de Ocupación y en Recepción).");
    }
    // Each room with the people it was booked for: the guest sees where the party stays.
    if (!created.rooms.isEmpty())
        note += (note.isEmpty() ? QStringLiteral("\n\n") : QStringLiteral("\n")) + QStringLiteral("• ") +
                created.rooms.join(QStringLiteral("\n• "));
    if (created.roomsLeftOut)
        note += QStringLiteral("\n\n⚠️ ") + label + *created.roomsLeftOut;
    return note;
}

// A booking tag that could not be read: whatever the agent wrote, nothing was booked.
const QString kTagUnread = QStringLiteral("No pudimos registrar la reserva: sus datos no se pudieron leer y no se "
                                          "guardó nada. Nuestro personal lo revisará y le escribirá.");

// A booking tag that could not be read, with the booking then taken from the conversation.
const QString kTagReadFromConversation = QStringLiteral("Los datos de la reserva no se pudieron leer tal como "
                                                        "venían; se registró con lo que dice la conversación. Nuestro "
                                                        "personal revisará que sean correctos.");

// A reply that tells of a booking that was not stored.
const QString kNothingStored = QStringLiteral("Su reserva todavía no quedó registrada en el sistema: no se guardó "
                                              "nada. Nuestro personal lo revisará y le escribirá.");

// A booking that failed on our side: the agent's "booked" must not stand alone.
const QString kBookingFailed = QStringLiteral("No pudimos registrar la reserva por un error del sistema; nuestro "
                                              "personal lo revisará y le escribirá.");

QString warning(const QString& text)
{
    return QStringLiteral("\n\n⚠️ ") + text;
}

} // namespace

void WhatsappBotListenerService::remember(const QString& phone, const QString& role, const QString& text, int window)
{
    // Comes before the reference below is taken: the sweep can remove entries and shrink
    // m_histories, which would leave the reference dangling.
    touchContact(phone);
    auto& history = m_histories[phone];
    history.append({role, text});
    // The window counts the messages of both sides: 10 means about five exchanges.
    while (history.size() > window)
        history.removeFirst();
}

WhatsappBotListenerService::AskedBookings
WhatsappBotListenerService::bookingsAskedIn(QString& reply, const TaveloProvider& store, const QString& phone,
                                            const QString& name, const QString& text) const
{
    AskedBookings asked;
    const BotBookings::TagScan scan = BotBookings::scanTags(reply);
    // The caller's reply is replaced by the text without its tags, which is what the guest will
    // read.
    reply = scan.reply;
    asked.dropped = scan.dropped;
    bool anyRead = false;
    for (const QString& value : scan.values) {
        const auto decoded = JsonText::decode(value.toUtf8());
        if (decoded && decoded->is_object()) {
            asked.tags << *decoded;
            anyRead = true;
            continue;
        }
        // An unread tag keeps its place as an empty entry, so that "Reserva 2 de 3" still names
        // the right one.
        asked.tags << std::nullopt;
        logFailure(QStringLiteral("WhatsappBotListenerService pre-reserva json parse error: el contenido no "
                                  "es un objeto JSON"));
    }
    // The conversation is consulted only when no tag could be read, including when there was none.
    // Beside a readable tag it could yield the same stay a second time.
    if (!anyRead)
        asked.fromConversation =
            BotBookings::extractFromConversation(m_histories.value(phone), store, name, reply, text);
    return asked;
}

// One full turn for one contact: ask the agent, store the bookings, add notes on what really
// happened, send. Everything it needs is held by value or through guarded pointers, as service,
// store, gateway and agent can each vanish during a wait.
QCoro::Task<void> WhatsappBotListenerService::generateAndSendReply(QString phone, QString name, QString text)
{
    QPointer<WhatsappBotListenerService> self(this);
    if (!agentWanted())
        co_return;
    QPointer<EvolutionService> client = gateway();
    QPointer<AiService> agent = ai();
    if (!client || !agent)
        co_return;
    QPointer<TaveloProvider> store = m_store;
    // Set before the first wait, so a burst that ends meanwhile finds the turn running and waits
    // for it.
    m_turnRunning.insert(phone);
    // However the turn ends, its place goes to the next burst.
    const auto ending = qScopeGuard([self, phone] {
        if (self)
            self->endTurn(phone);
    });
    const QString instance = instanceName();
    client->sendPresence(instance, phone);
    // Owned by the coroutine, so an early return stops it as well. Its handler uses only captured
    // copies and no member of the service.
    auto presence = std::make_unique<QTimer>();
    QObject::connect(presence.get(), &QTimer::timeout, [client, instance, phone] {
        if (client)
            client->sendPresence(instance, phone);
    });
    presence->start(m_timing.scaled(kPresenceMs));

    try {
        // A failure to record the attendance is logged and must not cost the guest the reply,
        // hence a try block of its own.
        try {
            auto attendance = store->figures().recordWhatsappBotAttendance(name, phone);
            co_await std::move(attendance);
        } catch (const std::exception& error) {
            logFailure(QStringLiteral("WhatsappBotListenerService _generateAndSendBotReply error: ") +
                       QString::fromUtf8(error.what()));
        }
        if (!self || !store || !agent)
            co_return;

        // The setting is held between 2 and 30 messages: 0 becomes 2 and 100 becomes 30.
        const int window = std::clamp(store->settings().aiContextWindowMessages(), 2, 30);
        // Remembered before the agent is asked, so the message is in the history of the next turn
        // even if this one fails.
        remember(phone, QStringLiteral("Huésped (") + name + QStringLiteral(")"), text, window);
        const QString userText = turnText(m_histories.value(phone), name, phone, text);
        const QString prompt = store->buildCompiledAiSystemPrompt();
        auto ask = agent->testConnection(store->settings().aiApiKey(), store->settings().aiBaseUrl(),
                                         store->settings().aiMaxTokens(), store->settings().aiModel(),
                                         store->settings().aiProvider(), store->settings().aiTemperature(),
                                         store->settings().aiReasoningEffort(), prompt, userText);
        const AiTurnResult result = co_await std::move(ask);
        // The agent has answered; the presence is not repeated while bookings are stored.
        presence.reset();
        if (!self || !store)
            co_return;
        // Without a key the agent cannot answer anyone: told once, until a turn goes through.
        if (result.success) {
            m_aiKeyMissingTold = false;
        } else if (!m_aiKeyMissingTold && store->settings().aiProvider() != QLatin1String("ollama")
                   && store->settings().aiApiKey().trimmed().isEmpty()) {
            // Ollama is exempt in the test above because it runs without a key.
            m_aiKeyMissingTold = true;
            logFailure(QStringLiteral("WhatsappBotListenerService: no hay clave de IA legible para el proveedor ") +
                       store->settings().aiProvider() +
                       QStringLiteral("; los mensajes de los huéspedes quedan sin respuesta."));
        }
        // An answer without text carries a placeholder that must never reach a guest.
        if (result.success && !result.placeholder) {
            QString reply = result.response.value_or(QString()).trimmed();
            if (!reply.isEmpty()) {
                const AskedBookings asked = bookingsAskedIn(reply, *store, phone, name, text);
                // Judged on the agent's own words, before notes are added that speak of bookings
                // themselves.
                const bool saysBooked = BotBookings::saysBooked(reply);
                // Each tag that reads as a booking is one, the others told as unread; without
                // any, what the conversation says.
                const bool anyTag = std::any_of(asked.tags.cbegin(), asked.tags.cend(),
                                                [](const std::optional<OrderedJson>& tag) { return tag.has_value(); });
                QList<std::optional<OrderedJson>> bookings = anyTag ? asked.tags : QList<std::optional<OrderedJson>>();
                if (!anyTag && asked.fromConversation)
                    bookings << asked.fromConversation;
                // Counts the unread tags only when none was readable; otherwise the loop reports
                // each at its place. One good and one bad tag give 0 here and a warning in the
                // loop, two bad ones give 2 and perhaps one booking from the conversation.
                const qsizetype unread = anyTag ? 0 : asked.tags.size();
                bool booked = false;
                bool told = false; // the guest is already told what happened to a booking
                std::optional<QString> receipt;
                // Taken only when there is something to book; otherwise it stays for a later turn.
                if (!bookings.isEmpty() && m_pendingReceipts.contains(phone))
                    receipt = m_pendingReceipts.take(phone);
                for (qsizetype k = 0; k < bookings.size(); ++k) {
                    const QString label = bookings.size() > 1
                                              ? QStringLiteral("(Reserva %1 de %2) ").arg(k + 1).arg(bookings.size())
                                              : QString();
                    if (!bookings.at(k)) {
                        // Skips ahead without touching the receipt, which then goes to the next
                        // booking that could be read.
                        reply += warning(label + kTagUnread);
                        told = true;
                        continue;
                    }
                    try {
                        // The receipt goes with the first booking.
                        auto booking = BotBookings::create(*bookings.at(k), phone, store, name,
                                                           std::exchange(receipt, std::nullopt));
                        const auto created = co_await std::move(booking);
                        if (!self || !store)
                            co_return;
                        // An empty result sets neither flag, so a reply that claims a booking is
                        // still corrected below.
                        if (created) {
                            booked = booked || !created->codes.isEmpty();
                            told = told || created->refusal.has_value();
                            reply += bookingNote(*created, reply, label);
                        }
                    } catch (const std::exception& error) {
                        logFailure(QStringLiteral("WhatsappBotListenerService booking auto-creation error: ") +
                                   QString::fromUtf8(error.what()));
                        reply += warning(label + kBookingFailed);
                        told = true;
                    }
                    if (!self || !store)
                        co_return;
                }
                // Chooses at most one closing note: booked from the conversation in place of
                // unread tags, unread tags of which the guest has heard nothing yet, or a reply
                // that claims a booking although none was stored. What the loop already told is
                // not repeated.
                if (unread > 0 && booked)
                    reply += warning(kTagReadFromConversation);
                else if (unread > 0 && !told)
                    reply += warning(kTagUnread);
                else if (!booked && !told && saysBooked)
                    reply += warning(kNothingStored);
                // A single arg() fills both places marked %1.
                if (asked.dropped > 0)
                    reply += warning(QStringLiteral("La respuesta traía más de %1 reservas; se registran %1 de una "
                                                    "vez y las demás no se registraron.")
                                         .arg(BotBookings::kMaxTags));
                // Stored with its notes and before sending, so that the agent's next turn knows
                // the codes or refusals the guest was given.
                remember(phone, QStringLiteral("Bot (") + store->settings().aiAgentName() + QStringLiteral(")"), reply,
                         window);
                if (!client)
                    co_return;
                auto send = client->sendTextMessage(instance, phone, reply, 600);
                const bool sent = co_await std::move(send);
                if (!self)
                    co_return;
                // Only a reply reported as sent is counted and shown as the last contact.
                if (sent) {
                    ++m_repliesSent;
                    m_lastRepliedContact = name + QStringLiteral(" (+") + phone + QStringLiteral(")");
                    notifyChanged();
                }
            }
        }
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("WhatsappBotListenerService _generateAndSendBotReply error: ") +
                   QString::fromUtf8(error.what()));
    }
}

void WhatsappBotListenerService::endTurn(const QString& phone)
{
    // Must come first: startReply would otherwise see this contact as still running, and its place
    // as taken.
    m_turnRunning.remove(phone);
    // The bursts that waited for a place first, then this contact's next one (behind them when
    // every place is taken again).
    startQueuedTurns();
    if (m_turnWaiting.contains(phone)) {
        const QString waitingName = m_turnWaiting.take(phone);
        startReply(phone, waitingName);
    }
    // Contacts held beyond the cap while their turns ran are let go once the turns are over.
    if (m_lastActive.size() > m_contactLimits.maxContacts)
        letIdleContactsGo(Clock::now().toMSecsSinceEpoch());
    giveBackMemoryWhenQuiet();
}
