#pragma once

#include "clients/AiExitCondition.h"
#include "providers/AiPromptOverrides.h"
#include "providers/SettingsForms.h"

#include <QList>
#include <QString>

#include <optional>

class TaveloProvider;

// The tabs of the settings console, in their order; each saves only its own fields.
enum class SettingsTab { Identity, Appearance, Billing, Banking, Smtp, WhatsApp, AiAgent, Backup };

// The unsaved edits of every tab of the settings console. Seeded once from the store when the
// console opens; each tab writes its own fields back through one store saver. Kept apart from
// the widgets so the rules can be checked without rendering.
struct SettingsEditState {
    // Identity
    QString name, taxId, phone, address, city, state;
    QString email, slogan, geoRegion, geoCoords, rtn, website, instagram;
    QString checkInTime, checkOutTime;
    QString logoPath;

    // Appearance and currency
    QString rateText;
    QString mainCurrency, secondaryCurrency, billingCurrency;

    // Billing
    QString invoiceType;
    QString invoicePrefix, invoiceStartText, invoiceCurrentText;
    QString invoiceControlStart, invoiceControlCurrent;
    QString invoiceIvaText, invoiceIgtfText;
    bool invoiceAutoApplyIgtf = true;
    QString invoiceDigitalProvider, invoiceDigitalApiUrl, invoiceDigitalApiKey;
    QString invoiceDigitalCompanyRif, invoiceDigitalBranch, invoiceDigitalEnvironment;
    QString invoiceSeniatResolution, invoiceFooterNote;

    // Banking
    BankingSettings bank;

    // SMTP
    SmtpSettings smtp;

    // WhatsApp
    WhatsAppSettings whatsapp;

    // AI agent
    AiAgentSettings ai;
    QString aiContextWindowText, aiMaxTokensText;

    // Backups
    bool backupOnLogout = true;
    QString backupFrequency;
    QString backupDestinationType, backupCustomPath;
    QString ftpHost, ftpPortText, ftpUser, ftpPassword, ftpRemoteDir;
    QString cloudWebhookUrl;

    static SettingsEditState seed(const TaveloProvider& store);

    // True when a field of `tab` holds what its save would store differently from `other` (texts
    // compared as the save trims them, numbers as it reads them).
    bool differsIn(SettingsTab tab, const SettingsEditState& other) const;
    // Puts the fields of `tab` back to those of `from`; the other tabs keep their edits.
    void revert(SettingsTab tab, const SettingsEditState& from);

    // The identity save's values, texts trimmed. The rate is none: the store keeps the property's
    // current rate, which only the appearance tab's save changes.
    PropertyDetails propertyDetails() const;
    // The rate field read within NumberText::exchangeRate(), or none.
    std::optional<double> rateValue() const;

    // Billing: the message under a field that fails its check, or empty.
    static QString wholeNumberError(const QString& text);
    static QString decimalError(const QString& text);
    // The message for a number setting's text that reads as a number outside the setting's
    // domain (ValueDomains), or empty.
    static QString domainError(const QString& text, const QString& key);
    // A billing number field: its form's check, then its domain's.
    static QString billingFieldError(const QString& text, const QString& key);
    BillingSettings billingSettings() const;

    // Banking: every text trimmed, flags as they are.
    BankingSettings bankingSettings() const;

    // SMTP: every text trimmed, the encryption as chosen.
    SmtpSettings smtpSettings() const;

    // WhatsApp: the instance name trimmed, switches as they are.
    WhatsAppSettings whatsAppSettings() const;

    // AI agent. A provider choice takes that provider's first model.
    void chooseAiProvider(const QString& provider);
    // The MCP switch moves the live-data injection with it.
    void setAiMcpEnabled(bool on);
    // The values the agent's save stores: texts trimmed, the context size and the answer length
    // read as whole numbers (10 and 600 when they are not).
    AiAgentSettings aiAgentSettings() const;
    // The unsaved fields that the prompt preview and the agent test compile into the prompt.
    AiPromptOverrides aiPromptOverrides() const;
    // The answer length of the agent test: the field as a whole number, 300 when it is not.
    int aiTestMaxTokens() const;
};

// Digital-invoicing providers of the billing tab, in the order of their drop-down.
struct InvoiceProvider {
    QString id;
    QString label;
    QString diagnosisName;
    QString defaultApiUrl; // empty: choosing it never fills the address field
};
const QList<InvoiceProvider>& invoiceProviders();
// The name that the diagnosis shows for a provider id ("Imprenta Digital" for unknown ids).
QString invoiceProviderDiagnosisName(const QString& id);

// The local check of the digital-invoicing parameters: no request is sent anywhere.
struct InvoiceDiagnosis {
    bool complete = false;
    QString title;
    QStringList lines;
    QString verdict;
};
InvoiceDiagnosis diagnoseDigitalInvoicing(const SettingsEditState& state);
