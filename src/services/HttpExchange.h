#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// The outcome of one HTTP exchange. A reply with any status (4xx and 5xx included) is an
// answer; only a failure to get a reply at all (no connection, time-out) sets `error`.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QString error;

    bool answered() const { return error.isEmpty(); }
};

namespace HttpExchange {

// Sends a GET and waits for the whole reply, aborting it after `timeoutMs` milliseconds.
QCoro::Task<HttpAnswer> get(QNetworkAccessManager& manager, QNetworkRequest request, int timeoutMs);

} // namespace HttpExchange
