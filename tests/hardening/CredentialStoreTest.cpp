#include "HardeningSupport.h"
#include "ShellSupport.h"

#include "core/database/AppDatabase.h"
#include "core/platform/CredentialStore.h"
#include "providers/TaveloProvider.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace HardeningSupport;
using namespace ShellSupport;

namespace {
const QString kTokenKey = QStringLiteral("ai_bot_api_token");
const QString kStoredToken = QStringLiteral("token-guardado-antes");

// Puts the shared store back as every other test expects it: real, answering, default limit.
void restoreStore()
{
    CredentialStore& store = CredentialStore::instance();
    store.setTestMode(CredentialStore::TestMode::Real);
    store.setAnswerTimeoutMs(4000);
    // A request held by the silent mode answers once released; until then requests fail fast.
    const QDeadlineTimer deadline(TestWaits::kCeilingMs);
    while (!store.available() && !deadline.hasExpired()) {
        try {
            syncAwait(store.lookup(kTokenKey));
        } catch (const CredentialStoreError&) {
            QTest::qWait(50);
        }
    }
}

void forgetSecrets()
{
    for (const QString& key : CredentialStore::secretKeys())
        syncAwait(CredentialStore::instance().remove(key));
}
} // namespace

class CredentialStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void notFoundIsNotUnavailable();
    void lockedKeyringKeepsTheStoredToken();
    void silentKeyringDelaysTheLoadOnlyBriefly();
};

void CredentialStoreTest::initTestCase()
{
    useTestCredentialService();
}

void CredentialStoreTest::cleanup()
{
    restoreStore();
    forgetSecrets();
    QVERIFY(CredentialStore::instance().available());
}

void CredentialStoreTest::notFoundIsNotUnavailable()
{
    forgetSecrets();
    QSignalSpy changes(&CredentialStore::instance(), &CredentialStore::availabilityChanged);
    QCOMPARE(syncAwait(CredentialStore::instance().lookup(kTokenKey)), std::optional<QString>());
    QVERIFY(CredentialStore::instance().available());
    QCOMPARE(changes.size(), 0);

    CredentialStore::instance().setTestMode(CredentialStore::TestMode::Locked);
    QVERIFY_THROWS_EXCEPTION(CredentialStoreError, syncAwait(CredentialStore::instance().lookup(kTokenKey)));
    QVERIFY(!CredentialStore::instance().available());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).toBool(), false);
}

void CredentialStoreTest::lockedKeyringKeepsTheStoredToken()
{
    TestAppData data;
    syncAwait(CredentialStore::instance().write(kTokenKey, kStoredToken));
    quietSettings();

    CredentialStore::instance().setTestMode(CredentialStore::TestMode::Locked);
    auto store = std::make_unique<TaveloProvider>(testDatabase(), OfflineServices::noPeers());
    syncAwait(store->loadAll());
    QVERIFY(!CredentialStore::instance().available());
    // Nothing generated while the keyring is locked, and nothing in clear in the settings table.
    QVERIFY(store->settings().aiBotApiToken().isEmpty());
    const qint64 clearRows = syncAwait(testDatabase().run([](QSqlDatabase& db) {
        return Sql::scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM app_settings WHERE key = 'ai_bot_api_token'"));
    }));
    QCOMPARE(clearRows, 0);

    // Unlocked: the stored token is still the one, and the store reads it again by itself.
    CredentialStore::instance().setTestMode(CredentialStore::TestMode::Real);
    QCOMPARE(syncAwait(CredentialStore::instance().lookup(kTokenKey)), std::optional<QString>(kStoredToken));
    QVERIFY(CredentialStore::instance().available());
    QTRY_COMPARE(store->settings().aiBotApiToken(), kStoredToken);
    QCOMPARE(syncAwait(CredentialStore::instance().lookup(kTokenKey)), std::optional<QString>(kStoredToken));
}

void CredentialStoreTest::silentKeyringDelaysTheLoadOnlyBriefly()
{
    TestAppData data;
    syncAwait(CredentialStore::instance().write(kTokenKey, kStoredToken));
    quietSettings();
    const int answerLimit = CredentialStore::instance().answerTimeoutMs();
    CredentialStore::instance().setAnswerTimeoutMs(300);
    CredentialStore::instance().setTestMode(CredentialStore::TestMode::Silent);

    auto calls = std::make_shared<Calls>();
    Shell shell(recordingHooks(calls));
    // The login appears although the keyring never answers, with the warning shown: without the
    // limit the start would wait for ever, so reaching the form while the keyring is still silent
    // shows that it does not. The form shows before the settings (and the secrets with them) are
    // read, so the start is over when the load is.
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login) && !shell.provider().isLoading());
    QVERIFY(!CredentialStore::instance().available());
    QLabel* warning = shell.layout()->credentialWarning();
    QVERIFY(warning->isVisible());
    QVERIFY(warning->text().contains(QLatin1String("no se pueden leer ni guardar")));
    QVERIFY(warning->text().contains(QStringLiteral("Desbloquéelo")));
    QVERIFY(shell.provider().settings().aiBotApiToken().isEmpty());

    // The keyring answers at last: the secrets are read again and the warning goes. Its answers
    // get the usual limit again, which a busy machine's keyring keeps.
    CredentialStore::instance().setAnswerTimeoutMs(answerLimit);
    CredentialStore::instance().setTestMode(CredentialStore::TestMode::Real);
    QTRY_VERIFY_WITH_TIMEOUT(CredentialStore::instance().available(), TestWaits::kCeilingMs);
    QTRY_COMPARE_WITH_TIMEOUT(shell.provider().settings().aiBotApiToken(), kStoredToken, TestWaits::kCeilingMs);
    QTRY_VERIFY(!warning->isVisible());
    QCOMPARE(syncAwait(CredentialStore::instance().lookup(kTokenKey)), std::optional<QString>(kStoredToken));
}

TAVELO_TEST(CredentialStoreTest)
#include "CredentialStoreTest.moc"
