#include "providers/SettingsEditState.h"

#include "models/NumberText.h"
#include "models/ValueDomains.h"
#include "providers/AgentConsoleRules.h"
#include "providers/TaveloProvider.h"

#include <cmath>

namespace {

QString decimal2(double value)
{
    return QString::number(value, 'f', 2);
}

QString orFallback(const QString& value, const QString& fallback)
{
    return value.isEmpty() ? fallback : value;
}

BankingSettings trimmed(BankingSettings b)
{
    for (QString* text : {&b.bankName, &b.bankAccountNumber, &b.bankAccountHolder, &b.bankAccountTaxId, &b.bankPmPhone,
                          &b.bankPmBank, &b.bankPmTaxId, &b.bankZelleEmail, &b.bankZelleHolder, &b.bankIntName,
                          &b.bankIntRouting, &b.bankIntSwift, &b.bankIntAccountNumber, &b.bankIntBeneficiary,
                          &b.bankBinanceId, &b.bankZinliEmail, &b.bankPaypalEmail, &b.bankPosName,
                          &b.bankInstructionsNote})
        *text = text->trimmed();
    return b;
}

// The property record, its extra texts, the rate and the currencies.
void seedIdentity(SettingsEditState& s, const std::optional<Property>& record, const StoreSettings& settings)
{
    if (record) {
        s.name = record->name;
        s.taxId = record->taxId;
        s.phone = record->phone;
        s.address = record->address;
        s.city = record->city;
        s.state = record->state;
    }
    s.email = settings.propertyEmail();
    s.slogan = settings.propertySlogan();
    s.geoRegion = settings.propertyGeoRegion();
    s.geoCoords = settings.propertyGeoCoords();
    s.rtn = settings.propertyRtn();
    s.website = settings.propertyWebsite();
    s.instagram = settings.propertyInstagram();
    s.checkInTime = settings.propertyCheckInTime();
    s.checkOutTime = settings.propertyCheckOutTime();
    s.logoPath = settings.propertyLogoPath();

    s.rateText = decimal2(record ? record->exchangeRate : 42.5);
    s.mainCurrency = settings.mainCurrency();
    s.secondaryCurrency = settings.secondaryCurrency();
    s.billingCurrency = settings.billingCurrency();
}

void seedBilling(SettingsEditState& s, const StoreSettings& settings, const QString& recordTaxId)
{
    s.invoiceType = settings.invoiceType();
    s.invoicePrefix = settings.invoicePrefix();
    s.invoiceStartText = QString::number(settings.invoiceStartNumber());
    s.invoiceCurrentText = QString::number(settings.invoiceCurrentNumber());
    s.invoiceControlStart = settings.invoiceControlStartNumber();
    s.invoiceControlCurrent = settings.invoiceControlCurrentNumber();
    s.invoiceIvaText = decimal2(settings.invoiceTaxRateIva());
    s.invoiceIgtfText = decimal2(settings.invoiceTaxRateIgtf());
    s.invoiceAutoApplyIgtf = settings.invoiceAutoApplyIgtf();
    s.invoiceDigitalProvider = settings.invoiceDigitalProvider();
    s.invoiceDigitalApiUrl = settings.invoiceDigitalApiUrl();
    s.invoiceDigitalApiKey = settings.invoiceDigitalApiKey();
    s.invoiceDigitalCompanyRif =
        orFallback(settings.values().value(QStringLiteral("invoice_digital_company_rif")), recordTaxId);
    s.invoiceDigitalBranch = settings.invoiceDigitalBranch();
    s.invoiceDigitalEnvironment = settings.invoiceDigitalEnvironment();
    s.invoiceSeniatResolution = settings.invoiceSeniatResolution();
    s.invoiceFooterNote = settings.invoiceFooterNote();
}

// Blank holder, tax id and mobile-payment phone show the property's own.
void seedBanking(SettingsEditState& s, const StoreSettings& settings, const std::optional<Property>& record)
{
    const QString recordName = record ? record->name : QString();
    const QString recordTaxId = record ? record->taxId : QString();
    const QString recordPhone = record ? record->phone : QString();
    BankingSettings& b = s.bank;
    b.bankEnableTransfer = settings.bankEnableTransfer();
    b.bankName = settings.bankName();
    b.bankAccountType = settings.bankAccountType();
    b.bankAccountNumber = settings.bankAccountNumber();
    b.bankAccountHolder = orFallback(settings.bankAccountHolder(), recordName);
    b.bankAccountTaxId = orFallback(settings.bankAccountTaxId(), recordTaxId);
    b.bankEnablePm = settings.bankEnablePm();
    b.bankPmPhone = orFallback(settings.bankPmPhone(), recordPhone);
    b.bankPmBank = settings.bankPmBank();
    b.bankPmTaxId = orFallback(settings.bankPmTaxId(), recordTaxId);
    b.bankEnableZelle = settings.bankEnableZelle();
    b.bankZelleEmail = settings.bankZelleEmail();
    b.bankZelleHolder = settings.bankZelleHolder();
    b.bankEnableInt = settings.bankEnableInt();
    b.bankIntName = settings.bankIntName();
    b.bankIntRouting = settings.bankIntRouting();
    b.bankIntSwift = settings.bankIntSwift();
    b.bankIntAccountNumber = settings.bankIntAccountNumber();
    b.bankIntBeneficiary = settings.bankIntBeneficiary();
    b.bankEnableBinance = settings.bankEnableBinance();
    b.bankBinanceId = settings.bankBinanceId();
    b.bankEnableZinli = settings.bankEnableZinli();
    b.bankZinliEmail = settings.bankZinliEmail();
    b.bankEnablePaypal = settings.bankEnablePaypal();
    b.bankPaypalEmail = settings.bankPaypalEmail();
    b.bankEnablePos = settings.bankEnablePos();
    b.bankPosName = settings.bankPosName();
    b.bankEnableCashUsd = settings.bankEnableCashUsd();
    b.bankEnableCashVes = settings.bankEnableCashVes();
    b.bankShowOnVouchers = settings.bankShowOnVouchers();
    b.bankInstructionsNote = settings.bankInstructionsNote();
}

void seedMessaging(SettingsEditState& s, const StoreSettings& settings)
{
    s.smtp.host = settings.smtpHost();
    s.smtp.port = settings.smtpPort();
    s.smtp.encryption = settings.smtpEncryption();
    s.smtp.user = settings.smtpUser();
    s.smtp.password = settings.smtpPassword();
    s.smtp.fromName = settings.smtpFromName();
    s.smtp.fromAddress = settings.smtpFromAddress();

    s.whatsapp.instance = settings.whatsappInstance();
    s.whatsapp.notifyReservation = settings.whatsappNotifyReservation();
    s.whatsapp.notifyCheckIn = settings.whatsappNotifyCheckIn();
    s.whatsapp.notifyCharges = settings.whatsappNotifyCharges();
    s.whatsapp.notifyPayment = settings.whatsappNotifyPayment();
}

void seedAiAgent(SettingsEditState& s, const StoreSettings& settings)
{
    AiAgentSettings& ai = s.ai;
    ai.agentEnabled = settings.aiAgentEnabled();
    ai.agentName = settings.aiAgentName();
    ai.agentTone = settings.aiAgentTone();
    ai.agentLanguage = settings.aiAgentLanguage();
    ai.provider = AgentConsoleRules::knownProvider(settings.aiProvider());
    ai.model = AgentConsoleRules::modelFor(ai.provider, settings.aiModel());
    ai.apiKey = settings.aiApiKey();
    ai.baseUrl = settings.aiBaseUrl();
    ai.systemPrompt = settings.aiSystemPrompt();
    ai.businessRules = settings.aiBusinessRules();
    ai.temperature = settings.aiTemperature();
    ai.reasoningEffort = settings.aiReasoningEffort();
    ai.contextWindowMessages = settings.aiContextWindowMessages();
    ai.maxTokens = settings.aiMaxTokens();
    ai.enableWebSearch = settings.aiEnableWebSearch();
    ai.enableMcpServers = settings.aiEnableMcpServers();
    ai.mcpServerConfig = settings.aiMcpServerConfig();
    ai.enableFileSearch = settings.aiEnableFileSearch();
    ai.knowledgeFilesNotes = settings.aiKnowledgeFilesNotes();
    ai.injectLivePmsContext = settings.aiInjectLivePmsContext();
    ai.exitConditions = settings.aiExitConditions();
    ai.enableCloudflareTunnel = settings.aiEnableCloudflareTunnel();
    ai.cloudflareTunnelToken = settings.aiCloudflareTunnelToken();
    ai.enableWhatsappBot = settings.aiEnableWhatsappBot();
    ai.enableSupplySuggestions = settings.aiEnableSupplySuggestions();
    ai.enableManagementReports = settings.aiEnableManagementReports();
    ai.enableDynamicPricing = settings.aiEnableDynamicPricing();
    ai.enableHousekeepingOptimization = settings.aiEnableHousekeepingOptimization();
    ai.enableCreditRiskAlerts = settings.aiEnableCreditRiskAlerts();
    s.aiContextWindowText = QString::number(ai.contextWindowMessages);
    s.aiMaxTokensText = QString::number(ai.maxTokens);
}

void seedBackups(SettingsEditState& s, const TaveloProvider& store)
{
    const StoreSettings& settings = store.settings();
    s.backupOnLogout = store.backups().backupOnLogout();
    s.backupFrequency = store.backups().backupFrequency();
    s.backupDestinationType = settings.backupDestinationType();
    s.backupCustomPath = settings.backupCustomPath();
    s.ftpHost = settings.ftpHost();
    s.ftpPortText = QString::number(settings.ftpPort());
    s.ftpUser = settings.ftpUser();
    s.ftpPassword = settings.ftpPassword();
    s.ftpRemoteDir = settings.ftpRemoteDir();
    s.cloudWebhookUrl = settings.cloudWebhookUrl();
}

} // namespace

