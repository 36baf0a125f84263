#pragma once

#include "clients/EvolutionService.h"
#include "clients/ServiceTiming.h"
#include "fakes/FakeHttpServer.h"
#include "operations/OperationsFixture.h"

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace Messaging {

inline const QString kGatewayKey = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

inline TestPeers::Options gatewayAt(FakeHttpServer& server, ServiceTiming timing = ServiceTiming())
{
    if (!server.listen())
        qFatal("fake gateway: cannot listen");
    TestPeers::Options options;
    options.gateway = server.baseUrl().toString();
    options.gatewayKey = kGatewayKey;
    options.timing = timing;
    return options;
}

// A fake gateway and store peers whose gateway client talks to it (the other peers at the
// closed port), all with `timing`.
struct FakeGateway {
    FakeHttpServer server;
    TestPeers peers;
    EvolutionService& client() const { return peers.gateway(); }

    explicit FakeGateway(ServiceTiming timing = ServiceTiming()) : peers(gatewayAt(server, timing))
    {
        FakeHttpServer::Reply sent;
        sent.status = 201;
        sent.body = R"({"key":{"id":"SENT"}})";
        server.setReply(QStringLiteral("/message/sendText/tavelo-brisolta"), sent);
    }
};

// Collects the program's own log lines (categories "velmora.*", after the services masked them)
// while it lives, through Qt's message handler; every message still reaches the handler before.
// Lines may come from any thread.
class LogCapture {
public:
    QStringList lines;

    LogCapture()
    {
        QMutexLocker lock(&guard());
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        QMutexLocker lock(&guard());
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(const QString& text) const
    {
        QMutexLocker lock(&guard());
        for (const QString& line : lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    static QMutex& guard()
    {
        static QMutex mutex;
        return mutex;
    }
    static LogCapture*& current()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        QtMessageHandler previous = nullptr;
        {
            QMutexLocker lock(&guard());
            if (LogCapture* capture = current()) {
                previous = capture->m_previous;
                if (context.category && qstrncmp(context.category, "velmora.", 8) == 0)
                    capture->lines.append(message);
            }
        }
        if (previous)
            previous(type, context, message);
    }

    QtMessageHandler m_previous = nullptr;
};

inline OrderedJson jsonOf(const QByteArray& body)
{
    return JsonText::decode(body).value_or(OrderedJson());
}

} // namespace Messaging
