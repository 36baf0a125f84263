/*
 * Composes a MIME mail and delivers it over SMTP with libcurl. send() checks the input, fills an
 * Attempt with encoded copies and starts runSession() on a worker thread, which opens one or two
 * sessions through runAttempt(). During a session libcurl pulls the message through readCallback()
 * and hands the server's lines to a ReplyCollector through traceCallback(). The Outcome then
 * returns to the awaiting coroutine, which turns it into text for the user with the password
 * masked.
 */
#include "clients/SmtpService.h"

#include "clients/ServiceLog.h"
#include "models/Clock.h"

#include <QLocale>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Limits connecting and each wait for a server answer, after scaling. It is no limit on the whole
// session.
constexpr int kAnswerTimeoutMs = 60000;

// libcurl's global set-up has to be done before the first handle is created. With call_once, sends
// that start together wait for the one that runs it.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Everything the worker needs, copied so the worker shares nothing with the caller.
struct Attempt {
    SmtpService::Connection connection = SmtpService::Connection::StartTlsRequired;
    QByteArray host;
    int port = 0;
    QByteArray user;
    QByteArray password;
    QByteArray mailFrom;
    QByteArray recipient;
    QByteArray message;
    QByteArray caFile;
    int answerTimeoutMs = kAnswerTimeoutMs;
};

// One reply line split up: "535 5.7.8 Rejected" gives code "535" and text "5.7.8 Rejected".
struct ServerLine {
    QString code;
    QString text;
};

// `error` is filled only when `code` is not CURLE_OK.
struct Outcome {
    CURLcode code = CURLE_OK;
    QString error;
    QList<ServerLine> lastReply; // the last complete reply of the server, one entry per line
};

// Collects the server's replies from the client's trace (only incoming lines are kept, so the
// credentials that go out never pass through here).
struct ReplyCollector {
    // Bytes received after the last line feed; a line may arrive in several pieces.
    QByteArray pending;
    QList<ServerLine> current;
    QList<ServerLine> last;
    QStringList mechanisms; // as the server announced them after its last EHLO

    // Cuts the incoming bytes into lines and the lines into replies. For "250-AUTH LOGIN PLAIN"
    // followed by "250 OK", the dash after the first code says that more follows, so the line
    // waits in `current`; the second line has a space there, completes the reply and moves both to
    // `last`.
    void feed(const char* data, size_t size)
    {
        pending.append(data, qsizetype(size));
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            // Too short to hold a three-digit code.
            if (line.size() < 3)
                continue;
            const bool more = line.size() > 3 && line.at(3) == '-';
            const QString text = QString::fromUtf8(line.mid(4)).trimmed();
            current.append({QString::fromLatin1(line.left(3)), text});
            // Skips "AUTH" and the character after it, so "AUTH LOGIN PLAIN" gives LOGIN and
            // PLAIN. The list is replaced, not extended: a server may announce other mechanisms
            // once the connection is encrypted.
            if (line.startsWith("250") && text.startsWith(QLatin1String("AUTH"), Qt::CaseInsensitive))
                mechanisms = text.mid(5).toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (!more) {
                last = current;
                current.clear();
            }
        }
    }
};

// The data is not null-terminated, so its size goes along. libcurl requires a return value of 0.
int traceCallback(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    if (type == CURLINFO_HEADER_IN)
        static_cast<ReplyCollector*>(user)->feed(data, size);
    return 0;
}

// Read position in a message owned by the Attempt, which has to outlive the transfer.
struct UploadCursor {
    const QByteArray* bytes = nullptr;
    qsizetype offset = 0;
};

// Copies as much as fits and moves the cursor on. With a 65536-byte buffer, a message of 70000
// bytes goes out as 65536, then 4464, then 0, which libcurl takes as the end of the mail.
size_t readCallback(char* buffer, size_t size, size_t count, void* user)
{
    auto* cursor = static_cast<UploadCursor*>(user);
    const size_t left = size_t(cursor->bytes->size() - cursor->offset);
    const size_t n = std::min(left, size * count);
    std::memcpy(buffer, cursor->bytes->constData() + cursor->offset, n);
    cursor->offset += qsizetype(n);
    return n;
}

// The buffer stays empty when libcurl has no detail to give; the general text for the code then
// stands in.
QString errorText(CURLcode code, const char* buffer)
{
    const QString text = QString::fromUtf8(buffer).trimmed();
    return text.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : text;
}