SettingsEditState SettingsEditState::seed(const TaveloProvider& store)
{
    SettingsEditState s;
    const std::optional<Property>& record = store.property();
    const StoreSettings& settings = store.settings();
    seedIdentity(s, record, settings);
    seedBilling(s, settings, record ? record->taxId : QString());
    seedBanking(s, settings, record);
    seedMessaging(s, settings);
    seedAiAgent(s, settings);
    seedBackups(s, store);
    return s;
}

namespace {

// A number field as its save reads it: the value when it reads as one, else the trimmed text.
bool sameNumber(const std::optional<double>& a, const std::optional<double>& b, const QString& textA,
                const QString& textB)
{
    if (a || b)
        return a == b;
    return textA.trimmed() == textB.trimmed();
}

// A billing number's text as the save stores it when it reads as one, else as typed (trimmed).
QString storedWhole(const QString& text)
{
    const std::optional<int> value = NumberText::parseInt(text);
    return value ? QString::number(*value) : text.trimmed();
}

QString storedDecimal(const QString& text)
{
    const std::optional<double> value = NumberText::parse(text);
    return value ? decimal2(*value) : text.trimmed();
}

bool sameTrimmed(std::initializer_list<std::pair<const QString&, const QString&>> pairs)
{
    for (const auto& [a, b] : pairs) {
        if (a.trimmed() != b.trimmed())
            return false;
    }
    return true;
}

} // namespace

