#pragma once

#include "clients/AiExitCondition.h"

#include <QList>
#include <QString>
#include <optional>

// The values that one tab of the settings console hands to the store's savers in one call.
// Texts are stored as given (the console trims its own fields).

struct PropertyDetails {
    QString address;
    QString checkInTime;
    QString checkOutTime;
    QString city;
    QString email;
    // None keeps the property's current rate (the console's field did not parse).
    std::optional<double> exchangeRate;
    QString geoCoords;
    QString geoRegion;
    QString instagram;
    QString logoPath;
    QString name;
    QString phone;
    QString rtn;
    QString slogan;
    QString state;
    QString taxId;
    QString website;

    bool operator==(const PropertyDetails&) const = default;
};

struct BillingSettings {
    QString invoiceType;
    QString invoicePrefix;
    int invoiceStartNumber = 1;
    int invoiceCurrentNumber = 1;
    QString invoiceControlStart;
    QString invoiceControlCurrent;
    double invoiceTaxIva = 16.0;
    double invoiceTaxIgtf = 3.0;
    bool invoiceAutoApplyIgtf = true;
    QString invoiceDigitalProvider;
    QString invoiceDigitalApiUrl;
    QString invoiceDigitalApiKey;
    QString invoiceDigitalCompanyRif;
    QString invoiceDigitalBranch;
    QString invoiceDigitalEnv;
    QString invoiceSeniatResolution;
    QString invoiceFooterNote;

    bool operator==(const BillingSettings&) const = default;
};

struct BankingSettings {
    QString bankName;
    QString bankAccountType;
    QString bankAccountNumber;
    QString bankAccountHolder;
    QString bankAccountTaxId;
    bool bankEnableTransfer = true;
    QString bankPmPhone;
    QString bankPmBank;
    QString bankPmTaxId;
    bool bankEnablePm = true;
    QString bankZelleEmail;
    QString bankZelleHolder;
    bool bankEnableZelle = true;
    QString bankIntName;
    QString bankIntRouting;
    QString bankIntSwift;
    QString bankIntAccountNumber;
    QString bankIntBeneficiary;
    bool bankEnableInt = false;
    QString bankBinanceId;
    bool bankEnableBinance = true;
    QString bankZinliEmail;
    bool bankEnableZinli = false;
    QString bankPaypalEmail;
    bool bankEnablePaypal = false;
    QString bankPosName;
    bool bankEnablePos = true;
    bool bankEnableCashUsd = true;
    bool bankEnableCashVes = true;
    bool bankShowOnVouchers = true;
    QString bankInstructionsNote;

    bool operator==(const BankingSettings&) const = default;
};

struct SmtpSettings {
    QString encryption;
    QString fromAddress;
    QString fromName;
    QString host;
    QString password;
    QString port;
    QString user;

    bool operator==(const SmtpSettings&) const = default;
};

struct WhatsAppSettings {
    QString instance;
    bool notifyCharges = true;
    bool notifyCheckIn = true;
    bool notifyPayment = true;
    bool notifyReservation = true;

    bool operator==(const WhatsAppSettings&) const = default;
};

struct AiAgentSettings {
    bool agentEnabled = true;
    QString agentName;
    QString agentTone;
    QString agentLanguage;
    QString provider;
    QString model;
    QString apiKey;
    QString baseUrl;
    QString systemPrompt;
    QString businessRules;
    double temperature = 0.5;
    QString reasoningEffort;
    int contextWindowMessages = 10;
    int maxTokens = 600;
    bool enableWebSearch = false;
    bool enableMcpServers = true;
    QString mcpServerConfig;
    bool enableFileSearch = true;
    QString knowledgeFilesNotes;
    bool injectLivePmsContext = true;
    QList<AiExitCondition> exitConditions;
    bool enableCloudflareTunnel = true;
    QString cloudflareTunnelToken;
    bool enableWhatsappBot = true;
    bool enableSupplySuggestions = true;
    bool enableManagementReports = true;
    bool enableDynamicPricing = false;
    bool enableHousekeepingOptimization = true;
    bool enableCreditRiskAlerts = true;

    bool operator==(const AiAgentSettings&) const = default;
};

struct BackupAdvancedSettings {
    QString cloudWebhookUrl;
    QString customPath;
    QString destinationType;
    QString ftpHost;
    QString ftpPassword;
    int ftpPort = 21;
    QString ftpRemoteDir;
    QString ftpUser;

    bool operator==(const BackupAdvancedSettings&) const = default;
};
