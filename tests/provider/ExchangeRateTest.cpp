/*
 * Points the store at a fake HTTP server and checks how an exchange rate reaches memory, the
 * database and the changed signal. A usable answer updates the property's rate and the currency
 * settings together, and any other answer leaves them alone. Further tests cover the auto-sync
 * setting, saving the currency settings by hand in one transaction, and an official answer that
 * arrives after the clerk has changed something. A full load asks for the rate itself when
 * auto-sync is on, so tests that count requests made by hand switch it off before loading.
 */
#include "ProviderFixture.h"

#include "support/TestRegistry.h"

#include <QSignalSpy>

using namespace ProviderFixture;

class ExchangeRateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void officialRateReply_data();
    void officialRateReply();
    void silentServerTimesOut();
    void autoSyncSetting_data();
    void autoSyncSetting();
    void currencyConfigWithoutProperty();
    void currencyConfigIsOneTransaction_data();
    void currencyConfigIsOneTransaction();
    void lateOfficialAnswerIsDropped_data();
    void lateOfficialAnswerIsDropped();
};

namespace {
// Reads the row past the store, so a test can tell what was saved from what the store holds in
// memory.
double storedPropertyRate()
{
    return onDatabase([](QSqlDatabase& db) { return Queries::getProperty(db)->exchangeRate; });
}
} // namespace

void ExchangeRateTest::officialRateReply_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<std::optional<double>>("expected");

    // Typed like the column: QTest does not convert data, so a bare std::nullopt would not fit it.
    const std::optional<double> none;
    QTest::newRow("real") << 200 << QByteArray(R"({"fuente":"oficial","promedio":36.5})") << std::optional(36.5);
    QTest::newRow("integer") << 200 << QByteArray(R"({"promedio":37})") << std::optional(37.0);
    // A rate has to be greater than zero; 0 and negative numbers are dropped like a missing field.
    QTest::newRow("zero") << 200 << QByteArray(R"({"promedio":0})") << none;
    QTest::newRow("negative") << 200 << QByteArray(R"({"promedio":-1.5})") << none;
    QTest::newRow("missing field") << 200 << QByteArray(R"({"compra":36.1})") << none;
    // The field must be a JSON number. A number written as text is not converted.
    QTest::newRow("text field") << 200 << QByteArray(R"({"promedio":"36.5"})") << none;
    QTest::newRow("not json") << 200 << QByteArray("<html>") << none;
    // The body is a good one, so the status alone causes the refusal.
    QTest::newRow("status 500") << 500 << QByteArray(R"({"promedio":36.5})") << none;
    QTest::newRow("status 404") << 404 << QByteArray(R"({"promedio":36.5})") << none;
}

void ExchangeRateTest::officialRateReply()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(std::optional<double>, expected);

    Environment env;
    // Its time comes back below as "2026-03-02 08:15:30", the form in which the last sync is
    // stored.
    FixedClock clock(QDateTime(QDate(2026, 3, 2), QTime(8, 15, 30)));
    // EUR is seeded to show that a sync keeps a main currency already chosen, while the two
    // currencies not seeded are stored as VES.
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")},
                  {QStringLiteral("main_currency"), QStringLiteral("EUR")}});
    // Set before the load, so memory and database both start at 40.0 and either one changing by
    // mistake is noticed.
    exec(QStringLiteral("UPDATE properties SET exchange_rate = 40.0"));
    auto store = loadedStore(env.peers.store());
    env.rates.setJson(kRatePath, status, body);
    QSignalSpy notices(store.get(), &TaveloProvider::changed);

    const std::optional<double> rate = syncAwait(store->fetchOfficialExchangeRate());

    QCOMPARE(rate, expected);
    // One request also shows that a bad answer is not tried again and that the load did not ask by
    // itself.
    QCOMPARE(env.rates.requestCount(kRatePath), 1);
    if (expected) {
        // The rate and the settings rows are announced together, in one signal.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(store->property()->exchangeRate, *expected);
        QCOMPARE(storedPropertyRate(), *expected);
        QCOMPARE(storedSetting(QStringLiteral("exchange_rate_source")), QStringLiteral("bcv_oficial"));
        QCOMPARE(storedSetting(QStringLiteral("exchange_rate_last_sync")), QStringLiteral("2026-03-02 08:15:30"));
        QCOMPARE(storedSetting(QStringLiteral("main_currency")), QStringLiteral("EUR"));
        QCOMPARE(storedSetting(QStringLiteral("secondary_currency")), QStringLiteral("VES"));
        QCOMPARE(storedSetting(QStringLiteral("billing_currency")), QStringLiteral("VES"));
        QCOMPARE(store->settings().exchangeRateSource(), QStringLiteral("bcv_oficial"));
    } else {
        QCOMPARE(notices.size(), 0);
        QCOMPARE(store->property()->exchangeRate, 40.0);
        QCOMPARE(storedPropertyRate(), 40.0);
        // No value means that the row was never written, which is stricter than finding an old
        // text in it.
        QCOMPARE(storedSetting(QStringLiteral("exchange_rate_source")), std::nullopt);
        QCOMPARE(storedSetting(QStringLiteral("exchange_rate_last_sync")), std::nullopt);
    }
}

