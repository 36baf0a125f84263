#pragma once

#include "clients/ServiceTiming.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// The outcome of one HTTP exchange. A reply with any status (4xx and 5xx included) is an
// answer; only a failure to get a reply at all (no connection, time-out) sets `error`.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QString error;
    bool timedOut = false;

    bool answered() const { return error.isEmpty(); }
    bool ok() const { return answered() && (status == 200 || status == 201); }
};

// One request: method, address, headers in the order given, body (sent only when not empty or
// when the method is POST/PUT), and the whole-exchange time-out in milliseconds (before the
// sending service's timing scales it).
using HttpHeader = QPair<QByteArray, QByteArray>;

struct HttpCall {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int timeoutMs = 10000;
};

namespace HttpExchange {

// Sends the call and waits for the whole reply. A timer aborts the exchange when the time-out
// runs out (the call's, scaled by `timing`; Qt's own transfer time-out, an inactivity limit, is
// switched off). Never throws.
QCoro::Task<HttpAnswer> send(QNetworkAccessManager& manager, HttpCall call, ServiceTiming timing);

// Sends a GET and waits for the whole reply, aborting it after `timeoutMs` milliseconds (not scaled).
QCoro::Task<HttpAnswer> get(QNetworkAccessManager& manager, QNetworkRequest request, int timeoutMs);

} // namespace HttpExchange
