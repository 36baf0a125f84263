/*
 * Runs one HTTP request on Qt's network manager and returns the outcome as an HttpAnswer value.
 * Both entry points start a reply and pass it to one shared coroutine, which owns it, waits under
 * a single deadline and sorts the result into time-out, no response, or status with body.
 */
#include "clients/HttpExchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace HttpExchange {

namespace {

QCoro::Task<HttpAnswer> finish(QNetworkReply* raw, int timeoutMs)
{
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(raw, [](QNetworkReply* r) { r->deleteLater(); });
    QPointer<QNetworkReply> guard(reply.get());
    auto timedOut = std::make_shared<bool>(false);
    QTimer timer;
    timer.setSingleShot(true);
    // The flag is set before the abort because abort() emits finished, which can resume the
    // waiting coroutine at once.
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [guard, timedOut] {
        *timedOut = true;
        if (guard)
            guard->abort();
    });
    timer.start(timeoutMs);

    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();
    timer.stop();

    HttpAnswer answer;
    // Tested before the status, since an aborted reply may already hold one from its headers.
    if (*timedOut) {
        answer.timedOut = true;
        answer.error = QStringLiteral("tiempo de espera agotado (%1 ms)").arg(timeoutMs);
        co_return answer;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Only a missing status counts as failure here; a 404 goes on with its body and no error text.
    if (!status.isValid()) {
        answer.error = reply->errorString();
        if (answer.error.isEmpty())
            answer.error = QStringLiteral("sin respuesta");
        co_return answer;
    }
    answer.status = status.toInt();
    answer.body = reply->readAll();
    co_return answer;
}

} // namespace

QCoro::Task<HttpAnswer> send(QNetworkAccessManager& manager, HttpCall call, ServiceTiming timing)
{
    // An address without a scheme is refused: "localhost:8080/x" parses as scheme "localhost" with
    // an empty host.
    if (!call.url.isValid() || call.url.scheme().isEmpty() || call.url.host().isEmpty()) {
        HttpAnswer answer;
        answer.error = QStringLiteral("dirección no válida: ") + call.url.toString();
        co_return answer;
    }
    QNetworkRequest request(call.url);
    // Zero turns off Qt's own transfer time-out, leaving the timer in finish as the deadline.
    request.setTransferTimeout(0);
    for (const auto& [name, value] : call.headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = nullptr;
    if (call.method == "GET")
        reply = manager.get(request);
    else if (call.method == "DELETE" && call.body.isEmpty())
        reply = manager.deleteResource(request);
    else if (call.method == "POST")
        reply = manager.post(request, call.body);
    else if (call.method == "PUT")
        reply = manager.put(request, call.body);
    else
        reply = manager.sendCustomRequest(request, call.method, call.body);
    auto done = finish(reply, timing.scaled(call.timeoutMs));
    co_return co_await std::move(done);
}

// Unlike send, uses timeoutMs unscaled and does not check the address.
QCoro::Task<HttpAnswer> get(QNetworkAccessManager& manager, QNetworkRequest request, int timeoutMs)
{
    request.setTransferTimeout(0);
    auto done = finish(manager.get(request), timeoutMs);
    co_return co_await std::move(done);
}

} // namespace HttpExchange
