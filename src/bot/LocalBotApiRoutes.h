#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrlQuery>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class TaveloProvider;
class WhatsappBotListenerService;

// The local bot API's routes, apart from the HTTP server that carries them, so that every
// answer can be checked without a socket.
namespace LocalBotApi {

struct Request {
    QByteArray method; // upper case: GET, POST, OPTIONS, ...
    QString path;      // without the query
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name (any letter case), decoded as UTF-8; empty when absent.
    QString header(const QByteArray& name) const;
};

struct Answer {
    int status = 200;
    QByteArray body; // empty only for OPTIONS
    // Headers of this answer alone, after answerHeaders() (Retry-After).
    QList<QPair<QByteArray, QByteArray>> headers = {};
};

// The headers every answer carries.
QList<QPair<QByteArray, QByteArray>> answerHeaders();

// True when the bearer header, the X-Bot-Token header or the `token` query parameter equals
// `expected` (compared in constant time). An empty expected token lets nothing through.
bool tokenAccepted(const Request& request, const QString& expected);

// The API's error shape: {"status": "error", "message": ...}.
Answer errorAnswer(int status, const QString& message);

// The answer for a failure that means the database cannot take the request now: 503 with
// Retry-After when another program holds its write lock, 507 when the disk is full, 503 when the
// file went away. None for any other failure.
std::optional<Answer> unavailableAnswer(const std::exception& failure);

// The answer a request gets from its head alone (method, path, query, headers): OPTIONS, the
// health routes, no store, a refused token. None when the route needs the body or the store.
std::optional<Answer> answerBeforeBody(const Request& head, const TaveloProvider* store);

// Routes one request. Never throws: every failure becomes a JSON answer. `store` may be null
// (or go away while the answer is computed); the gateway's webhook posts go to `listener`, when
// there is one.
QCoro::Task<Answer> handle(Request request, QPointer<TaveloProvider> store,
                           QPointer<WhatsappBotListenerService> listener = {});

} // namespace LocalBotApi