bool SettingsEditState::differsIn(SettingsTab tab, const SettingsEditState& other) const
{
    switch (tab) {
    case SettingsTab::Identity:
        return !(propertyDetails() == other.propertyDetails());
    case SettingsTab::Appearance:
        return !sameNumber(rateValue(), other.rateValue(), rateText, other.rateText) ||
               mainCurrency != other.mainCurrency || secondaryCurrency != other.secondaryCurrency ||
               billingCurrency != other.billingCurrency;
    case SettingsTab::Billing:
        // The numbers as the save stores them: 15.5 is saved as 15.50, 0012 as 12.
        return !(billingSettings() == other.billingSettings()) ||
               !sameTrimmed({{storedWhole(invoiceStartText), storedWhole(other.invoiceStartText)},
                             {storedWhole(invoiceCurrentText), storedWhole(other.invoiceCurrentText)},
                             {storedDecimal(invoiceIvaText), storedDecimal(other.invoiceIvaText)},
                             {storedDecimal(invoiceIgtfText), storedDecimal(other.invoiceIgtfText)}});
    case SettingsTab::Banking:
        return !(bankingSettings() == other.bankingSettings());
    case SettingsTab::Smtp:
        return !(smtpSettings() == other.smtpSettings());
    case SettingsTab::WhatsApp:
        return !(whatsAppSettings() == other.whatsAppSettings());
    case SettingsTab::AiAgent:
        // The counts as the save stores them: 010 is saved as 10.
        return !(aiAgentSettings() == other.aiAgentSettings()) ||
               !sameTrimmed({{storedWhole(aiContextWindowText), storedWhole(other.aiContextWindowText)},
                             {storedWhole(aiMaxTokensText), storedWhole(other.aiMaxTokensText)}});
    case SettingsTab::Backup:
        return backupOnLogout != other.backupOnLogout || backupFrequency != other.backupFrequency ||
               backupDestinationType != other.backupDestinationType ||
               !sameTrimmed({{backupCustomPath, other.backupCustomPath},
                             {ftpHost, other.ftpHost},
                             {storedWhole(ftpPortText), storedWhole(other.ftpPortText)},
                             {ftpUser, other.ftpUser},
                             {ftpPassword, other.ftpPassword},
                             {ftpRemoteDir, other.ftpRemoteDir},
                             {cloudWebhookUrl, other.cloudWebhookUrl}});
    }
    return false;
}

