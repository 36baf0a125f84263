#include "LocalApiFixture.h"

#include "bot/BotServices.h"
#include "bot/BotWiring.h"
#include "core/platform/AppPaths.h"
#include "support/TestRegistry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace LocalApi;
using Messaging::FakeGateway;
using Messaging::LogCapture;

// The public tunnel with a fake tunnel client: a small script that prints what the real client
// prints, served by a local download server and checked against its pinned SHA-256.
class TunnelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void architectures_data();
    void architectures();
    void downloadsVerifiesAndRunsQuickTunnel();
    void tamperedCopiesAreRefused();
    void cachedAndInstalledClients();
    void namedTunnelKeepsTheTokenOffTheCommandLine();
    void stopExitAndOverlappingStarts();
    void watchdogFollowsBothSwitches();
    void noPinnedReleaseAsksForAnInstall();
};

namespace {

const QString kAddress = QStringLiteral("https://calm-river-42.trycloudflare.com");
const QString kFileName = QStringLiteral("cloudflared-linux-amd64");

// The fake client: writes its arguments (and the token it got, if any) beside itself, prints the
// client's lines, then waits to be stopped. Padded past the size a real client has.
QByteArray fakeClient(const QByteArray& quickLine = "2027-03-10T10:30:00Z INF |  https://calm-river-42.trycloudflare.com  |")
{
    QByteArray script = "#!/bin/sh\n"
                        "printf '%s\\n' \"$@\" > \"$0.args\"\n"
                        "if [ -n \"$TUNNEL_TOKEN\" ]; then\n"
                        "  echo \"token:$TUNNEL_TOKEN\" >> \"$0.args\"\n"
                        "  echo '2027-03-10T10:30:01Z INF Registered tunnel connection connIndex=0' >&2\n"
                        "else\n"
                        "  echo 'Requesting new quick Tunnel...' >&2\n"
                        "  printf '%s\\n' '" + quickLine + "' >&2\n"
                        "  printf '%s\\n' '" + quickLine + "'\n"
                        "fi\n"
                        "exec sleep 300\n";
    script += '#';
    script += QByteArray(1100000, 'x');
    script += '\n';
    return script;
}

QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QString cachedClient()
{
    return AppPaths::inAppData(QStringLiteral("bin/cloudflared"));
}

QStringList argsOf(const QString& client)
{
    QFile file(client + QStringLiteral(".args"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A seeded store (agent and tunnel off unless asked), a fake gateway for the webhook
// registration and a download server holding the fake client.
struct TunnelWorld {
    // The gateway's and the bot's timings.
    ServiceTiming timing;
    Ops::Environment env;
    FakeGateway gateway{timing};
    FakeHttpServer downloads;
    QByteArray client = fakeClient();
    std::unique_ptr<TaveloProvider> store;
    std::unique_ptr<BotServices> services;
    std::unique_ptr<BotWiring> bot;

    explicit TunnelWorld(const QList<QPair<QString, QString>>& settings = {}, ServiceTiming timing = ServiceTiming())
        : timing(timing)
    {
        if (!downloads.listen())
            qFatal("fake downloads: cannot listen");
        FakeHttpServer::Reply reply;
        reply.body = client;
        reply.contentType = "application/octet-stream";
        downloads.setReply(QStringLiteral("/release/") + kFileName, reply);
        QMap<QString, QString> values;
        for (const auto& [key, value] : settings)
            values.insert(key, value);
        if (!values.isEmpty())
            syncAwait(testDatabase().saveMultipleSettings(values));
        pin(client);
        store = Ops::loadedStore(gateway.peers.store());
        bot = std::make_unique<BotWiring>(*store, *services);
    }
    ~TunnelWorld()
    {
        bot.reset();
        services.reset();
        Ops::drain();
    }

    LocalBotApiService& api() const { return services->localApi(); }

    // The bot's services made anew (wired to the store once there is one), their API's tunnel
    // client pinned to `expected` for `architecture` and `installed` tried first.
    LocalBotApiService& pin(const QByteArray& expected, const QStringList& installed = {},
                            const QString& architecture = QStringLiteral("amd64"))
    {
        bot.reset();
        services.reset();
        LocalBotApiService::Options options = OfflineServices::localApi();
        options.tunnel.systemCandidates = installed;
        options.tunnel.downloadBase = QUrl(downloads.baseUrl().toString() + QStringLiteral("/release/"));
        options.tunnel.pinned.insert(QStringLiteral("amd64"), {kFileName, sha256Hex(expected)});
        // Five seconds however the world's timings are scaled: a world that speeds up the watchdog
        // must not also race each download against a limit of a few milliseconds.
        options.tunnel.downloadTimeoutMs = int(5000 / timing.scale());
        options.architecture = architecture;
        options.timing = timing;
        services = std::make_unique<BotServices>(options);
        if (store)
            bot = std::make_unique<BotWiring>(*store, *services);
        return services->localApi();
    }
    int downloadCount() const { return downloads.requestCount(QStringLiteral("/release/") + kFileName); }
};

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

void TunnelTest::architectures_data()
{
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("architecture");
    QTest::newRow("arm64") << "arm64" << "arm64";
    QTest::newRow("aarch64") << "aarch64\n" << "arm64";
    QTest::newRow("x86_64") << "x86_64" << "amd64";
    QTest::newRow("anything else") << "i686" << "amd64";
}

void TunnelTest::architectures()
{
    QFETCH(QString, machine);
    QFETCH(QString, architecture);
    QCOMPARE(LocalBotApiService::architectureFor(machine), architecture);
}

void TunnelTest::downloadsVerifiesAndRunsQuickTunnel()
{
    TunnelWorld world;
    auto& service = world.api();
    QStringList states;
    service.onChanged = [&] {
        if (states.isEmpty() || states.last() != service.tunnelState())
            states.append(service.tunnelState());
    };

    syncAwait(service.start(true, *world.store));
    QCOMPARE(world.downloadCount(), 1);
    QVERIFY(service.tunnelProcess());
    QTRY_COMPARE(service.tunnelState(), QStringLiteral("connected"));
    QCOMPARE(service.publicUrl(), kAddress);
    // The local API's own start is announced first, with the tunnel still stopped.
    QCOMPARE(states, (QStringList{QStringLiteral("stopped"), QStringLiteral("starting"), QStringLiteral("downloading"), QStringLiteral("connected")}));
    QVERIFY(service.watchdogTimer() && service.watchdogTimer()->isActive());

    // The verified copy is private and executable, and was run with the quick-tunnel arguments.
    const QFileInfo copy(cachedClient());
    QCOMPARE(copy.permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ExeGroup),
             QFileDevice::Permissions());
    QVERIFY(copy.isExecutable());
    QTRY_VERIFY(!argsOf(cachedClient()).isEmpty());
    QCOMPARE(argsOf(cachedClient()),
             (QStringList{QStringLiteral("tunnel"), QStringLiteral("--no-autoupdate"), QStringLiteral("--url"),
                          QStringLiteral("http://127.0.0.1:%1").arg(service.port())}));

    // The address is saved by the store and given to the gateway's webhook (announced once: see
    // stopExitAndOverlappingStarts, where the child's end shows that all it printed was read).
    QTRY_COMPARE(Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM app_settings WHERE key = 'ai_detected_tunnel_url' "
                                            "AND value = ?"),
                             {kAddress}),
                 1);
    QTRY_VERIFY(!world.gateway.server.requestsTo(QStringLiteral("/webhook/set/tavelo-brisolta")).isEmpty());

    // A second start while the child runs changes nothing.
    QProcess* child = service.tunnelProcess();
    syncAwait(service.start(true, *world.store));
    QCOMPARE(service.tunnelProcess(), child);
    QCOMPARE(service.tunnelState(), QStringLiteral("connected"));
    QCOMPARE(world.downloadCount(), 1);

    // Quitting the program ends the child.
    service.shutdown();
    QCOMPARE(child->state(), QProcess::NotRunning);
}

void TunnelTest::tamperedCopiesAreRefused()
{
    TunnelWorld world;

    // A download that does not match the pinned sum is neither kept nor run.
    LocalBotApiService* service = &world.pin(world.client + "changed");
    syncAwait(service->start(true, *world.store));
    QCOMPARE(world.downloadCount(), 1);
    QCOMPARE(service->tunnelState(), QStringLiteral("error"));
    QCOMPARE(service->errorText(), QStringLiteral("No se pudo descargar o localizar el cliente cloudflared."));
    QVERIFY(!service->tunnelProcess());
    QVERIFY(!QFile::exists(cachedClient()));

    // A cached copy changed after its download is not run either; the download server is gone.
    QByteArray tampered = world.client;
    tampered.replace("exec sleep 300", "exec sleep 301");
    QVERIFY(writeFile(cachedClient(), tampered));
    service = &world.pin(world.client);
    world.downloads.setJson(QStringLiteral("/release/") + kFileName, 404, "{}");
    syncAwait(service->stopCloudflareTunnel());
    syncAwait(service->start(true, *world.store));
    QCOMPARE(service->tunnelState(), QStringLiteral("error"));
    QVERIFY(!service->tunnelProcess());
    // Every child the service runs is its own QProcess: none was made.
    QVERIFY(service->findChildren<QProcess*>().isEmpty());
    QVERIFY(argsOf(cachedClient()).isEmpty());
}

void TunnelTest::cachedAndInstalledClients()
{
    TunnelWorld world;
    LocalBotApiService* service = &world.api();

    // A verified cached copy is used without a download.
    QVERIFY(writeFile(cachedClient(), world.client));
    syncAwait(service->start(true, *world.store));
    QCOMPARE(world.downloadCount(), 0);
    QVERIFY(service->tunnelProcess());
    QCOMPARE(service->tunnelProcess()->program(), cachedClient());
    syncAwait(service->stopCloudflareTunnel());

    // A cached file of exactly 1,000,000 bytes is downloaded again.
    QVERIFY(writeFile(cachedClient(), QByteArray(1000000, 'x')));
    syncAwait(service->start(true, *world.store));
    QCOMPARE(world.downloadCount(), 1);
    QVERIFY(service->tunnelProcess());
    syncAwait(service->stopCloudflareTunnel());

    // An installed client wins over the cached copy.
    QTemporaryDir system;
    const QString installed = system.filePath(QStringLiteral("cloudflared"));
    QVERIFY(writeFile(installed, world.client));
    service = &world.pin(world.client, {system.filePath(QStringLiteral("missing/cloudflared")), installed});
    syncAwait(service->start(true, *world.store));
    QCOMPARE(world.downloadCount(), 1);
    QVERIFY(service->tunnelProcess());
    QCOMPARE(service->tunnelProcess()->program(), installed);
    QTRY_COMPARE(service->tunnelState(), QStringLiteral("connected"));
}

void TunnelTest::namedTunnelKeepsTheTokenOffTheCommandLine()
{
    const QString token = QStringLiteral("eyJhIjoiMTIzNDU2Nzg5MCIsInQiOiJzZWNyZXQifQ==");
    TunnelWorld world;
    syncAwait(world.store->settings().saveSetting(QStringLiteral("ai_cloudflare_tunnel_token"), token));
    QCOMPARE(world.store->settings().aiCloudflareTunnelToken(), token);
    auto& service = world.api();
    LogCapture log;

    syncAwait(service.start(true, *world.store));
    QVERIFY(service.tunnelProcess());
    QCOMPARE(service.tunnelProcess()->arguments(),
             (QStringList{QStringLiteral("tunnel"), QStringLiteral("--no-autoupdate"), QStringLiteral("run")}));
    QTRY_COMPARE(service.tunnelState(), QStringLiteral("connected"));
    QCOMPARE(service.publicUrl(), QStringLiteral("Túnel Zero-Trust Activo (Dominio Propio)"));
    // The child got the token through its environment.
    QTRY_VERIFY(argsOf(cachedClient()).contains(QStringLiteral("token:") + token));
    QVERIFY(!argsOf(cachedClient()).join(QLatin1Char(' ')).contains(QStringLiteral("run ") + token));
    for (const QString& line : log.lines)
        QVERIFY2(!line.contains(token), qPrintable(line));
    QVERIFY(log.contains(QStringLiteral("Iniciando cloudflared (") + cachedClient()
                         + QStringLiteral(" tunnel --no-autoupdate run)")));
    // The label is not an address: nothing is saved or registered.
    QCOMPARE(Ops::scalar(QStringLiteral("SELECT COUNT(*) FROM app_settings WHERE key = 'ai_detected_tunnel_url' "
                                        "AND value <> ''")),
             0);
}

void TunnelTest::stopExitAndOverlappingStarts()
{
    TunnelWorld world;
    auto& service = world.api();
    LogCapture log;

    // Stopping without a child still resets the state.
    syncAwait(service.stopCloudflareTunnel());
    QCOMPARE(service.tunnelState(), QStringLiteral("stopped"));
    QCOMPARE(service.publicUrl(), QString());

    // Two starts while the client is still being fetched launch one child.
    world.downloads.setReply(QStringLiteral("/release/") + kFileName,
                             FakeHttpServer::Reply{200, world.client, "application/octet-stream", 300, false});
    auto first = service.startCloudflareTunnel();
    auto second = service.startCloudflareTunnel();
    syncAwait(std::move(second));
    syncAwait(std::move(first));
    QCOMPARE(world.downloadCount(), 1);
    QVERIFY(service.tunnelProcess());
    QTRY_COMPARE(service.tunnelState(), QStringLiteral("connected"));

    // The child ending on its own: stopped, address kept.
    QPointer<QProcess> child = service.tunnelProcess();
    child->kill();
    QTRY_COMPARE(service.tunnelState(), QStringLiteral("stopped"));
    QVERIFY(!service.tunnelProcess());
    QCOMPARE(service.publicUrl(), kAddress);
    // Its output was read to the end before its exit was reported: the address it printed on
    // both streams was announced once.
    QCOMPARE(log.lines.filter(QStringLiteral("¡Túnel Cloudflare Activo! -> ") + kAddress).size(), 1);

    // A stopped child's late exit leaves its successor alone.
    syncAwait(service.startCloudflareTunnel());
    QPointer<QProcess> old = service.tunnelProcess();
    QVERIFY(old);
    syncAwait(service.stopCloudflareTunnel());
    QCOMPARE(service.publicUrl(), QString());
    syncAwait(service.startCloudflareTunnel());
    QPointer<QProcess> successor = service.tunnelProcess();
    QVERIFY(successor && successor != old);
    // The old child is deleted only once its exit was handled.
    QTRY_VERIFY(!old);
    QCOMPARE(service.tunnelProcess(), successor.data());
    QVERIFY(service.tunnelState() != QLatin1String("stopped"));

    // A stop while the client is still being fetched: nothing is launched.
    syncAwait(service.stopCloudflareTunnel());
    QFile::remove(cachedClient());
    auto starting = service.startCloudflareTunnel();
    syncAwait(service.stopCloudflareTunnel());
    syncAwait(std::move(starting));
    QVERIFY(!service.tunnelProcess());
    QCOMPARE(service.tunnelState(), QStringLiteral("stopped"));
}

void TunnelTest::watchdogFollowsBothSwitches()
{
    TunnelWorld world({{QStringLiteral("ai_agent_enabled"), QStringLiteral("true")},
                       {QStringLiteral("ai_enable_whatsapp_bot"), QStringLiteral("false")},
                       {QStringLiteral("ai_enable_cloudflare_tunnel"), QStringLiteral("true")}},
                      ServiceTiming(0.01)); // the 45 s watchdog ticks every 450 ms
    auto& service = world.api();
    // The full load started the tunnel. A child's start and restart take a few watchdog ticks,
    // which a sanitizer build on a busy machine stretches well past the usual few seconds: each
    // wait has the suite's one ceiling.
    QTRY_VERIFY(service.tunnelProcess());
    QTRY_COMPARE(service.tunnelState(), QStringLiteral("connected"));

    // A child that dies comes back.
    QPointer<QProcess> first = service.tunnelProcess();
    first->kill();
    QTRY_VERIFY(!first);
    QTRY_VERIFY(service.tunnelProcess());
    QTRY_COMPARE(service.tunnelState(), QStringLiteral("connected"));

    // With the agent switched off the tunnel stays off, even with its own switch on.
    AiAgentSettings agent;
    agent.agentEnabled = false;
    agent.enableCloudflareTunnel = true;
    syncAwait(world.store->settings().saveAiAgentSettings(agent));
    QVERIFY(!service.tunnelProcess());
    // Two watchdog ticks later it is still off.
    QSignalSpy ticks(service.watchdogTimer(), &QTimer::timeout);
    QTRY_VERIFY(ticks.size() >= 2);
    QVERIFY(!service.tunnelProcess());
    QCOMPARE(service.tunnelState(), QStringLiteral("stopped"));
}

void TunnelTest::noPinnedReleaseAsksForAnInstall()
{
    TunnelWorld world;
    auto& service = world.pin(world.client, {}, QStringLiteral("arm64"));
    syncAwait(service.start(true, *world.store));
    QCOMPARE(world.downloadCount(), 0);
    QCOMPARE(service.tunnelState(), QStringLiteral("error"));
    QVERIFY(service.errorText().startsWith(QStringLiteral("No se pudo descargar o localizar el cliente cloudflared.")));
    QVERIFY(service.errorText().contains(QStringLiteral("Instale")));
}

TAVELO_TEST(TunnelTest)
#include "TunnelTest.moc"
