#include "services/HttpExchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace HttpExchange {

QCoro::Task<HttpAnswer> get(QNetworkAccessManager& manager, QNetworkRequest request, int timeoutMs)
{
    request.setTransferTimeout(0);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(manager.get(request),
                                                                    [](QNetworkReply* r) { r->deleteLater(); });
    QPointer<QNetworkReply> guard(reply.get());
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [guard, &timedOut] {
        timedOut = true;
        if (guard)
            guard->abort();
    });
    timer.start(timeoutMs);

    co_await qCoro(reply.get()).waitForFinished();
    timer.stop();

    HttpAnswer answer;
    if (timedOut) {
        answer.error = QStringLiteral("tiempo de espera agotado (%1 ms)").arg(timeoutMs);
        co_return answer;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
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

} // namespace HttpExchange
