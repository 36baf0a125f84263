#include "providers/SettingsEditState.h"

#include "models/NumberText.h"
#include "providers/AgentConsoleRules.h"
#include "providers/TaveloProvider.h"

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

} // namespace

SettingsEditState SettingsEditState::seed(const TaveloProvider& store)
{
    SettingsEditState s;
    const std::optional<Property>& record = store.property();
    const QString recordName = record ? record->name : QString();
    const QString recordTaxId = record ? record->taxId : QString();
    const QString recordPhone = record ? record->phone : QString();

    if (record) {
        s.name = record->name;
        s.taxId = record->taxId;
        s.phone = record->phone;
        s.address = record->address;
        s.city = record->city;
        s.state = record->state;
    }
    s.email = store.propertyEmail();
    s.slogan = store.propertySlogan();
    s.geoRegion = store.propertyGeoRegion();
    s.geoCoords = store.propertyGeoCoords();
    s.rtn = store.propertyRtn();
    s.website = store.propertyWebsite();
    s.instagram = store.propertyInstagram();
    s.checkInTime = store.propertyCheckInTime();
    s.checkOutTime = store.propertyCheckOutTime();
    s.logoPath = store.propertyLogoPath();

    s.rateText = decimal2(record ? record->exchangeRate : 42.5);
    s.mainCurrency = store.mainCurrency();
    s.secondaryCurrency = store.secondaryCurrency();
    s.billingCurrency = store.billingCurrency();

    s.invoiceType = store.invoiceType();
    s.invoicePrefix = store.invoicePrefix();
    s.invoiceStartText = QString::number(store.invoiceStartNumber());
    s.invoiceCurrentText = QString::number(store.invoiceCurrentNumber());
    s.invoiceControlStart = store.invoiceControlStartNumber();
    s.invoiceControlCurrent = store.invoiceControlCurrentNumber();
    s.invoiceIvaText = decimal2(store.invoiceTaxRateIva());
    s.invoiceIgtfText = decimal2(store.invoiceTaxRateIgtf());
    s.invoiceAutoApplyIgtf = store.invoiceAutoApplyIgtf();
    s.invoiceDigitalProvider = store.invoiceDigitalProvider();
    s.invoiceDigitalApiUrl = store.invoiceDigitalApiUrl();
    s.invoiceDigitalApiKey = store.invoiceDigitalApiKey();
    s.invoiceDigitalCompanyRif =
        orFallback(store.settings().value(QStringLiteral("invoice_digital_company_rif")), recordTaxId);
    s.invoiceDigitalBranch = store.invoiceDigitalBranch();
    s.invoiceDigitalEnvironment = store.invoiceDigitalEnvironment();
    s.invoiceSeniatResolution = store.invoiceSeniatResolution();
    s.invoiceFooterNote = store.invoiceFooterNote();

    BankingSettings& b = s.bank;
    b.bankEnableTransfer = store.bankEnableTransfer();
    b.bankName = store.bankName();
    b.bankAccountType = store.bankAccountType();
    b.bankAccountNumber = store.bankAccountNumber();
    b.bankAccountHolder = orFallback(store.bankAccountHolder(), recordName);
    b.bankAccountTaxId = orFallback(store.bankAccountTaxId(), recordTaxId);
    b.bankEnablePm = store.bankEnablePm();
    b.bankPmPhone = orFallback(store.bankPmPhone(), recordPhone);
    b.bankPmBank = store.bankPmBank();
    b.bankPmTaxId = orFallback(store.bankPmTaxId(), recordTaxId);
    b.bankEnableZelle = store.bankEnableZelle();
    b.bankZelleEmail = store.bankZelleEmail();
    b.bankZelleHolder = store.bankZelleHolder();
    b.bankEnableInt = store.bankEnableInt();
    b.bankIntName = store.bankIntName();
    b.bankIntRouting = store.bankIntRouting();
    b.bankIntSwift = store.bankIntSwift();
    b.bankIntAccountNumber = store.bankIntAccountNumber();
    b.bankIntBeneficiary = store.bankIntBeneficiary();
    b.bankEnableBinance = store.bankEnableBinance();
    b.bankBinanceId = store.bankBinanceId();
    b.bankEnableZinli = store.bankEnableZinli();
    b.bankZinliEmail = store.bankZinliEmail();
    b.bankEnablePaypal = store.bankEnablePaypal();
    b.bankPaypalEmail = store.bankPaypalEmail();
    b.bankEnablePos = store.bankEnablePos();
    b.bankPosName = store.bankPosName();
    b.bankEnableCashUsd = store.bankEnableCashUsd();
    b.bankEnableCashVes = store.bankEnableCashVes();
    b.bankShowOnVouchers = store.bankShowOnVouchers();
    b.bankInstructionsNote = store.bankInstructionsNote();

    s.smtp.host = store.smtpHost();
    s.smtp.port = store.smtpPort();
    s.smtp.encryption = store.smtpEncryption();
    s.smtp.user = store.smtpUser();
    s.smtp.password = store.smtpPassword();
    s.smtp.fromName = store.smtpFromName();
    s.smtp.fromAddress = store.smtpFromAddress();

    s.whatsapp.instance = store.whatsappInstance();
    s.whatsapp.notifyReservation = store.whatsappNotifyReservation();
    s.whatsapp.notifyCheckIn = store.whatsappNotifyCheckIn();
    s.whatsapp.notifyCharges = store.whatsappNotifyCharges();
    s.whatsapp.notifyPayment = store.whatsappNotifyPayment();

    AiAgentSettings& ai = s.ai;
    ai.agentEnabled = store.aiAgentEnabled();
    ai.agentName = store.aiAgentName();
    ai.agentTone = store.aiAgentTone();
    ai.agentLanguage = store.aiAgentLanguage();
    ai.provider = AgentConsoleRules::knownProvider(store.aiProvider());
    ai.model = AgentConsoleRules::modelFor(ai.provider, store.aiModel());
    ai.apiKey = store.aiApiKey();
    ai.baseUrl = store.aiBaseUrl();
    ai.systemPrompt = store.aiSystemPrompt();
    ai.businessRules = store.aiBusinessRules();
    ai.temperature = store.aiTemperature();
    ai.reasoningEffort = store.aiReasoningEffort();
    ai.contextWindowMessages = store.aiContextWindowMessages();
    ai.maxTokens = store.aiMaxTokens();
    ai.enableWebSearch = store.aiEnableWebSearch();
    ai.enableMcpServers = store.aiEnableMcpServers();
    ai.mcpServerConfig = store.aiMcpServerConfig();
    ai.enableFileSearch = store.aiEnableFileSearch();
    ai.knowledgeFilesNotes = store.aiKnowledgeFilesNotes();
    ai.injectLivePmsContext = store.aiInjectLivePmsContext();
    ai.exitConditions = store.aiExitConditions();
    ai.enableCloudflareTunnel = store.aiEnableCloudflareTunnel();
    ai.cloudflareTunnelToken = store.aiCloudflareTunnelToken();
    ai.enableWhatsappBot = store.aiEnableWhatsappBot();
    ai.enableSupplySuggestions = store.aiEnableSupplySuggestions();
    ai.enableManagementReports = store.aiEnableManagementReports();
    ai.enableDynamicPricing = store.aiEnableDynamicPricing();
    ai.enableHousekeepingOptimization = store.aiEnableHousekeepingOptimization();
    ai.enableCreditRiskAlerts = store.aiEnableCreditRiskAlerts();
    s.aiContextWindowText = QString::number(ai.contextWindowMessages);
    s.aiMaxTokensText = QString::number(ai.maxTokens);

    s.backupOnLogout = store.backupOnLogout();
    s.backupFrequency = store.backupFrequency();
    s.backupDestinationType = store.backupDestinationType();
    s.backupCustomPath = store.backupCustomPath();
    s.ftpHost = store.ftpHost();
    s.ftpPortText = QString::number(store.ftpPort());
    s.ftpUser = store.ftpUser();
    s.ftpPassword = store.ftpPassword();
    s.ftpRemoteDir = store.ftpRemoteDir();
    s.cloudWebhookUrl = store.cloudWebhookUrl();
    return s;
}

std::optional<double> SettingsEditState::rateValue() const
{
    const std::optional<double> rate = NumberText::parse(rateText);
    if (rate && *rate > 0)
        return rate;
    return std::nullopt;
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
    d.exchangeRate = rateValue();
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
    return NumberText::parseInt(t) ? QString() : QStringLiteral("Debe ser numérico");
}

QString SettingsEditState::decimalError(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("Requerido");
    return NumberText::parse(t) ? QString() : QStringLiteral("Inválido");
}

bool SettingsEditState::billingValid() const
{
    return wholeNumberError(invoiceStartText).isEmpty() && wholeNumberError(invoiceCurrentText).isEmpty() &&
           decimalError(invoiceIvaText).isEmpty() && decimalError(invoiceIgtfText).isEmpty();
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
