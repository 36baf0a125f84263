/*
 * Keeps the application's settings as a text map in memory and writes changes through the
 * database. Reads convert the text on each call and fall back to the catalog's default, or to the
 * property's own data for a few values. A save waits for the database first, then updates the map,
 * then signals the keys and finally the general change, so listeners read the new values. Because
 * the object may be destroyed while a coroutine is suspended, each one that uses members after
 * waiting checks a QPointer first. The bot token has its own path, which lets one lookup serve
 * concurrent callers.
 */
#include "providers/StoreSettings.h"

#include "clients/EvolutionService.h"
#include "core/database/AppDatabase.h"
#include "core/platform/CredentialStore.h"
#include "core/platform/LogCategories.h"
#include "models/Money.h"
#include "providers/DatabaseJob.h"
#include "providers/PasswordHash.h"
#include "providers/SettingsCatalog.h"

#include <QDebug>
#include <QPointer>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace {

using Values = QList<QPair<QString, QString>>;

// The text form of a flag. flag() compares with exactly this "true", so both must change together
// or saved flags would read as off.
QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Decimals are stored with exactly two places: 16 -> "16.00", 0.5 -> "0.50".
QString decimalText(double value)
{
    return Money::format(value);
}

// The text stored under ai_exit_conditions_json, which aiExitConditions() decodes again.
QString exitConditionsJson(const QList<AiExitCondition>& conditions)
{
    return AiExitCondition::encodeList(conditions);
}

// The rows for the database write. A key listed twice keeps its last value, and the map orders the
// rows by key rather than by their place in the list.
QMap<QString, QString> toMap(const Values& values)
{
    QMap<QString, QString> map;
    for (const auto& [key, value] : values)
        map.insert(key, value);
    return map;
}

// Keeps the order of the list, so settingChanged follows the order in which a saver names its
// keys.
QStringList keysOf(const Values& values)
{
    QStringList keys;
    keys.reserve(values.size());
    for (const auto& [key, value] : values)
        keys << key;
    return keys;
}

// Exception texts are bytes, read here as UTF-8 so that accented letters survive in the log.
QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

StoreSettings::StoreSettings(AppDatabase& db, CredentialStore& credentials, EvolutionService* gateway,
                             const std::optional<Property>& property, const DeskWrites& desk, QObject* parent)
    : QObject(parent), m_db(db), m_credentials(credentials), m_gateway(gateway), m_property(property), m_desk(desk)
{
    // A keyring that was locked or silent during a load: read the secrets again once it answers.
    connect(&m_credentials, &CredentialStore::availabilityChanged, this, [this](bool available) {
        // Only the return of the store triggers a read. When it becomes unavailable, the secrets
        // already in the map stay as they are.
        if (available)
            rereadSecrets();
    });
}

// Swaps the whole map, so a key missing from the new values reads as its default afterwards.
// Nothing is emitted here; the caller has to announce the change, for instance through
// announceKeys().
void StoreSettings::replaceAll(QMap<QString, QString> values)
{
    m_values = std::move(values);
}

// Emits one signal per key and leaves changed() to the caller, which sends it once after the whole
// group. The map must already hold the new values, since a directly connected slot reads them
// during the emit.
void StoreSettings::announceKeys(const QStringList& keys)
{
    for (const QString& key : keys)
        Q_EMIT settingChanged(key);
}

// ---- Typed reads ----------------------------------------------------------------------------
// Every getter reads the map and applies the key's default only when the key is absent: a
// stored empty text stays empty.

QString StoreSettings::text(const char* key) const
{
    // The catalog is asked only when the key is absent, and it gets the same name as the map.
    const QString name = QString::fromLatin1(key);
    const auto it = m_values.constFind(name);
    return it != m_values.cend() ? *it : SettingsCatalog::entry(name).defaultText;
}

// Only the exact lower-case text "true" counts as on; "True", "1" and an empty text all read as
// false.
bool StoreSettings::flag(const char* key) const
{
    return text(key) == QLatin1String("true");
}

