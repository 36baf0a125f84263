/*
 * Talks to a WhatsApp gateway over HTTP: it sends texts to guests, connects and disconnects
 * instances, fetches media and copies today's chats into the database. The constructors settle the
 * address and key, and announceConnection then checks both before the first request. Requests pass
 * through call, which refuses a short key and adds the headers; its callers turn the answer into a
 * bool, a text or a map. The notify methods build a Spanish notice and hand it to sendTextMessage.
 * Sending and the chat sync watch the client through a QPointer, as its owner may delete it during
 * a wait.
 */
#include "clients/EvolutionService.h"

#include "clients/ServiceLog.h"
#include "core/database/AppDatabase.h"
#include "core/platform/LogCategories.h"
#include "models/Clock.h"
#include "models/Money.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>
#include <QUrl>

#include <exception>

namespace {

// The deployment's gateway address when the .env file names none (a build setting). There is
// no built-in key: without one in the .env file the gateway refuses the calls.
#ifdef TAVELO_EVOLUTION_DEFAULT_URL
constexpr auto kDefaultBaseUrl = TAVELO_EVOLUTION_DEFAULT_URL;
#else
constexpr auto kDefaultBaseUrl = "http://localhost:8080";
#endif

// Removes one matching pair of quotes, so "'x'" in double quotes keeps its inner single ones and a
// text with unlike quotes stays as it is. The length check keeps a lone quote character from
// counting as both the opening and the closing one.
QString unquoted(const QString& value)
{
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
        return value.mid(1, value.size() - 2);
    return value;
}

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<OrderedJson> bodyJson(const HttpAnswer& answer)
{
    return JsonText::decode(answer.body);
}

// "instance"."state", else "state": the member's text form, or none.
std::optional<QString> stateOf(const OrderedJson& body)
{
    if (!body.is_object())
        return std::nullopt;
    const auto instance = body.find("instance");
    if (instance != body.end() && instance->is_object()) {
        if (auto state = JsonText::member(*instance, "state"))
            return state;
    }
    // Also reached when "instance" is an object without a "state", so the outer member serves as
    // the second choice.
    return JsonText::member(body, "state");
}

// An invalid QVariant stands for "not there", which is what firstPresent tests. A member that is
// present but empty stays valid and is therefore preferred over the second choice.
QVariant nestedText(const OrderedJson& body, const char* outer, const char* inner)
{
    if (!body.is_object())
        return {};
    const auto it = body.find(outer);
    if (it == body.end() || !it->is_object())
        return {};
    const auto value = JsonText::member(*it, inner);
    return value ? QVariant(*value) : QVariant();
}

// Unlike nestedText this does not test the body's kind; connectOrGetQr does so before it calls.
QVariant topText(const OrderedJson& body, const char* key)
{
    const auto value = JsonText::member(body, key);
    return value ? QVariant(*value) : QVariant();
}

QVariant firstPresent(const QVariant& first, const QVariant& second)
{
    return first.isValid() ? first : second;
}

// The one place where the notices format a figure. It adds no currency sign, so paymentText can
// use it for an amount in another currency too.
QString usd(double value)
{
    return Money::format(value);
}

QString statusLine(int status)
{
    return QString::number(status);
}

} // namespace

// The default address is in place before the file is read, because readEnvironmentFile changes
// only what the file names. The key has no default and stays empty when the file gives none.
EvolutionService::EvolutionService(AppDatabase& database, QObject* parent)
    : QObject(parent), m_database(database), m_network(new QNetworkAccessManager(this)),
      m_baseUrl(QString::fromUtf8(kDefaultBaseUrl))
{
    const QString path = environmentFilePath();
    if (readEnvironmentFile(path, m_baseUrl, m_apiKey))
        ServiceLog::write(lcBot(), QStringLiteral("EvolutionService: Configuración cargada desde ") + path);
    // Has to come after the file is read, since it judges the final key and address and registers
    // the key for masking in the log.
    announceConnection();
}

EvolutionService::EvolutionService(AppDatabase& database, QString baseUrl, QString apiKey, QObject* parent)
    : EvolutionService(database, std::move(baseUrl), std::move(apiKey), ServiceTiming(), parent)
{
}

EvolutionService::EvolutionService(AppDatabase& database, QString baseUrl, QString apiKey, ServiceTiming timing,
                                   QObject* parent)
    : QObject(parent), m_database(database), m_network(new QNetworkAccessManager(this)),
      m_baseUrl(baseUrl.endsWith(QLatin1Char('/')) ? baseUrl.chopped(1) : baseUrl), m_apiKey(std::move(apiKey)),
      m_timing(timing)
{
    announceConnection();
}

