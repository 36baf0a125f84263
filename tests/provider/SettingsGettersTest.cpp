/*
 * Checks what the settings getters answer when nothing is stored, when the stored text is well or
 * badly formed, and when the property's own fields compete with a stored key. The getters travel
 * through the data tables as function objects, so one test body serves many of them. Some tests
 * use a store that was never loaded and save through it; others write to the database first and
 * then load, because there the load itself is under test. Warnings collects the log lines that the
 * number tests count.
 */
#include "ProviderFixture.h"

#include "support/TestRegistry.h"

#include <functional>

using namespace ProviderFixture;

using Getter = std::function<QVariant(const TaveloProvider&)>;
// Lets a Getter sit in a QVariant, which is how QTest keeps the cells of a data table and how
// QFETCH gets them back.
Q_DECLARE_METATYPE(Getter)

#define GETTER(name) Getter([](const TaveloProvider& store) { return QVariant::fromValue(store.settings().name()); })

class SettingsGettersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyMapGivesEveryDefault_data();
    void emptyMapGivesEveryDefault();
    void storedTextIsReadByKind_data();
    void storedTextIsReadByKind();
    void exitConditions_data();
    void exitConditions();
    void derivedGettersPreferTheProperty();
    void botTokenIsGeneratedOnceAndKept();
    void textInANumberSettingLoadsAsItsDefault_data();
    void textInANumberSettingLoadsAsItsDefault();
};

