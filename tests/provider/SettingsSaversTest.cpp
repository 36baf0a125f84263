/*
 * Saves settings through a TaveloProvider and then compares the places a save can reach: the text
 * rows in app_settings, the values the store holds in memory, the changed signal, and the timer,
 * listener or tunnel that follow those settings. Each test builds its own Environment first. Some
 * use a plain TaveloProvider that has loaded nothing. Others seed rows and then call loadedStore,
 * and there the seeding has to come first, because the load is what brings those rows into memory.
 * Signal spies on loaded stores are created after the load, so they count only what the save under
 * test announces.
 */
#include "ProviderFixture.h"

#include "bot/BotWiring.h"
#include "bot/LocalBotApiService.h"
#include "bot/WhatsappBotListenerService.h"
#include "clients/BackgroundSyncService.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTimer>

#include <nlohmann/json.hpp>

using namespace ProviderFixture;

class SettingsSaversTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void billingNumbersAreEncoded();
    // Qt Test runs a slot ending in _data first and then calls the slot of the same name once for
    // each row it added.
    void exitConditionListRoundTrips_data();
    void exitConditionListRoundTrips();
    void propertyDetailsNeedAProperty();
    void propertyDetailsRewriteRowAndKeys_data();
    void propertyDetailsRewriteRowAndKeys();
    void failedWriteNotifiesNothing();
    void refusedWriteKeepsMemoryAsStored_data();
    void refusedWriteKeepsMemoryAsStored();
    void backupSettingsRestartTheTimer();
    void whatsAppSettingsResyncTheListener();
    void aiAgentSettingsStartOrStopTheBridge();
    void tunnelAddressIsStoredEveryTime();
};

// Settings are kept as text, so the format is part of the contract: a rate of 16 is stored as
// "16.00", the counter 125 as "125" and a switch as "false". The typed getters must turn the same
// text back into 16.0, 125 and false.
void SettingsSaversTest::billingNumbersAreEncoded()
{
    Environment env;
    TaveloProvider store(testDatabase(), env.peers.store());
    QSignalSpy notices(&store, &TaveloProvider::changed);
    BillingSettings billing;
    billing.invoiceType = QStringLiteral("digital");
    billing.invoicePrefix = QStringLiteral("F-");
    // The start and current numbers differ (1 and 125), so storing one under the other's key would
    // fail the check of invoice_current_number.
    billing.invoiceStartNumber = 1;
    billing.invoiceCurrentNumber = 125;
    billing.invoiceTaxIva = 16;
    billing.invoiceTaxIgtf = 3;
    billing.invoiceAutoApplyIgtf = false;
    billing.invoiceDigitalApiKey = QStringLiteral("clave-de-prueba");
    syncAwait(store.settings().saveBillingSettings(billing));

    // One notice for the whole batch, not one for each key written.
    QCOMPARE(notices.size(), 1);
    const QMap<QString, QString> stored = syncAwait(testDatabase().getAllSettings());
    QCOMPARE(stored.value(QStringLiteral("invoice_tax_iva")), QStringLiteral("16.00"));
    QCOMPARE(stored.value(QStringLiteral("invoice_tax_igtf")), QStringLiteral("3.00"));
    QCOMPARE(stored.value(QStringLiteral("invoice_current_number")), QStringLiteral("125"));
    QCOMPARE(stored.value(QStringLiteral("invoice_auto_apply_igtf")), QStringLiteral("false"));
    QCOMPARE(stored.value(QStringLiteral("invoice_digital_api_key")), QStringLiteral("clave-de-prueba"));
    // values() holds the encoded text, the same as the row, not the number that was passed in.
    QCOMPARE(store.settings().values().value(QStringLiteral("invoice_tax_iva")), QStringLiteral("16.00"));
    QCOMPARE(store.settings().invoiceTaxRateIva(), 16.0);
    QCOMPARE(store.settings().invoiceCurrentNumber(), 125);
    QCOMPARE(store.settings().invoicePrefix(), QStringLiteral("F-"));
    QVERIFY(!store.settings().invoiceAutoApplyIgtf());

    AiAgentSettings agent;
    agent.temperature = 0.5;
    agent.enableWhatsappBot = false;
    syncAwait(store.settings().saveAiAgentSettings(agent));
    QCOMPARE(storedSetting(QStringLiteral("ai_temperature")), QStringLiteral("0.50"));
    // Done while the store and the environment still exist; both are destroyed when the function
    // returns.
    TestWaits::drainStartedWork();
}