QString EvolutionService::keyRefusal()
{
    return QStringLiteral("la clave de la pasarela tiene menos de %1 caracteres").arg(kMinKeyLength);
}

// Spaces around the key do not count towards its length. An empty key is not refused here: the
// request then goes out with an empty "apikey" header and the gateway decides.
bool EvolutionService::keyRefused() const
{
    const qsizetype length = m_apiKey.trimmed().size();
    return length > 0 && length < kMinKeyLength;
}

void EvolutionService::announceConnection()
{
    // A key of a few characters is refused, not masked: masking it would rewrite those letters
    // in every log line, and such a key guards nothing.
    if (keyRefused()) {
        ServiceLog::warn(lcBot(), QStringLiteral("EvolutionService: la clave de la pasarela tiene menos de %1 "
                                                 "caracteres; no se usa. Configure una clave más larga.")
                                      .arg(kMinKeyLength));
    } else {
        ServiceLog::addSecret(m_apiKey);
    }
    const QUrl url(m_baseUrl);
    // This only warns: the address is kept and calls to it still go out. A loopback address gives
    // no warning, as its traffic does not leave the machine.
    if (url.scheme() == QLatin1String("http") && !isLoopback(url)) {
        ServiceLog::warn(lcBot(),
                         QStringLiteral("EvolutionService: advertencia: la pasarela usa http sin cifrar fuera de "
                                        "este equipo (") +
                             m_baseUrl + QStringLiteral("); la clave viaja en claro."));
    }
}

// The generic location is the user's configuration folder without an application name, so the path
// does not change with the name set in QCoreApplication. On Linux it is usually
// ~/.config/velmora/.env.
QString EvolutionService::environmentFilePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QStringLiteral("velmora/.env"));
}

// Works on the caller's url and key in place, so a name missing from the file leaves that value
// untouched, and the last of several lines with the same name wins. True means that the file was
// opened, even if it set nothing. A missing file gives false without a log line, because running
// on defaults is a normal case.
bool EvolutionService::readEnvironmentFile(const QString& path, QString& url, QString& key)
{
    QFile file(path);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ServiceLog::warn(lcBot(), QStringLiteral("EvolutionService: Error leyendo .env (") + file.errorString() +
                                      QStringLiteral("), usando valores predeterminados."));
        return false;
    }
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Only the first "=" separates name and value, so a key may contain more of them:
        // NAME=ab=cd gives "ab=cd". A line without "=" or with nothing before it is skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString name = line.left(equals).trimmed();
        const QString value = unquoted(line.mid(equals + 1).trimmed());
        // An empty value, quoted or not, counts as not set, so it cannot wipe out the default
        // address.
        if (value.isEmpty())
            continue;
        if (name == QLatin1String("EVOLUTION_API_URL"))
            url = value.endsWith(QLatin1Char('/')) ? value.chopped(1) : value;
        else if (name == QLatin1String("EVOLUTION_API_KEY"))
            key = value;
    }
    return true;
}

// Brings the ways a number may be typed or received to the digits the gateway is given, with the
// country code 58 in front of recognised local forms. An empty result means that there is no digit
// to send to, and callers treat it as an invalid recipient.
QString EvolutionService::formatPhoneNumber(const QString& phone)
{
    QString text = phone.trimmed();
    // Such an identifier is passed on whole; the steps below would cut off its suffix and could
    // take its digits for a local number.
    if (text.endsWith(QLatin1String("@lid")))
        return text;
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at >= 0)
        text = text.left(at);
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    if (digits.isEmpty())
        return {};
    // The leading 0 gives way to the country code: "0414-1234567" has the 11 digits 04141234567
    // and becomes 584141234567.
    if (digits.size() == 11 && digits.startsWith(QLatin1String("04")))
        return QStringLiteral("58") + digits.mid(1);
    // The same number written without its 0: 4141234567 has 10 digits and also becomes
    // 584141234567.
    if (digits.size() == 10 && digits.startsWith(QLatin1Char('4')))
        return QStringLiteral("58") + digits;
    // Seven digits have no operator prefix, so 414 is assumed: 1234567 becomes 584141234567. Seven
    // digits that begin with 58 are left alone.
    if (digits.size() == 7 && !digits.startsWith(QLatin1String("58")))
        return QStringLiteral("58414") + digits;
    // Other lengths pass through as bare digits, among them numbers that already carry a country
    // code. Nothing here checks that such a number exists.
    return digits;
}