namespace {
// The program's warnings while this lives.
class Warnings {
public:
    // The handler is installed while m_previous is initialised, before m_lines exists. Only the
    // constructor body sets s_current, so a message arriving in between is dropped by take() and
    // does not reach an unbuilt list.
    Warnings() : m_previous(qInstallMessageHandler(&Warnings::take)) { s_current = this; }
    ~Warnings()
    {
        // The former handler goes back first, and s_current is cleared after it, so take() is no
        // longer the installed handler when its target disappears.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    // A copy would put the former handler back a second time and clear s_current while the first
    // object still lives.
    Warnings(const Warnings&) = delete;
    Warnings& operator=(const Warnings&) = delete;
    // Counts lines equal to the whole text, not lines that contain it, so an expected warning has
    // to be written out in full.
    qsizetype count(const QString& text) const { return m_lines.count(text); }

private:
    // Static because Qt takes a plain function pointer as handler; s_current leads back to the
    // object. Nothing is passed on to m_previous, so messages of every type stay out of the usual
    // output while the object lives.
    static void take(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (s_current && type == QtWarningMsg)
            s_current->m_lines << message;
    }
    // One object at a time: a second would take over the lines of the first and, on ending, leave
    // it with none.
    static inline Warnings* s_current = nullptr;
    QtMessageHandler m_previous;
    QStringList m_lines;
};
} // namespace

void SettingsGettersTest::emptyMapGivesEveryDefault_data()
{
    QTest::addColumn<Getter>("getter");
    QTest::addColumn<QVariant>("expected");

    // The parameter type turns each plain literal into a QVariant: false into a bool, 16.0 into a
    // double, and a quoted text into a QString.
    const auto row = [](const char* name, Getter getter, QVariant expected) {
        QTest::newRow(name) << getter << expected;
    };
    // Flags: these five default to false, every other flag to true.
    row("aiEnableWebSearch", GETTER(aiEnableWebSearch), false);
    row("aiEnableDynamicPricing", GETTER(aiEnableDynamicPricing), false);
    row("bankEnableInt", GETTER(bankEnableInt), false);
    row("bankEnableZinli", GETTER(bankEnableZinli), false);
    row("bankEnablePaypal", GETTER(bankEnablePaypal), false);
    // True holds only while the key is absent. Once a text is stored the default no longer counts:
    // "TRUE" in bank_enable_pm reads as false in the table of storedTextIsReadByKind.
    row("invoiceAutoApplyIgtf", GETTER(invoiceAutoApplyIgtf), true);
    row("bankEnableTransfer", GETTER(bankEnableTransfer), true);
    row("bankEnablePm", GETTER(bankEnablePm), true);
    row("bankEnableZelle", GETTER(bankEnableZelle), true);
    row("bankEnableBinance", GETTER(bankEnableBinance), true);
    row("bankEnablePos", GETTER(bankEnablePos), true);
    row("bankEnableCashUsd", GETTER(bankEnableCashUsd), true);
    row("bankEnableCashVes", GETTER(bankEnableCashVes), true);
    row("bankShowOnVouchers", GETTER(bankShowOnVouchers), true);
    row("whatsappNotifyReservation", GETTER(whatsappNotifyReservation), true);
    row("whatsappNotifyCheckIn", GETTER(whatsappNotifyCheckIn), true);
    row("whatsappNotifyCharges", GETTER(whatsappNotifyCharges), true);
    row("whatsappNotifyPayment", GETTER(whatsappNotifyPayment), true);
    // On when nothing is stored, which is why Environment saves "false" under ai_agent_enabled.
    // This test builds no Environment and loads nothing, so the default shows.
    row("aiAgentEnabled", GETTER(aiAgentEnabled), true);
    row("aiEnableMcpServers", GETTER(aiEnableMcpServers), true);
    row("aiEnableFileSearch", GETTER(aiEnableFileSearch), true);
    row("aiInjectLivePmsContext", GETTER(aiInjectLivePmsContext), true);
    row("aiEnableCloudflareTunnel", GETTER(aiEnableCloudflareTunnel), true);
    row("aiEnableWhatsappBot", GETTER(aiEnableWhatsappBot), true);
    row("aiEnableSupplySuggestions", GETTER(aiEnableSupplySuggestions), true);
    row("aiEnableManagementReports", GETTER(aiEnableManagementReports), true);
    row("aiEnableHousekeepingOptimization", GETTER(aiEnableHousekeepingOptimization), true);
    row("aiEnableCreditRiskAlerts", GETTER(aiEnableCreditRiskAlerts), true);
    // Numbers
    row("invoiceStartNumber", GETTER(invoiceStartNumber), 1);
    row("invoiceCurrentNumber", GETTER(invoiceCurrentNumber), 1);
    row("invoiceTaxRateIva", GETTER(invoiceTaxRateIva), 16.0);
    row("invoiceTaxRateIgtf", GETTER(invoiceTaxRateIgtf), 3.0);
    row("aiTemperature", GETTER(aiTemperature), 0.5);
    row("aiContextWindowMessages", GETTER(aiContextWindowMessages), 10);
    // The later tables expect the same 600 for text that is no integer, and one of them has it in
    // the expected warning, so a new default has to be changed there too.
    row("aiMaxTokens", GETTER(aiMaxTokens), 600);
    row("ftpPort", GETTER(ftpPort), 21);
    // Texts
    row("propertySlogan", GETTER(propertySlogan), "Hospitalidad Impecable");
    // Neither a property nor a stored key is loaded here; derivedGettersPreferTheProperty covers
    // what happens when both are.
    row("propertyCheckInTime", GETTER(propertyCheckInTime), "15:00");
    row("propertyCheckOutTime", GETTER(propertyCheckOutTime), "12:00");
    row("propertyLogoPath", GETTER(propertyLogoPath), "");
    row("themeModeString", GETTER(themeModeString), "dark");
    row("language", GETTER(language), "es");
    row("mainCurrency", GETTER(mainCurrency), "USD");
    row("secondaryCurrency", GETTER(secondaryCurrency), "VES");
    row("billingCurrency", GETTER(billingCurrency), "VES");
    row("exchangeRateSource", GETTER(exchangeRateSource), "manual");
    row("exchangeRateLastSync", GETTER(exchangeRateLastSync), "");
    row("invoiceType", GETTER(invoiceType), "ordinaria");
    row("invoicePrefix", GETTER(invoicePrefix), "FAC-");
    row("invoiceControlStartNumber", GETTER(invoiceControlStartNumber), "00-000001");
    row("invoiceControlCurrentNumber", GETTER(invoiceControlCurrentNumber), "00-000001");
    row("invoiceDigitalProvider", GETTER(invoiceDigitalProvider), "the_factory_hka");
    row("invoiceDigitalBranch", GETTER(invoiceDigitalBranch), "01");
    row("invoiceDigitalEnvironment", GETTER(invoiceDigitalEnvironment), "sandbox");
    row("invoiceSeniatResolution", GETTER(invoiceSeniatResolution), "Providencia Administrativa SNAT/2014/00032");
    row("invoiceFooterNote", GETTER(invoiceFooterNote),
        QString::fromUtf8("Emitido conforme a la Providencia Administrativa SENIAT. Sin derecho a crédito fiscal si no "
                          "cumple los requisitos de ley."));
    row("bankName", GETTER(bankName), "Banesco Banco Universal");
    row("bankAccountType", GETTER(bankAccountType), "Corriente");
    row("bankPmBank", GETTER(bankPmBank), "0134 - Banesco");
    row("bankPosName", GETTER(bankPosName), QString::fromUtf8("Terminal POS Inalámbrico"));
    // This port is text, unlike ftpPort above, which is a number.
    row("smtpPort", GETTER(smtpPort), "465");
    row("smtpEncryption", GETTER(smtpEncryption), "ssl");
    row("smtpPassword", GETTER(smtpPassword), "");
    row("smtpFromName", GETTER(smtpFromName), "Velmora Notificaciones");
    row("whatsappInstance", GETTER(whatsappInstance), "tavelo-brisolta");
    // The name to use when there is no property; with one loaded, its name takes the last place,
    // as in "Conserje IA Posada del Mar".
    row("aiAgentName", GETTER(aiAgentName), "Conserje IA Velmora");
    row("aiAgentTone", GETTER(aiAgentTone), "hospitalario");
    row("aiAgentLanguage", GETTER(aiAgentLanguage), "auto");
    row("aiProvider", GETTER(aiProvider), "deepseek");
    row("aiModel", GETTER(aiModel), "deepseek-chat");
    row("aiApiKey", GETTER(aiApiKey), "");
    row("aiReasoningEffort", GETTER(aiReasoningEffort), "low");
    row("aiCloudflareTunnelToken", GETTER(aiCloudflareTunnelToken), "");
    row("aiDetectedTunnelUrl", GETTER(aiDetectedTunnelUrl), "");
    row("backupDestinationType", GETTER(backupDestinationType), "local");
    row("backupCustomPath", GETTER(backupCustomPath), "");
    row("ftpRemoteDir", GETTER(ftpRemoteDir), "/backups/velmora");
    row("cloudWebhookUrl", GETTER(cloudWebhookUrl), "");
}

void SettingsGettersTest::emptyMapGivesEveryDefault()
{
    QFETCH(Getter, getter);
    QFETCH(QVariant, expected);
    // loadAll() is not called on purpose: a load would bring in the settings kept in the test
    // database.
    const TaveloProvider store(testDatabase(), OfflineServices::noPeers());
    // Guards the premise, since a value left in the map would be compared as if it were a default.
    QVERIFY(store.settings().values().isEmpty());
    const QVariant actual = getter(store);
    // Texts are compared through toString(), so a getter that returns another string type still
    // matches the QString in the table. Flags and numbers are compared as they are.
    if (expected.typeId() == QMetaType::QString || expected.typeId() == QMetaType::QByteArray)
        QCOMPARE(actual.toString(), expected.toString());
    else
        QCOMPARE(actual, expected);
}

void SettingsGettersTest::storedTextIsReadByKind_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<Getter>("getter");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("flag true") << "bank_enable_int" << "true" << GETTER(bankEnableInt) << QVariant(true);
    // This flag and the next two default to true, so false can only come from the stored text.
    // Just the exact word "true" switches a flag on; capitals, "1" and an empty text all switch it
    // off.
    QTest::newRow("flag in capitals") << "bank_enable_pm" << "TRUE" << GETTER(bankEnablePm) << QVariant(false);
    QTest::newRow("flag as digit 1") << "ai_agent_enabled" << "1" << GETTER(aiAgentEnabled) << QVariant(false);
    QTest::newRow("flag empty") << "whatsapp_notify_payment" << "" << GETTER(whatsappNotifyPayment)
                                << QVariant(false);
    QTest::newRow("integer as letters") << "ai_max_tokens" << "mucho" << GETTER(aiMaxTokens) << QVariant(600);
    // An empty number falls back to the default, whereas an empty flag reads as false and an empty
    // text stays empty.
    QTest::newRow("integer empty") << "ai_max_tokens" << "" << GETTER(aiMaxTokens) << QVariant(600);
    // 125 differs from the default of 1, so the row shows that the stored text was really read.
    QTest::newRow("integer stored") << "invoice_current_number" << "125" << GETTER(invoiceCurrentNumber)
                                    << QVariant(125);
    QTest::newRow("decimal empty") << "ai_temperature" << "" << GETTER(aiTemperature) << QVariant(0.5);
    QTest::newRow("decimal two places") << "invoice_tax_iva" << "16.00" << GETTER(invoiceTaxRateIva)
                                        << QVariant(16.0);
    QTest::newRow("port stays text") << "smtp_port" << "587" << GETTER(smtpPort) << QVariant(QStringLiteral("587"));
    QTest::newRow("empty prompt stays empty") << "ai_system_prompt" << "" << GETTER(aiSystemPrompt)
                                              << QVariant(QString());
    // The default bank name is for an absent key only; an emptied field must not bring it back.
    QTest::newRow("empty bank name stays empty") << "bank_name" << "" << GETTER(bankName) << QVariant(QString());
    // The text getter hands back the unknown word as stored, while themeMode() in the next row
    // turns the same word into Dark.
    QTest::newRow("odd theme word kept") << "theme_mode" << "sepia" << GETTER(themeModeString)
                                         << QVariant(QStringLiteral("sepia"));
    // GETTER is not used here because themeMode() returns an enum; both sides are compared as int.
    QTest::newRow("odd theme is dark") << "theme_mode"
                                       << "sepia" << Getter([](const TaveloProvider& s) {
                                              return QVariant(int(s.settings().themeMode()));
                                          })
                                       << QVariant(int(ThemeMode::Dark));
    QTest::newRow("light theme") << "theme_mode"
                                 << "light" << Getter([](const TaveloProvider& s) {
                                        return QVariant(int(s.settings().themeMode()));
                                    })
                                 << QVariant(int(ThemeMode::Light));
    QTest::newRow("system theme") << "theme_mode"
                                  << "system" << Getter([](const TaveloProvider& s) {
                                         return QVariant(int(s.settings().themeMode()));
                                     })
                                  << QVariant(int(ThemeMode::System));
    // Even an empty stored name counts as stored, so the built-in name does not replace it.
    QTest::newRow("stored agent name wins") << "ai_agent_name" << "" << GETTER(aiAgentName) << QVariant(QString());
}