// An absent key already comes back from text() as its default. The second fallback covers a stored
// text that is no int: "587" gives 587, while an empty text, "12a" or "3000000000", which
// overflows, gives the catalog's number.
int StoreSettings::integer(const char* key) const
{
    bool ok = false;
    const int value = text(key).toInt(&ok);
    return ok ? value : SettingsCatalog::entry(QString::fromLatin1(key)).defaultText.toInt();
}

// Parses with a decimal point whatever the system's locale is, so "16.00" gives 16. A text that is
// no number, such as "16,00" or an empty one, gives the catalog's default.
double StoreSettings::decimal(const char* key) const
{
    bool ok = false;
    const double value = text(key).toDouble(&ok);
    return ok ? value : SettingsCatalog::entry(QString::fromLatin1(key)).defaultText.toDouble();
}

// ---- Derived getters ------------------------------------------------------------------------

QString StoreSettings::propertyCheckInTime() const
{
    // The property's own time wins over the setting. With no property, or with its time left
    // empty, the stored setting applies, then the catalog's default.
    if (m_property && !m_property->checkInTime.isEmpty())
        return m_property->checkInTime;
    return text("property_check_in");
}

QString StoreSettings::propertyCheckOutTime() const
{
    if (m_property && !m_property->checkOutTime.isEmpty())
        return m_property->checkOutTime;
    return text("property_check_out");
}

// Dark is the fallback: any text other than "light" or "system", including an unknown or empty
// one, ends there.
ThemeMode StoreSettings::themeMode() const
{
    const QString mode = themeModeString();
    if (mode == QLatin1String("light"))
        return ThemeMode::Light;
    if (mode == QLatin1String("system"))
        return ThemeMode::System;
    return ThemeMode::Dark;
}

// Reads the map directly instead of through text(), because the default depends on the property:
// one named "Sol" gives "Conserje IA Sol". A stored name wins even when it is empty.
QString StoreSettings::aiAgentName() const
{
    const auto it = m_values.constFind(QStringLiteral("ai_agent_name"));
    if (it != m_values.cend())
        return *it;
    return QStringLiteral("Conserje IA ") + (m_property ? m_property->name : QStringLiteral("Velmora"));
}

// A stored sender name wins, even an empty one. Otherwise the property's name is used, and the
// last line can only return the catalog's default, since the key is known to be absent by then.
QString StoreSettings::smtpFromName() const
{
    const auto it = m_values.constFind(QStringLiteral("smtp_from_name"));
    if (it != m_values.cend())
        return *it;
    if (m_property && !m_property->name.isEmpty())
        return m_property->name;
    return text("smtp_from_name");
}

// The address and the key come from the gateway client, not from the settings map, so
// saveWhatsAppSettings() writes neither. Without a gateway both are empty.
QString StoreSettings::whatsappApiUrl() const
{
    return m_gateway ? m_gateway->baseUrl() : QString();
}

QString StoreSettings::whatsappApiKey() const
{
    return m_gateway ? m_gateway->apiKey() : QString();
}

// The default conditions stand in whenever decodeList() yields no list for the stored text.
QList<AiExitCondition> StoreSettings::aiExitConditions() const
{
    return AiExitCondition::decodeList(m_values.value(QStringLiteral("ai_exit_conditions_json")))
        .value_or(SettingsCatalog::defaultExitConditions());
}

// A stored token of blanks only counts as missing. The session's token then answers, which covers
// a reload that replaced the map with values read before that token was saved.
QString StoreSettings::aiBotApiToken() const
{
    const QString stored = m_values.value(QStringLiteral("ai_bot_api_token")).trimmed();
    return stored.isEmpty() ? m_generatedBotToken : stored;
}

// The live address takes precedence over the stored one, which may come from an earlier detection.
QString StoreSettings::aiDetectedTunnelUrl() const
{
    if (!m_liveTunnelUrl.isEmpty())
        return m_liveTunnelUrl;
    return text("ai_detected_tunnel_url");
}