void SettingsEditState::revert(SettingsTab tab, const SettingsEditState& from)
{
    switch (tab) {
    case SettingsTab::Identity:
        for (auto field : {&SettingsEditState::name, &SettingsEditState::taxId, &SettingsEditState::phone,
                           &SettingsEditState::address, &SettingsEditState::city, &SettingsEditState::state,
                           &SettingsEditState::email, &SettingsEditState::slogan, &SettingsEditState::geoRegion,
                           &SettingsEditState::geoCoords, &SettingsEditState::rtn, &SettingsEditState::website,
                           &SettingsEditState::instagram, &SettingsEditState::checkInTime,
                           &SettingsEditState::checkOutTime, &SettingsEditState::logoPath})
            this->*field = from.*field;
        break;
    case SettingsTab::Appearance:
        rateText = from.rateText;
        mainCurrency = from.mainCurrency;
        secondaryCurrency = from.secondaryCurrency;
        billingCurrency = from.billingCurrency;
        break;
    case SettingsTab::Billing:
        for (auto field : {&SettingsEditState::invoiceType, &SettingsEditState::invoicePrefix,
                           &SettingsEditState::invoiceStartText, &SettingsEditState::invoiceCurrentText,
                           &SettingsEditState::invoiceControlStart, &SettingsEditState::invoiceControlCurrent,
                           &SettingsEditState::invoiceIvaText, &SettingsEditState::invoiceIgtfText,
                           &SettingsEditState::invoiceDigitalProvider, &SettingsEditState::invoiceDigitalApiUrl,
                           &SettingsEditState::invoiceDigitalApiKey, &SettingsEditState::invoiceDigitalCompanyRif,
                           &SettingsEditState::invoiceDigitalBranch, &SettingsEditState::invoiceDigitalEnvironment,
                           &SettingsEditState::invoiceSeniatResolution, &SettingsEditState::invoiceFooterNote})
            this->*field = from.*field;
        invoiceAutoApplyIgtf = from.invoiceAutoApplyIgtf;
        break;
    case SettingsTab::Banking:
        bank = from.bank;
        break;
    case SettingsTab::Smtp:
        smtp = from.smtp;
        break;
    case SettingsTab::WhatsApp:
        whatsapp = from.whatsapp;
        break;
    case SettingsTab::AiAgent:
        ai = from.ai;
        aiContextWindowText = from.aiContextWindowText;
        aiMaxTokensText = from.aiMaxTokensText;
        break;
    case SettingsTab::Backup:
        for (auto field : {&SettingsEditState::backupFrequency, &SettingsEditState::backupDestinationType,
                           &SettingsEditState::backupCustomPath, &SettingsEditState::ftpHost,
                           &SettingsEditState::ftpPortText, &SettingsEditState::ftpUser,
                           &SettingsEditState::ftpPassword, &SettingsEditState::ftpRemoteDir,
                           &SettingsEditState::cloudWebhookUrl})
            this->*field = from.*field;
        backupOnLogout = from.backupOnLogout;
        break;
    }
}

std::optional<double> SettingsEditState::rateValue() const
{
    return NumberText::read(rateText, NumberText::exchangeRate()).value;
}

PropertyDetails SettingsEditState::propertyDetails() const
{
    PropertyDetails d;
    d.name = name.trimmed();
    d.taxId = taxId.trimmed();
    d.phone = phone.trimmed();
    d.address = address.trimmed();
    d.city = city.trimmed();
    d.state = state.trimmed();
    d.checkInTime = checkInTime.trimmed();
    d.checkOutTime = checkOutTime.trimmed();
    // The rate field belongs to the appearance tab: a rate typed there and not saved is not stored.
    d.exchangeRate = std::nullopt;
    d.logoPath = logoPath;
    d.email = email.trimmed();
    d.geoCoords = geoCoords.trimmed();
    d.geoRegion = geoRegion.trimmed();
    d.website = website.trimmed();
    d.instagram = instagram.trimmed();
    d.rtn = rtn.trimmed();
    d.slogan = slogan.trimmed();
    return d;
}