// The server takes the request and never answers, so the fetch can end by its time limit alone.
// The expected warning is part of the check: QTest fails the test if a message announced with
// ignoreMessage() does not arrive, so the 300 ms in its text is verified too.
void ExchangeRateTest::silentServerTimesOut()
{
    Environment env(300);
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")}});
    auto store = loadedStore(env.peers.store());
    const double before = store->exchangeRate();
    FakeHttpServer::Reply silent;
    silent.hang = true;
    env.rates.setReply(kRatePath, silent);

    // The call ends through the rate's own 300 ms limit, not any longer one.
    QTest::ignoreMessage(QtWarningMsg, "Error fetching BCV rate: tiempo de espera agotado (300 ms)");
    // A timeout comes back as no value, not as an exception the caller would have to catch.
    QCOMPARE(syncAwait(store->fetchOfficialExchangeRate()), std::nullopt);
    QCOMPARE(env.rates.requestCount(kRatePath), 1);
    QCOMPARE(store->exchangeRate(), before);
    QCOMPARE(storedSetting(QStringLiteral("exchange_rate_source")), std::nullopt);
}

void ExchangeRateTest::autoSyncSetting_data()
{
    QTest::addColumn<std::optional<QString>>("autoSync");
    QTest::addColumn<int>("expectRequests");
    QTest::newRow("absent counts as on") << std::optional<QString>() << 1;
    QTest::newRow("1") << std::optional<QString>("1") << 1;
    QTest::newRow("0") << std::optional<QString>("0") << 0;
    // On means "1" or no row at all; other words, even "true", switch the sync off.
    QTest::newRow("true is off") << std::optional<QString>("true") << 0;
}

void ExchangeRateTest::autoSyncSetting()
{
    QFETCH(std::optional<QString>, autoSync);
    QFETCH(int, expectRequests);

    Environment env;
    // Without a value no row is written, which is the state of a database where the setting was
    // never touched.
    if (autoSync)
        seedSettings({{QStringLiteral("rate_auto_sync"), *autoSync}});
    // The answer must be ready before the load, since the load sends its request straight away.
    env.rates.setJson(kRatePath, 200, R"({"promedio":41.25})");

    // The full load fetches without waiting; the periodic tick fetches again.
    auto store = loadedStore(env.peers.store());
    // The load does not wait for its fetch, so the request may arrive a little later.
    QTRY_COMPARE(env.rates.requestCount(kRatePath), expectRequests);
    // Waits until the first answer has been taken in, so the periodic sync below does not overlap
    // with it.
    if (expectRequests > 0)
        QTRY_COMPARE(store->exchangeRate(), 41.25);
    syncAwait(store->runScheduledRateSync());
    // One request from the load and one from the tick make 2; with the sync off both stay silent
    // and the count is 0.
    QCOMPARE(env.rates.requestCount(kRatePath), 2 * expectRequests);
}

