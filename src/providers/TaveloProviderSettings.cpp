/*
 * Turns settings held as text into the typed values the rest of the program asks for. A plain
 * getter passes its key to one of four readers, for text, flags, integers or decimals, and the
 * last three build on the text reader, which falls back to the catalog's default. The derived
 * getters further up combine settings with the loaded property, the messaging gateway or values
 * held only in memory. Nothing here caches a result or writes anything, so a changed setting shows
 * up on the next call.
 */
#include "providers/TaveloProvider.h"

#include "clients/EvolutionService.h"
#include "providers/SettingsCatalog.h"

#include <nlohmann/json.hpp>

// Every getter reads the settings map and applies the key's default only when the key is
// absent: a stored empty text stays empty.

QString TaveloProvider::textSetting(const char* key) const
{
    // The map and the catalog are both looked up by QString, so the key is converted once; keys
    // must stay within Latin-1.
    const QString name = QString::fromLatin1(key);
    const auto it = m_settings.constFind(name);
    return it != m_settings.cend() ? *it : SettingsCatalog::entry(name).defaultText;
}

// Only the exact lowercase text "true" counts as on. "True", "1" and an empty text all read as
// false, so whatever stores a flag has to write that spelling.
bool TaveloProvider::flagSetting(const char* key) const
{
    return textSetting(key) == QLatin1String("true");
}

// Unlike text, a stored value that is not a whole number gives way to the default: "", "12.5" and
// "abc" all fail to parse and yield the catalog's number. If the default is not numeric either,
// the result is 0.
int TaveloProvider::intSetting(const char* key) const
{
    bool ok = false;
    const int value = textSetting(key).toInt(&ok);
    return ok ? value : SettingsCatalog::entry(QString::fromLatin1(key)).defaultText.toInt();
}

double TaveloProvider::decimalSetting(const char* key) const
{
    bool ok = false;
    const double value = textSetting(key).toDouble(&ok);
    return ok ? value : SettingsCatalog::entry(QString::fromLatin1(key)).defaultText.toDouble();
}

// ---- Derived getters ------------------------------------------------------------------------

QString TaveloProvider::propertyCheckInTime() const
{
    // The property row wins over the setting, but a blank time in the row counts as not set. The
    // setting is reached when no property is loaded or its time is empty.
    if (m_property && !m_property->checkInTime.isEmpty())
        return m_property->checkInTime;
    return textSetting("property_check_in");
}

// Same order as for check-in: a time in the property row first, then the setting, then the
// catalog's default.
QString TaveloProvider::propertyCheckOutTime() const
{
    if (m_property && !m_property->checkOutTime.isEmpty())
        return m_property->checkOutTime;
    return textSetting("property_check_out");
}

ThemeMode TaveloProvider::themeMode() const
{
    const QString mode = themeModeString();
    if (mode == QLatin1String("light"))
        return ThemeMode::Light;
    if (mode == QLatin1String("system"))
        return ThemeMode::System;
    // Dark is also the answer for an unrecognised text, including an empty one or "Light" with a
    // capital, since the comparisons are case-sensitive.
    return ThemeMode::Dark;
}

// Looks in the map directly instead of using textSetting, because the default depends on the
// loaded property and cannot come from the catalog. A stored name is returned even when empty;
// with no stored name, a property called "Sol" gives "Conserje IA Sol".
QString TaveloProvider::aiAgentName() const
{
    const auto it = m_settings.constFind(QStringLiteral("ai_agent_name"));
    if (it != m_settings.cend())
        return *it;
    return QStringLiteral("Conserje IA ") + (m_property ? m_property->name : QStringLiteral("Velmora"));
}

// Three sources in order: the stored setting, even if empty, then a non-empty property name, then
// the catalog's default. Calling textSetting first would return that default and hide the property
// name.
QString TaveloProvider::smtpFromName() const
{
    const auto it = m_settings.constFind(QStringLiteral("smtp_from_name"));
    if (it != m_settings.cend())
        return *it;
    if (m_property && !m_property->name.isEmpty())
        return m_property->name;
    return textSetting("smtp_from_name");
}