void SettingsGettersTest::storedTextIsReadByKind()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(Getter, getter);
    QFETCH(QVariant, expected);

    Environment env;
    TaveloProvider store(testDatabase(), OfflineServices::noPeers());
    // The store is not loaded after this, so the getter below can only be right if saving also
    // updates the values the store itself holds.
    syncAwait(store.settings().saveSetting(key, stored));
    const QVariant actual = getter(store);
    if (expected.typeId() == QMetaType::QString)
        QCOMPARE(actual.toString(), expected.toString());
    else
        QCOMPARE(actual, expected);
}

void SettingsGettersTest::exitConditions_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    // Optional, so that a key never stored differs from one stored with blank text.
    QTest::addColumn<QStringList>("expectTriggers");

    // The conditions used when the stored text gives no usable list; their order is part of what
    // is compared.
    const QStringList builtIn{QStringLiteral("create_pre_reservation"), QStringLiteral("handover_human")};
    QTest::newRow("absent") << std::optional<QString>() << builtIn;
    QTest::newRow("blank") << std::optional<QString>("   ") << builtIn;
    // A valid empty list is a choice and is kept: no conditions at all, not the built-in ones.
    QTest::newRow("empty list") << std::optional<QString>("[]") << QStringList{};
    QTest::newRow("object") << std::optional<QString>("{}") << builtIn;
    QTest::newRow("not json") << std::optional<QString>("not json") << builtIn;
    // One bad element rejects the whole list: the good "x" before the 3 is not kept, and the
    // built-in conditions are used.
    QTest::newRow("element not a map") << std::optional<QString>(R"([{"triggerAction":"x"}, 3])") << builtIn;
    // The condition is kept and only its missing trigger is filled in, with notify_reception.
    QTest::newRow("no trigger") << std::optional<QString>(R"([{"goalDescription":"Saludo"}])")
                                << QStringList{"notify_reception"};
    // Stored as b then a, and expected that way round, so sorting the list would fail here.
    QTest::newRow("order kept") << std::optional<QString>(R"([{"triggerAction":"b"},{"triggerAction":"a"}])")
                                << QStringList{"b", "a"};
}