// Tries the cheapest source first: the map, the token already obtained in this session, a lookup
// that is still running, then the credential store, and only then a new token. The result is empty
// when the settings are destroyed during the lookup.
QCoro::Task<QString> StoreSettings::ensureAiBotApiToken()
{
    const QString key = QStringLiteral("ai_bot_api_token");
    const QString stored = m_values.value(key).trimmed();
    if (!stored.isEmpty())
        co_return stored;
    if (!m_generatedBotToken.isEmpty()) {
        // A reload read the settings before this session's token was saved.
        m_values.insert(key, m_generatedBotToken);
        co_return m_generatedBotToken;
    }
    if (m_botTokenSave.isRunning()) {
        // The first caller's lookup answers both. The future is held here, not read through the
        // settings, which may be gone when it finishes; a lookup cut short by that ends it with
        // no token.
        const QFuture<QString> running = m_botTokenSave;
        // Awaited as a void future because the lookup may finish without a result, and taking a
        // QString from it would then be invalid. The result count is checked before reading.
        co_await QFuture<void>(running); // rethrows the lookup's failure
        co_return running.resultCount() > 0 ? running.result() : QString();
    }

    auto promise = std::make_shared<QPromise<QString>>();
    // Published and started before the first co_await. A second call that arrives while this one
    // is suspended therefore finds it running and waits, instead of starting its own lookup and
    // perhaps making a different token.
    m_botTokenSave = promise->future();
    promise->start();
    QPointer<StoreSettings> self(this);
    QString token;
    try {
        // A token is made only when the credential store itself answers that it holds none. A
        // store that is locked or does not answer throws here, and nothing is generated, so a
        // token stored there is never overwritten.
        const std::optional<QString> held = co_await m_credentials.lookup(key);
        if (!self) {
            // Finishing without a result releases the waiting callers, who then get an empty
            // token.
            promise->finish();
            co_return QString();
        }
        if (held && !held->trimmed().isEmpty()) {
            token = held->trimmed();
        } else {
            token = PasswordHash::randomHex(32);
            // Saved before it is handed to anyone: if the write fails, the exception leaves this
            // function and neither the map nor the session keeps the token.
            co_await m_db.saveSetting(key, token);
        }
    } catch (...) {
        // Passes the same failure to the waiting callers. The finished promise no longer counts as
        // running and no session token was set, so the next call tries again.
        promise->setException(std::current_exception());
        promise->finish();
        throw;
    }
    promise->addResult(token);
    promise->finish();
    if (self) {
        // Kept apart from the map, so that a later replaceAll() with older values does not lose
        // it.
        m_generatedBotToken = token;
        m_values.insert(key, token);
    }
    co_return token;
}

// Runs when the credential store becomes available again. Only the keys it returned are replaced;
// other values in the map stay untouched.
QCoro::Task<void> StoreSettings::rereadSecrets()
{
    QPointer<StoreSettings> self(this);
    const QMap<QString, QString> secrets = co_await m_credentials.readAll(CredentialStore::secretKeys());
    if (!self)
        co_return;
    // Done before the token is ensured, so a bot token that was just read is found in the map and
    // no new one is looked up or made.
    for (auto it = secrets.cbegin(); it != secrets.cend(); ++it)
        m_values.insert(it.key(), it.value());
    try {
        co_await ensureAiBotApiToken();
    } catch (const std::exception& error) {
        // A failure here concerns only the bot token. It is logged, and the secrets read above are
        // still announced.
        qCWarning(lcStore()).noquote() << QStringLiteral("Error generating bot API token: ") + errorText(error);
    }
    if (!self)
        co_return;
    // The token may have entered the map through ensureAiBotApiToken() rather than through this
    // read, so its key is added when absent, without announcing it twice.
    QStringList keys = secrets.keys();
    if (!keys.contains(QStringLiteral("ai_bot_api_token")))
        keys << QStringLiteral("ai_bot_api_token");
    announceKeys(keys);
    Q_EMIT changed();
}

// ---- Savers ---------------------------------------------------------------------------------