void ExchangeRateTest::currencyConfigWithoutProperty()
{
    Environment env;
    exec(QStringLiteral("DELETE FROM properties"));
    auto loaded = loadedStore(env.peers.store());
    TaveloProvider& store = *loaded;
    QSignalSpy notices(&store, &TaveloProvider::changed);
    // The first three arguments are the billing, main and secondary currency, in that order, as
    // the stored rows below show.
    syncAwait(store.saveCurrencyConfig(QStringLiteral("USD"), QStringLiteral("VES"), QStringLiteral("EUR"),
                                       QStringLiteral("manual"), 45.0));
    QCOMPARE(notices.size(), 1);
    QVERIFY(!store.property());
    // Without a property in memory the store answers with a fixed 42.5, not with the 45.0 just
    // given.
    QCOMPARE(store.exchangeRate(), 42.5);
    QCOMPARE(storedSetting(QStringLiteral("billing_currency")), QStringLiteral("USD"));
    QCOMPARE(storedSetting(QStringLiteral("main_currency")), QStringLiteral("VES"));
    QCOMPARE(storedSetting(QStringLiteral("secondary_currency")), QStringLiteral("EUR"));
    QCOMPARE(storedSetting(QStringLiteral("exchange_rate_source")), QStringLiteral("manual"));
    // No fixed clock here, so the test can ask for the presence of the time but not for its value.
    QVERIFY(storedSetting(QStringLiteral("exchange_rate_last_sync")).has_value());
    // The row itself is untouched.
    QVERIFY(storedPropertyRate() != 45.0);
}

void ExchangeRateTest::currencyConfigIsOneTransaction_data()
{
    QTest::addColumn<QString>("trigger");
    // The property's row refused after the settings rows were written, and one settings row
    // refused before the property's row is reached.
    QTest::newRow("property row refused")
        << QStringLiteral("CREATE TRIGGER refuse_write BEFORE UPDATE ON properties "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // RAISE(ABORT) undoes the refused statement but leaves the transaction and its earlier writes
    // in place. The rows already written therefore disappear only if the save rolls back as a
    // whole.
    QTest::newRow("settings row refused")
        << QStringLiteral("CREATE TRIGGER refuse_write BEFORE INSERT ON app_settings "
                          "WHEN NEW.key = 'exchange_rate_last_sync' BEGIN SELECT RAISE(ABORT, 'refused'); END");
}

void ExchangeRateTest::currencyConfigIsOneTransaction()
{
    QFETCH(QString, trigger);
    Environment env;
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")},
                  {QStringLiteral("exchange_rate_source"), QStringLiteral("bcv_oficial")},
                  {QStringLiteral("main_currency"), QStringLiteral("USD")}});
    exec(QStringLiteral("UPDATE properties SET exchange_rate = 40.0"));
    auto store = loadedStore(env.peers.store());
    // Created after the seeding, because the trigger on properties would refuse the UPDATE above
    // as well.
    exec(trigger);
    // Attached after the load, so its count starts at zero for the save itself.
    QSignalSpy notices(store.get(), &TaveloProvider::changed);

    QVERIFY_THROWS_EXCEPTION(std::exception,
                             syncAwait(store->saveCurrencyConfig(QStringLiteral("VES"), QStringLiteral("EUR"),
                                                                 QStringLiteral("VES"), QStringLiteral("manual"), 50.0)));
    // Nothing stored, nothing changed in memory, nothing announced.
    QCOMPARE(notices.size(), 0);
    // Memory is compared as well as the tables: changing it before the commit would leave the
    // store showing a rate that was never saved.
    QCOMPARE(store->exchangeRate(), 40.0);
    QCOMPARE(storedPropertyRate(), 40.0);
    QCOMPARE(store->settings().exchangeRateSource(), QStringLiteral("bcv_oficial"));
    QCOMPARE(store->settings().mainCurrency(), QStringLiteral("USD"));
    QCOMPARE(storedSetting(QStringLiteral("exchange_rate_source")), QStringLiteral("bcv_oficial"));
    QCOMPARE(storedSetting(QStringLiteral("main_currency")), QStringLiteral("USD"));
    // This row was not seeded, so any value here would be left over from the failed save.
    QCOMPARE(storedSetting(QStringLiteral("exchange_rate_last_sync")), std::nullopt);
}