// The parameters are taken by value because callers store the returned task in a variable and
// await it in a later statement. By then their temporary paths are gone, and a reference held in
// this coroutine would dangle.
QCoro::Task<HttpAnswer> EvolutionService::call(QByteArray method, QString path, std::optional<OrderedJson> body,
                                               int timeoutMs)
{
    // A refused key stops the call before anything is sent; the caller receives an answer with
    // status 0 and the refusal as its error text.
    if (keyRefused())
        co_return HttpAnswer{0, {}, keyRefusal(), false};
    HttpCall request;
    request.method = method;
    request.url = QUrl(m_baseUrl + path);
    request.timeoutMs = timeoutMs;
    request.headers.append(HttpHeader("apikey", m_apiKey.toUtf8()));
    // An absent body differs from an empty object: GET and DELETE pass none and get no
    // Content-Type, while the chat search passes an empty object and sends "{}".
    if (body) {
        request.headers.append(HttpHeader("Content-Type", "application/json"));
        request.body = JsonText::encode(*body);
    }
    auto exchange = HttpExchange::send(*m_network, std::move(request), m_timing);
    co_return co_await std::move(exchange);
}

// Checks the input, records the attempt, then sends. True means that the gateway accepted the
// message with a success code, not that the guest has received it.
QCoro::Task<bool> EvolutionService::sendTextMessage(QString instanceName, QString phone, QString text, int delayMs)
{
    const QString instance = instanceName.trimmed();
    const QString number = formatPhoneNumber(phone);
    // Checked before the row is written, so a message that cannot be sent leaves no trace in the
    // database. Trimming serves only the test; the text itself goes out with its spaces and line
    // breaks.
    if (instance.isEmpty() || number.isEmpty() || text.trimmed().isEmpty()) {
        ServiceLog::warn(lcBot(), QStringLiteral("EvolutionService: Parámetros inválidos para envío de mensaje"));
        co_return false;
    }

    // The row goes in before the request, so that a failed send is on record too. A row that
    // cannot be written (the database busy or lost) is logged and the message still goes out.
    QPointer<EvolutionService> self(this);
    try {
        // The day is taken when the job is made, so a job that has to wait past midnight still
        // records the day of the send. The closure holds its own copies of the number and the day.
        auto logRow = m_database.run([number, today = Clock::todayText()](QSqlDatabase& db) {
            Queries::logWhatsappBotInteraction(db, number, std::nullopt, today, QStringLiteral("whatsapp_bot_dispatch"));
        });
        co_await std::move(logRow);
    } catch (const std::exception& error) {
        ServiceLog::warn(lcBot(), QStringLiteral("EvolutionService: no se pudo registrar el envío a ") + number +
                                      QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
    // The owner may have let the client go while the row was written.
    if (!self)
        co_return false;

    OrderedJson body;
    body["number"] = JsonText::utf8(number);
    body["text"] = JsonText::utf8(text);
    // Zero or a negative delay leaves the member out entirely, so the gateway sees no "delay" at
    // all.
    if (delayMs > 0)
        body["delay"] = delayMs;
    auto exchange = call("POST", QStringLiteral("/message/sendText/") + instance, body, 20000);
    // After this wait only local values and the log are used, which is why self is not checked a
    // second time.
    const HttpAnswer answer = co_await std::move(exchange);
    if (!answer.answered()) {
        ServiceLog::warn(lcBot(), QStringLiteral("EvolutionService sendTextMessage exception: ") + answer.error);
        co_return false;
    }
    if (answer.ok()) {
        ServiceLog::write(lcBot(), QStringLiteral("EvolutionService: Mensaje enviado exitosamente a ") + number);
        co_return true;
    }
    ServiceLog::warn(lcBot(), QStringLiteral("EvolutionService send error (") + statusLine(answer.status) +
                                  QStringLiteral("): ") + QString::fromUtf8(answer.body));
    co_return false;
}

// Shows the guest that an answer is being typed. Unlike sendTextMessage it writes no database row,
// and a missing answer is logged as information instead of a warning.
QCoro::Task<bool> EvolutionService::sendPresence(QString instanceName, QString phone)
{
    const QString instance = instanceName.trimmed();
    const QString number = formatPhoneNumber(phone);
    if (instance.isEmpty() || number.isEmpty())
        co_return false;
    OrderedJson body;
    body["number"] = JsonText::utf8(number);
    body["delay"] = 8000;
    body["presence"] = "composing";
    // The time-out of 13000 ms exceeds the requested delay of 8000 by 5000, which leaves room for
    // a gateway that answers only once the delay is over.
    auto exchange = call("POST", QStringLiteral("/chat/sendPresence/") + instance, body, 13000);
    const HttpAnswer answer = co_await std::move(exchange);
    if (!answer.answered()) {
        ServiceLog::write(lcBot(), QStringLiteral("EvolutionService sendPresence info: ") + answer.error);
        co_return false;
    }
    co_return answer.ok();
}

// The message is named by chat, direction and id together, so a blank id or chat ends the call
// before any request. The caller learns nothing of the outcome, because the answer is dropped.
QCoro::Task<void> EvolutionService::markMessageAsRead(QString instanceName, QString messageId, QString remoteJid)
{
    const QString instance = instanceName.trimmed();
    if (instance.isEmpty() || messageId.isEmpty() || remoteJid.isEmpty())
        co_return;
    OrderedJson entry;
    entry["remoteJid"] = JsonText::utf8(remoteJid);
    entry["fromMe"] = false;
    entry["id"] = JsonText::utf8(messageId);
    OrderedJson body;
    // array() states that a list is meant; with nlohmann's JSON a bare brace list around a single
    // value may be taken as that value itself.
    body["readMessages"] = OrderedJson::array({entry});
    auto exchange = call("POST", QStringLiteral("/chat/markMessageAsRead/") + instance, body, 6000);
    co_await std::move(exchange);
}

// Hands the message record back to the gateway, which returns the media as base64 text; it is
// passed on without being decoded. None covers a blank instance, a failed request, an unreadable
// answer and an answer without the member, so a caller cannot tell these apart except through the
// log.
QCoro::Task<std::optional<QString>> EvolutionService::downloadMediaBase64(QString instanceName, OrderedJson record)
{
    const QString instance = instanceName.trimmed();
    if (instance.isEmpty())
        co_return std::nullopt;
    OrderedJson body;
    body["message"] = std::move(record);
    body["convertToMp4"] = false;
    auto exchange = call("POST", QStringLiteral("/chat/getBase64FromMediaMessage/") + instance, body, 15000);
    const HttpAnswer answer = co_await std::move(exchange);
    if (!answer.answered()) {
        ServiceLog::warn(lcBot(), QStringLiteral("EvolutionService downloadMediaBase64 error: ") + answer.error);
        co_return std::nullopt;
    }
    if (!answer.ok())
        co_return std::nullopt;
    const auto decoded = bodyJson(answer);
    if (!decoded) {
        ServiceLog::warn(lcBot(),
                         QStringLiteral("EvolutionService downloadMediaBase64 error: respuesta que no es JSON"));
        co_return std::nullopt;
    }
    // Valid JSON may still be a list or a bare value, so the kind is checked before a member is
    // looked up.
    if (!decoded->is_object()) {
        ServiceLog::warn(lcBot(), QStringLiteral("EvolutionService downloadMediaBase64 error: respuesta inesperada"));
        co_return std::nullopt;
    }
    co_return JsonText::member(*decoded, "base64");
}

// Reduces the outcomes to one lower-case word: "not_found" for a blank name or status 404, "error"
// for no answer or an unreadable one, "close" for another status or a missing state, and otherwise
// the gateway's own state. connectOrGetQr branches on "open" and "not_found", so changing these
// words changes its path.
QCoro::Task<QString> EvolutionService::getConnectionState(QString instanceName)
{
    const QString instance = instanceName.trimmed();
    if (instance.isEmpty())
        co_return QStringLiteral("not_found");
    auto exchange = call("GET", QStringLiteral("/instance/connectionState/") + instance, std::nullopt, 10000);
    const HttpAnswer answer = co_await std::move(exchange);
    if (!answer.answered()) {
        ServiceLog::warn(lcBot(), QStringLiteral("EvolutionService getConnectionState error: ") + answer.error);
        co_return QStringLiteral("error");
    }
    // Must come before the general status test below; there a 404 would turn into "close", and
    // connectOrGetQr would never create the missing instance.
    if (answer.status == 404)
        co_return QStringLiteral("not_found");
    if (answer.status != 200)
        co_return QStringLiteral("close");
    const auto decoded = bodyJson(answer);
    if (!decoded || !decoded->is_object()) {
        ServiceLog::warn(lcBot(), QStringLiteral("EvolutionService getConnectionState error: respuesta inesperada"));
        co_return QStringLiteral("error");
    }
    co_return stateOf(*decoded).value_or(QStringLiteral("close")).toLower();
}

// Reads the state first and returns at once when the instance is open. An unknown instance is
// created, and the creation answer may already carry the QR code. In the remaining cases the
// connect address is asked for one. The map has a "status" of "open", "qrcode" or "error"; the
// first and last come with a "message", the middle one with "base64" and "pairingCode".
QCoro::Task<QVariantMap> EvolutionService::connectOrGetQr(QString instanceName)
{
    const QString instance = instanceName.trimmed();
    const auto status = QStringLiteral("status");
    const auto message = QStringLiteral("message");
    if (instance.isEmpty())
        co_return QVariantMap{{status, QStringLiteral("error")},
                              {message, QStringLiteral("El nombre de la instancia es requerido.")}};
    // Logs the failure and builds the map for the caller from the same text. The message is masked
    // here because it leaves the log's own path and error texts may quote the key.
    const auto failure = [&](const QString& error) {
        ServiceLog::warn(lcBot(), QStringLiteral("EvolutionService connectOrGetQr error: ") + error);
        return QVariantMap{{status, QStringLiteral("error")},
                           {message, ServiceLog::masked(QStringLiteral("Error de comunicación: ") + error)}};
    };

    auto readState = getConnectionState(instance);
    const QString state = co_await std::move(readState);
    if (state == QLatin1String("open"))
        co_return QVariantMap{{status, QStringLiteral("open")},
                              {message, QStringLiteral("La instancia ya se encuentra conectada a WhatsApp.")}};

    if (state == QLatin1String("not_found")) {
        OrderedJson body;
        body["instanceName"] = JsonText::utf8(instance);
        body["qrcode"] = true;
        body["integration"] = "WHATSAPP-BAILEYS";
        auto create = call("POST", QStringLiteral("/instance/create"), body, 15000);
        const HttpAnswer created = co_await std::move(create);
        if (!created.answered())
            co_return failure(created.error);
        // A creation refused with an error code is not final: control falls through to the connect
        // request below, whose answer then decides the result.
        if (created.ok()) {
            const auto decoded = bodyJson(created);
            if (!decoded || !decoded->is_object())
                co_return failure(QStringLiteral("respuesta inesperada"));
            // Here the nested "qrcode" object is tried before the top level, while the connect
            // answer below is read the other way round. The order matters only when an answer
            // carries both.
            co_return QVariantMap{
                {status, QStringLiteral("qrcode")},
                {QStringLiteral("base64"),
                 firstPresent(nestedText(*decoded, "qrcode", "base64"), topText(*decoded, "base64"))},
                {QStringLiteral("pairingCode"),
                 firstPresent(nestedText(*decoded, "qrcode", "pairingCode"), topText(*decoded, "pairingCode"))}};
        }
    }

    // Reached for a closed instance, for one whose state could not be read and after a refused
    // creation, so an "error" from the state query alone does not end the attempt.
    auto connect = call("GET", QStringLiteral("/instance/connect/") + instance, std::nullopt, 15000);
    const HttpAnswer answer = co_await std::move(connect);
    if (!answer.answered())
        co_return failure(answer.error);
    if (!answer.ok())
        co_return QVariantMap{{status, QStringLiteral("error")},
                              {message, QStringLiteral("No se pudo obtener el código QR (Código ")
                                            + statusLine(answer.status) + QStringLiteral(").")}};
    const auto decoded = bodyJson(answer);
    if (!decoded || !decoded->is_object())
        co_return failure(QStringLiteral("respuesta inesperada"));
    // The instance may have connected since its state was read; such an answer is reported as open
    // instead of being searched for a QR code.
    if (stateOf(*decoded).value_or(QString()) == QLatin1String("open"))
        co_return QVariantMap{{status, QStringLiteral("open")},
                              {message, QStringLiteral("Instancia conectada exitosamente.")}};
    // Either value may be an invalid QVariant when the answer has neither form, and the status is
    // still "qrcode". The caller has to test the code before drawing it.
    co_return QVariantMap{
        {status, QStringLiteral("qrcode")},
        {QStringLiteral("base64"), firstPresent(topText(*decoded, "base64"), nestedText(*decoded, "qrcode", "base64"))},
        {QStringLiteral("pairingCode"),
         firstPresent(topText(*decoded, "pairingCode"), nestedText(*decoded, "qrcode", "pairingCode"))}};
}

// Logs the instance out and does not delete it. False covers a blank name, a missing answer and a
// refusal by the gateway; only the missing answer is logged here.
QCoro::Task<bool> EvolutionService::disconnectInstance(QString instanceName)
{
    const QString instance = instanceName.trimmed();
    if (instance.isEmpty())
        co_return false;
    auto exchange = call("DELETE", QStringLiteral("/instance/logout/") + instance, std::nullopt, 12000);
    const HttpAnswer answer = co_await std::move(exchange);
    if (!answer.answered()) {
        ServiceLog::warn(lcBot(), QStringLiteral("EvolutionService disconnectInstance error: ") + answer.error);
        co_return false;
    }
    co_return answer.ok();
}

// Records today's individual chats as bot interactions, one row after another. Each row is awaited
// before the next is queued, and the try block surrounds the whole loop, so the first row that
// fails ends the run.
QCoro::Task<void> EvolutionService::syncTodayChatsFromEvolution(QString instanceName)
{
    const QString instance = instanceName.trimmed();
    if (instance.isEmpty())
        co_return;
    try {
        auto exchange = call("POST", QStringLiteral("/chat/findChats/") + instance, OrderedJson::object(), 6000);
        const HttpAnswer answer = co_await std::move(exchange);
        if (!answer.ok())
            co_return;
        const auto decoded = bodyJson(answer);
        if (!decoded)
            co_return;
        // Two shapes are accepted: a bare list, or an object with the list under "chats". Anything
        // else leaves this list empty, and the loop does nothing.
        OrderedJson chats = OrderedJson::array();
        if (decoded->is_array())
            chats = *decoded;
        else if (decoded->is_object() && decoded->contains("chats") && decoded->at("chats").is_array())
            chats = decoded->at("chats");

        const QString today = Clock::todayText();
        for (const auto& chat : chats) {
            if (!chat.is_object())
                continue;
            const QString id = JsonText::member(chat, "remoteJid").value_or(JsonText::member(chat, "id").value_or(QString()));
            // Keeps chats with a phone number as their address. Group chats, which end in "@g.us",
            // are skipped, and the "@" that the number is cut at below is certain to be there.
            if (!id.contains(QLatin1String("@s.whatsapp.net")))
                continue;
            const QString time = JsonText::member(chat, "updatedAt")
                                     .value_or(JsonText::member(chat, "conversationTimestamp").value_or(QString()));
            // A time written as text counts when it starts with today's date; one that does not is
            // tried as a number next.
            bool fromToday = !time.isEmpty() && time.startsWith(today);
            if (!fromToday) {
                bool whole = false;
                const qlonglong number = time.toLongLong(&whole);
                if (whole) {
                    // Tells seconds from milliseconds by size: 1700000000 has ten digits and is
                    // multiplied by 1000, while 1700000000000 is above the limit and taken as it
                    // is. Both name the same moment.
                    const qint64 ms = number > 9999999999LL ? number : number * 1000;
                    fromToday = QDateTime::fromMSecsSinceEpoch(ms).date() == Clock::today();
                }
            }
            if (!fromToday)
                continue;
            // The closure owns copies of the number, name and day, so it does not depend on the
            // loop's variables. The name may be absent and is then passed on as none.
            auto row = m_database.run([phone = id.left(id.indexOf(QLatin1Char('@'))),
                                       name = JsonText::member(chat, "name"), today](QSqlDatabase& db) {
                Queries::logWhatsappBotInteraction(db, phone, name, today, QStringLiteral("evolution_chat_sync"));
            });
            // Taken before the wait and tested after it, because the next pass of the loop uses
            // m_database through this object.
            QPointer<EvolutionService> self(this);
            co_await std::move(row);
            if (!self)
                co_return;
        }
    } catch (...) {
        // The dashboard keeps the rows written so far.
    }
}

// ---- Guest notices --------------------------------------------------------------------------

QString EvolutionService::reservationText(QString propertyName, const QString& guestName, const QString& roomNumber,
                                          const QString& checkInDate, const QString& checkOutDate, int nights,
                                          double totalUsd, double paidUsd)
{
    // Each entry is one line, and an empty entry makes a blank one. WhatsApp shows text between
    // asterisks in bold and between underscores in italics, so the marks must stay in pairs when a
    // line is changed.
    const QStringList lines{
        QStringLiteral("🏨 *") + propertyName.trimmed() + QStringLiteral("*"),
        QStringLiteral("✨ *¡Reserva Confirmada!*"),
        QString(),
        QStringLiteral("Hola *") + guestName + QStringLiteral("*, su reserva ha sido confirmada con éxito:"),
        QString(),
        QStringLiteral("• *Habitación:* ") + roomNumber,
        QStringLiteral("• *Entrada (Check-in):* ") + checkInDate,
        QStringLiteral("• *Salida (Check-out):* ") + checkOutDate + QStringLiteral(" (") + QString::number(nights)
            + QStringLiteral(" noches)"),
        QStringLiteral("• *Total estadía:* $") + usd(totalUsd) + QStringLiteral(" USD"),
        QStringLiteral("• *Abono registrado:* $") + usd(paidUsd) + QStringLiteral(" USD"),
        QStringLiteral("• *Saldo al llegar:* *$") + usd(totalUsd - paidUsd) + QStringLiteral(" USD*"),
        QString(),
        QStringLiteral("_¡Esperamos recibirle pronto para que disfrute de una estancia inolvidable!_"),
    };
    // The balance above is worked out here, unlike in the other notices: a total of 120 with 50
    // paid leaves 70, and a payment above the total gives a negative figure.
    return lines.join(QLatin1Char('\n')).trimmed();
}

QString EvolutionService::chargeText(QString propertyName, const QString& guestName, const QString& roomNumber,
                                     const QString& chargeConcept, const QString& category, int quantity,
                                     double unitPriceUsd, double amountUsd, double roomTotalUsd, double balanceUsd)
{
    // The breakdown appears from two units on: category "Bar" with 3 units at 2.5 reads "Bar (3 x
    // $", the formatted price and ")". For one unit, or none, the category stands alone, as the
    // amount line already says enough.
    const QString categoryLine = quantity >= 2 ? category + QStringLiteral(" (") + QString::number(quantity)
                                                     + QStringLiteral(" x $") + usd(unitPriceUsd) + QStringLiteral(")")
                                               : category;
    // The amount, room total and balance are printed as given and not checked against quantity and
    // price. The bell's second code point, U+FE0F, asks for the emoji style and is invisible when
    // typed; the escapes keep it in view.
    const QStringList lines{
        QStringLiteral("🏨 *") + propertyName.trimmed() + QStringLiteral("*"),
        QStringLiteral("\U0001F6CE\uFE0F *Nuevo consumo registrado*"),
        QString(),
        QStringLiteral("Hola *") + guestName + QStringLiteral("*, se ha cargado un consumo a su habitación *")
            + roomNumber + QStringLiteral("*:"),
        QString(),
        QStringLiteral("• *Concepto:* ") + chargeConcept,
        QStringLiteral("• *Categoría:* ") + categoryLine,
        QStringLiteral("• *Monto del cargo:* *$") + usd(amountUsd) + QStringLiteral(" USD*"),
        QString(),
        QStringLiteral("📊 *Total acumulado habitación:* $") + usd(roomTotalUsd) + QStringLiteral(" USD"),
        QStringLiteral("💳 *Saldo pendiente:* *$") + usd(balanceUsd) + QStringLiteral(" USD*"),
        QString(),
        QStringLiteral("_Si tiene alguna duda sobre este consumo, por favor contacte a recepción. ¡Gracias por "
                       "preferirnos!_"),
    };
    return lines.join(QLatin1Char('\n')).trimmed();
}

QString EvolutionService::paymentText(QString propertyName, const QString& guestName, const QString& roomNumber,
                                      const QString& method, const std::optional<QString>& reference,
                                      const QString& currency, double amount, double amountUsd, double balanceUsd)
{
    // Not constant like the lists of the other notices, because the lines that follow depend on
    // the payment.
    QStringList lines{
        QStringLiteral("🏨 *") + propertyName.trimmed() + QStringLiteral("*"),
        QStringLiteral("🧾 *Comprobante de Pago / Abono*"),
        QString(),
        QStringLiteral("Hola *") + guestName + QStringLiteral("*, hemos registrado su pago satisfactoriamente:"),
        QString(),
        QStringLiteral("• *Habitación:* ") + roomNumber,
        QStringLiteral("• *Método de pago:* ") + method,
    };
    // A payment without a reference, such as one in cash, gets no line for it instead of an empty
    // label.
    if (reference && !reference->isEmpty())
        lines.append(QStringLiteral("• *Referencia:* ") + *reference);
    QString amountLine = QStringLiteral("• *Monto abonado:* *$") + usd(amountUsd) + QStringLiteral(" USD*");
    // A payment in another currency shows both figures: 400 in "VES" worth 10 dollars adds the
    // code and the formatted 400 in brackets after the dollar amount. For "USD" that would only
    // repeat the figure.
    if (currency != QLatin1String("USD"))
        amountLine += QStringLiteral(" (") + currency + QLatin1Char(' ') + usd(amount) + QLatin1Char(')');
    lines << amountLine << QStringLiteral("• *Saldo restante:* *$") + usd(balanceUsd) + QStringLiteral(" USD*")
          << QString()
          << QStringLiteral("_Este mensaje sirve como comprobante digital de su transacción. ¡Muchas gracias por su "
                            "pago!_");
    return lines.join(QLatin1Char('\n')).trimmed();
}

// Carries no figures, so it takes only the names and the room. Like the other text functions it
// needs no client or network, and its wording can be checked without sending anything.
QString EvolutionService::checkInText(QString propertyName, const QString& guestName, const QString& roomNumber)
{
    const QStringList lines{
        QStringLiteral("🏨 *") + propertyName.trimmed() + QStringLiteral("*"),
        QStringLiteral("🌴 *¡Bienvenido(a)! Nos alegra recibirle*"),
        QString(),
        QStringLiteral("Hola *") + guestName + QStringLiteral("*, su ingreso a la tavelo ha sido completado."),
        QString(),
        QStringLiteral("• *Habitación asignada:* *") + roomNumber + QStringLiteral("*"),
        QStringLiteral("_Cualquier requerimiento o servicio adicional puede solicitarlo en recepción o por esta vía. "
                       "¡Que tenga un excelente descanso!_"),
    };
    return lines.join(QLatin1Char('\n')).trimmed();
}

QCoro::Task<bool> EvolutionService::notifyReservation(QString instanceName, QString phone, QString propertyName,
                                                      QString guestName, QString roomNumber, QString checkInDate,
                                                      QString checkOutDate, int nights, double totalUsd,
                                                      double paidUsd)
{
    // The notice is complete before the send begins. The result is that of sendTextMessage, so
    // false may mean an unusable phone number as well as a failed request.
    auto send = sendTextMessage(instanceName, phone,
                                reservationText(propertyName, guestName, roomNumber, checkInDate, checkOutDate, nights,
                                                totalUsd, paidUsd));
    co_return co_await std::move(send);
}

QCoro::Task<bool> EvolutionService::notifyCharge(QString instanceName, QString phone, QString propertyName,
                                                 QString guestName, QString roomNumber, QString chargeConcept,
                                                 QString category, int quantity, double unitPriceUsd,
                                                 double amountUsd, double roomTotalUsd, double balanceUsd)
{
    // The arguments are passed on in the order chargeText expects; the last four are plain
    // doubles, so the compiler would not notice two of them swapped.
    auto send = sendTextMessage(instanceName, phone,
                                chargeText(propertyName, guestName, roomNumber, chargeConcept, category, quantity,
                                           unitPriceUsd, amountUsd, roomTotalUsd, balanceUsd));
    co_return co_await std::move(send);
}

QCoro::Task<bool> EvolutionService::notifyPayment(QString instanceName, QString phone, QString propertyName,
                                                  QString guestName, QString roomNumber, QString method,
                                                  std::optional<QString> reference, QString currency, double amount,
                                                  double amountUsd, double balanceUsd)
{
    // Here amount is in the payment's own currency and amountUsd is its value in dollars; both are
    // doubles, so only their position tells them apart.
    auto send = sendTextMessage(instanceName, phone,
                                paymentText(propertyName, guestName, roomNumber, method, reference, currency, amount,
                                            amountUsd, balanceUsd));
    co_return co_await std::move(send);
}

QCoro::Task<bool> EvolutionService::notifyCheckIn(QString instanceName, QString phone, QString propertyName,
                                                  QString guestName, QString roomNumber)
{
    // As with the other notices, no delay is given here, so the default of sendTextMessage
    // applies.
    auto send = sendTextMessage(instanceName, phone, checkInText(propertyName, guestName, roomNumber));
    co_return co_await std::move(send);
}