// The map takes the values only once the write has stored them: a failed save leaves it as the
// file is.
QCoro::Task<bool> StoreSettings::saveBatch(QList<QPair<QString, QString>> values)
{
    // Checked before anything is written, so a save refused here changes neither the database nor
    // the map.
    if (m_desk.closed)
        throw DeskWritesRun::signedOutError();
    const QMap<QString, QString> rows = toMap(values);
    QPointer<StoreSettings> self(this);
    co_await m_db.saveMultipleSettings(rows);
    // The write has been done at this point, but the object is gone. False tells the saver to
    // return without touching members or emitting signals.
    if (!self)
        co_return false;
    for (const auto& [key, value] : values)
        m_values.insert(key, value);
    co_return true;
}

// Key and value are taken by value because the coroutine uses them again after the wait, when the
// caller's own strings may no longer exist.
QCoro::Task<void> StoreSettings::saveSetting(QString key, QString value)
{
    if (m_desk.closed)
        throw DeskWritesRun::signedOutError();
    QPointer<StoreSettings> self(this);
    co_await m_db.saveSetting(key, value);
    if (!self)
        co_return;
    m_values.insert(key, value);
    announceKeys({key});
    Q_EMIT changed();
}

QCoro::Task<void> StoreSettings::setThemeMode(QString mode)
{
    co_await saveSetting(QStringLiteral("theme_mode"), mode);
}

QCoro::Task<void> StoreSettings::setLanguage(QString language)
{
    co_await saveSetting(QStringLiteral("language"), language);
}

// Writes the whole group in one batch, including values that did not change, so every key of the
// group is announced. The other group savers work the same way.
QCoro::Task<void> StoreSettings::saveBillingSettings(BillingSettings v)
{
    const Values values{
        {QStringLiteral("invoice_type"), v.invoiceType},
        {QStringLiteral("invoice_prefix"), v.invoicePrefix},
        {QStringLiteral("invoice_start_number"), QString::number(v.invoiceStartNumber)},
        {QStringLiteral("invoice_current_number"), QString::number(v.invoiceCurrentNumber)},
        {QStringLiteral("invoice_control_start"), v.invoiceControlStart},
        {QStringLiteral("invoice_control_current"), v.invoiceControlCurrent},
        {QStringLiteral("invoice_tax_iva"), decimalText(v.invoiceTaxIva)},
        {QStringLiteral("invoice_tax_igtf"), decimalText(v.invoiceTaxIgtf)},
        {QStringLiteral("invoice_auto_apply_igtf"), flagText(v.invoiceAutoApplyIgtf)},
        {QStringLiteral("invoice_digital_provider"), v.invoiceDigitalProvider},
        {QStringLiteral("invoice_digital_api_url"), v.invoiceDigitalApiUrl},
        {QStringLiteral("invoice_digital_api_key"), v.invoiceDigitalApiKey},
        {QStringLiteral("invoice_digital_company_rif"), v.invoiceDigitalCompanyRif},
        {QStringLiteral("invoice_digital_branch"), v.invoiceDigitalBranch},
        {QStringLiteral("invoice_digital_env"), v.invoiceDigitalEnv},
        {QStringLiteral("invoice_seniat_resolution"), v.invoiceSeniatResolution},
        {QStringLiteral("invoice_footer_note"), v.invoiceFooterNote},
    };
    if (!co_await saveBatch(values))
        co_return;
    announceKeys(keysOf(values));
    Q_EMIT changed();
}