void ExchangeRateTest::lateOfficialAnswerIsDropped_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<double>("expectRate");
    QTest::addColumn<QString>("expectSource");
    QTest::newRow("manual rate saved") << QStringLiteral("manual") << 45.0 << QStringLiteral("manual");
    // Switching the sync off saves no rate, so 40.0 stays, and the source is the default "manual"
    // and not a stored one.
    QTest::newRow("auto-sync switched off") << QStringLiteral("switch off") << 40.0 << QStringLiteral("manual");
}

void ExchangeRateTest::lateOfficialAnswerIsDropped()
{
    QFETCH(QString, change);
    QFETCH(double, expectRate);
    QFETCH(QString, expectSource);

    // The limit of 30 s is far above the server's delay of 300 ms, so the missing result below
    // comes from the clerk's change and not from a timeout.
    Environment env(30000);
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")}});
    exec(QStringLiteral("UPDATE properties SET exchange_rate = 40.0"));
    auto store = loadedStore(env.peers.store());
    // A slow peer: the clerk acts once the question has reached it, before its answer leaves.
    FakeHttpServer::Reply slow;
    slow.body = R"({"promedio":99.5})";
    slow.delayMs = 300;
    env.rates.setReply(kRatePath, slow);
    // The clerk's task starts inside the signal handler and is kept here, so the test can wait for
    // its end after the fetch is over.
    std::optional<QCoro::Task<void>> clerk;
    QMetaObject::Connection once;
    // The handler captures the connection by reference, since it has no value until connect()
    // returns. With the store as context, the connection also ends when the store is destroyed.
    once = connect(&env.rates, &FakeHttpServer::requestReceived, store.get(), [&] {
        // Cut at the first request, or the second fetch at the end would make the clerk act again
        // and its answer would be dropped too.
        disconnect(once);
        clerk.emplace(change == QLatin1String("manual")
                          ? store->saveCurrencyConfig(QStringLiteral("VES"), QStringLiteral("USD"),
                                                      QStringLiteral("VES"), QStringLiteral("manual"), 45.0)
                          : store->saveRateAutoSync(false));
    });

    // The peer did answer 99.5, but the answer belongs to a question asked before the change, so
    // the caller gets no value.
    QCOMPARE(syncAwait(store->fetchOfficialExchangeRate()), std::nullopt);
    // Proves that the clerk acted during the fetch; without a task, the next line would read an
    // empty optional.
    QVERIFY(clerk);
    syncAwait(std::move(*clerk));

    QCOMPARE(env.rates.requestCount(kRatePath), 1);
    QCOMPARE(store->exchangeRate(), expectRate);
    QCOMPARE(storedPropertyRate(), expectRate);
    QCOMPARE(store->settings().exchangeRateSource(), expectSource);
    // When the sync is merely switched off no source row exists, so the default the settings
    // report is filled in before comparing.
    QCOMPARE(storedSetting(QStringLiteral("exchange_rate_source")).value_or(QStringLiteral("manual")), expectSource);

    // A question asked after the change is answered and kept.
    env.rates.setJson(kRatePath, 200, R"({"promedio":51.25})");
    // The change discards the question that was under way, not later ones: even with auto-sync
    // off, a fetch made by hand replaces the rate.
    QCOMPARE(syncAwait(store->fetchOfficialExchangeRate()), std::optional(51.25));
    QCOMPARE(storedPropertyRate(), 51.25);
}

TAVELO_TEST(ExchangeRateTest)
#include "ExchangeRateTest.moc"
