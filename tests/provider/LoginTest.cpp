/*
 * Exercises signing in, password storage, permission checks and the administrator-password query
 * through the store's session. init() writes users, hashes and a setting to the database first and
 * loads the store last, so each case starts with those rows already in the session's user list.
 * The cases then drive session() and check its answers, the current user or the stored rows, and
 * some edit rows directly with SQL.
 */
#include "ProviderFixture.h"
#include "WorkHolds.h"

#include "models/Uuid.h"
#include "providers/PasswordHash.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>

using namespace ProviderFixture;

class LoginTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void signIn_data();
    void signIn();
    void passwordIsStoredAsArgon2idHash();
    void permissions_data();
    void permissions();
    void administratorPassword();
    void signInDuringTheHistoryRead();

private:
    UserModel userNamed(const QString& namePart) const;
    // Declared before m_store so that, destruction running in reverse order, the store is
    // destroyed before the environment, as in cleanup().
    std::unique_ptr<Environment> m_env;
    std::unique_ptr<TaveloProvider> m_store;
};

namespace {
const QString kPassword = QStringLiteral("clave-Segura-2026");
}

// Searches the loaded list, not the file, and returns a copy of the first user whose name contains
// the part, case included.
UserModel LoginTest::userNamed(const QString& namePart) const
{
    for (const UserModel& user : m_store->session().users()) {
        if (user.name.contains(namePart))
            return user;
    }
    // Ends the whole test process, which is why no return value is needed after it.
    qFatal("no such user");
}

// The seeded users plus a second cashier ("Carlos", sorting before "Miguel") and an inactive
// user; every one of them has the same password except the receptionist, who has none.
void LoginTest::init()
{
    m_env = std::make_unique<Environment>();
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")}});
    const QString now = QStringLiteral("2026-01-01T10:00:00.000");
    // Both elements must deduce the same tuple type. The texts are plain char pointers, so the
    // accented names go through fromUtf8 below.
    for (const auto& [name, email, role, active] :
         {std::tuple{"Carlos Díaz (Caja)", "carlos@brisolta.local", "cashier", true},
          std::tuple{"Inés Inactiva", "ines@brisolta.local", "reception", false}}) {
        UserModel user;
        user.id = newUuid();
        user.name = QString::fromUtf8(name);
        user.email = QString::fromUtf8(email);
        user.role = QString::fromUtf8(role);
        user.isActive = active;
        user.createdAt = now;
        user.updatedAt = now;
        onDatabase([user](QSqlDatabase& db) { return Queries::insertUser(db, user); });
    }
    // Hashing is slow on purpose: one hash serves every user here.
    static const QString hash = PasswordHash::hash(kPassword);
    // Runs after the inserts so that the two added users get the hash too. The inactive one has a
    // valid password, so its refusal in signIn() comes from the inactive flag alone.
    exec(QStringLiteral("UPDATE users SET password_hash = ? WHERE name NOT LIKE 'Valentina%'"), {hash});
    m_store = loadedStore();
}

void LoginTest::cleanup()
{
    m_store.reset();
    m_env.reset();
}

void LoginTest::signIn_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expectUser"); // part of the name; empty: refused

    // The stored address is matched after trimming the blanks and ignoring case.
    QTest::newRow("e-mail in capitals") << "  SUPERADMIN@TAVELO.LOCAL " << kPassword << "SuperAdmin";
    QTest::newRow("part of a name") << "pacheco" << kPassword << "Andrés Pacheco";
    // Both cashiers' names contain this text; the row expects Carlos because he sorts before
    // Miguel.
    QTest::newRow("name part: first by name") << "(caja)" << kPassword << "Carlos";
    QTest::newRow("role key: first by name") << "cashier" << kPassword << "Carlos";
    QTest::newRow("wrong password") << "pacheco" << "otra" << "";
    QTest::newRow("empty password") << "pacheco" << "" << "";
    QTest::newRow("no stored hash") << "valentina" << kPassword << "";
    QTest::newRow("inactive user") << "ines@brisolta.local" << kPassword << "";
    QTest::newRow("unknown identifier") << "nadie" << kPassword << "";
}

void LoginTest::signIn()
{
    QFETCH(QString, identifier);
    QFETCH(QString, password);
    QFETCH(QString, expectUser);

    // Created after the load, so it counts only what login() emits: one notice for a success, none
    // for a refusal.
    QSignalSpy notices(m_store.get(), &TaveloProvider::changed);
    const bool signedIn = syncAwait(m_store->session().login(identifier, password));

    QCOMPARE(signedIn, !expectUser.isEmpty());
    if (signedIn) {
        QVERIFY(m_store->session().currentUser());
        QVERIFY(m_store->session().currentUser()->name.contains(expectUser));
        QCOMPARE(notices.size(), 1);
    } else {
        QVERIFY(!m_store->session().currentUser());
        QCOMPARE(notices.size(), 0);
    }
}