// Each payment method's details are stored whether or not its flag is on, so switching a method
// off does not by itself clear them.
QCoro::Task<void> StoreSettings::saveBankingSettings(BankingSettings v)
{
    const Values values{
        {QStringLiteral("bank_name"), v.bankName},
        {QStringLiteral("bank_account_type"), v.bankAccountType},
        {QStringLiteral("bank_account_number"), v.bankAccountNumber},
        {QStringLiteral("bank_account_holder"), v.bankAccountHolder},
        {QStringLiteral("bank_account_tax_id"), v.bankAccountTaxId},
        {QStringLiteral("bank_enable_transfer"), flagText(v.bankEnableTransfer)},
        {QStringLiteral("bank_pm_phone"), v.bankPmPhone},
        {QStringLiteral("bank_pm_bank"), v.bankPmBank},
        {QStringLiteral("bank_pm_tax_id"), v.bankPmTaxId},
        {QStringLiteral("bank_enable_pm"), flagText(v.bankEnablePm)},
        {QStringLiteral("bank_zelle_email"), v.bankZelleEmail},
        {QStringLiteral("bank_zelle_holder"), v.bankZelleHolder},
        {QStringLiteral("bank_enable_zelle"), flagText(v.bankEnableZelle)},
        {QStringLiteral("bank_int_name"), v.bankIntName},
        {QStringLiteral("bank_int_routing"), v.bankIntRouting},
        {QStringLiteral("bank_int_swift"), v.bankIntSwift},
        {QStringLiteral("bank_int_account_number"), v.bankIntAccountNumber},
        {QStringLiteral("bank_int_beneficiary"), v.bankIntBeneficiary},
        {QStringLiteral("bank_enable_int"), flagText(v.bankEnableInt)},
        {QStringLiteral("bank_binance_id"), v.bankBinanceId},
        {QStringLiteral("bank_enable_binance"), flagText(v.bankEnableBinance)},
        {QStringLiteral("bank_zinli_email"), v.bankZinliEmail},
        {QStringLiteral("bank_enable_zinli"), flagText(v.bankEnableZinli)},
        {QStringLiteral("bank_paypal_email"), v.bankPaypalEmail},
        {QStringLiteral("bank_enable_paypal"), flagText(v.bankEnablePaypal)},
        {QStringLiteral("bank_pos_name"), v.bankPosName},
        {QStringLiteral("bank_enable_pos"), flagText(v.bankEnablePos)},
        {QStringLiteral("bank_enable_cash_usd"), flagText(v.bankEnableCashUsd)},
        {QStringLiteral("bank_enable_cash_ves"), flagText(v.bankEnableCashVes)},
        {QStringLiteral("bank_show_on_vouchers"), flagText(v.bankShowOnVouchers)},
        {QStringLiteral("bank_instructions_note"), v.bankInstructionsNote},
    };
    if (!co_await saveBatch(values))
        co_return;
    announceKeys(keysOf(values));
    Q_EMIT changed();
}

// The sender name is stored even when empty. From then on smtpFromName() returns that text and no
// longer follows the property's name.
QCoro::Task<void> StoreSettings::saveSmtpSettings(SmtpSettings v)
{
    const Values values{
        {QStringLiteral("smtp_host"), v.host},
        {QStringLiteral("smtp_port"), v.port},
        {QStringLiteral("smtp_encryption"), v.encryption},
        {QStringLiteral("smtp_user"), v.user},
        {QStringLiteral("smtp_password"), v.password},
        {QStringLiteral("smtp_from_name"), v.fromName},
        {QStringLiteral("smtp_from_address"), v.fromAddress},
    };
    if (!co_await saveBatch(values))
        co_return;
    announceKeys(keysOf(values));
    Q_EMIT changed();
}

// Holds only the instance and the notification flags; the gateway's address and key are not part
// of this group.
QCoro::Task<void> StoreSettings::saveWhatsAppSettings(WhatsAppSettings v)
{
    const Values values{
        {QStringLiteral("whatsapp_instance"), v.instance},
        {QStringLiteral("whatsapp_notify_reservation"), flagText(v.notifyReservation)},
        {QStringLiteral("whatsapp_notify_checkin"), flagText(v.notifyCheckIn)},
        {QStringLiteral("whatsapp_notify_charges"), flagText(v.notifyCharges)},
        {QStringLiteral("whatsapp_notify_payment"), flagText(v.notifyPayment)},
    };
    if (!co_await saveBatch(values))
        co_return;
    announceKeys(keysOf(values));
    Q_EMIT changed();
}