// Runs on a worker thread: one complete SMTP session.
Outcome runAttempt(const Attempt& attempt, const char* mechanism, QStringList* offered)
{
    Outcome outcome;
    CURL* curl = curl_easy_init();
    CURLU* url = curl_url();
    if (!curl || !url) {
        outcome.code = CURLE_FAILED_INIT;
        outcome.error = QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT));
        // Both clean-up functions accept null, so it does not matter which of the two allocations
        // failed.
        curl_url_cleanup(url);
        curl_easy_cleanup(curl);
        return outcome;
    }

    const bool implicitTls = attempt.connection == SmtpService::Connection::ImplicitTls;
    const QByteArray port = QByteArray::number(attempt.port);
    // The host goes through the URL parser as a host part only, so it cannot add a path,
    // credentials or another port.
    curl_url_set(url, CURLUPART_SCHEME, implicitTls ? "smtps" : "smtp", 0);
    if (const CURLUcode bad = curl_url_set(url, CURLUPART_HOST, attempt.host.constData(), 0); bad != CURLUE_OK) {
        outcome.code = CURLE_URL_MALFORMAT;
        outcome.error = QStringLiteral("%1: %2").arg(QString::fromUtf8(curl_url_strerror(bad)),
                                                     QString::fromUtf8(attempt.host));
        curl_url_cleanup(url);
        curl_easy_cleanup(curl);
        return outcome;
    }
    curl_url_set(url, CURLUPART_PORT, port.constData(), 0);

    char errorBuffer[CURL_ERROR_SIZE] = {};
    // The collector, the cursor and the error buffer are handed to libcurl as pointers, so they
    // have to live until the handle is cleaned up.
    ReplyCollector replies;
    UploadCursor cursor{&attempt.message, 0};
    curl_slist* recipients = curl_slist_append(nullptr, attempt.recipient.constData());

    // The handle does not take over the URL object, which is why it is freed separately at the
    // end.
    curl_easy_setopt(curl, CURLOPT_CURLU, url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps libcurl from using signals for its time-outs; they affect the whole process and do not
    // suit a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // The trace callback is called only in verbose mode. Without it there would be no reply lines
    // for the user and no mechanism list for runSession().
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, traceCallback);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &replies);
    // ALL fails the session when the server cannot upgrade to TLS, while TRY carries on
    // unencrypted. Implicit TLS needs neither, because the "smtps" scheme already selects it.
    if (attempt.connection == SmtpService::Connection::StartTlsRequired)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    else if (attempt.connection == SmtpService::Connection::StartTlsIfOffered)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate matches the host name.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!attempt.caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, attempt.caFile.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, attempt.user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, attempt.password.constData());
    // Pins the session to one login mechanism, so the caller decides which is tried.
    curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, mechanism);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, attempt.mailFrom.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readCallback);
    curl_easy_setopt(curl, CURLOPT_READDATA, &cursor);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(attempt.message.size()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(attempt.answerTimeoutMs));
    // This option counts in whole seconds: 60000 ms gives 60, while a limit scaled down to 600 ms
    // would divide to 0 and is raised to 1.
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(std::max(1, attempt.answerTimeoutMs / 1000)));

    // Blocks the worker for the whole session, from connecting to the server's final answer.
    outcome.code = curl_easy_perform(curl);
    if (outcome.code != CURLE_OK)
        outcome.error = errorText(outcome.code, errorBuffer);
    outcome.lastReply = replies.last;
    *offered = replies.mechanisms;

    // libcurl does not copy the recipient list, so it can be freed only after the transfer.
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    curl_url_cleanup(url);
    return outcome;
}

// LOGIN when the server offers it, PLAIN otherwise. The client would pick PLAIN first, so the
// session is opened for LOGIN and repeated for PLAIN only when the server turned out not to offer
// LOGIN.
Outcome runSession(const Attempt& attempt)
{
    QStringList offered;
    Outcome outcome = runAttempt(attempt, "AUTH=LOGIN", &offered);
    // A denied login with LOGIN on offer means that the credentials were refused, and repeating
    // them would not help. Only a server that announced PLAIN without LOGIN gets a second,
    // entirely new session, whose outcome replaces the first.
    if (outcome.code == CURLE_LOGIN_DENIED && !offered.contains(QLatin1String("LOGIN"))
        && offered.contains(QLatin1String("PLAIN")))
        outcome = runAttempt(attempt, "AUTH=PLAIN", &offered);
    return outcome;
}

