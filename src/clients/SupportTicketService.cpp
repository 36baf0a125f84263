/*
 * Lists support tickets, reads one with its messages, creates tickets and adds replies through one
 * web endpoint. Reads are GET requests sent by HttpExchange; creating and replying go through
 * postForm(), which sends a multipart form and returns either a transport error or the raw answer
 * for its caller to judge. Each request asks apiEndpoint() for the address first. Exceptions from
 * this work end as an empty list, no value or a failure message.
 */
#include "clients/SupportTicketService.h"

#include "clients/CloudApiConfig.h"
#include "clients/HttpExchange.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

#include <memory>

namespace {

// Only a JSON true counts. A missing field, 1 or "true" is a failure, and the type test keeps
// get() from throwing.
bool succeeded(const OrderedJson& answer)
{
    const auto it = answer.find("success");
    return it != answer.end() && it->is_boolean() && it->get<bool>();
}

// Returns the value with its JSON type unchanged, so a number stays a number and a string a
// string. A missing key gives JSON null.
OrderedJson memberOrNull(const OrderedJson& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? OrderedJson() : *it;
}

// A part's file name as it may stand between the quotes of its header.
QString partFileName(const QString& path)
{
    // Drops the folders, then swaps each unsuitable character for an underscore, so a"b.png is
    // sent as a_b.png.
    QString name = path.section(QLatin1Char('/'), -1);
    for (QChar& c : name) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    return name;
}

QHttpPart textPart(const QByteArray& name, const QString& value)
{
    QHttpPart part;
    // The name goes between the quotes unescaped, so it must hold no quote or line break; the
    // field names used below are fixed words.
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + name + '"');
    part.setBody(value.toUtf8());
    return part;
}

} // namespace

// Uses the default timing, whose scale of 1 leaves the time-outs at full length.
SupportTicketService::SupportTicketService(AppDatabase& database, QString cloudBase, QObject* parent)
    : SupportTicketService(database, std::move(cloudBase), ServiceTiming(), parent)
{
}

SupportTicketService::SupportTicketService(AppDatabase& database, QString cloudBase, ServiceTiming timing,
                                           QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_database(database),
      m_cloudBase(std::move(cloudBase)), m_timing(timing)
{
}

QCoro::Task<QString> SupportTicketService::apiEndpoint()
{
    const QString base = co_await CloudApiConfig::getApiBaseUrl(m_database, m_cloudBase);
    // The base is joined as it stands, so one ending in a slash would give a double slash.
    co_return base + QStringLiteral("/tickets.php");
}

QCoro::Task<QList<SupportTicket>> SupportTicketService::fetchTickets(QString contactEmail, QString propertyName)
{
    // Stays empty until the whole answer has been read, so each early return gives an empty list.
    // The caller cannot tell a failure from having no tickets.
    QList<SupportTicket> tickets;
    try {
        QUrl url(co_await apiEndpoint());
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("action"), QStringLiteral("list"));
        // An empty filter is left out of the query rather than sent as an empty value.
        if (!contactEmail.isEmpty())
            query.addQueryItem(QStringLiteral("email"), contactEmail);
        if (!propertyName.isEmpty())
            query.addQueryItem(QStringLiteral("tavelo_name"), propertyName);
        url.setQuery(query);
        HttpCall call;
        call.url = url;
        call.timeoutMs = readTimeoutMs;
        const HttpAnswer answer = co_await HttpExchange::send(*m_network, call, m_timing);
        // HttpAnswer starts with status 0, so an exchange that never got a status ends here too.
        if (answer.status != 200)
            co_return tickets;
        const std::optional<OrderedJson> decoded = JsonText::decode(answer.body);
        if (!decoded || !decoded->is_object() || !succeeded(*decoded))
            co_return tickets;
        const auto list = decoded->find("tickets");
        if (list == decoded->end() || !list->is_array())
            co_return tickets;
        // Collected apart from `tickets`: one entry that is no object, or an exception while
        // reading one, drops the whole list instead of returning part of it.
        QList<SupportTicket> parsed;
        for (const OrderedJson& entry : *list) {
            if (!entry.is_object())
                co_return tickets;
            parsed.append(SupportTicket::fromJson(entry));
        }
        tickets = parsed;
    } catch (...) {
    }
    co_return tickets;
}