// The bot token is not in this group, so saving the form leaves it alone. The agent's name is
// stored as given, which ends the default built from the property's name. The temperature keeps
// two decimals: 0.7 is stored as "0.70".
QCoro::Task<void> StoreSettings::saveAiAgentSettings(AiAgentSettings v)
{
    const Values values{
        {QStringLiteral("ai_agent_enabled"), flagText(v.agentEnabled)},
        {QStringLiteral("ai_agent_name"), v.agentName},
        {QStringLiteral("ai_agent_tone"), v.agentTone},
        {QStringLiteral("ai_agent_language"), v.agentLanguage},
        {QStringLiteral("ai_provider"), v.provider},
        {QStringLiteral("ai_model"), v.model},
        {QStringLiteral("ai_api_key"), v.apiKey},
        {QStringLiteral("ai_base_url"), v.baseUrl},
        {QStringLiteral("ai_system_prompt"), v.systemPrompt},
        {QStringLiteral("ai_business_rules"), v.businessRules},
        {QStringLiteral("ai_temperature"), decimalText(v.temperature)},
        {QStringLiteral("ai_reasoning_effort"), v.reasoningEffort},
        {QStringLiteral("ai_context_window_messages"), QString::number(v.contextWindowMessages)},
        {QStringLiteral("ai_max_tokens"), QString::number(v.maxTokens)},
        {QStringLiteral("ai_enable_web_search"), flagText(v.enableWebSearch)},
        {QStringLiteral("ai_enable_mcp_servers"), flagText(v.enableMcpServers)},
        {QStringLiteral("ai_mcp_server_config"), v.mcpServerConfig},
        {QStringLiteral("ai_enable_file_search"), flagText(v.enableFileSearch)},
        {QStringLiteral("ai_knowledge_files_notes"), v.knowledgeFilesNotes},
        {QStringLiteral("ai_inject_live_pms_context"), flagText(v.injectLivePmsContext)},
        {QStringLiteral("ai_exit_conditions_json"), exitConditionsJson(v.exitConditions)},
        {QStringLiteral("ai_enable_cloudflare_tunnel"), flagText(v.enableCloudflareTunnel)},
        {QStringLiteral("ai_cloudflare_tunnel_token"), v.cloudflareTunnelToken},
        {QStringLiteral("ai_enable_whatsapp_bot"), flagText(v.enableWhatsappBot)},
        {QStringLiteral("ai_enable_supply_suggestions"), flagText(v.enableSupplySuggestions)},
        {QStringLiteral("ai_enable_management_reports"), flagText(v.enableManagementReports)},
        {QStringLiteral("ai_enable_dynamic_pricing"), flagText(v.enableDynamicPricing)},
        {QStringLiteral("ai_enable_housekeeping_opt"), flagText(v.enableHousekeepingOptimization)},
        {QStringLiteral("ai_enable_credit_risk_alerts"), flagText(v.enableCreditRiskAlerts)},
    };
    if (!co_await saveBatch(values))
        co_return;
    announceKeys(keysOf(values));
    Q_EMIT changed();
}

// The FTP port arrives as a number and is stored as plain digits, such as "21", while the SMTP
// port is already text in its own group.
QCoro::Task<void> StoreSettings::saveBackupAdvancedSettings(BackupAdvancedSettings v)
{
    const Values values{
        {QStringLiteral("backup_destination_type"), v.destinationType},
        {QStringLiteral("backup_custom_path"), v.customPath},
        {QStringLiteral("ftp_host"), v.ftpHost},
        {QStringLiteral("ftp_port"), QString::number(v.ftpPort)},
        {QStringLiteral("ftp_user"), v.ftpUser},
        {QStringLiteral("ftp_password"), v.ftpPassword},
        {QStringLiteral("ftp_remote_dir"), v.ftpRemoteDir},
        {QStringLiteral("cloud_webhook_url"), v.cloudWebhookUrl},
    };
    if (!co_await saveBatch(values))
        co_return;
    announceKeys(keysOf(values));
    Q_EMIT changed();
}