void SettingsGettersTest::exitConditions()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(QStringList, expectTriggers);

    Environment env;
    TaveloProvider store(testDatabase(), OfflineServices::noPeers());
    // The "absent" row saves nothing, which leaves the key out of the store altogether.
    if (stored)
        syncAwait(store.settings().saveSetting(QStringLiteral("ai_exit_conditions_json"), *stored));
    QStringList triggers;
    for (const AiExitCondition& condition : store.settings().aiExitConditions())
        triggers << condition.triggerAction;
    QCOMPARE(triggers, expectTriggers);
    // Only the "no trigger" row has this word. Its description must come through unchanged, and
    // the capture variables it does not give must read as empty.
    if (stored && stored->contains(QLatin1String("Saludo"))) {
        QCOMPARE(store.settings().aiExitConditions().first().goalDescription, QStringLiteral("Saludo"));
        QCOMPARE(store.settings().aiExitConditions().first().captureVariables, QString());
    }
    // Picks out the rows that expect the built-in conditions. "order kept" also has two triggers,
    // but its first is "b", so it is left out.
    if (expectTriggers.size() == 2 && expectTriggers.first() == QLatin1String("create_pre_reservation"))
        QVERIFY(
            store.settings().aiExitConditions().first().captureVariables.startsWith(QStringLiteral("nombre_completo")));
}