QCoro::Task<std::optional<SupportTicketDetails>> SupportTicketService::fetchTicketDetails(qint64 ticketId)
{
    try {
        QUrl url(co_await apiEndpoint());
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("action"), QStringLiteral("details"));
        query.addQueryItem(QStringLiteral("ticket_id"), QString::number(ticketId));
        url.setQuery(query);
        HttpCall call;
        call.url = url;
        call.timeoutMs = readTimeoutMs;
        const HttpAnswer answer = co_await HttpExchange::send(*m_network, call, m_timing);
        if (answer.status != 200)
            co_return std::nullopt;
        const std::optional<OrderedJson> decoded = JsonText::decode(answer.body);
        if (!decoded || !decoded->is_object() || !succeeded(*decoded))
            co_return std::nullopt;
        const auto ticket = decoded->find("ticket");
        if (ticket == decoded->end() || !ticket->is_object())
            co_return std::nullopt;
        SupportTicketDetails details;
        details.ticket = SupportTicket::fromJson(*ticket);
        const auto messages = decoded->find("messages");
        // Missing or null messages mean a ticket without any. Another type, or an entry that is no
        // object, makes the whole answer count as unreadable.
        if (messages != decoded->end() && !messages->is_null()) {
            if (!messages->is_array())
                co_return std::nullopt;
            for (const OrderedJson& entry : *messages) {
                if (!entry.is_object())
                    co_return std::nullopt;
                details.messages.append(SupportTicketMessage::fromJson(entry));
            }
        }
        co_return details;
    } catch (...) {
        co_return std::nullopt;
    }
}

// A non-empty `error` means that there is no answer to look at; otherwise status, reason and body
// are set, whatever the status. Exceptions, for instance from looking up the address, pass through
// to the caller.
QCoro::Task<SupportTicketService::Posted> SupportTicketService::postForm(QList<QPair<QByteArray, QString>> fields,
                                                                         QStringList imagePaths)
{
    Posted posted;
    const QUrl url(co_await apiEndpoint());
    // A base without a scheme, such as "host/api", parses as a mere relative path and is turned
    // away before a form is built.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        posted.error = QStringLiteral("dirección no válida: ") + url.toString();
        co_return posted;
    }
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // Frees the form when an unreadable image ends the method early.
    std::unique_ptr<QHttpMultiPart> owner(multipart);
    for (const auto& [name, value] : fields)
        multipart->append(textPart(name, value));
    for (const QString& path : imagePaths) {
        if (!QFileInfo::exists(path))
            continue; // a screenshot deleted since it was chosen is left out
        QFile file(path);
        // An image that exists but cannot be opened fails the whole request before anything is
        // sent, unlike a deleted one, which is skipped.
        if (!file.open(QIODevice::ReadOnly)) {
            posted.error = QStringLiteral("no se pudo leer %1: %2").arg(partFileName(path), file.errorString());
            co_return posted;
        }
        const QByteArray bytes = file.readAll();
        QHttpPart part;
        // All images share this field name; the brackets make PHP gather them into a list.
        part.setRawHeader("Content-Disposition",
                          "form-data; name=\"attachments[]\"; filename=\"" + partFileName(path).toUtf8() + '"');
        part.setRawHeader("Content-Type", "application/octet-stream");
        part.setRawHeader("Content-Length", QByteArray::number(bytes.size()));
        // The part holds the bytes themselves, so the file can close at the end of each round.
        part.setBody(bytes);
        multipart->append(part);
    }

    QNetworkRequest request(url);
    // Switches off Qt's inactivity limit, leaving the timer below to bound the wait.
    request.setTransferTimeout(0);
    // The coroutine may resume inside one of the reply's own signals, where deleting the reply
    // directly is not allowed; deleteLater() puts it off until the event loop runs again.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(m_network->post(request, multipart),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    // The upload reads from the form while the reply is running, so ownership moves to the reply
    // and both are destroyed together.
    owner.release();
    multipart->setParent(reply.get());

    // The limit runs until the status line and headers arrive; the body is then read to its end.
    auto timedOut = std::make_shared<bool>(false);
    QTimer limit;
    limit.setSingleShot(true);
    QPointer<QNetworkReply> guard(reply.get());
    // The flag is set before abort(), because abort() emits finished() and the code after the wait
    // reads the flag. With the reply as context, the connection ends when the reply does.
    QObject::connect(&limit, &QTimer::timeout, reply.get(), [guard, timedOut] {
        *timedOut = true;
        if (guard)
            guard->abort();
    });
    // The limit therefore covers connecting, uploading the images and waiting for the headers.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &limit, &QTimer::stop);
    limit.start(m_timing.scaled(sendTimeoutMs));
    // A reply that has already finished does not emit finished() again, so it is not waited for.
    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();
    // Needed for a reply that failed before any headers came and so never stopped the timer.
    limit.stop();

    // Comes before the other checks, as an aborted reply would otherwise be reported with Qt's
    // text for a cancelled operation.
    if (*timedOut) {
        posted.error = QStringLiteral("tiempo de espera agotado (%1 ms)").arg(m_timing.scaled(sendTimeoutMs));
        co_return posted;
    }
    // Qt also sets an error for 4xx and 5xx replies, so the status decides: once there is one, the
    // server has answered.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        posted.error = reply->errorString();
        co_return posted;
    }
    posted.status = status.toInt();
    posted.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    posted.body = reply->readAll();
    co_return posted;
}