void SettingsSaversTest::exitConditionListRoundTrips_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("two conditions") << 2;
    // An empty list must still be written as a JSON array. A default-constructed nlohmann value is
    // null, which would fail is_array() below.
    QTest::newRow("empty list") << 0;
}

void SettingsSaversTest::exitConditionListRoundTrips()
{
    QFETCH(int, count);
    Environment env;
    // The reload below asks for no official rate, which nothing here would wait for.
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")}});
    TaveloProvider store(testDatabase(), env.peers.store());
    AiAgentSettings agent;
    agent.enableWhatsappBot = false;
    // The index makes each condition different, so a changed order or a repeated entry shows up in
    // the comparison. The accented text checks that UTF-8 survives the trip through JSON.
    for (int i = 0; i < count; ++i)
        agent.exitConditions.append({QStringLiteral("Meta %1 con acentos: reservación").arg(i),
                                     QStringLiteral("telefono"), QStringLiteral("notify_reception")});
    syncAwait(store.settings().saveAiAgentSettings(agent));

    // The dereference relies on the key being written for every count, zero included.
    const QString json = *storedSetting(QStringLiteral("ai_exit_conditions_json"));
    // ordered_json keeps the keys as they stand in the text. The plain json type sorts them by
    // name, which would put captureVariables first and hide the order checked below.
    const auto decoded = nlohmann::ordered_json::parse(json.toStdString());
    QVERIFY(decoded.is_array());
    QCOMPARE(int(decoded.size()), count);
    for (const auto& element : decoded) {
        std::vector<std::string> keys;
        for (auto it = element.begin(); it != element.end(); ++it)
            keys.push_back(it.key());
        QCOMPARE(keys, (std::vector<std::string>{"goalDescription", "captureVariables", "triggerAction"}));
    }
    QCOMPARE(store.settings().aiExitConditions(), agent.exitConditions);
    // Read back by a fresh load as well.
    auto reloaded = loadedStore(env.peers.store());
    QCOMPARE(reloaded->settings().aiExitConditions(), agent.exitConditions);
    TestWaits::drainStartedWork();
}

// This store has loaded nothing, so it has no property to edit. The update then completes without
// an exception and leaves no trace: no signal, no row and no value in memory, even for the slogan,
// which is a plain setting.
void SettingsSaversTest::propertyDetailsNeedAProperty()
{
    Environment env;
    TaveloProvider store(testDatabase(), env.peers.store());
    QSignalSpy notices(&store, &TaveloProvider::changed);
    PropertyDetails details;
    details.name = QStringLiteral("Otra Posada");
    details.slogan = QStringLiteral("Nuevo lema");
    syncAwait(store.updatePropertyDetails(details));

    QCOMPARE(notices.size(), 0);
    QVERIFY(!store.property());
    QCOMPARE(storedSetting(QStringLiteral("property_slogan")), std::nullopt);
    QVERIFY(store.settings().values().isEmpty());
}

void SettingsSaversTest::propertyDetailsRewriteRowAndKeys_data()
{
    QTest::addColumn<std::optional<double>>("rate");
    QTest::addColumn<double>("expectRate");
    // 38.25 differs from the 40.0 the test puts in the row beforehand, so a rate that was ignored
    // cannot pass as one that was saved.
    QTest::newRow("rate given") << std::optional<double>(38.25) << 38.25;
    // The console's rate field did not parse: the current rate stays.
    QTest::newRow("rate kept") << std::optional<double>() << 40.0;
}

