#include "providers/SettingsCatalog.h"

#include <QHash>

#include <stdexcept>

namespace SettingsCatalog {

namespace {

using K = Kind;

QList<Entry> buildEntries()
{
    const auto text = [](const char* key, const char* fallback) {
        return Entry{QString::fromLatin1(key), K::Text, QString::fromUtf8(fallback)};
    };
    const auto flag = [](const char* key, bool fallback) {
        return Entry{QString::fromLatin1(key), K::Flag, fallback ? QStringLiteral("true") : QStringLiteral("false")};
    };
    const auto integer = [](const char* key, int fallback) {
        return Entry{QString::fromLatin1(key), K::Integer, QString::number(fallback)};
    };
    const auto decimal = [](const char* key, const char* fallback) {
        return Entry{QString::fromLatin1(key), K::Decimal, QString::fromLatin1(fallback)};
    };

    return {
        // Property identity
        text("property_logo_path", ""),
        text("property_email", "reservas@example.com"),
        text("property_slogan", "Hospitalidad Impecable"),
        text("property_geo_region", ""),
        text("property_geo_coords", ""),
        text("property_rtn", ""),
        text("property_website", "https://www.example.com"),
        text("property_instagram", ""),
        text("property_check_in", "15:00"),
        text("property_check_out", "12:00"),
        // Appearance and currency
        text("theme_mode", "dark"),
        text("language", "es"),
        text("main_currency", "USD"),
        text("secondary_currency", "VES"),
        text("billing_currency", "VES"),
        text("exchange_rate_source", "manual"),
        text("exchange_rate_last_sync", ""),
        // Billing
        text("invoice_type", "ordinaria"),
        text("invoice_prefix", "FAC-"),
        integer("invoice_start_number", 1),
        integer("invoice_current_number", 1),
        text("invoice_control_start", "00-000001"),
        text("invoice_control_current", "00-000001"),
        decimal("invoice_tax_iva", "16.0"),
        decimal("invoice_tax_igtf", "3.0"),
        flag("invoice_auto_apply_igtf", true),
        text("invoice_digital_provider", "the_factory_hka"),
        text("invoice_digital_api_url", "https://api.thefactoryhka.com.ve/v1"),
        text("invoice_digital_api_key", ""),
        text("invoice_digital_company_rif", ""),
        text("invoice_digital_branch", "01"),
        text("invoice_digital_env", "sandbox"),
        text("invoice_seniat_resolution", "Providencia Administrativa SNAT/2014/00032"),
        text("invoice_footer_note", "Emitido conforme a la Providencia Administrativa SENIAT. Sin derecho a "
                                    "crédito fiscal si no cumple los requisitos de ley."),
        // Banking and payment methods
        text("bank_name", "Banesco Banco Universal"),
        text("bank_account_type", "Corriente"),
        text("bank_account_number", ""),
        text("bank_account_holder", ""),
        text("bank_account_tax_id", ""),
        flag("bank_enable_transfer", true),
        text("bank_pm_phone", ""),
        text("bank_pm_bank", "0134 - Banesco"),
        text("bank_pm_tax_id", ""),
        flag("bank_enable_pm", true),
        text("bank_zelle_email", ""),
        text("bank_zelle_holder", ""),
        flag("bank_enable_zelle", true),
        text("bank_int_name", ""),
        text("bank_int_routing", ""),
        text("bank_int_swift", ""),
        text("bank_int_account_number", ""),
        text("bank_int_beneficiary", ""),
        flag("bank_enable_int", false),
        text("bank_binance_id", ""),
        flag("bank_enable_binance", true),
        text("bank_zinli_email", ""),
        flag("bank_enable_zinli", false),
        text("bank_paypal_email", ""),
        flag("bank_enable_paypal", false),
        text("bank_pos_name", "Terminal POS Inalámbrico"),
        flag("bank_enable_pos", true),
        flag("bank_enable_cash_usd", true),
        flag("bank_enable_cash_ves", true),
        flag("bank_show_on_vouchers", true),
        text("bank_instructions_note",
             "Al realizar su pago por transferencia o Pago Móvil, favor enviar el comprobante o referencia al "
             "WhatsApp oficial de la tavelo para validar su reservación."),
        // Mail server
        text("smtp_host", "smtp.example.com"),
        text("smtp_port", "465"),
        text("smtp_encryption", "ssl"),
        text("smtp_user", "reservas@example.com"),
        text("smtp_password", ""),
        text("smtp_from_name", "Velmora Notificaciones"),
        text("smtp_from_address", "reservas@example.com"),
        // WhatsApp notices
        text("whatsapp_instance", "tavelo-brisolta"),
        flag("whatsapp_notify_reservation", true),
        flag("whatsapp_notify_checkin", true),
        flag("whatsapp_notify_charges", true),
        flag("whatsapp_notify_payment", true),
        // AI agent and bot bridge
        flag("ai_agent_enabled", true),
        text("ai_agent_name", "Conserje IA Velmora"),
        text("ai_agent_tone", "hospitalario"),
        text("ai_agent_language", "auto"),
        text("ai_provider", "deepseek"),
        text("ai_model", "deepseek-chat"),
        text("ai_api_key", ""),
        text("ai_base_url", ""),
        text("ai_system_prompt",
             "Eres el conserje y asistente virtual de {nombre_tavelo} ({eslogan_tavelo}), ubicada en "
             "{ubicacion_tavelo}. Atiende a los huéspedes con calidez, consulta nuestra disponibilidad real "
             "({habitaciones_disponibles}), informa nuestras tarifas ({temporadas_y_tarifas}) y planes "
             "({catalogo_planes}), y facilita los datos de pago ({datos_bancarios_pagos}) para concretar su "
             "reservación."),
        text("ai_business_rules",
             "• Horarios oficiales: {horarios_checkin_checkout}.\n"
             "• Para garantizar la reserva se solicita un abono mínimo del 50% y enviar el comprobante con número "
             "de referencia.\n"
             "• Todos los precios en divisas pueden pagarse en Bolívares a la tasa oficial del día "
             "({tasa_cambio_bcv})."),
        decimal("ai_temperature", "0.5"),
        text("ai_reasoning_effort", "low"),
        integer("ai_context_window_messages", 10),
        integer("ai_max_tokens", 600),
        flag("ai_enable_web_search", false),
        flag("ai_enable_mcp_servers", true),
        text("ai_mcp_server_config", "pms://localhost/live-inventory"),
        flag("ai_enable_file_search", true),
        text("ai_knowledge_files_notes",
             "Reglamento interno de la tavelo, menú de restaurante, catálogo de paseos en lancha y preguntas "
             "frecuentes (FAQ)."),
        flag("ai_inject_live_pms_context", true),
        text("ai_exit_conditions_json", ""),
        flag("ai_enable_cloudflare_tunnel", true),
        text("ai_cloudflare_tunnel_token", ""),
        flag("ai_enable_whatsapp_bot", true),
        flag("ai_enable_supply_suggestions", true),
        flag("ai_enable_management_reports", true),
        flag("ai_enable_dynamic_pricing", false),
        flag("ai_enable_housekeeping_opt", true),
        flag("ai_enable_credit_risk_alerts", true),
        text("ai_bot_api_token", ""),
        text("ai_detected_tunnel_url", ""),
        // Backup destination
        text("backup_destination_type", "local"),
        text("backup_custom_path", ""),
        text("ftp_host", ""),
        integer("ftp_port", 21),
        text("ftp_user", ""),
        text("ftp_password", ""),
        text("ftp_remote_dir", "/backups/velmora"),
        text("cloud_webhook_url", ""),
    };
}

} // namespace

const QList<Entry>& entries()
{
    static const QList<Entry> all = buildEntries();
    return all;
}

const Entry& entry(const QString& key)
{
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> byKey;
        const QList<Entry>& all = entries();
        for (qsizetype i = 0; i < all.size(); ++i)
            byKey.insert(all.at(i).key, i);
        return byKey;
    }();
    const auto it = index.constFind(key);
    if (it == index.cend())
        throw std::logic_error("setting without a catalogue entry: " + key.toStdString());
    return entries().at(*it);
}

const QList<AiExitCondition>& defaultExitConditions()
{
    static const QList<AiExitCondition> goals{
        {QStringLiteral("Cuando el cliente confirme fechas de estancia, habitación o plan deseado y envíe su "
                        "comprobante de pago o solicite formalizar la reserva."),
         QStringLiteral("nombre_completo, documento_identidad, telefono, fecha_checkin, fecha_checkout, habitacion, "
                        "plan, referencia_pago"),
         QStringLiteral("create_pre_reservation")},
        {QStringLiteral("Cuando el huésped solicite atención personalizada de un gerente, tenga un reclamo operativo "
                        "o consulte por eventos corporativos."),
         QStringLiteral("nombre_huesped, motivo_consulta, telefono_contacto"), QStringLiteral("handover_human")},
    };
    return goals;
}

} // namespace SettingsCatalog