// The address comes from the gateway object, not from the settings map, and is an empty string
// while no gateway is attached.
QString TaveloProvider::whatsappApiUrl() const
{
    return m_peers.gateway ? m_peers.gateway->baseUrl() : QString();
}

QString TaveloProvider::whatsappApiKey() const
{
    return m_peers.gateway ? m_peers.gateway->apiKey() : QString();
}

QList<AiExitCondition> TaveloProvider::aiExitConditions() const
{
    // The default list is used when decoding yields no value at all; a list that decodes
    // successfully is returned as it is. A missing key reaches the decoder as an empty string, not
    // as a catalog default.
    return AiExitCondition::decodeList(m_settings.value(QStringLiteral("ai_exit_conditions_json")))
        .value_or(SettingsCatalog::defaultExitConditions());
}

QString TaveloProvider::aiBotApiToken() const
{
    // Here a stored blank counts as unset: "  " trims to nothing, so the generated token is
    // returned. Surrounding spaces are also stripped from a real token.
    const QString stored = m_settings.value(QStringLiteral("ai_bot_api_token")).trimmed();
    return stored.isEmpty() ? m_generatedBotToken : stored;
}

// A live URL hides the saved one, so saving a new URL through updateDetectedTunnelUrl does not
// change this result until the live value is empty.
QString TaveloProvider::aiDetectedTunnelUrl() const
{
    if (!m_liveTunnelUrl.isEmpty())
        return m_liveTunnelUrl;
    return textSetting("ai_detected_tunnel_url");
}

// ---- Plain getters --------------------------------------------------------------------------

QString TaveloProvider::propertyLogoPath() const
{
    return textSetting("property_logo_path");
}

// Read from the settings and not from the property row; updatePropertyDetails writes it there
// along with the other contact and location texts.
QString TaveloProvider::propertyEmail() const
{
    return textSetting("property_email");
}

QString TaveloProvider::propertySlogan() const
{
    return textSetting("property_slogan");
}

QString TaveloProvider::propertyGeoRegion() const
{
    return textSetting("property_geo_region");
}

QString TaveloProvider::propertyGeoCoords() const
{
    return textSetting("property_geo_coords");
}

QString TaveloProvider::propertyRtn() const
{
    return textSetting("property_rtn");
}

QString TaveloProvider::propertyWebsite() const
{
    return textSetting("property_website");
}

QString TaveloProvider::propertyInstagram() const
{
    return textSetting("property_instagram");
}

// The raw stored text, which may be something other than the modes themeMode recognises.
QString TaveloProvider::themeModeString() const
{
    return textSetting("theme_mode");
}

QString TaveloProvider::language() const
{
    return textSetting("language");
}

QString TaveloProvider::mainCurrency() const
{
    return textSetting("main_currency");
}

QString TaveloProvider::secondaryCurrency() const
{
    return textSetting("secondary_currency");
}

QString TaveloProvider::billingCurrency() const
{
    return textSetting("billing_currency");
}

QString TaveloProvider::exchangeRateSource() const
{
    return textSetting("exchange_rate_source");
}

QString TaveloProvider::exchangeRateLastSync() const
{
    return textSetting("exchange_rate_last_sync");
}

QString TaveloProvider::invoiceType() const
{
    return textSetting("invoice_type");
}

QString TaveloProvider::invoicePrefix() const
{
    return textSetting("invoice_prefix");
}

// Text that is not a whole number gives the catalog's start number, not 0.
int TaveloProvider::invoiceStartNumber() const
{
    return intSetting("invoice_start_number");
}

int TaveloProvider::invoiceCurrentNumber() const
{
    return intSetting("invoice_current_number");
}