// One call has to update two places, the properties row and the property_ keys in app_settings,
// and announce them together.
void SettingsSaversTest::propertyDetailsRewriteRowAndKeys()
{
    QFETCH(std::optional<double>, rate);
    QFETCH(double, expectRate);

    Environment env;
    // The WhatsApp listener stays off: its state changes would be notifications of their own.
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")},
                  {QStringLiteral("ai_agent_enabled"), QStringLiteral("false")}});
    // Runs before the load, so the store starts out holding 40.0. That is the value the "rate
    // kept" row expects to find again, in memory and in the file.
    exec(QStringLiteral("UPDATE properties SET exchange_rate = 40.0"));
    auto store = loadedStore(env.peers.store());
    QSignalSpy notices(store.get(), &TaveloProvider::changed);

    PropertyDetails details;
    details.name = QStringLiteral("Posada Renovada");
    details.taxId = QStringLiteral("J-12345678-9");
    details.checkInTime = QStringLiteral("14:30");
    details.checkOutTime = QStringLiteral("11:00");
    details.city = QStringLiteral("Mérida");
    details.exchangeRate = rate;
    details.slogan = QStringLiteral("Descanso en los Andes");
    details.instagram = QStringLiteral("@posada");
    syncAwait(store->updatePropertyDetails(details));

    // The row and all the keys count as one change.
    QCOMPARE(notices.size(), 1);
    QCOMPARE(store->property()->name, QStringLiteral("Posada Renovada"));
    QCOMPARE(store->property()->exchangeRate, expectRate);
    // Queried from the database itself, so the row is checked apart from what the store remembers.
    const auto row = onDatabase([](QSqlDatabase& db) { return Queries::getProperty(db); });
    QCOMPARE(row->name, QStringLiteral("Posada Renovada"));
    QCOMPARE(row->city, QStringLiteral("Mérida"));
    QCOMPARE(row->checkInTime, QStringLiteral("14:30"));
    QCOMPARE(row->exchangeRate, expectRate);
    // An edited row must be left marked as not synced.
    QCOMPARE(row->isSynced, 0);
    QCOMPARE(storedSetting(QStringLiteral("property_slogan")), QStringLiteral("Descanso en los Andes"));
    // The check-in time is held twice, in the row and under this key, and both copies must agree.
    QCOMPARE(storedSetting(QStringLiteral("property_check_in")), QStringLiteral("14:30"));
    QCOMPARE(storedSetting(QStringLiteral("property_check_out")), QStringLiteral("11:00"));
    // A detail left unset is still written, as empty text. A missing key would give an empty
    // optional, which does not equal QString().
    QCOMPARE(storedSetting(QStringLiteral("property_email")), QString());
    QCOMPARE(store->settings().propertyInstagram(), QStringLiteral("@posada"));
}

void SettingsSaversTest::failedWriteNotifiesNothing()
{
    Environment env;
    TaveloProvider store(testDatabase(), env.peers.store());
    syncAwait(testDatabase().database());
    // With the table gone, any write of a setting fails in SQLite, whichever key it is for.
    exec(QStringLiteral("DROP TABLE app_settings"));
    QSignalSpy notices(&store, &TaveloProvider::changed);

    WhatsAppSettings whatsapp;
    whatsapp.instance = QStringLiteral("otra-instancia");
    QVERIFY_THROWS_EXCEPTION(std::exception, syncAwait(store.settings().saveWhatsAppSettings(whatsapp)));
    // The backup settings are saved through a different object, so their failure path is checked
    // separately.
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             syncAwait(store.backups().saveBackupSettings(QStringLiteral("manual"), false)));

    QCOMPARE(notices.size(), 0);
    // Memory follows the file: nothing of the failed saves is kept.
    QCOMPARE(store.settings().whatsappInstance(), QStringLiteral("tavelo-brisolta"));
    // With no entry in values(), the instance name read above is the getter's fallback and not
    // something that was stored.
    QVERIFY(!store.settings().values().contains(QStringLiteral("whatsapp_instance")));
    // The failed save asked for "manual" and false, the opposite of both values checked here, so
    // either one leaking into memory would show.
    QCOMPARE(store.backups().backupFrequency(), QStringLiteral("daily"));
    QVERIFY(store.backups().backupOnLogout());
}