QString SettingsEditState::wholeNumberError(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("Requerido");
    if (NumberText::parseInt(t))
        return QString();
    // A number all the same is told what is wrong with it: a fraction here, a whole number beyond
    // the range kept by the domain's check that follows.
    const std::optional<double> number = NumberText::parse(t);
    if (!number)
        return QStringLiteral("Debe ser numérico");
    return std::floor(*number) != *number ? QStringLiteral("Debe ser un número entero") : QString();
}

QString SettingsEditState::decimalError(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("Requerido");
    return NumberText::parse(t) ? QString() : QStringLiteral("Inválido");
}

QString SettingsEditState::domainError(const QString& text, const QString& key)
{
    const std::optional<ValueDomains::Domain> domain = ValueDomains::ofSetting(key);
    const std::optional<double> value = NumberText::parse(text);
    if (!domain || !value)
        return QString();
    return ValueDomains::fieldProblem(*value, *domain);
}

QString SettingsEditState::billingFieldError(const QString& text, const QString& key)
{
    const bool whole = key == QLatin1String("invoice_start_number") || key == QLatin1String("invoice_current_number");
    const QString format = whole ? wholeNumberError(text) : decimalError(text);
    return format.isEmpty() ? domainError(text, key) : format;
}

BillingSettings SettingsEditState::billingSettings() const
{
    BillingSettings b;
    b.invoiceType = invoiceType;
    b.invoicePrefix = invoicePrefix.trimmed();
    b.invoiceStartNumber = NumberText::parseInt(invoiceStartText).value_or(1);
    b.invoiceCurrentNumber = NumberText::parseInt(invoiceCurrentText).value_or(1);
    b.invoiceControlStart = invoiceControlStart.trimmed();
    b.invoiceControlCurrent = invoiceControlCurrent.trimmed();
    b.invoiceTaxIva = NumberText::parse(invoiceIvaText).value_or(16.0);
    b.invoiceTaxIgtf = NumberText::parse(invoiceIgtfText).value_or(3.0);
    b.invoiceAutoApplyIgtf = invoiceAutoApplyIgtf;
    b.invoiceDigitalProvider = invoiceDigitalProvider;
    b.invoiceDigitalApiUrl = invoiceDigitalApiUrl.trimmed();
    b.invoiceDigitalApiKey = invoiceDigitalApiKey.trimmed();
    b.invoiceDigitalCompanyRif = invoiceDigitalCompanyRif.trimmed();
    b.invoiceDigitalBranch = invoiceDigitalBranch.trimmed();
    b.invoiceDigitalEnv = invoiceDigitalEnvironment;
    b.invoiceSeniatResolution = invoiceSeniatResolution.trimmed();
    b.invoiceFooterNote = invoiceFooterNote.trimmed();
    return b;
}

BankingSettings SettingsEditState::bankingSettings() const
{
    return trimmed(bank);
}

SmtpSettings SettingsEditState::smtpSettings() const
{
    SmtpSettings v;
    v.host = smtp.host.trimmed();
    v.port = smtp.port.trimmed();
    v.encryption = smtp.encryption;
    v.user = smtp.user.trimmed();
    v.password = smtp.password.trimmed();
    v.fromName = smtp.fromName.trimmed();
    v.fromAddress = smtp.fromAddress.trimmed();
    return v;
}

WhatsAppSettings SettingsEditState::whatsAppSettings() const
{
    WhatsAppSettings v = whatsapp;
    v.instance = v.instance.trimmed();
    return v;
}

void SettingsEditState::chooseAiProvider(const QString& provider)
{
    ai.provider = provider;
    ai.model = AgentConsoleRules::modelsOf(provider).first();
}

void SettingsEditState::setAiMcpEnabled(bool on)
{
    ai.enableMcpServers = on;
    ai.injectLivePmsContext = on;
}

AiAgentSettings SettingsEditState::aiAgentSettings() const
{
    AiAgentSettings v = ai;
    for (QString* text : {&v.agentName, &v.apiKey, &v.baseUrl, &v.systemPrompt, &v.businessRules, &v.mcpServerConfig,
                          &v.knowledgeFilesNotes, &v.cloudflareTunnelToken})
        *text = text->trimmed();
    v.contextWindowMessages = NumberText::parseIntOr(aiContextWindowText, 10);
    v.maxTokens = NumberText::parseIntOr(aiMaxTokensText, 600);
    return v;
}

