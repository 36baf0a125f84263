#include "SettingsTestSupport.h"

#include "core/database/AppDatabase.h"
#include "core/platform/CredentialStore.h"
#include "models/Clock.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace SettingsTestSupport;

class SettingsStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void plainSettingIsOneRowWithStamp();
    void secretLivesOnlyInCredentialStore_data();
    void secretLivesOnlyInCredentialStore();
    void groupSaveReplacesAndSharesOneStamp();
    void groupSaveIsAllOrNothing_data();
    void groupSaveIsAllOrNothing();
    void legacyClearTextSecretIsMoved_data();
    void legacyClearTextSecretIsMoved();
};

void SettingsStoreTest::init()
{
    forgetSecrets();
}

void SettingsStoreTest::plainSettingIsOneRowWithStamp()
{
    TestAppData data;
    AppDatabase& db = testDatabase();
    FixedClock clock(QDateTime(QDate(2025, 3, 5), QTime(9, 4, 7)));
    QCOMPARE(syncAwait(db.getSetting(QStringLiteral("hotel_name"))), std::nullopt);

    syncAwait(db.saveSetting(QStringLiteral("hotel_name"), QStringLiteral("Posada Vieja")));
    clock.set(QDateTime(QDate(2025, 3, 6), QTime(10, 0, 0)));
    syncAwait(db.saveSetting(QStringLiteral("hotel_name"), QStringLiteral("Posada Nueva")));

    QCOMPARE(syncAwait(db.getSetting(QStringLiteral("hotel_name"))), QStringLiteral("Posada Nueva"));
    const auto rows = syncAwait(db.run([](QSqlDatabase& sql) {
        return Sql::select(sql, QStringLiteral("SELECT * FROM app_settings WHERE key = 'hotel_name'"));
    }));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(QStringLiteral("updated_at")).toString(), QStringLiteral("2025-03-06T10:00:00.000"));
    QCOMPARE(rows.first().value(QStringLiteral("is_synced")).toInt(), 0);
    QCOMPARE(syncAwait(db.getAllSettings()).value(QStringLiteral("hotel_name")), QStringLiteral("Posada Nueva"));
}

void SettingsStoreTest::secretLivesOnlyInCredentialStore_data()
{
    QTest::addColumn<QString>("key");
    for (const QString& key : CredentialStore::secretKeys())
        QTest::newRow(qPrintable(key)) << key;
}

void SettingsStoreTest::secretLivesOnlyInCredentialStore()
{
    QFETCH(QString, key);
    TestAppData data;
    AppDatabase& db = testDatabase();
    const QString secret = QStringLiteral("s3cr3t-") + QUuid::createUuid().toString(QUuid::Id128);

    syncAwait(db.saveSetting(key, secret));

    QCOMPARE(syncAwait(db.getAllSettings()).value(key), secret);
    QCOMPARE(syncAwait(db.getSetting(key)), secret);
    QCOMPARE(storedSecret(key), secret);
    QCOMPARE(tableValue(key), std::nullopt);

    // Neither the database file nor a backup of it carries the value anywhere.
    const BackupInfo backup = syncAwait(db.createDatabaseBackup(QStringLiteral("manual")));
    syncAwait(db.close());
    QVERIFY(!readAll(AppDatabase::getDatabasePath()).contains(secret.toUtf8()));
    QVERIFY(!readAll(backup.filePath).contains(secret.toUtf8()));
}

void SettingsStoreTest::groupSaveReplacesAndSharesOneStamp()
{
    TestAppData data;
    AppDatabase& db = testDatabase();
    FixedClock clock(QDateTime(QDate(2025, 1, 1), QTime(8, 0, 0)));
    syncAwait(db.saveSetting(QStringLiteral("currency"), QStringLiteral("USD")));
    clock.set(QDateTime(QDate(2025, 3, 5), QTime(9, 4, 7)));

    QMap<QString, QString> group{{QStringLiteral("currency"), QStringLiteral("VES")},
                                 {QStringLiteral("theme"), QStringLiteral("dark")},
                                 {QStringLiteral("smtp_password"), QStringLiteral("grupo-secreto")}};
    syncAwait(db.saveMultipleSettings(group));

    const auto rows = syncAwait(db.run([](QSqlDatabase& sql) {
        return Sql::select(sql, QStringLiteral("SELECT key, value, updated_at FROM app_settings ORDER BY key"));
    }));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).value(QStringLiteral("key")).toString(), QStringLiteral("currency"));
    QCOMPARE(rows.at(0).value(QStringLiteral("value")).toString(), QStringLiteral("VES"));
    QCOMPARE(rows.at(1).value(QStringLiteral("key")).toString(), QStringLiteral("theme"));
    for (const QVariantMap& row : rows)
        QCOMPARE(row.value(QStringLiteral("updated_at")).toString(), QStringLiteral("2025-03-05T09:04:07.000"));
    QCOMPARE(syncAwait(db.getAllSettings()), group);
}

