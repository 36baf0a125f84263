#include "support/TestRegistry.h"

#include "services/BackgroundSyncService.h"
#include "services/LocalBotApiService.h"
#include "services/CloudApiConfig.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

std::vector<TestRegistry::Factory>& TestRegistry::factories()
{
    static std::vector<Factory> list;
    return list;
}

int main(int argc, char** argv)
{
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setOrganizationName(QString());
    QApplication app(argc, argv);
    // The local bot API that full loads start binds a free port of its own in every test
    // process, and its tunnel finds no client and downloads none.
    LocalBotApiService::TunnelSetup offline;
    offline.searchPath = false;
    LocalBotApiService::instance().setTunnelSetup(offline);
    LocalBotApiService::instance().setPortRange(0, 0);
    // Each test program keeps its data in a folder of its own, also for work that runs between
    // two tests' own folders: test programs run side by side and must never share a database.
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    // Telemetry, update checks and tickets that a test starts without a local fake of the vendor
    // go to a closed local port, never to the vendor.
    CloudApiConfig::setDefaultBaseForTests(QStringLiteral("http://127.0.0.1:9/admin/api"));
    // Timed telemetry would read the database while tests switch its folder; tests that want
    // the schedule switch it on.
    BackgroundSyncService::setScheduledSyncsForTests(false);
    int failures = 0;
    for (const auto& factory : TestRegistry::factories()) {
        std::unique_ptr<QObject> test = factory();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