AiPromptOverrides SettingsEditState::aiPromptOverrides() const
{
    AiPromptOverrides o;
    o.customAgentName = ai.agentName.trimmed();
    o.customTone = ai.agentTone;
    o.customLanguage = ai.agentLanguage;
    o.customInstructions = ai.systemPrompt.trimmed();
    o.customBusinessRules = ai.businessRules.trimmed();
    o.customExitConditions = ai.exitConditions;
    o.injectLivePms = ai.injectLivePmsContext;
    o.enableWeb = ai.enableWebSearch;
    o.enableMcp = ai.enableMcpServers;
    o.mcpConfig = ai.mcpServerConfig.trimmed();
    o.enableFiles = ai.enableFileSearch;
    o.knowledgeDocs = ai.knowledgeFilesNotes.trimmed();
    return o;
}

int SettingsEditState::aiTestMaxTokens() const
{
    return NumberText::parseIntOr(aiMaxTokensText, 300);
}

const QList<InvoiceProvider>& invoiceProviders()
{
    static const QList<InvoiceProvider> providers = {
        {QStringLiteral("the_factory_hka"), QStringLiteral("The Factory HKA (Recomendado SENIAT)"),
         QStringLiteral("The Factory HKA"), QStringLiteral("https://api.thefactoryhka.com.ve/v1")},
        {QStringLiteral("facturatek"), QStringLiteral("FacturaTek / FacturaDigital"), QStringLiteral("FacturaTek"),
         QStringLiteral("https://api.facturatek.com.ve/seniat/v2")},
        {QStringLiteral("alanube"), QStringLiteral("Alanube Facturación Electrónica"), QStringLiteral("Alanube"),
         QStringLiteral("https://api.alanube.co/v1/ve")},
        {QStringLiteral("docudigital"), QStringLiteral("DocuDigital Imprenta Autorizada"),
         QStringLiteral("Imprenta Digital"), QString()},
        {QStringLiteral("seniat_generic"), QStringLiteral("Servidor Propio / API Fiscal Genérica"),
         QStringLiteral("Imprenta Digital"), QString()},
    };
    return providers;
}

QString invoiceProviderDiagnosisName(const QString& id)
{
    for (const InvoiceProvider& provider : invoiceProviders()) {
        if (provider.id == id)
            return provider.diagnosisName;
    }
    return QStringLiteral("Imprenta Digital");
}

InvoiceDiagnosis diagnoseDigitalInvoicing(const SettingsEditState& state)
{
    InvoiceDiagnosis result;
    const QString name = invoiceProviderDiagnosisName(state.invoiceDigitalProvider);
    const bool hasKey = !state.invoiceDigitalApiKey.trimmed().isEmpty();
    const bool hasRif = !state.invoiceDigitalCompanyRif.trimmed().isEmpty();
    result.complete = hasKey && hasRif;
    result.title = QStringLiteral("Diagnóstico de Imprenta Digital (") + name + QLatin1Char(')');
    result.lines = {
        QStringLiteral("• Proveedor: ") + name,
        QStringLiteral("• Entorno: ") + (state.invoiceDigitalEnvironment == QLatin1String("production")
                                             ? QStringLiteral("PRODUCCIÓN (SENIAT Oficial)")
                                             : QStringLiteral("SANDBOX / DEMO")),
        QStringLiteral("• Endpoint: ") + state.invoiceDigitalApiUrl,
        QStringLiteral("• RIF Emisor: ") +
            (state.invoiceDigitalCompanyRif.isEmpty() ? QStringLiteral("No configurado")
                                                      : state.invoiceDigitalCompanyRif),
        QStringLiteral("• Sucursal: ") + state.invoiceDigitalBranch,
    };
    // Nothing is sent to the provider, so the verdict speaks only of the parameters.
    if (result.complete) {
        result.verdict = QStringLiteral("Parámetros completos: el Token / API Key y el RIF emisor de ") + name +
                         QStringLiteral(" están configurados. Esta revisión es local: no se envió ninguna solicitud "
                                        "al proveedor ni se validó la conexión.");
    } else {
        QStringList missing;
        if (!hasKey)
            missing << QStringLiteral("el Token / API Key");
        if (!hasRif)
            missing << QStringLiteral("el RIF emisor");
        result.verdict = QStringLiteral("Atención: Recuerda suministrar ") + missing.join(QStringLiteral(" y ")) +
                         QStringLiteral(" para completar la vinculación formal con el SENIAT.");
    }
    return result;
}