// Kept as text, unlike the invoice numbers above, so leading zeros and separators survive:
// "00-000123" comes back unchanged.
QString TaveloProvider::invoiceControlStartNumber() const
{
    return textSetting("invoice_control_start");
}

QString TaveloProvider::invoiceControlCurrentNumber() const
{
    return textSetting("invoice_control_current");
}

// Returned on the scale it was stored in, with no conversion between percent and fraction. The
// text needs a decimal point.
double TaveloProvider::invoiceTaxRateIva() const
{
    return decimalSetting("invoice_tax_iva");
}

double TaveloProvider::invoiceTaxRateIgtf() const
{
    return decimalSetting("invoice_tax_igtf");
}

// Independent of the rate: turning this off leaves invoiceTaxRateIgtf returning its value, so a
// caller has to look at both.
bool TaveloProvider::invoiceAutoApplyIgtf() const
{
    return flagSetting("invoice_auto_apply_igtf");
}

QString TaveloProvider::invoiceDigitalProvider() const
{
    return textSetting("invoice_digital_provider");
}

QString TaveloProvider::invoiceDigitalApiUrl() const
{
    return textSetting("invoice_digital_api_url");
}

QString TaveloProvider::invoiceDigitalApiKey() const
{
    return textSetting("invoice_digital_api_key");
}

QString TaveloProvider::invoiceDigitalCompanyRif() const
{
    return textSetting("invoice_digital_company_rif");
}

QString TaveloProvider::invoiceDigitalBranch() const
{
    return textSetting("invoice_digital_branch");
}

// The key ends in "env", not in the full word. Keys are matched exactly, so changing one here
// would make values already saved under it unreachable.
QString TaveloProvider::invoiceDigitalEnvironment() const
{
    return textSetting("invoice_digital_env");
}

QString TaveloProvider::invoiceSeniatResolution() const
{
    return textSetting("invoice_seniat_resolution");
}

QString TaveloProvider::invoiceFooterNote() const
{
    return textSetting("invoice_footer_note");
}

QString TaveloProvider::bankName() const
{
    return textSetting("bank_name");
}

QString TaveloProvider::bankAccountType() const
{
    return textSetting("bank_account_type");
}

// Text and not a number, since an account number may start with zeros or be too long for an int.
QString TaveloProvider::bankAccountNumber() const
{
    return textSetting("bank_account_number");
}

QString TaveloProvider::bankAccountHolder() const
{
    return textSetting("bank_account_holder");
}

QString TaveloProvider::bankAccountTaxId() const
{
    return textSetting("bank_account_tax_id");
}

// The enable flags do not blank the details of their payment method. The account getters still
// return their text when this is false, so callers must test the flag themselves.
bool TaveloProvider::bankEnableTransfer() const
{
    return flagSetting("bank_enable_transfer");
}

QString TaveloProvider::bankPmPhone() const
{
    return textSetting("bank_pm_phone");
}

QString TaveloProvider::bankPmBank() const
{
    return textSetting("bank_pm_bank");
}

QString TaveloProvider::bankPmTaxId() const
{
    return textSetting("bank_pm_tax_id");
}

bool TaveloProvider::bankEnablePm() const
{
    return flagSetting("bank_enable_pm");
}

QString TaveloProvider::bankZelleEmail() const
{
    return textSetting("bank_zelle_email");
}

QString TaveloProvider::bankZelleHolder() const
{
    return textSetting("bank_zelle_holder");
}

bool TaveloProvider::bankEnableZelle() const
{
    return flagSetting("bank_enable_zelle");
}

QString TaveloProvider::bankIntName() const
{
    return textSetting("bank_int_name");
}

QString TaveloProvider::bankIntRouting() const
{
    return textSetting("bank_int_routing");
}

QString TaveloProvider::bankIntSwift() const
{
    return textSetting("bank_int_swift");
}