// A failure that the server gave as its answer to the conversation (refused login, sender or
// recipient, a greeting that is no welcome) rather than a failure to talk to it at all.
bool isMailFailure(CURLcode code)
{
    // Decides which wording send() uses, and whether the server's reply lines are listed.
    return code == CURLE_LOGIN_DENIED || code == CURLE_SEND_ERROR || code == CURLE_WEIRD_SERVER_REPLY
           || code == CURLE_REMOTE_ACCESS_DENIED;
}

// Without line breaks a value cannot start a header of its own: "Hi\r\nBcc: x" becomes "HiBcc: x".
QString headerValue(QString value)
{
    value.remove(QLatin1Char('\r'));
    value.remove(QLatin1Char('\n'));
    return value;
}

// True for empty text. A tab is outside the range, so text holding one is encoded.
bool isPlainAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

// RFC 2047 encoded words (UTF-8, base64), each short enough for one folded line, never
// splitting a character.
QByteArray encodedWords(const QString& text)
{
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character beyond the 16-bit range takes two QChars and four UTF-8 bytes; both halves
        // are converted together, as neither is valid alone.
        qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray piece = text.mid(i, len).toUtf8();
        i += len - 1;
        // 45 bytes become 60 base64 characters, and with the 12 characters of "=?UTF-8?B?" and
        // "?=" a word has 72, within RFC 2047's limit of 75. A piece has at most 4 bytes, so the
        // chunk is never empty here.
        if (chunk.size() + piece.size() > 45) {
            words.append(chunk);
            chunk.clear();
        }
        chunk.append(piece);
    }
    if (!chunk.isEmpty())
        words.append(chunk);
    QByteArray out;
    for (const QByteArray& word : words) {
        // A line break plus a space folds the header. Readers drop the white space between
        // neighbouring encoded words, so the text joins up again.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + word.toBase64() + "?=";
    }
    return out;
}

QByteArray headerText(const QString& value)
{
    const QString clean = headerValue(value);
    return isPlainAscii(clean) ? clean.toLatin1() : encodedWords(clean);
}

// Encoded words are returned without quotes, since they are not decoded inside a quoted string.
QByteArray displayName(const QString& name)
{
    const QString clean = headerValue(name);
    if (!isPlainAscii(clean))
        return encodedWords(clean);
    QString quoted = clean;
    // Backslashes are doubled before quotes are escaped; the other way round, the backslashes
    // added for the quotes would be doubled too. The name A "B" becomes "A \"B\"".
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return '"' + quoted.toLatin1() + '"';
}

// Breaks the text at 76 characters, MIME's line limit: 100 bytes encode to 136 characters and give
// lines of 76 and 60. Empty input gives no line at all.
QByteArray base64Lines(const QByteArray& bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

// Writes the last headers, the blank line that ends them and the body, so nothing but header lines
// may come before it in the mail or part. In base64 the body can hold neither a line starting with
// a dot nor the multipart boundary.
QByteArray bodyPart(const char* type, const QString& body)
{
    return QByteArray("Content-Type: ") + type + "; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           + base64Lines(body.toUtf8());
}

// Serves both the SMTP envelope and the From and To headers, so the two carry the same address.
QByteArray envelopeAddress(const QString& address)
{
    return '<' + headerValue(address).toUtf8() + '>';
}

} // namespace

SmtpService::Connection SmtpService::connectionFor(const QString& encryption, int port)
{
    const QString mode = encryption.toLower();
    // Port 465 outweighs the setting: "tls" on 465 still means TLS from the first byte. Any word
    // other than "ssl" or "tls" falls through to the optional upgrade.
    if (mode == QLatin1String("ssl") || port == 465)
        return Connection::ImplicitTls;
    if (mode == QLatin1String("tls"))
        return Connection::StartTlsRequired;
    return Connection::StartTlsIfOffered;
}