void SettingsSaversTest::refusedWriteKeepsMemoryAsStored_data()
{
    // saver picks the branch of the save lambda below; key names the one row the trigger refuses
    // during that save.
    QTest::addColumn<QString>("saver");
    QTest::addColumn<QString>("key");
    QTest::newRow("one setting") << QStringLiteral("theme") << QStringLiteral("theme_mode");
    QTest::newRow("a batch") << QStringLiteral("billing") << QStringLiteral("invoice_prefix");
    QTest::newRow("property details") << QStringLiteral("identity") << QStringLiteral("property_slogan");
    QTest::newRow("tunnel address") << QStringLiteral("tunnel") << QStringLiteral("ai_detected_tunnel_url");
}

// A trigger refuses the row of `key`: the save throws, the file and the store keep what they held,
// and nothing is announced.
void SettingsSaversTest::refusedWriteKeepsMemoryAsStored()
{
    QFETCH(QString, saver);
    QFETCH(QString, key);
    Environment env;
    // The key gets a known old value before the load, so the file and the memory both start from
    // "antes".
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")}, {key, QStringLiteral("antes")}});
    exec(QStringLiteral("UPDATE properties SET name = 'Posada Vieja'"));
    auto store = loadedStore(env.peers.store());
    // Created only after seeding and loading, since it would refuse the seeded row too.
    // RAISE(ABORT) undoes just the statement that hit it and leaves an open transaction as it was,
    // so rows written earlier in the same save disappear only if the saver rolls back.
    exec(QStringLiteral("CREATE TRIGGER refuse_write BEFORE INSERT ON app_settings WHEN NEW.key = '%1' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END")
             .arg(key));
    QSignalSpy notices(store.get(), &TaveloProvider::changed);
    // settingChanged is watched besides changed, because a refused save must not announce a single
    // key either.
    QSignalSpy keys(store.get(), &TaveloProvider::settingChanged);

    const auto save = [&]() -> QCoro::Task<void> {
        if (saver == QLatin1String("theme"))
            return store->settings().setThemeMode(QStringLiteral("después"));
        if (saver == QLatin1String("billing")) {
            BillingSettings billing;
            billing.invoicePrefix = QStringLiteral("después");
            // A second field whose key the trigger lets through. If the batch were not undone as a
            // whole, "otro" would be left behind in the file or in memory.
            billing.invoiceDigitalProvider = QStringLiteral("otro");
            return store->settings().saveBillingSettings(billing);
        }
        if (saver == QLatin1String("identity")) {
            PropertyDetails details;
            // The name goes to the properties row, which the trigger does not guard. It must still
            // be undone when the slogan's key is refused.
            details.name = QStringLiteral("Posada Nueva");
            details.slogan = QStringLiteral("después");
            return store->updatePropertyDetails(details);
        }
        return store->updateDetectedTunnelUrl(QStringLiteral("después"));
    };
    QVERIFY_THROWS_EXCEPTION(std::exception, syncAwait(save()));

    QCOMPARE(notices.size(), 0);
    QCOMPARE(keys.size(), 0);
    QCOMPARE(store->settings().values().value(key), QStringLiteral("antes"));
    QCOMPARE(storedSetting(key), QStringLiteral("antes"));
    // The rest of the save is not stored either.
    QVERIFY(store->settings().values().value(QStringLiteral("invoice_digital_provider")) != QLatin1String("otro"));
    // Only the billing save tries to write this value; for the other savers the check holds
    // anyway.
    QVERIFY(storedSetting(QStringLiteral("invoice_digital_provider")) !=
            std::optional<QString>(QStringLiteral("otro")));
    // This matters for the property details: the new name must not survive in memory or in the
    // row, although only a settings key was refused.
    QCOMPARE(store->property()->name, QStringLiteral("Posada Vieja"));
    QCOMPARE(onDatabase([](QSqlDatabase& db) { return Queries::getProperty(db)->name; }),
             QStringLiteral("Posada Vieja"));
}