QCoro::Task<SupportTicketResult> SupportTicketService::createTicket(QString subject, QString category, QString priority,
                                                                    QString message, QString contactName,
                                                                    QString contactEmail, QString contactPhone,
                                                                    QString propertyName, QStringList imagePaths)
{
    // Declared outside the try block so that the handlers can use it too.
    const QString failure = QStringLiteral("Error de conexión con la nube de soporte: ");
    SupportTicketResult result;
    try {
        QList<QPair<QByteArray, QString>> fields;
        fields.append({"action", QStringLiteral("create")});
        fields.append({"tavelo_name", propertyName});
        fields.append({"contact_name", contactName});
        fields.append({"contact_email", contactEmail});
        // The phone is the one field left out when empty; the others are sent even without a
        // value.
        if (!contactPhone.isEmpty())
            fields.append({"contact_phone", contactPhone});
        fields.append({"subject", subject});
        fields.append({"category", category});
        fields.append({"priority", priority});
        fields.append({"message", message});
        const Posted posted = co_await postForm(fields, imagePaths);
        if (!posted.error.isEmpty()) {
            result.message = failure + posted.error;
            co_return result;
        }
        if (posted.status != 200) {
            // Gives, for example, "Error del servidor (503): Service Unavailable". The body of
            // such an answer is not read.
            result.message = QStringLiteral("Error del servidor (%1): %2").arg(posted.status).arg(posted.reason);
            co_return result;
        }
        const std::optional<OrderedJson> decoded = JsonText::decode(posted.body);
        if (!decoded || !decoded->is_object()) {
            result.message = failure + QStringLiteral("la respuesta no es un objeto JSON");
            co_return result;
        }
        // A refusal with status 200 comes through here: success is false and the message is the
        // server's own, or the default text when it sent none.
        result.success = succeeded(*decoded);
        result.message = JsonText::member(*decoded, "message").value_or(QStringLiteral("Ticket procesado"));
        result.ticketNumber = memberOrNull(*decoded, "ticket_number");
        result.ticketId = memberOrNull(*decoded, "ticket_id");
    } catch (const std::exception& error) {
        // Replaces the whole result, so a success flag set just before the exception does not
        // survive.
        result = SupportTicketResult{false, failure + QString::fromUtf8(error.what()), {}, {}};
    } catch (...) {
        result = SupportTicketResult{false, failure + QStringLiteral("error desconocido"), {}, {}};
    }
    co_return result;
}

QCoro::Task<SupportTicketResult> SupportTicketService::replyTicket(qint64 ticketId, QString message, QString senderName,
                                                                   QStringList imagePaths)
{
    const QString failure = QStringLiteral("Error enviando respuesta: ");
    SupportTicketResult result;
    try {
        QList<QPair<QByteArray, QString>> fields;
        fields.append({"action", QStringLiteral("reply")});
        fields.append({"ticket_id", QString::number(ticketId)});
        // Fixed value: replies sent from here always count as the client's side of the
        // conversation.
        fields.append({"sender_type", QStringLiteral("client")});
        fields.append({"sender_name", senderName});
        fields.append({"message", message});
        const Posted posted = co_await postForm(fields, imagePaths);
        if (!posted.error.isEmpty()) {
            result.message = failure + posted.error;
            co_return result;
        }
        if (posted.status != 200) {
            // Leaves out the reason phrase that createTicket() shows.
            result.message = QStringLiteral("Error del servidor (%1)").arg(posted.status);
            co_return result;
        }
        const std::optional<OrderedJson> decoded = JsonText::decode(posted.body);
        if (!decoded || !decoded->is_object()) {
            result.message = failure + QStringLiteral("la respuesta no es un objeto JSON");
            co_return result;
        }
        // Fills only success and message; the ticket number and id keep their initial values, as
        // the caller already has the ticket.
        result.success = succeeded(*decoded);
        result.message = JsonText::member(*decoded, "message").value_or(QStringLiteral("Respuesta enviada"));
    } catch (const std::exception& error) {
        // As in createTicket(), a fresh result discards whatever was filled in before the
        // exception.
        result = SupportTicketResult{false, failure + QString::fromUtf8(error.what()), {}, {}};
    } catch (...) {
        result = SupportTicketResult{false, failure + QStringLiteral("error desconocido"), {}, {}};
    }
    co_return result;
}