void SettingsGettersTest::textInANumberSettingLoadsAsItsDefault_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<Getter>("getter");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("logged"); // the one warning, or empty when a number is read

    // The warning names the key, the rejected text, the kind of number wanted and the default
    // used. It must match to the letter, because Warnings::count() compares whole lines.
    QTest::newRow("a temperature in words") << "ai_temperature" << "alta" << GETTER(aiTemperature) << QVariant(0.5)
                                            << "Ajuste ai_temperature: «alta» no es un número decimal; se usa su "
                                               "valor predeterminado, 0.5";
    QTest::newRow("tokens in words") << "ai_max_tokens" << "mucho" << GETTER(aiMaxTokens) << QVariant(600)
                                     << "Ajuste ai_max_tokens: «mucho» no es un número entero; se usa su valor "
                                        "predeterminado, 600";
    QTest::newRow("a context window as a letter")
        << "ai_context_window_messages" << "x" << GETTER(aiContextWindowMessages) << QVariant(10)
        << "Ajuste ai_context_window_messages: «x» no es un número entero; se usa su valor predeterminado, 10";
    QTest::newRow("a port in letters") << "ftp_port" << "abc" << GETTER(ftpPort) << QVariant(21)
                                       << "Ajuste ftp_port: «abc» no es un número entero; se usa su valor "
                                          "predeterminado, 21";
    // A number, but not a whole one: it is rejected and 600 is used, rather than being cut down to
    // 2.
    QTest::newRow("tokens as a fraction") << "ai_max_tokens" << "2.5" << GETTER(aiMaxTokens) << QVariant(600)
                                          << "Ajuste ai_max_tokens: «2.5» no es un número entero; se usa su valor "
                                             "predeterminado, 600";
    // The default is logged as "16.0", with its decimal, although the setting is stored elsewhere
    // as "16.00".
    QTest::newRow("an IVA in words") << "invoice_tax_iva" << "abc" << GETTER(invoiceTaxRateIva) << QVariant(16.0)
                                     << "Ajuste invoice_tax_iva: «abc» no es un número decimal; se usa su valor "
                                        "predeterminado, 16.0";
    // The boundaries that are numbers load as they are, without a word in the log.
    QTest::newRow("the highest temperature") << "ai_temperature" << "1.00" << GETTER(aiTemperature) << QVariant(1.0)
                                             << QString();
    // 65535 is the highest port number that TCP allows.
    QTest::newRow("the highest port") << "ftp_port" << "65535" << GETTER(ftpPort) << QVariant(65535) << QString();
    // 2147483647 is the largest value of a 32-bit signed int; one more would no longer fit.
    QTest::newRow("the highest invoice counter")
        << "invoice_current_number" << "2147483647" << GETTER(invoiceCurrentNumber) << QVariant(2147483647)
        << QString();
}

// Text that is no number of the setting's kind is read as the setting's default, by the load as
// by the getter, and said once in the log: the program starts.
void SettingsGettersTest::textInANumberSettingLoadsAsItsDefault()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(Getter, getter);
    QFETCH(QVariant, expected);
    QFETCH(QString, logged);

    Environment env;
    // Written straight to the database and not saved through a store, so that the load is the
    // first to meet the bad text.
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")}, {key, stored}});
    // Must exist before the store is loaded, since a warning given during the load would otherwise
    // be missed.
    Warnings warnings;
    auto store = loadedStore();
    // A bad number must not count as a failed load; the other settings have to stay usable.
    QVERIFY(!store->loadFailure());
    QCOMPARE(getter(*store), expected);
    // By now the load and one getter call have both read the text, and together they may log it
    // only once.
    if (!logged.isEmpty())
        QCOMPARE(warnings.count(logged), 1);
    // Reads it twice more: with a warning on each read the count below would be 3 or more, not 1.
    for (int at = 0; at < 2; ++at)
        static_cast<void>(getter(*store));
    if (!logged.isEmpty())
        QCOMPARE(warnings.count(logged), 1);
}

