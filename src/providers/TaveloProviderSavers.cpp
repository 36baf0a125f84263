#include "providers/TaveloProvider.h"

#include <QPointer>

#include "clients/BackgroundSyncService.h"
#include "core/database/AppDatabase.h"
#include "core/database/Queries.h"
#include "models/Money.h"
#include "providers/DatabaseJob.h"

#include <nlohmann/json.hpp>

namespace {

using Values = QList<QPair<QString, QString>>;

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Decimals are stored with exactly two places: 16 -> "16.00", 0.5 -> "0.50".
QString decimalText(double value)
{
    return Money::format(value);
}

QString exitConditionsJson(const QList<AiExitCondition>& conditions)
{
    return AiExitCondition::encodeList(conditions);
}

QMap<QString, QString> toMap(const Values& values)
{
    QMap<QString, QString> map;
    for (const auto& [key, value] : values)
        map.insert(key, value);
    return map;
}

QStringList keysOf(const Values& values)
{
    QStringList keys;
    keys.reserve(values.size());
    for (const auto& [key, value] : values)
        keys << key;
    return keys;
}

} // namespace

QCoro::Task<bool> TaveloProvider::saveBatch(QList<QPair<QString, QString>> values)
{
    for (const auto& [key, value] : values)
        m_settings.insert(key, value);
    const QMap<QString, QString> rows = toMap(values);
    QPointer<TaveloProvider> self(this);
    co_await m_db.saveMultipleSettings(rows);
    co_return !self.isNull();
}

QCoro::Task<void> TaveloProvider::saveSetting(QString key, QString value)
{
    m_settings.insert(key, value);
    QPointer<TaveloProvider> self(this);
    co_await m_db.saveSetting(key, value);
    if (!self)
        co_return;
    announceSettings({key});
}

QCoro::Task<void> TaveloProvider::setThemeMode(QString mode)
{
    co_await saveSetting(QStringLiteral("theme_mode"), mode);
}

QCoro::Task<void> TaveloProvider::setLanguage(QString language)
{
    co_await saveSetting(QStringLiteral("language"), language);
}

QCoro::Task<void> TaveloProvider::updatePropertyDetails(PropertyDetails details)
{
    if (!m_property)
        co_return;
    PropertyChanges changes;
    changes.name = details.name;
    changes.taxId = details.taxId;
    changes.phone = details.phone;
    changes.address = details.address;
    changes.city = details.city;
    changes.state = details.state;
    changes.checkInTime = details.checkInTime;
    changes.checkOutTime = details.checkOutTime;
    const Property updated = m_property->copyWith(details.exchangeRate.value_or(m_property->exchangeRate), changes);
    m_property = updated;
    QPointer<TaveloProvider> self(this);
    auto write = databaseJob([updated](const QSqlDatabase& db) { return Queries::updateProperty(db, updated); });
    co_await write;
    if (!self)
        co_return;

    const Values values{
        {QStringLiteral("property_logo_path"), details.logoPath},
        {QStringLiteral("property_email"), details.email},
        {QStringLiteral("property_geo_coords"), details.geoCoords},
        {QStringLiteral("property_geo_region"), details.geoRegion},
        {QStringLiteral("property_website"), details.website},
        {QStringLiteral("property_instagram"), details.instagram},
        {QStringLiteral("property_rtn"), details.rtn},
        {QStringLiteral("property_slogan"), details.slogan},
        {QStringLiteral("property_check_in"), details.checkInTime},
        {QStringLiteral("property_check_out"), details.checkOutTime},
    };
    if (!co_await saveBatch(values))
        co_return;
    announceSettings(keysOf(values), {StoreList::Property});
}

QCoro::Task<void> TaveloProvider::saveBillingSettings(BillingSettings v)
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
    announceSettings(keysOf(values));
}

QCoro::Task<void> TaveloProvider::saveBankingSettings(BankingSettings v)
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
    announceSettings(keysOf(values));
}

QCoro::Task<void> TaveloProvider::saveSmtpSettings(SmtpSettings v)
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
    announceSettings(keysOf(values));
}

QCoro::Task<void> TaveloProvider::saveWhatsAppSettings(WhatsAppSettings v)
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
    announceSettings(keysOf(values));
}

QCoro::Task<void> TaveloProvider::saveAiAgentSettings(AiAgentSettings v)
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
    announceSettings(keysOf(values));
}

QCoro::Task<void> TaveloProvider::saveBackupSettings(QString frequency, bool backupOnLogout)
{
    m_backupOnLogout = backupOnLogout;
    m_backupFrequency = frequency;
    const QString onLogout = backupOnLogout ? QStringLiteral("1") : QStringLiteral("0");
    const QMap<QString, QString> values{
        {QStringLiteral("backup_on_logout"), onLogout},
        {QStringLiteral("backup_frequency"), frequency},
    };
    QPointer<TaveloProvider> self(this);
    co_await m_db.saveMultipleSettings(values);
    if (!self)
        co_return;
    m_settings.insert(QStringLiteral("backup_on_logout"), onLogout);
    m_settings.insert(QStringLiteral("backup_frequency"), frequency);
    startPeriodicBackupTimer();
    announceSettings(values.keys());
}

QCoro::Task<void> TaveloProvider::saveBackupAdvancedSettings(BackupAdvancedSettings v)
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
    announceSettings(keysOf(values));
}

QCoro::Task<void> TaveloProvider::updateDetectedTunnelUrl(QString url)
{
    m_settings.insert(QStringLiteral("ai_detected_tunnel_url"), url);
    QPointer<TaveloProvider> self(this);
    co_await m_db.saveSetting(QStringLiteral("ai_detected_tunnel_url"), url);
    if (m_peers.sync)
        m_peers.sync->syncNow();
    if (!self)
        co_return;
    announceSettings({QStringLiteral("ai_detected_tunnel_url")});
}
