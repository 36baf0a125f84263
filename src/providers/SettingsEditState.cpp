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
    s.email = store.settings().propertyEmail();
    s.slogan = store.settings().propertySlogan();
    s.geoRegion = store.settings().propertyGeoRegion();
    s.geoCoords = store.settings().propertyGeoCoords();
    s.rtn = store.settings().propertyRtn();
    s.website = store.settings().propertyWebsite();
    s.instagram = store.settings().propertyInstagram();
    s.checkInTime = store.settings().propertyCheckInTime();
    s.checkOutTime = store.settings().propertyCheckOutTime();
    s.logoPath = store.settings().propertyLogoPath();

    s.rateText = decimal2(record ? record->exchangeRate : 42.5);
    s.mainCurrency = store.settings().mainCurrency();
    s.secondaryCurrency = store.settings().secondaryCurrency();
    s.billingCurrency = store.settings().billingCurrency();

    s.invoiceType = store.settings().invoiceType();
    s.invoicePrefix = store.settings().invoicePrefix();
    s.invoiceStartText = QString::number(store.settings().invoiceStartNumber());
    s.invoiceCurrentText = QString::number(store.settings().invoiceCurrentNumber());
    s.invoiceControlStart = store.settings().invoiceControlStartNumber();
    s.invoiceControlCurrent = store.settings().invoiceControlCurrentNumber();
    s.invoiceIvaText = decimal2(store.settings().invoiceTaxRateIva());
    s.invoiceIgtfText = decimal2(store.settings().invoiceTaxRateIgtf());
    s.invoiceAutoApplyIgtf = store.settings().invoiceAutoApplyIgtf();
    s.invoiceDigitalProvider = store.settings().invoiceDigitalProvider();
    s.invoiceDigitalApiUrl = store.settings().invoiceDigitalApiUrl();
    s.invoiceDigitalApiKey = store.settings().invoiceDigitalApiKey();
    s.invoiceDigitalCompanyRif =
        orFallback(store.settings().values().value(QStringLiteral("invoice_digital_company_rif")), recordTaxId);
    s.invoiceDigitalBranch = store.settings().invoiceDigitalBranch();
    s.invoiceDigitalEnvironment = store.settings().invoiceDigitalEnvironment();
    s.invoiceSeniatResolution = store.settings().invoiceSeniatResolution();
    s.invoiceFooterNote = store.settings().invoiceFooterNote();

    BankingSettings& b = s.bank;
    b.bankEnableTransfer = store.settings().bankEnableTransfer();
    b.bankName = store.settings().bankName();
    b.bankAccountType = store.settings().bankAccountType();
    b.bankAccountNumber = store.settings().bankAccountNumber();
    b.bankAccountHolder = orFallback(store.settings().bankAccountHolder(), recordName);
    b.bankAccountTaxId = orFallback(store.settings().bankAccountTaxId(), recordTaxId);
    b.bankEnablePm = store.settings().bankEnablePm();
    b.bankPmPhone = orFallback(store.settings().bankPmPhone(), recordPhone);
    b.bankPmBank = store.settings().bankPmBank();
    b.bankPmTaxId = orFallback(store.settings().bankPmTaxId(), recordTaxId);
    b.bankEnableZelle = store.settings().bankEnableZelle();
    b.bankZelleEmail = store.settings().bankZelleEmail();
    b.bankZelleHolder = store.settings().bankZelleHolder();
    b.bankEnableInt = store.settings().bankEnableInt();
    b.bankIntName = store.settings().bankIntName();
    b.bankIntRouting = store.settings().bankIntRouting();
    b.bankIntSwift = store.settings().bankIntSwift();
    b.bankIntAccountNumber = store.settings().bankIntAccountNumber();
    b.bankIntBeneficiary = store.settings().bankIntBeneficiary();
    b.bankEnableBinance = store.settings().bankEnableBinance();
    b.bankBinanceId = store.settings().bankBinanceId();
    b.bankEnableZinli = store.settings().bankEnableZinli();
    b.bankZinliEmail = store.settings().bankZinliEmail();
    b.bankEnablePaypal = store.settings().bankEnablePaypal();
    b.bankPaypalEmail = store.settings().bankPaypalEmail();
    b.bankEnablePos = store.settings().bankEnablePos();
    b.bankPosName = store.settings().bankPosName();
    b.bankEnableCashUsd = store.settings().bankEnableCashUsd();
    b.bankEnableCashVes = store.settings().bankEnableCashVes();
    b.bankShowOnVouchers = store.settings().bankShowOnVouchers();
    b.bankInstructionsNote = store.settings().bankInstructionsNote();

    s.smtp.host = store.settings().smtpHost();
    s.smtp.port = store.settings().smtpPort();
    s.smtp.encryption = store.settings().smtpEncryption();
    s.smtp.user = store.settings().smtpUser();
    s.smtp.password = store.settings().smtpPassword();
    s.smtp.fromName = store.settings().smtpFromName();
    s.smtp.fromAddress = store.settings().smtpFromAddress();

    s.whatsapp.instance = store.settings().whatsappInstance();
    s.whatsapp.notifyReservation = store.settings().whatsappNotifyReservation();
    s.whatsapp.notifyCheckIn = store.settings().whatsappNotifyCheckIn();
    s.whatsapp.notifyCharges = store.settings().whatsappNotifyCharges();
    s.whatsapp.notifyPayment = store.settings().whatsappNotifyPayment();

    AiAgentSettings& ai = s.ai;
    ai.agentEnabled = store.settings().aiAgentEnabled();
    ai.agentName = store.settings().aiAgentName();
    ai.agentTone = store.settings().aiAgentTone();
    ai.agentLanguage = store.settings().aiAgentLanguage();
    ai.provider = AgentConsoleRules::knownProvider(store.settings().aiProvider());
    ai.model = AgentConsoleRules::modelFor(ai.provider, store.settings().aiModel());
    ai.apiKey = store.settings().aiApiKey();
    ai.baseUrl = store.settings().aiBaseUrl();
    ai.systemPrompt = store.settings().aiSystemPrompt();
    ai.businessRules = store.settings().aiBusinessRules();
    ai.temperature = store.settings().aiTemperature();
    ai.reasoningEffort = store.settings().aiReasoningEffort();
    ai.contextWindowMessages = store.settings().aiContextWindowMessages();
    ai.maxTokens = store.settings().aiMaxTokens();
    ai.enableWebSearch = store.settings().aiEnableWebSearch();
    ai.enableMcpServers = store.settings().aiEnableMcpServers();
    ai.mcpServerConfig = store.settings().aiMcpServerConfig();
    ai.enableFileSearch = store.settings().aiEnableFileSearch();
    ai.knowledgeFilesNotes = store.settings().aiKnowledgeFilesNotes();
    ai.injectLivePmsContext = store.settings().aiInjectLivePmsContext();
    ai.exitConditions = store.settings().aiExitConditions();
    ai.enableCloudflareTunnel = store.settings().aiEnableCloudflareTunnel();
    ai.cloudflareTunnelToken = store.settings().aiCloudflareTunnelToken();
    ai.enableWhatsappBot = store.settings().aiEnableWhatsappBot();
    ai.enableSupplySuggestions = store.settings().aiEnableSupplySuggestions();
    ai.enableManagementReports = store.settings().aiEnableManagementReports();
    ai.enableDynamicPricing = store.settings().aiEnableDynamicPricing();
    ai.enableHousekeepingOptimization = store.settings().aiEnableHousekeepingOptimization();
    ai.enableCreditRiskAlerts = store.settings().aiEnableCreditRiskAlerts();
    s.aiContextWindowText = QString::number(ai.contextWindowMessages);
    s.aiMaxTokensText = QString::number(ai.maxTokens);

    s.backupOnLogout = store.backups().backupOnLogout();
    s.backupFrequency = store.backups().backupFrequency();
    s.backupDestinationType = store.settings().backupDestinationType();
    s.backupCustomPath = store.settings().backupCustomPath();
    s.ftpHost = store.settings().ftpHost();
    s.ftpPortText = QString::number(store.settings().ftpPort());
    s.ftpUser = store.settings().ftpUser();
    s.ftpPassword = store.settings().ftpPassword();
    s.ftpRemoteDir = store.settings().ftpRemoteDir();
    s.cloudWebhookUrl = store.settings().cloudWebhookUrl();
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
