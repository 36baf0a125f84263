#include "support/TestRegistry.h"

#include "support/TestSupport.h"

#include "core/database/AppDatabase.h"
#include "core/platform/CredentialStore.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <exception>
#include <typeinfo>
#include <utility>

std::vector<TestRegistry::Factory>& TestRegistry::factories()
{
    static std::vector<Factory> list;
    return list;
}

namespace {

AppDatabase* g_database = nullptr;

// Stands for a test object before QTest: the same meta-object without its direct call, so that
// QTest's every call (test functions, data functions, init and cleanup) comes through
// qt_metacall, where an exception that escapes becomes the failure of that function instead of
// ending the program with the functions after it unrun.
class ExceptionGuard : public QObject {
public:
    explicit ExceptionGuard(QObject& test) : m_test(test), m_meta(*test.metaObject())
    {
        m_meta.d.static_metacall = nullptr;
        setObjectName(test.objectName());
    }

    const QMetaObject* metaObject() const override { return &m_meta; }

    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override
    {
        try {
            return m_test.qt_metacall(call, id, arguments);
        } catch (const std::exception& error) {
            fail(QByteArray("Exception escaped the test (") + typeid(error).name() + "): " + error.what());
        } catch (...) {
            fail("An exception of unknown type escaped the test");
        }
        return -1;
    }

private:
    static void fail(const QByteArray& message) { QTest::qFail(message.constData(), __FILE__, __LINE__); }

    QObject& m_test;
    QMetaObject m_meta;
};

} // namespace

AppDatabase& testDatabase()
{
    Q_ASSERT(g_database);
    return *g_database;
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
    CredentialStore::Options credentialOptions;
    credentialOptions.service = QStringLiteral("velmora-test-%1").arg(QCoreApplication::applicationPid());
    CredentialStore credentials(std::move(credentialOptions));
    AppDatabase database(credentials);
    g_database = &database;
    int failures = 0;
    for (const auto& factory : TestRegistry::factories()) {
        std::unique_ptr<QObject> test = factory();
        ExceptionGuard guard(*test);
        failures += QTest::qExec(&guard, argc, argv);
    }
    g_database = nullptr;
    return failures == 0 ? 0 : 1;
}