void SettingsSaversTest::backupSettingsRestartTheTimer()
{
    Environment env;
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")}});
    auto store = loadedStore(env.peers.store());
    // The load alone has already started a timer, so the next step really removes one.
    QVERIFY(store->backups().backupTimer());

    syncAwait(store->backups().saveBackupSettings(QStringLiteral("manual"), true));
    // "manual" leaves no timer at all, rather than a stopped one.
    QVERIFY(!store->backups().backupTimer());
    QCOMPARE(storedSetting(QStringLiteral("backup_frequency")), QStringLiteral("manual"));

    syncAwait(store->backups().saveBackupSettings(QStringLiteral("every_1h"), false));
    QVERIFY(store->backups().backupTimer() && store->backups().backupTimer()->isActive());
    // The interval is 900,000 ms, or 15 minutes, although the chosen frequency is "every_1h": the
    // timer fires more often than the frequency's name suggests.
    QCOMPARE(store->backups().backupTimer()->interval(), 900 * 1000);
    // More than 899 of the 900 seconds are left, so the timer was started within the last second.
    QCOMPARE(store->backups().backupTimer()->remainingTime() > 899 * 1000, true);
    QCOMPARE(store->backups().backupFrequency(), QStringLiteral("every_1h"));
    QVERIFY(!store->backups().backupOnLogout());
    // This switch is stored as "0", while the billing and WhatsApp switches are stored as "false".
    // Whatever reads the key has to expect this form.
    QCOMPARE(storedSetting(QStringLiteral("backup_on_logout")), QStringLiteral("0"));
    QCOMPARE(store->settings().values().value(QStringLiteral("backup_on_logout")), QStringLiteral("0"));

    // A later load reads the same policy back.
    syncAwait(store->loadAll());
    QVERIFY(!store->backups().backupOnLogout());
    QCOMPARE(store->backups().backupFrequency(), QStringLiteral("every_1h"));
}

// The listener follows the instance name: clearing it stops the listener and setting one starts it
// again, with no restart of the wiring.
void SettingsSaversTest::whatsAppSettingsResyncTheListener()
{
    Environment env;
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")},
                  {QStringLiteral("ai_agent_enabled"), QStringLiteral("true")}});
    auto store = loadedStore(env.peers.store());
    BotWiring bot(*store, env.bot);
    auto& listener = env.bot.listener();
    // Running as soon as the wiring exists, because the agent was seeded as enabled.
    QVERIFY(listener.isRunning());

    WhatsAppSettings whatsapp;
    whatsapp.instance = QString();
    whatsapp.notifyPayment = false;
    syncAwait(store->settings().saveWhatsAppSettings(whatsapp));
    // Checked at once, without polling: the listener must have stopped by the time the save
    // completes.
    QVERIFY(!listener.isRunning());
    QCOMPARE(listener.connectionState(), QStringLiteral("disconnected"));
    QVERIFY(!store->settings().whatsappNotifyPayment());
    QCOMPARE(storedSetting(QStringLiteral("whatsapp_notify_payment")), QStringLiteral("false"));

    // The same struct is saved again, so notifyPayment stays false and only the instance changes.
    whatsapp.instance = QStringLiteral("posada-principal");
    syncAwait(store->settings().saveWhatsAppSettings(whatsapp));
    QVERIFY(listener.isRunning());
    // Started: still connecting, or already polling because no gateway answers here.
    QVERIFY2(listener.connectionState() == QLatin1String("connecting")
                 || listener.connectionState() == QLatin1String("polling_fallback"),
             qPrintable(listener.connectionState()));
}

