#include "SettingsTestSupport.h"

#include "core/database/AppDatabase.h"
#include "core/platform/CredentialStore.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTest>

using namespace SettingsTestSupport;

namespace {

// The session bus connection is made once per process, so the case without a secret service
// runs in a child copy of this program pointed at a bus that does not exist.
constexpr auto kChildFlag = "TAVELO_TEST_WITHOUT_SECRET_SERVICE";
constexpr auto kSecret = "valor-que-nunca-se-guarda";

QStringList g_messages;

void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages << message;
}

} // namespace

class NoSecretServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secretsAreRefusedNeverStoredElsewhere();

private:
    void runInChild();
};

void NoSecretServiceTest::secretsAreRefusedNeverStoredElsewhere()
{
    if (qEnvironmentVariableIsSet(kChildFlag)) {
        runInChild();
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    environment.insert(QString::fromLatin1(kChildFlag), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Other test classes of this program report the function as unknown; only this one runs it.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("secretsAreRefusedNeverStoredElsewhere")});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    QVERIFY2(output.contains("PASS   : NoSecretServiceTest::secretsAreRefusedNeverStoredElsewhere()"),
             output.constData());
}

void NoSecretServiceTest::runInChild()
{
    TestAppData data;
    AppDatabase& db = testDatabase();
    const QString secret = QString::fromLatin1(kSecret);
    syncAwait(db.saveSetting(QStringLiteral("theme"), QStringLiteral("dark")));

    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    struct Restore {
        QtMessageHandler handler;
        ~Restore() { qInstallMessageHandler(handler); }
    } restore{previous};

    // Saving a secret fails with a message the user can act on, naming no value.
    QString single;
    try {
        syncAwait(db.saveSetting(QStringLiteral("ai_api_key"), secret));
    } catch (const CredentialStoreError& error) {
        single = error.message();
    }
    QVERIFY2(single.startsWith(QStringLiteral("No hay un almacén de credenciales disponible")), qPrintable(single));
    QVERIFY(!single.contains(secret));

    // A group holding a secret stores none of its entries.
    const QMap<QString, QString> group{{QStringLiteral("smtp_password"), secret},
                                       {QStringLiteral("theme"), QStringLiteral("light")}};
    QVERIFY_THROWS_EXCEPTION(CredentialStoreError, syncAwait(db.saveMultipleSettings(group)));
    QCOMPARE(tableValue(QStringLiteral("theme")), QStringLiteral("dark"));
    QCOMPARE(tableValue(QStringLiteral("ai_api_key")), std::nullopt);
    QCOMPARE(tableValue(QStringLiteral("smtp_password")), std::nullopt);

    // Reading answers the secrets as absent, with one log line.
    qsizetype mark = g_messages.size();
    const QMap<QString, QString> all = syncAwait(db.getAllSettings());
    QCOMPARE(all, (QMap<QString, QString>{{QStringLiteral("theme"), QStringLiteral("dark")}}));
    QCOMPARE(g_messages.size() - mark, 1);
    QCOMPARE(syncAwait(db.getSetting(QStringLiteral("ai_api_key"))), std::nullopt);

    // A clear-text secret of an earlier version stays where it is and keeps working.
    syncAwait(db.close());
    withFile(AppDatabase::getDatabasePath(), [&secret](QSqlDatabase& file) {
        return Sql::exec(file, QStringLiteral("INSERT INTO app_settings (key, value) VALUES ('ai_bot_api_token', ?)"),
                         {secret})
            .isActive();
    });
    mark = g_messages.size();
    syncAwait(db.database());
    QCOMPARE(g_messages.size() - mark, 1);
    syncAwait(db.database()); // refused once, not retried on every request
    QCOMPARE(g_messages.size() - mark, 1);
    QCOMPARE(tableValue(QStringLiteral("ai_bot_api_token")), secret);
    QCOMPARE(syncAwait(db.getSetting(QStringLiteral("ai_bot_api_token"))), secret);

    for (const QString& message : std::as_const(g_messages))
        QVERIFY2(!message.contains(secret), qPrintable(message));
}

TAVELO_TEST(NoSecretServiceTest)
#include "NoSecretServiceTest.moc"
