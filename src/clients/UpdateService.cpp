/*
 * Asks the cloud API for a newer release, and fetches an installer package, proves it with a
 * detached Ed25519 signature and passes it to the desktop. A check turns failures, exceptions
 * included, into an outcome instead of throwing. A download runs in a fixed order: address and
 * target path are settled first, the reply is streamed to disk under a stall timer, the closed
 * file is verified, and just then is it opened. The streaming helpers share one DownloadState,
 * filled as data arrives and read afterwards to decide which failure text the user sees.
 */
#include "clients/UpdateService.h"

#include "clients/CloudApiConfig.h"
#include "clients/HttpExchange.h"
#include "core/platform/AppPaths.h"
#include "models/JsonText.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <memory>

namespace {

// The vendor's package-signing key. Only packages signed with its secret half are opened.
constexpr unsigned char kPackageSigningKey[crypto_sign_PUBLICKEYBYTES] = {
    0x47, 0xda, 0x13, 0xbe, 0x94, 0xd9, 0x93, 0x9e, 0xb3, 0x4a, 0x76, 0x0a, 0x4f, 0xe4, 0x63, 0x1e,
    0xa2, 0x32, 0x51, 0x5a, 0xb8, 0x1f, 0xe7, 0xf8, 0xd8, 0x62, 0xc6, 0xba, 0xcd, 0xad, 0x0c, 0xc5};

// Bounds just the small signature request; the package itself is limited by the stall timer
// instead.
constexpr int kSignatureTimeoutMs = 30'000;

QString failureText(const QString& why)
{
    return QStringLiteral("Error descargando actualización: ") + why;
}

// Covers 0x00-0x1f and 0x7f-0x9f, so a newline (0x0a) in a decoded file name counts while a space
// (0x20) does not.
bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f);
}

// What one streamed download has seen so far.
struct DownloadState {
    QFile file;
    // Announced length in bytes; 0 when the server gave none, which progressText and
    // progressFraction treat as unknown.
    qint64 total = 0;
    qint64 received = 0;
    // 0 until an HTTP status has been seen.
    int status = 0;
    // Set once the target file is open, so a reply that ends before that point still counts as
    // failed.
    bool started = false;
    bool stalled = false;
    QString error;
};

// Writes what has arrived of the package; on the first bytes checks the status and opens the file.
void consumeDownload(DownloadState& state, QNetworkReply* raw, const UpdateService::Progress& report)
{
    // Once a file error or a status other than 200 is recorded, later calls write nothing,
    // including the last one made after the reply has finished.
    if (!state.error.isEmpty() || (state.status != 0 && state.status != 200))
        return;
    if (!state.started) {
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A reply that ended without an HTTP answer, such as a refused connection, has no status;
        // downloadFailure then reports the reply's own error.
        if (!status.isValid())
            return;
        state.status = status.toInt();
        if (state.status != 200) {
            raw->abort();
            return;
        }
        state.total = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        // Opened only after a 200, so an error page neither truncates nor replaces a package
        // stored earlier under the same name.
        if (!state.file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            // Recorded before abort(), because aborting makes the reply emit finished and the
            // waiting coroutine then reads this state.
            state.error = state.file.errorString();
            raw->abort();
            return;
        }
        AppPaths::makePrivateFile(state.file.fileName());
        state.started = true;
    }
    const QByteArray chunk = raw->readAll();
    if (chunk.isEmpty())
        return;
    if (state.file.write(chunk) != chunk.size()) {
        state.error = state.file.errorString();
        raw->abort();
        return;
    }
    state.received += chunk.size();
    report(UpdateService::progressFraction(state.received, state.total),
           UpdateService::progressText(state.received, state.total));
}

// Why the finished download cannot be used, or empty.
QString downloadFailure(const DownloadState& state, const QNetworkReply& raw)
{
    // The order of these tests matters: a stall, a bad status and a file error each abort the
    // reply, which leaves a generic cancellation error on it. The specific causes are therefore
    // tested before raw.error().
    if (state.stalled)
        return failureText(QStringLiteral("la descarga se detuvo: no llegaron datos en %1 s")
                               .arg(UpdateService::downloadStallMs / 1000));
    if (state.status != 0 && state.status != 200)
        return QStringLiteral("Error: Servidor respondió con código %1").arg(state.status);
    if (!state.error.isEmpty())
        return failureText(state.error);
    if (raw.error() != QNetworkReply::NoError || !state.started)
        return failureText(raw.errorString());
    return QString();
}

} // namespace