QByteArray SmtpService::composeMessage(const QString& fromAddress, const QString& fromName, const QString& recipient,
                                       const QString& subject, const QString& textBody, const QString& htmlBody)
{
    // Everything after the first "@". An address without one gives an empty domain, and the
    // Message-ID falls back to a fixed name.
    const QString domain = headerValue(fromAddress).section(QLatin1Char('@'), 1).trimmed();
    const QByteArray messageId = '<' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@'
                                 + (domain.isEmpty() ? QByteArray("velmora.local") : domain.toUtf8()) + '>';
    // Converted to UTC because the Date header ends in a fixed "+0000". The C locale keeps day and
    // month names in English, as the mail format demands.
    const QDateTime now = Clock::now().toTimeZone(QTimeZone::utc());

    QByteArray out;
    out += "Date: " + QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " +0000\r\n";
    out += "From: " + displayName(fromName) + " " + envelopeAddress(fromAddress) + "\r\n";
    out += "To: " + envelopeAddress(recipient) + "\r\n";
    out += "Subject: " + headerText(subject) + "\r\n";
    out += "Message-ID: " + messageId + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    // With text alone there is no multipart wrapper; bodyPart() supplies the mail's own
    // Content-Type.
    if (htmlBody.isEmpty()) {
        out += bodyPart("text/plain", textBody);
        return out;
    }
    const QByteArray boundary = "=_velmora_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    out += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n";
    // The plain text comes first because readers of multipart/alternative show the last version
    // they can handle, here the HTML.
    out += "--" + boundary + "\r\n" + bodyPart("text/plain", textBody);
    out += "--" + boundary + "\r\n" + bodyPart("text/html", htmlBody);
    out += "--" + boundary + "--\r\n";
    return out;
}

QCoro::Task<SmtpResult> SmtpService::sendEmail(QString encryption, QString senderAddress, QString senderName,
                                               QString host, QString htmlBody, QString password, int port,
                                               QString textBody, QString recipient, QString username) const
{
    // Members are passed by value into a static coroutine, so its frame holds no pointer to this
    // object.
    return send(m_trustedCaFile, m_timing, std::move(encryption), std::move(senderAddress), std::move(senderName),
                std::move(host), std::move(htmlBody), std::move(password), port, std::move(textBody),
                std::move(recipient), std::move(username));
}

QCoro::Task<SmtpResult> SmtpService::send(QString caFile, ServiceTiming timing, QString encryption,
                                          QString senderAddress, QString senderName, QString host, QString htmlBody,
                                          QString password, int port, QString textBody, QString recipient,
                                          QString username)
{
    if (host.isEmpty() || username.isEmpty() || password.isEmpty()) {
        co_return SmtpResult{false, QStringLiteral("Faltan parámetros de conexión SMTP (Host, Usuario o Contraseña)."),
                             std::nullopt};
    }

    // Without a sender address the login name serves as one, in the envelope as well as in the
    // From header.
    const QString fromAddress = senderAddress.isEmpty() ? username : senderAddress;
    const QString fromName = senderName.isEmpty() ? QStringLiteral("Velmora") : senderName;

    Attempt attempt;
    attempt.connection = connectionFor(encryption, port);
    attempt.host = host.toUtf8();
    attempt.port = port;
    attempt.user = username.toUtf8();
    attempt.password = password.toUtf8();
    attempt.mailFrom = envelopeAddress(fromAddress);
    attempt.recipient = envelopeAddress(recipient);
    attempt.message = composeMessage(fromAddress, fromName, recipient,
                                     QStringLiteral("Comprobación de Servidor SMTP — Velmora"), textBody, htmlBody);
    attempt.caFile = caFile.toLocal8Bit();
    attempt.answerTimeoutMs = timing.scaled(kAnswerTimeoutMs);

    // Has to come before the worker starts, since runAttempt() creates its handle straight away.
    initCurlOnce();
    // The lambda owns its copy of the attempt, so the worker does not depend on this coroutine's
    // frame.
    QFuture<Outcome> running = QtConcurrent::run([attempt] { return runSession(attempt); });
    const Outcome outcome = co_await running;

    if (outcome.code == CURLE_OK) {
        co_return SmtpResult{true,
                             QStringLiteral("Correo enviado exitosamente a %1 vía %2:%3.")
                                 .arg(recipient, host, QString::number(port)),
                             std::nullopt};
    }

    // A server may repeat what it was sent, so the password is masked here and in each reply line
    // below.
    const QString error = ServiceLog::maskedOne(outcome.error, password);
    if (isMailFailure(outcome.code)) {
        QString details = QStringLiteral("Problema al enviar correo: ") + error + QLatin1Char('\n');
        for (const ServerLine& line : outcome.lastReply) {
            // Keeps only temporary (4xx) and permanent (5xx) refusals; a 535 line is listed as "•
            // 535: " and its text.
            if (line.code.startsWith(QLatin1Char('4')) || line.code.startsWith(QLatin1Char('5')))
                details += QStringLiteral("• %1: %2\n").arg(line.code, ServiceLog::maskedOne(line.text, password));
        }
        co_return SmtpResult{false, QStringLiteral("Fallo de autenticación o rechazo del servidor SMTP: ") + error,
                             details};
    }
    co_return SmtpResult{false, QStringLiteral("Error al conectar con el servidor SMTP: ") + error, error};
}