void SettingsGettersTest::derivedGettersPreferTheProperty()
{
    Environment env;
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")},
                  {QStringLiteral("property_check_in"), QStringLiteral("09:30")}});
    // Without a WHERE every property is changed, so it does not matter which one the store uses.
    // It has to run before the load, which is when the store reads them.
    exec(QStringLiteral("UPDATE properties SET name = 'Posada del Mar', check_in_time = '13:00'"));
    auto store = loadedStore();

    // Both are set, 09:30 under the key and 13:00 on the property, and the property wins.
    QCOMPARE(store->settings().propertyCheckInTime(), QStringLiteral("13:00"));
    QCOMPARE(store->settings().aiAgentName(), QStringLiteral("Conserje IA Posada del Mar"));
    // The sender is the bare property name, with no words added, unlike the agent name above.
    QCOMPARE(store->settings().smtpFromName(), QStringLiteral("Posada del Mar"));

    // An empty property field falls back to the stored key.
    exec(QStringLiteral("UPDATE properties SET check_in_time = ''"));
    // The SQL above went past the store, which would go on answering 13:00 without a new load.
    syncAwait(store->loadAll());
    // 09:30 is the stored key; the built-in 15:00 would mean that the key had been skipped.
    QCOMPARE(store->settings().propertyCheckInTime(), QStringLiteral("09:30"));

    // Stored keys win over the property name.
    syncAwait(store->settings().saveSetting(QStringLiteral("smtp_from_name"), QStringLiteral("Reservas")));
    // The precedence is the reverse of the check-in time: for the sender name the stored key comes
    // before the property.
    QCOMPARE(store->settings().smtpFromName(), QStringLiteral("Reservas"));
}

void SettingsGettersTest::botTokenIsGeneratedOnceAndKept()
{
    Environment env;
    // Starts from a token of three blanks, which must be treated as no token and never be handed
    // out.
    seedSettings({{QStringLiteral("rate_auto_sync"), QStringLiteral("0")},
                  {QStringLiteral("ai_bot_api_token"), QStringLiteral("   ")}});
    TaveloProvider store(testDatabase(), OfflineServices::noPeers());
    // Reading the token does not create one; that is left to ensureAiBotApiToken().
    QCOMPARE(store.settings().aiBotApiToken(), QString());

    // Two callers at once get one token, stored before either answer.
    QString first;
    QString second;
    // Both calls are made before either is awaited. A QCoro task starts running when it is called,
    // so the second call can come while the first is still at work. Awaiting the first before
    // making the second would only test that a finished token is found again. The references stay
    // valid because syncAwait() below waits for the whole coroutine.
    auto both = [](TaveloProvider& s, QString& a, QString& b) -> QCoro::Task<void> {
        auto one = s.settings().ensureAiBotApiToken();
        auto two = s.settings().ensureAiBotApiToken();
        a = co_await std::move(one);
        b = co_await std::move(two);
    };
    syncAwait(both(store, first, second));
    QCOMPARE(first.size(), 64);
    QCOMPARE(second, first);
    QCOMPARE(store.settings().aiBotApiToken(), first);
    // Asks the credential store directly, to show that the token was written there and is not just
    // held by this store.
    QCOMPARE(syncAwait(testDatabase().credentials().lookup(QStringLiteral("ai_bot_api_token"))), first);

    // A reload must bring back the same token, neither dropping it nor making another.
    syncAwait(store.loadAll());
    QCOMPARE(store.settings().aiBotApiToken(), first);
    // A second store shares no memory with the first, so it can only have the token from what was
    // saved.
    TaveloProvider later(testDatabase(), OfflineServices::noPeers());
    syncAwait(later.loadAll());
    QCOMPARE(later.settings().aiBotApiToken(), first);
    // Called while env and both stores still exist, so that work they started does not outlive
    // them.
    TestWaits::drainStartedWork();
}

TAVELO_TEST(SettingsGettersTest)
#include "SettingsGettersTest.moc"
