#include "support/TestRegistry.h"

#include "support/TestSupport.h"

#include "core/platform/CredentialStore.h"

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
    // Each test program keeps its data and its configuration in folders of its own, also for
    // work that runs between two tests' own folders: test programs run side by side and must
    // never share a database, nor read the machine's own settings (a configured gateway).
    QTemporaryDir home;
    QTemporaryDir dataHome;
    QTemporaryDir configHome;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    // The same holds for the keyring, which every test program of a run shares: entries go
    // under a service of this process's own from the first call on, so that no test reads,
    // writes or removes the program's entries, or another test program's while it runs.
    CredentialStore::instance().setService(
        QStringLiteral("velmora-test-%1").arg(QCoreApplication::applicationPid()));
    int failures = 0;
    for (const auto& factory : TestRegistry::factories()) {
        std::unique_ptr<QObject> test = factory();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