QString TaveloProvider::bankIntAccountNumber() const
{
    return textSetting("bank_int_account_number");
}

QString TaveloProvider::bankIntBeneficiary() const
{
    return textSetting("bank_int_beneficiary");
}

bool TaveloProvider::bankEnableInt() const
{
    return flagSetting("bank_enable_int");
}

QString TaveloProvider::bankBinanceId() const
{
    return textSetting("bank_binance_id");
}

bool TaveloProvider::bankEnableBinance() const
{
    return flagSetting("bank_enable_binance");
}

QString TaveloProvider::bankZinliEmail() const
{
    return textSetting("bank_zinli_email");
}

bool TaveloProvider::bankEnableZinli() const
{
    return flagSetting("bank_enable_zinli");
}

QString TaveloProvider::bankPaypalEmail() const
{
    return textSetting("bank_paypal_email");
}

bool TaveloProvider::bankEnablePaypal() const
{
    return flagSetting("bank_enable_paypal");
}

QString TaveloProvider::bankPosName() const
{
    return textSetting("bank_pos_name");
}

bool TaveloProvider::bankEnablePos() const
{
    return flagSetting("bank_enable_pos");
}

bool TaveloProvider::bankEnableCashUsd() const
{
    return flagSetting("bank_enable_cash_usd");
}

bool TaveloProvider::bankEnableCashVes() const
{
    return flagSetting("bank_enable_cash_ves");
}

bool TaveloProvider::bankShowOnVouchers() const
{
    return flagSetting("bank_show_on_vouchers");
}

QString TaveloProvider::bankInstructionsNote() const
{
    return textSetting("bank_instructions_note");
}

QString TaveloProvider::smtpHost() const
{
    return textSetting("smtp_host");
}

// Text, while ftpPort is an int. A caller that converts it must handle an empty or non-numeric
// value, because the numeric fallback of intSetting does not apply here.
QString TaveloProvider::smtpPort() const
{
    return textSetting("smtp_port");
}

QString TaveloProvider::smtpEncryption() const
{
    return textSetting("smtp_encryption");
}

QString TaveloProvider::smtpUser() const
{
    return textSetting("smtp_user");
}

// Returned without trimming, so spaces at either end stay part of the password.
QString TaveloProvider::smtpPassword() const
{
    return textSetting("smtp_password");
}

QString TaveloProvider::smtpFromAddress() const
{
    return textSetting("smtp_from_address");
}

// This comes from the settings while the URL and key come from the gateway, so it can be filled in
// when those two are empty.
QString TaveloProvider::whatsappInstance() const
{
    return textSetting("whatsapp_instance");
}

bool TaveloProvider::whatsappNotifyReservation() const
{
    return flagSetting("whatsapp_notify_reservation");
}

// The key spells "checkin" as one word, unlike the property's "check_in" keys.
bool TaveloProvider::whatsappNotifyCheckIn() const
{
    return flagSetting("whatsapp_notify_checkin");
}

bool TaveloProvider::whatsappNotifyCharges() const
{
    return flagSetting("whatsapp_notify_charges");
}

bool TaveloProvider::whatsappNotifyPayment() const
{
    return flagSetting("whatsapp_notify_payment");
}

// The other AI flags do not consult this one; each reads its own key and can be true while the
// agent is off.
bool TaveloProvider::aiAgentEnabled() const
{
    return flagSetting("ai_agent_enabled");
}

QString TaveloProvider::aiAgentTone() const
{
    return textSetting("ai_agent_tone");
}

QString TaveloProvider::aiAgentLanguage() const
{
    return textSetting("ai_agent_language");
}

QString TaveloProvider::aiProvider() const
{
    return textSetting("ai_provider");
}

QString TaveloProvider::aiModel() const
{
    return textSetting("ai_model");
}

QString TaveloProvider::aiApiKey() const
{
    return textSetting("ai_api_key");
}

