#include "HardeningSupport.h"
#include "ShellSupport.h"

#include "core/database/AppDatabase.h"
#include "core/platform/CredentialStore.h"
#include "providers/TaveloProvider.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QList>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <utility>

using namespace HardeningSupport;
using namespace ShellSupport;

namespace {
const QString kTokenKey = QStringLiteral("ai_bot_api_token");
const QString kStoredToken = QStringLiteral("token-guardado-antes");

// Stands between a store and the session's keyring: passes each request on, refuses it as a
// locked keyring does (at once, or in the event loop's next turn), or holds it unanswered until
// the keyring opens again.
class TestKeyring : public CredentialStore::Keyring {
public:
    enum class State { Open, Locked, LockedNextTurn, Silent };

    ~TestKeyring() override { setState(State::Open); }

    void setState(State state)
    {
        m_state = state;
        if (state == State::Silent)
            return;
        // The held requests now go to the real keyring.
        const QList<CredentialStore::Request> held = std::exchange(m_held, {});
        for (const CredentialStore::Request& request : held)
            request.start();
    }

    // How many requests reached the keyring.
    int reached() const { return m_reached; }

    void start(CredentialStore::Request request) override
    {
        ++m_reached;
        switch (m_state) {
        case State::Open:
            request.start();
            break;
        case State::Locked:
            request.refuse(QStringLiteral("el llavero está bloqueado"));
            break;
        case State::LockedNextTurn:
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [request] { request.refuse(QStringLiteral("el llavero está bloqueado")); }, Qt::QueuedConnection);
            break;
        case State::Silent:
            m_held << request;
            break;
        }
    }

private:
    State m_state = State::Open;
    int m_reached = 0;
    QList<CredentialStore::Request> m_held;
};

// A store on this test program's keyring entries whose requests go through `keyring`, with
// the program's answer limit.
CredentialStore::Options through(std::shared_ptr<TestKeyring> keyring)
{
    CredentialStore::Options options;
    options.service = testDatabase().credentials().service();
    options.keyring = std::move(keyring);
    return options;
}

void forgetSecrets()
{
    for (const QString& key : CredentialStore::secretKeys())
        syncAwait(testDatabase().credentials().remove(key));
}
} // namespace

class CredentialStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void serviceKeepsEntriesApart();
    void notFoundIsNotUnavailable();
    void lockedKeyringKeepsTheStoredToken();
    void silentKeyringDelaysTheLoadOnlyBriefly();
    void answerAroundTheLimitIsCountedOnce_data();
    void answerAroundTheLimitIsCountedOnce();
};

void CredentialStoreTest::cleanup()
{
    forgetSecrets();
}

void CredentialStoreTest::serviceKeepsEntriesApart()
{
    const QString service = testDatabase().credentials().service();
    CredentialStore::Options otherService;
    otherService.service = service + QStringLiteral("-otro");
    CredentialStore other(std::move(otherService));
    CredentialStore::Options sameService;
    sameService.service = service;
    CredentialStore same(std::move(sameService));

    syncAwait(testDatabase().credentials().write(kTokenKey, kStoredToken));
    QCOMPARE(syncAwait(other.lookup(kTokenKey)), std::optional<QString>());
    QCOMPARE(syncAwait(same.lookup(kTokenKey)), std::optional<QString>(kStoredToken));
}

void CredentialStoreTest::notFoundIsNotUnavailable()
{
    auto keyring = std::make_shared<TestKeyring>();
    CredentialStore store(through(keyring));
    QSignalSpy changes(&store, &CredentialStore::availabilityChanged);
    QCOMPARE(syncAwait(store.lookup(kTokenKey)), std::optional<QString>());
    QVERIFY(store.available());
    QCOMPARE(changes.size(), 0);

    keyring->setState(TestKeyring::State::Locked);
    QVERIFY_THROWS_EXCEPTION(CredentialStoreError, syncAwait(store.lookup(kTokenKey)));
    QVERIFY(!store.available());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).toBool(), false);
}

void CredentialStoreTest::lockedKeyringKeepsTheStoredToken()
{
    TestAppData data;
    auto keyring = std::make_shared<TestKeyring>();
    CredentialStore credentials(through(keyring));
    AppDatabase database(credentials);
    syncAwait(database.open());
    syncAwait(credentials.write(kTokenKey, kStoredToken));
    quietSettings(database);

    keyring->setState(TestKeyring::State::Locked);
    auto store = std::make_unique<TaveloProvider>(database, OfflineServices::noPeers());
    syncAwait(store->loadAll());
    QVERIFY(!credentials.available());
    // Nothing generated while the keyring is locked, and nothing in clear in the settings table.
    QVERIFY(store->settings().aiBotApiToken().isEmpty());
    const qint64 clearRows = syncAwait(database.run([](QSqlDatabase& db) {
        return Sql::scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM app_settings WHERE key = 'ai_bot_api_token'"));
    }));
    QCOMPARE(clearRows, 0);

    // Unlocked: the stored token is still the one, and the store reads it again by itself.
    keyring->setState(TestKeyring::State::Open);
    QCOMPARE(syncAwait(credentials.lookup(kTokenKey)), std::optional<QString>(kStoredToken));
    QVERIFY(credentials.available());
    QTRY_COMPARE(store->settings().aiBotApiToken(), kStoredToken);
    QCOMPARE(syncAwait(credentials.lookup(kTokenKey)), std::optional<QString>(kStoredToken));
    store.reset();
}