UpdateService::UpdateService(AppDatabase& database, QObject* parent) : UpdateService(database, Options(), parent) {}

UpdateService::UpdateService(AppDatabase& database, Options options, QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_database(database), m_options(std::move(options))
{
    // Filled in once here, so versionCheckUrl can pass the base on without testing it.
    if (m_options.cloudBase.isEmpty())
        m_options.cloudBase = CloudApiConfig::builtInBaseUrl();
}

// A key given in the options replaces the built-in one entirely. Its length is not tested here;
// signatureMatches refuses a key of the wrong size.
QByteArray UpdateService::packageKey() const
{
    if (!m_options.publicKey.isEmpty())
        return m_options.publicKey;
    return QByteArray(reinterpret_cast<const char*>(kPackageSigningKey), sizeof kPackageSigningKey);
}

QString UpdateService::downloadsPageUrl()
{
    return QStringLiteral("https://velmora.app/descargas/");
}

QString UpdateService::changelogUrl()
{
    return QStringLiteral("https://velmora.app/changelog/");
}

QCoro::Task<QString> UpdateService::versionCheckUrl()
{
    const QString base = co_await CloudApiConfig::getApiBaseUrl(m_database, m_options.cloudBase);
    co_return base + QStringLiteral("/version_check.php");
}

QCoro::Task<UpdateService::CheckOutcome> UpdateService::checkForUpdatesDetailed()
{
    CheckOutcome outcome;
    QPointer<UpdateService> self(this);
    try {
        HttpCall call;
        call.url = QUrl(co_await versionCheckUrl());
        // The owner may have let the service go while the setting was read.
        if (!self) {
            // Only the local outcome is touched on this path, since the members are gone; the
            // caller sees a failure with an empty error text.
            outcome.failed = true;
            co_return outcome;
        }
        call.timeoutMs = checkTimeoutMs;
        const HttpAnswer answer = co_await HttpExchange::send(*m_network, call, m_options.timing);
        if (!answer.answered()) {
            outcome.failed = true;
            outcome.error = answer.error;
            co_return outcome;
        }
        if (answer.status != 200) {
            outcome.failed = true;
            outcome.error = QStringLiteral("el servidor respondió con código %1").arg(answer.status);
            co_return outcome;
        }
        // A body that cannot be decoded becomes a JSON null, which is no object and so ends in the
        // same rejection as an answer without success.
        const nlohmann::json decoded = JsonText::decodePlain(answer.body).value_or(nlohmann::json());
        // The tests run from left to right to keep the last one valid: a const object may not be
        // indexed by a missing key, and get<bool> throws on other types. An answer with "success":
        // 1 is therefore rejected, not converted.
        const bool accepted = decoded.is_object() && decoded.contains("success") && decoded["success"].is_boolean()
                              && decoded["success"].get<bool>();
        if (!accepted) {
            outcome.failed = true;
            outcome.error = QStringLiteral("respuesta no válida del servidor");
            co_return outcome;
        }
        outcome.info = AppVersionInfo::fromJson(decoded);
    } catch (const std::exception& error) {
        // Replaces the whole outcome, so no half-filled release information travels with a
        // failure.
        outcome = CheckOutcome{std::nullopt, true, QString::fromUtf8(error.what())};
    } catch (...) {
        outcome = CheckOutcome{std::nullopt, true, QStringLiteral("error desconocido")};
    }
    co_return outcome;
}

QCoro::Task<std::optional<AppVersionInfo>> UpdateService::checkForUpdates()
{
    const CheckOutcome outcome = co_await checkForUpdatesDetailed();
    co_return outcome.info;
}

// The Linux package wins over the landing page when both keys are present, and the fixed downloads
// page is the last resort. That page's path ends in a slash, so installerFileName finds no name in
// it and downloadAndLaunchUpdate would refuse it.
QString UpdateService::getPlatformDownloadUrl(const AppVersionInfo& info)
{
    if (const auto it = info.downloadUrls.constFind(QLatin1String(packageMember)); it != info.downloadUrls.cend())
        return *it;
    if (const auto it = info.downloadUrls.constFind(QStringLiteral("landing_downloads")); it != info.downloadUrls.cend())
        return *it;
    return downloadsPageUrl();
}

std::optional<QString> UpdateService::installerFileName(const QUrl& address)
{
    if (!address.isValid())
        return std::nullopt;
    // Decoding comes before the split, so an encoded slash also separates: "/a%2Fb.deb" gives
    // "b.deb". A query is not part of the path, so "/b.deb?x=1" gives "b.deb" too.
    const QString name = address.path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    for (const QChar c : name) {
        // An encoded backslash (%5C) is decoded by now and makes the name unusable.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || isControl(c))
            return std::nullopt;
    }
    return name;
}

QString UpdateService::progressText(qint64 received, qint64 total)
{
    const QString megabytes = QString::number(double(received) / 1048576.0, 'f', 1);
    if (total < 1)
        return QStringLiteral("Descargando ") + megabytes + QStringLiteral(" MB...");
    // Multiplying before the integer division keeps the percentage from collapsing to 0: 5242880
    // of 20971520 bytes gives "5.0 MB de 20.0 MB (25%)". Fractions are cut, so 99.9 shows as 99.
    return QStringLiteral("Descargando %1 MB de %2 MB (%3%)")
        .arg(megabytes, QString::number(double(total) / 1048576.0, 'f', 1), QString::number(received * 100 / total));
}

double UpdateService::progressFraction(qint64 received, qint64 total)
{
    // An unknown length gives a constant half, which also avoids dividing by zero.
    return total < 1 ? 0.5 : double(received) / double(total);
}

bool UpdateService::signatureMatches(const QString& path, const QByteArray& signature, const QByteArray& publicKey)
{
    // sodium_init returns 1 when the library is already initialised, so only a negative value is a
    // failure.
    if (sodium_init() < 0 || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    QByteArray raw = signature;
    // The two forms cannot be confused by length: 64 raw bytes take 88 characters as padded
    // Base64. Trimming lets a text signature end in a newline, while strict decoding refuses stray
    // characters inside it.
    if (raw.size() != crypto_sign_BYTES) {
        const auto decoded = QByteArray::fromBase64Encoding(signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return false;
        raw = *decoded;
    }
    if (raw.size() != crypto_sign_BYTES)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // Mapped rather than read, so a large package is never copied into memory.
    const uchar* bytes = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !bytes)
        return false;
    // An empty file has nothing to map, so the verifier gets a valid address with length 0 instead
    // of a null pointer.
    static const unsigned char empty = 0;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(raw.constData()), bytes ? bytes : &empty,
                                       static_cast<unsigned long long>(size),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData()))
           == 0;
}

