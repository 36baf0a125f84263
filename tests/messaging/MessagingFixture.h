#pragma once

#include "clients/EvolutionService.h"
#include "clients/ServiceLog.h"
#include "clients/ServiceTiming.h"
#include "fakes/FakeHttpServer.h"
#include "operations/OperationsFixture.h"

#include <QStringList>

namespace Messaging {

inline const QString kGatewayKey = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

inline TestPeers::Options gatewayAt(FakeHttpServer& server)
{
    if (!server.listen())
        qFatal("fake gateway: cannot listen");
    TestPeers::Options options;
    options.gateway = server.baseUrl().toString();
    options.gatewayKey = kGatewayKey;
    return options;
}

// A fake gateway and store peers whose gateway client talks to it (the other peers at the
// closed port).
struct FakeGateway {
    FakeHttpServer server;
    TestPeers peers;
    EvolutionService& client() const { return peers.gateway(); }

    FakeGateway() : peers(gatewayAt(server))
    {
        FakeHttpServer::Reply sent;
        sent.status = 201;
        sent.body = R"({"key":{"id":"SENT"}})";
        server.setReply(QStringLiteral("/message/sendText/tavelo-brisolta"), sent);
    }
};

// Collects the service log lines while it lives.
struct LogCapture {
    QStringList lines;
    LogCapture()
    {
        ServiceLog::setObserver([this](const QString& line) { lines.append(line); });
    }
    ~LogCapture() { ServiceLog::setObserver({}); }
    bool contains(const QString& text) const
    {
        for (const QString& line : lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }
};

// Shrinks every service time-out and timer while it lives (20 s -> 200 ms at 0.01).
struct FastTimers {
    explicit FastTimers(double factor = 0.01) { ServiceTiming::setScale(factor); }
    ~FastTimers() { ServiceTiming::setScale(1.0); }
};

inline OrderedJson jsonOf(const QByteArray& body)
{
    return JsonText::decode(body).value_or(OrderedJson());
}

} // namespace Messaging