void LoginTest::passwordIsStoredAsArgon2idHash()
{
    const UserModel manager = userNamed(QStringLiteral("Pacheco"));
    const auto hash = onDatabase([id = manager.id](QSqlDatabase& db) { return Queries::getUserPasswordHash(db, id); });
    // The stored text starts with its algorithm's name, so the prefix shows which one made it.
    QVERIFY(hash && hash->startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(!hash->contains(kPassword));
    QVERIFY(PasswordHash::verify(*hash, kPassword));

    // A new password replaces the old one.
    syncAwait(m_store->session().setUserPassword(manager.id, QStringLiteral("nueva")));
    QVERIFY(!syncAwait(m_store->session().login(manager.email, kPassword)));
    QVERIFY(syncAwait(m_store->session().login(manager.email, QStringLiteral("nueva"))));

    // An empty password and an id that no user has are both errors that reach the awaiting caller
    // as exceptions.
    QVERIFY_THROWS_EXCEPTION(std::exception, syncAwait(m_store->session().setUserPassword(manager.id, QString())));
    QVERIFY_THROWS_EXCEPTION(std::exception, syncAwait(m_store->session().setUserPassword(newUuid(), kPassword)));
    // An empty or malformed stored hash gives false and does not throw, so it counts as a wrong
    // password.
    QVERIFY(!PasswordHash::verify(QString(), kPassword));
    QVERIFY(!PasswordHash::verify(QStringLiteral("no-es-un-hash"), kPassword));
}

void LoginTest::permissions_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("expected");

    QTest::newRow("administrador, any case") << "  ADMINistrador " << "settings" << true;
    QTest::newRow("admin") << "admin" << "masters" << true;
    // An administrator is granted even a key that nothing defines, whereas the cashier's unknown
    // key below is refused.
    QTest::newRow("admin, unknown key") << "admin" << "anything" << true;
    QTest::newRow("role without a row") << "auditor" << "dashboard" << false;
    QTest::newRow("cashier may take payments") << "cashier" << "payments" << true;
    QTest::newRow("cashier may not edit catalogues") << "cashier" << "masters" << false;
    QTest::newRow("role key in other case") << "CASHIER" << "payments" << true;
    QTest::newRow("unknown key") << "cashier" << "can_payments" << false;
}

void LoginTest::permissions()
{
    QFETCH(QString, role);
    QFETCH(QString, key);
    QFETCH(bool, expected);

    // With nobody signed in, permission is refused. This has to be checked before loginAs().
    QVERIFY(!m_store->session().hasPermission(QStringLiteral("dashboard")));
    UserModel user = userNamed(QStringLiteral("Carlos"));
    // Changes only the local copy. loginAs() takes the user as given and asks for no password, so
    // a role that no stored user has, such as "auditor", can be tried.
    user.role = role;
    m_store->session().loginAs(user);
    QCOMPARE(m_store->session().hasPermission(key), expected);
}

void LoginTest::administratorPassword()
{
    QVERIFY(syncAwait(m_store->session().hasAdministratorPassword()));

    // Only active administrators with a stored hash count.
    exec(QStringLiteral("UPDATE users SET password_hash = NULL WHERE role = 'admin'"));
    QVERIFY(!syncAwait(m_store->session().hasAdministratorPassword()));

    const UserModel admin = userNamed(QStringLiteral("SuperAdmin"));
    // Gives the administrator a password again, so that the next refusal can only come from
    // is_active being 0.
    syncAwait(m_store->session().setUserPassword(admin.id, kPassword));
    exec(QStringLiteral("UPDATE users SET is_active = 0 WHERE id = ?"), {admin.id});
    QVERIFY(!syncAwait(m_store->session().hasAdministratorPassword()));

    // The leading blank and the capital letter show that the role is normalised here too. Carlos
    // is now the only one who counts: the SuperAdmin is inactive. The row is changed without
    // telling the store, so the answer has to come from the database and not from the loaded list.
    exec(QStringLiteral("UPDATE users SET role = ' Administrador', password_hash = ? WHERE id = ?"),
         {PasswordHash::hash(kPassword), userNamed(QStringLiteral("Carlos")).id});
    QVERIFY(syncAwait(m_store->session().hasAdministratorPassword()));
}

// A sign-in made while the worker reads the history (a long read that pauses between batches, with
// the next read of the history queued behind it) is answered at a pause, without waiting for either.
void LoginTest::signInDuringTheHistoryRead()
{
    ReadHold history;
    history.holdNow();
    // Queued as a read of normal priority while the worker is held, so it cannot start before the
    // release.
    QFuture<qint64> nextRead = testDatabase().runRaw(
        [] {
            return Sql::scalarInt(testDatabase().connectionFor(AppDatabase::kAnyConnection),
                                  QStringLiteral("SELECT COUNT(*) FROM payments"));
        },
        JobPriority::Normal, JobCommit::Own, JobKind::Read);

    // The hold is released only further down, so a login that had to wait for the history would
    // never return here.
    QVERIFY(syncAwait(m_store->session().login(QStringLiteral("pacheco"), kPassword)));
    QVERIFY(m_store->session().currentUser());
    QVERIFY(history.holding());
    // Together with the check above, this proves that the login overtook both the running read and
    // the queued one.
    QVERIFY(!nextRead.isFinished());
    // Must come before the wait, since the queued read cannot finish while the worker is held.
    // Waiting for it keeps the job from running on into cleanup().
    history.release();
    nextRead.waitForFinished();
}

TAVELO_TEST(LoginTest)
#include "LoginTest.moc"