void SettingsStoreTest::groupSaveIsAllOrNothing_data()
{
    QTest::addColumn<std::optional<QString>>("secretBefore");
    QTest::newRow("secret absent before") << std::optional<QString>();
    QTest::newRow("secret held before") << std::optional<QString>(QStringLiteral("clave-anterior"));
}

void SettingsStoreTest::groupSaveIsAllOrNothing()
{
    QFETCH(std::optional<QString>, secretBefore);
    TestAppData data;
    AppDatabase& db = testDatabase();
    syncAwait(db.saveSetting(QStringLiteral("theme"), QStringLiteral("light")));
    if (secretBefore)
        syncAwait(db.saveSetting(QStringLiteral("ai_api_key"), *secretBefore));
    // The last row of the batch is refused, after the others were already written in it.
    execLive(QStringLiteral("CREATE TRIGGER refuse_row BEFORE INSERT ON app_settings WHEN NEW.key = 'zz_refused' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    const QMap<QString, QString> group{{QStringLiteral("ai_api_key"), QStringLiteral("clave-nueva")},
                                       {QStringLiteral("new_key"), QStringLiteral("x")},
                                       {QStringLiteral("theme"), QStringLiteral("dark")},
                                       {QStringLiteral("zz_refused"), QStringLiteral("y")}};
    QVERIFY_THROWS_EXCEPTION(DatabaseError, syncAwait(db.saveMultipleSettings(group)));

    QCOMPARE(tableValue(QStringLiteral("theme")), QStringLiteral("light"));
    QCOMPARE(tableValue(QStringLiteral("new_key")), std::nullopt);
    QCOMPARE(tableValue(QStringLiteral("zz_refused")), std::nullopt);
    QCOMPARE(storedSecret(QStringLiteral("ai_api_key")), secretBefore);
}

void SettingsStoreTest::legacyClearTextSecretIsMoved_data()
{
    QTest::addColumn<std::optional<QString>>("alreadyStored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("credential store empty") << std::optional<QString>() << QStringLiteral("clave-en-claro");
    // What every reader already saw stays; the stale clear-text copy just goes.
    QTest::newRow("credential store holds a value")
        << std::optional<QString>(QStringLiteral("clave-guardada")) << QStringLiteral("clave-guardada");
}

void SettingsStoreTest::legacyClearTextSecretIsMoved()
{
    QFETCH(std::optional<QString>, alreadyStored);
    QFETCH(QString, expected);
    TestAppData data;
    AppDatabase& db = testDatabase();
    syncAwait(db.database());
    if (alreadyStored)
        syncAwait(testDatabase().credentials().write(QStringLiteral("ai_api_key"), *alreadyStored));
    // As an earlier version left them: secrets in clear beside an ordinary setting.
    syncAwait(db.close());
    withFile(AppDatabase::getDatabasePath(), [](QSqlDatabase& file) {
        for (const auto& [key, value] :
             {std::pair{"ai_api_key", "clave-en-claro"}, std::pair{"smtp_password", "correo-en-claro"},
              std::pair{"hotel_name", "Posada"}})
            Sql::exec(file,
                      QStringLiteral("INSERT INTO app_settings (key, value, updated_at, is_synced) "
                                     "VALUES (?, ?, 'x', 0)"),
                      {QString::fromLatin1(key), QString::fromLatin1(value)});
        return 0;
    });

    syncAwait(db.database());

    QCOMPARE(tableValue(QStringLiteral("ai_api_key")), std::nullopt);
    QCOMPARE(tableValue(QStringLiteral("smtp_password")), std::nullopt);
    QCOMPARE(tableValue(QStringLiteral("hotel_name")), QStringLiteral("Posada"));
    QCOMPARE(storedSecret(QStringLiteral("ai_api_key")), expected);
    QCOMPARE(storedSecret(QStringLiteral("smtp_password")), QStringLiteral("correo-en-claro"));
    const QMap<QString, QString> all = syncAwait(db.getAllSettings());
    QCOMPARE(all.value(QStringLiteral("ai_api_key")), expected);
    QCOMPARE(all.value(QStringLiteral("smtp_password")), QStringLiteral("correo-en-claro"));
}

TAVELO_TEST(SettingsStoreTest)
#include "SettingsStoreTest.moc"