QString TaveloProvider::aiBaseUrl() const
{
    return textSetting("ai_base_url");
}

QString TaveloProvider::aiSystemPrompt() const
{
    return textSetting("ai_system_prompt");
}

QString TaveloProvider::aiBusinessRules() const
{
    return textSetting("ai_business_rules");
}

// A stored "0" parses and is returned as 0.0; the default replaces only text that is not a number.
// The value is not clamped.
double TaveloProvider::aiTemperature() const
{
    return decimalSetting("ai_temperature");
}

QString TaveloProvider::aiReasoningEffort() const
{
    return textSetting("ai_reasoning_effort");
}

// Passed on as stored, so 0 or a negative number reaches the caller.
int TaveloProvider::aiContextWindowMessages() const
{
    return intSetting("ai_context_window_messages");
}

int TaveloProvider::aiMaxTokens() const
{
    return intSetting("ai_max_tokens");
}

bool TaveloProvider::aiEnableWebSearch() const
{
    return flagSetting("ai_enable_web_search");
}

bool TaveloProvider::aiEnableMcpServers() const
{
    return flagSetting("ai_enable_mcp_servers");
}

// Plain text that is not parsed here, in contrast to aiExitConditions, which decodes its stored
// value.
QString TaveloProvider::aiMcpServerConfig() const
{
    return textSetting("ai_mcp_server_config");
}

bool TaveloProvider::aiEnableFileSearch() const
{
    return flagSetting("ai_enable_file_search");
}

QString TaveloProvider::aiKnowledgeFilesNotes() const
{
    return textSetting("ai_knowledge_files_notes");
}

bool TaveloProvider::aiInjectLivePmsContext() const
{
    return flagSetting("ai_inject_live_pms_context");
}

bool TaveloProvider::aiEnableCloudflareTunnel() const
{
    return flagSetting("ai_enable_cloudflare_tunnel");
}

QString TaveloProvider::aiCloudflareTunnelToken() const
{
    return textSetting("ai_cloudflare_tunnel_token");
}

bool TaveloProvider::aiEnableWhatsappBot() const
{
    return flagSetting("ai_enable_whatsapp_bot");
}

bool TaveloProvider::aiEnableSupplySuggestions() const
{
    return flagSetting("ai_enable_supply_suggestions");
}

bool TaveloProvider::aiEnableManagementReports() const
{
    return flagSetting("ai_enable_management_reports");
}

bool TaveloProvider::aiEnableDynamicPricing() const
{
    return flagSetting("ai_enable_dynamic_pricing");
}

// The key is shortened to "opt", so searching for the method's full name will not find the stored
// setting.
bool TaveloProvider::aiEnableHousekeepingOptimization() const
{
    return flagSetting("ai_enable_housekeeping_opt");
}

bool TaveloProvider::aiEnableCreditRiskAlerts() const
{
    return flagSetting("ai_enable_credit_risk_alerts");
}

QString TaveloProvider::backupDestinationType() const
{
    return textSetting("backup_destination_type");
}

// Returned whatever the destination type is; the caller decides from backupDestinationType whether
// it applies.
QString TaveloProvider::backupCustomPath() const
{
    return textSetting("backup_custom_path");
}

QString TaveloProvider::ftpHost() const
{
    return textSetting("ftp_host");
}

// Any whole number that fits an int is accepted, without a check against the valid port range;
// other text gives the catalog's port.
int TaveloProvider::ftpPort() const
{
    return intSetting("ftp_port");
}

QString TaveloProvider::ftpUser() const
{
    return textSetting("ftp_user");
}

QString TaveloProvider::ftpPassword() const
{
    return textSetting("ftp_password");
}

QString TaveloProvider::ftpRemoteDir() const
{
    return textSetting("ftp_remote_dir");
}

QString TaveloProvider::cloudWebhookUrl() const
{
    return textSetting("cloud_webhook_url");
}