void CredentialStoreTest::silentKeyringDelaysTheLoadOnlyBriefly()
{
    TestAppData data;
    auto keyring = std::make_shared<TestKeyring>();
    CredentialStore credentials(through(keyring));
    AppDatabase database(credentials);
    syncAwait(database.open());
    syncAwait(credentials.write(kTokenKey, kStoredToken));
    quietSettings(database);
    keyring->setState(TestKeyring::State::Silent);

    auto calls = std::make_shared<Calls>();
    Shell shell(recordingHooks(calls), QSize(1280, 800), database);
    // The login appears although the keyring never answers, with the warning shown: without the
    // answer limit the start would wait for ever, so reaching the form while the keyring is
    // still silent shows that it does not. The form shows before the settings (and the secrets
    // with them) are read, so the start is over when the load is.
    QTRY_VERIFY(shell.onPage(MainLayout::Page::Login) && !shell.provider().isLoading());
    QVERIFY(!credentials.available());
    QLabel* warning = shell.layout()->findChild<QLabel*>(QStringLiteral("credentialWarning"));
    QVERIFY(warning->isVisible());
    QVERIFY(warning->text().contains(QLatin1String("no se pueden leer ni guardar")));
    QVERIFY(warning->text().contains(QStringLiteral("Desbloquéelo")));
    QVERIFY(shell.provider().settings().aiBotApiToken().isEmpty());

    // The keyring answers at last: the secrets are read again and the warning goes.
    keyring->setState(TestKeyring::State::Open);
    QTRY_VERIFY(credentials.available());
    QTRY_COMPARE(shell.provider().settings().aiBotApiToken(), kStoredToken);
    QTRY_VERIFY(!warning->isVisible());
    QCOMPARE(syncAwait(credentials.lookup(kTokenKey)), std::optional<QString>(kStoredToken));
}

void CredentialStoreTest::answerAroundTheLimitIsCountedOnce_data()
{
    QTest::addColumn<int>("keyringState"); // a TestKeyring::State
    QTest::addColumn<bool>("limitFirst"); // whether the request went past its limit
    // With a limit of 0 the limit ends in the event loop's next turn: an answer queued as the
    // request starts comes in that same turn, just after the limit and before the caller resumes.
    QTest::newRow("refused before the limit") << int(TestKeyring::State::Locked) << false;
    QTest::newRow("refused in the turn the limit ends") << int(TestKeyring::State::LockedNextTurn) << true;
    QTest::newRow("answered after the caller was told") << int(TestKeyring::State::Silent) << true;
}

// Each request is settled once, by its answer or its limit, whichever comes first, and counted as
// unanswered only until it answers: the store never stays locked out after its last answer, and a
// late answer brings it back.
void CredentialStoreTest::answerAroundTheLimitIsCountedOnce()
{
    QFETCH(int, keyringState);
    const auto keyring = TestKeyring::State(keyringState);
    QFETCH(bool, limitFirst);
    auto hook = std::make_shared<TestKeyring>();
    CredentialStore::Options options = through(hook);
    options.answerTimeoutMs = 0;
    CredentialStore store(std::move(options));
    QSignalSpy changes(&store, &CredentialStore::availabilityChanged);

    hook->setState(keyring);
    try {
        syncAwait(store.lookup(kTokenKey));
        QFAIL("the lookup should have failed");
    } catch (const CredentialStoreError& error) {
        QCOMPARE(error.message().contains(QStringLiteral("no responde")), limitFirst);
    }
    QVERIFY(!store.available());
    QCOMPARE(hook->reached(), 1);
    if (keyring == TestKeyring::State::Silent) {
        hook->setState(TestKeyring::State::Open); // the held request reaches the keyring and answers
        QTRY_VERIFY(store.available());
    }

    // The next request reaches the keyring; it too goes past the limit of 0, and its late answer
    // brings the store back.
    hook->setState(TestKeyring::State::Open);
    QVERIFY_THROWS_EXCEPTION(CredentialStoreError, syncAwait(store.lookup(kTokenKey)));
    QCOMPARE(hook->reached(), 2);
    QTRY_VERIFY(store.available());
    QVERIFY(changes.size() >= 2);
    QCOMPARE(changes.first().at(0).toBool(), false);
    QCOMPARE(changes.last().at(0).toBool(), true);
    QVERIFY_THROWS_EXCEPTION(CredentialStoreError, syncAwait(store.lookup(kTokenKey)));
    QCOMPARE(hook->reached(), 3);
    QTRY_VERIFY(store.available());
}

TAVELO_TEST(CredentialStoreTest)
#include "CredentialStoreTest.moc"