bool UpdateService::openWithSystem(const QUrl& url)
{
    if (m_options.opener)
        return m_options.opener(url);
    return QDesktopServices::openUrl(url);
}

std::optional<QString> UpdateService::downloadTarget(const QUrl& url, QString& failure) const
{
    const bool loopbackHttp =
        m_options.allowLoopbackHttp && url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
    if (url.scheme() != QLatin1String("https") && !loopbackHttp) {
        failure = failureText(QStringLiteral("los instaladores solo se descargan por https"));
        return std::nullopt;
    }
    const std::optional<QString> name = installerFileName(url);
    if (!name) {
        failure = failureText(QStringLiteral("la dirección no indica un nombre de archivo válido"));
        return std::nullopt;
    }
    const QString folder = AppPaths::inAppData(QStringLiteral("updates"));
    const QString target = folder + QLatin1Char('/') + *name;
    if (!AppPaths::ensurePrivateDir(folder) || !AppPaths::isInside(target, folder)) {
        failure = failureText(QStringLiteral("no se pudo preparar la carpeta de actualizaciones"));
        return std::nullopt;
    }
    return target;
}

// The service must stay alive until this task ends, as its members are used again after each wait.
QCoro::Task<bool> UpdateService::downloadAndLaunchUpdate(QString address, Progress progress)
{
    // Calling an empty std::function throws, so a caller that passes no progress callback is
    // covered by this wrapper.
    const Progress report = [progress](double fraction, const QString& text) {
        if (progress)
            progress(fraction, text);
    };

    const QUrl url(address);
    QString failure;
    const std::optional<QString> found = downloadTarget(url, failure);
    if (!found) {
        report(0.0, failure);
        co_return false;
    }
    const QString target = *found;

    QNetworkRequest request(url);
    // Zero turns off Qt's own transfer time-out, leaving the stall timer below in charge.
    request.setTransferTimeout(0);
    // Redirects from https to http are refused, so the scheme rule of downloadTarget also holds
    // for the address finally reached. The stored name still comes from the original address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Deleted later rather than at once, because the coroutine may resume from within a signal the
    // reply is still emitting.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(m_network->get(request),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    QNetworkReply* raw = reply.get();
    auto state = std::make_shared<DownloadState>();
    state->file.setFileName(target);

    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(m_options.timing.scaled(downloadStallMs));
    QObject::connect(&stall, &QTimer::timeout, raw, [state, raw] {
        state->stalled = true;
        raw->abort();
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&stall, state, raw, &report] {
        // Each arrival restarts the full interval, so a slow download may take far longer than 60
        // s in total as long as no single gap reaches it.
        stall.start();
        consumeDownload(*state, raw, report);
    });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&stall] { stall.start(); });
    stall.start();
    // Waiting for finished after it has already been emitted would never resume.
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    stall.stop();
    // Takes what is left unread after the last readyRead, and reads the status of an answer whose
    // body was empty.
    consumeDownload(*state, raw, report);
    // The handlers refer to stall and report, locals of this coroutine, so none may fire once it
    // returns.
    QObject::disconnect(raw, nullptr, nullptr, nullptr);
    if (state->file.isOpen()) {
        // Buffered bytes can fail to reach the disk only now, for instance when it is full; an
        // earlier error is kept as the cause. The file must be complete and closed before
        // signatureMatches maps it by path.
        if (!state->file.flush() && state->error.isEmpty())
            state->error = state->file.errorString();
        state->file.close();
    }
    if (const QString why = downloadFailure(*state, *raw); !why.isEmpty()) {
        report(0.0, why);
        co_return false;
    }

    // The detached signature lies beside the package, under the same address plus ".sig".
    QUrl signatureUrl = url;
    // Only the path changes, so a query is kept: "/p/a.deb?x=1" becomes "/p/a.deb.sig?x=1".
    signatureUrl.setPath(url.path() + QStringLiteral(".sig"));
    HttpCall signatureCall;
    signatureCall.url = signatureUrl;
    signatureCall.timeoutMs = kSignatureTimeoutMs;
    const HttpAnswer signature = co_await HttpExchange::send(*m_network, signatureCall, m_options.timing);
    if (signature.status != 200 || !signatureMatches(target, signature.body, packageKey())) {
        report(0.0, failureText(QStringLiteral("la firma del paquete no es válida; no se abrirá")));
        co_return false;
    }

    report(1.0, QStringLiteral("¡Descarga completada! Iniciando instalador..."));
    co_await QCoro::sleepFor(std::chrono::milliseconds(m_options.timing.scaled(launchDelayMs)));
    // A failure here is reported after the 1.0 above, so progress receivers must accept a fall
    // back to 0.0.
    if (!openWithSystem(QUrl::fromLocalFile(target))) {
        report(0.0, failureText(QStringLiteral("no se pudo abrir el paquete de instalación")));
        co_return false;
    }
    co_return true;
}

// Nothing is awaited, and QCoro tasks start at once, so the opener has been called by the time the
// caller holds the task.
QCoro::Task<void> UpdateService::launchChangelogUrl()
{
    openWithSystem(QUrl(changelogUrl()));
    co_return;
}
