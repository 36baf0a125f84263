/*
 * Checks that the test run is cut off from the user's own configuration and from outside services.
 * The first test compares the home and configuration folders with those of the real account; the
 * second reads the addresses that the test clients and a full AppServices object were built with.
 * No request is sent.
 */
#include "clients/AiService.h"
#include "clients/EvolutionService.h"
#include "clients/OfficialRateService.h"
#include "support/TestAppServices.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <pwd.h>
#include <unistd.h>

// Test programs must never reach a real outside service: a machine with a configured gateway
// would otherwise send guest notices to the seed guests' numbers.
class OfflineServicesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void configurationIsTheTestsOwn();
    void everyOutsideClientPointsAtLoopback();
};

namespace {
bool isLoopback(const QString& address)
{
    return QUrl(address).host() == QLatin1String("127.0.0.1");
}
} // namespace

void OfflineServicesTest::configurationIsTheTestsOwn()
{
    // The account database gives the real home even when HOME has been changed, whereas
    // QDir::homePath follows HOME. That difference is what the test relies on.
    const passwd* account = ::getpwuid(::getuid());
    QVERIFY(account);
    const QString realHome = QDir(QString::fromLocal8Bit(account->pw_dir)).canonicalPath();
    const QString home = QDir::homePath();
    QVERIFY2(QDir(home).canonicalPath() != realHome, qPrintable(home));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The slash keeps a neighbour such as /home/ana2 from counting as inside /home/ana.
    QVERIFY2(!QDir(config).canonicalPath().startsWith(realHome + QLatin1Char('/')), qPrintable(config));
    QVERIFY2(!EvolutionService::environmentFilePath().startsWith(realHome + QLatin1Char('/')),
             qPrintable(EvolutionService::environmentFilePath()));
}

void OfflineServicesTest::everyOutsideClientPointsAtLoopback()
{
    // What test stores and test windows are built with.
    const TestPeers peers;
    QVERIFY2(isLoopback(peers.gateway().baseUrl()), qPrintable(peers.gateway().baseUrl()));
    const AiService::Hosts& ai = peers.ai().hosts();
    for (const QString& host : {ai.gemini, ai.anthropic, ai.openai, ai.deepseek, ai.xai, ai.openrouter, ai.ollama})
        QVERIFY2(isLoopback(host), qPrintable(host));
    QVERIFY2(isLoopback(peers.rate().baseUrl().toString()), qPrintable(peers.rate().baseUrl().toString()));
    QVERIFY2(isLoopback(OfflineServices::cloudBase()), qPrintable(OfflineServices::cloudBase()));

    // The same checks for services put together as the application does it, since they get their
    // addresses through options and not from TestPeers.
    const AppServices services(testDatabase(), offlineAppOptions());
    QVERIFY2(isLoopback(services.gateway().baseUrl()), qPrintable(services.gateway().baseUrl()));
    const AiService::Hosts& appAi = services.ai().hosts();
    for (const QString& host :
         {appAi.gemini, appAi.anthropic, appAi.openai, appAi.deepseek, appAi.xai, appAi.openrouter, appAi.ollama})
        QVERIFY2(isLoopback(host), qPrintable(host));
    QVERIFY2(isLoopback(services.rate().baseUrl().toString()), qPrintable(services.rate().baseUrl().toString()));
    // The window's local bot API finds no tunnel client and downloads none.
    const LocalBotApiService::TunnelSetup& tunnel = services.bot().localApi().tunnelSetup();
    QVERIFY(!tunnel.searchPath);
    QVERIFY(tunnel.systemCandidates.isEmpty());
    QVERIFY(tunnel.downloadBase.isEmpty());
}

TAVELO_TEST(OfflineServicesTest)
#include "OfflineServicesTest.moc"