// The tunnel is wanted only while the agent and its own switch are both on; the listener needs
// just the agent. The three saves go through agent on with tunnel off, both on, and agent off with
// tunnel on.
void SettingsSaversTest::aiAgentSettingsStartOrStopTheBridge()
{
    Environment env;
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")},
                  {QStringLiteral("ai_agent_enabled"), QStringLiteral("true")}});
    auto store = loadedStore(env.peers.store());
    BotWiring bot(*store, env.bot);
    auto& listener = env.bot.listener();
    auto& localApi = env.bot.localApi();
    QVERIFY(localApi.tunnelWanted());

    AiAgentSettings agent;
    agent.agentEnabled = true;
    agent.enableCloudflareTunnel = false;
    syncAwait(store->settings().saveAiAgentSettings(agent));
    // The bridge reacts after the save has returned, so the condition is polled while events are
    // processed. The state is compared only after the started work has been drained.
    QTRY_VERIFY(!localApi.tunnelWanted());
    TestWaits::drainStartedWork();
    QCOMPARE(localApi.tunnelState(), QStringLiteral("stopped"));
    QVERIFY(listener.isRunning());

    agent.enableCloudflareTunnel = true;
    syncAwait(store->settings().saveAiAgentSettings(agent));
    QTRY_VERIFY(localApi.tunnelWanted());

    // The tunnel switch stays true here, so turning the agent off must be enough to bring the
    // tunnel down.
    agent.agentEnabled = false;
    syncAwait(store->settings().saveAiAgentSettings(agent));
    QTRY_VERIFY(!localApi.tunnelWanted());
    TestWaits::drainStartedWork();
    QCOMPARE(localApi.tunnelState(), QStringLiteral("stopped"));
    QCOMPARE(localApi.publicUrl(), QString());
    QVERIFY(!listener.isRunning());
    QVERIFY(!store->settings().aiAgentEnabled());
}

// Saving an address the store already holds must still write the row, start a sync and notify;
// skipping unchanged values would break this.
void SettingsSaversTest::tunnelAddressIsStoredEveryTime()
{
    Environment env;
    TaveloProvider store(testDatabase(), env.peers.store());
    QSignalSpy notices(&store, &TaveloProvider::changed);
    auto& telemetry = env.peers.sync();

    // Each save starts one sync (scheduled syncs of earlier loads may add more meanwhile).
    const QString address = QStringLiteral("https://ejemplo.trycloudflare.com");
    QTRY_VERIFY(!telemetry.isSyncing());
    // Counted only once no sync is running, so a sync that was already under way is not taken for
    // the one this save starts.
    int before = telemetry.syncCount();
    syncAwait(store.updateDetectedTunnelUrl(address));
    QVERIFY(telemetry.syncCount() > before);
    // Removes the row behind the store's back while memory keeps the address. Only a second real
    // write can bring it back for the check at the end.
    exec(QStringLiteral("DELETE FROM app_settings WHERE key = 'ai_detected_tunnel_url'"));
    QTRY_VERIFY(!telemetry.isSyncing()); // a sync still in flight would make the next one skip
    before = telemetry.syncCount();
    syncAwait(store.updateDetectedTunnelUrl(address));
    QVERIFY(telemetry.syncCount() > before);

    QCOMPARE(storedSetting(QStringLiteral("ai_detected_tunnel_url")), address);
    QCOMPARE(store.settings().aiDetectedTunnelUrl(), address);
    // One notice for each save, although the second brought the same address.
    QCOMPARE(notices.size(), 2);
}

// The .moc include after it is needed because the Q_OBJECT class is declared in a .cpp file, so
// its generated code has to be compiled here.
TAVELO_TEST(SettingsSaversTest)
#include "SettingsSaversTest.moc"
