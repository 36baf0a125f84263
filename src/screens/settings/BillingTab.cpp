/*
 * Builds the page that sets how invoices are issued, numbered and taxed, and drives its two
 * asynchronous actions, saving and the digital diagnosis. The inputs work on the shared
 * SettingsEditState, so validation, saving and diagnosis read that state and not the widgets. The
 * build methods run once from the constructor and leave pointers in members; after that
 * refreshMode derives what the mode changes from invoiceType and m_isTesting. Both coroutines may
 * outlast the tab, so they hold a QPointer to it and test that after waiting, before they touch a
 * member. A flag for each keeps a second run from starting while one is under way.
 */
#include "screens/settings/BillingTab.h"

#include "core/platform/CredentialStore.h"
#include "core/platform/LogCategories.h"
#include "core/theme/AppTheme.h"
#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "providers/SettingsEditState.h"
#include "providers/TaveloProvider.h"
#include "screens/settings/SettingsFormKit.h"
#include "widgets/BusyGuard.h"
#include "widgets/DialogHost.h"
#include "widgets/MessageBar.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>

using namespace SettingsFormKit;

namespace {

// A card that selects its radio button when clicked anywhere.
class ModeCard : public QFrame {
public:
    ModeCard(QRadioButton* radio, QWidget* parent) : QFrame(parent), m_radio(radio) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        // A release outside the card, after the press was dragged away, selects nothing. click()
        // is needed rather than setChecked(), because only click() emits clicked, the signal whose
        // handler writes the mode to m_state.
        if (rect().contains(event->position().toPoint()))
            m_radio->click();
    }

private:
    QRadioButton* m_radio;
};

QLabel* badge(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("pill", QStringLiteral("success"));
    label->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 700;"));
    return label;
}
} // namespace

// The builders run in the page's visual order. refreshMode comes last because it dereferences the
// button, radios, badge, line and block they create; called sooner it would use member pointers
// that have no value yet. The state is held by reference and its fields are handed to the inputs
// by address, so it has to outlive the tab.
BillingTab::BillingTab(TaveloProvider& provider, SettingsEditState& state, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_state(state)
{
    setObjectName(QStringLiteral("billingTab"));
    QVBoxLayout* page = nullptr;
    QVBoxLayout* body = cardPage(this, &page);
    QWidget* form = body->parentWidget();

    buildHeading(form, body);
    buildModeCards(form, body);
    buildNumbering(form, body);
    buildTaxRates(form, body);
    buildDigitalSection(form, body);
    buildLegalTexts(form, body);

    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    auto* saveButton = filledButton(QStringLiteral("Guardar Ajustes de Facturación"), form);
    saveButton->setObjectName(QStringLiteral("saveBillingButton"));
    saveRow->addWidget(saveButton);
    body->addLayout(saveRow);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    page->addStretch(1);
    refreshMode();
}

void BillingTab::buildHeading(QWidget* form, QVBoxLayout* body)
{
    auto* head = new QHBoxLayout;
    head->addWidget(heading(QStringLiteral("Configuración de Facturación Fiscal"),
                            QStringLiteral("Control de correlativos, alícuotas de ley (IVA / IGTF) y enlace con "
                                           "Imprenta Digital SENIAT vía API"),
                            form),
                    1);
    m_diagnosisButton = new QPushButton(QStringLiteral("Probar Conexión Imprenta"), form);
    m_diagnosisButton->setObjectName(QStringLiteral("digitalDiagnosisButton"));
    head->addWidget(m_diagnosisButton, 0, Qt::AlignTop);
    body->addLayout(head);
    connect(m_diagnosisButton, &QPushButton::clicked, this, [this] { runDiagnosis(); });
}

void BillingTab::buildModeCards(QWidget* form, QVBoxLayout* body)
{
    body->addWidget(divider(form));
    body->addWidget(heading(QStringLiteral("Modalidad de Emisión"),
                            QStringLiteral("Selecciona el régimen bajo el cual opera tu tavelo para emitir "
                                           "comprobantes a huéspedes."),
                            form, 14));
    auto* modes = new QHBoxLayout;
    modes->setSpacing(12);
    struct Mode {
        QString value, title, text;
    };
    // The order matters to refreshMode, which takes index 1 in m_modeCards as the digital card and
    // index 0 as the ordinary one. The values are compared with invoiceType as they stand, so a
    // spelling changed here must be changed there too.
    const QList<Mode> modeList = {
        {QStringLiteral("ordinaria"), QStringLiteral("Facturación Ordinaria"),
         QStringLiteral("Talonarios manuales o pre-impresos con control físico de numeración.")},
        {QStringLiteral("digital"), QStringLiteral("Facturación Digital (API)"),
         QStringLiteral("Transmisión electrónica directa con Imprenta Digital autorizada SENIAT.")},
    };
    for (const Mode& mode : modeList) {
        auto* radio = new QRadioButton(form);
        radio->setAccessibleName(mode.title);
        radio->setObjectName(QStringLiteral("mode_") + mode.value);
        auto* modeCard = new ModeCard(radio, form);
        modeCard->setProperty("card", true);
        auto* cardRow = new QHBoxLayout(modeCard);
        cardRow->setContentsMargins(14, 12, 14, 12);
        auto* texts = new QVBoxLayout;
        auto* titleRow = new QHBoxLayout;
        auto* title = new QLabel(mode.title, modeCard);
        title->setStyleSheet(QStringLiteral("font-weight: 700;"));
        titleRow->addWidget(title);
        QLabel* active = badge(QStringLiteral("ACTIVA"), modeCard);
        titleRow->addWidget(active);
        titleRow->addStretch(1);
        texts->addLayout(titleRow);
        auto* text = new QLabel(mode.text, modeCard);
        text->setWordWrap(true);
        text->setProperty("fieldLabel", true);
        texts->addWidget(text);
        cardRow->addLayout(texts, 1);
        // Qt makes radio buttons exclusive only among siblings. Inside separate cards these two no
        // longer exclude each other, so refreshMode sets both from invoiceType after a click. The
        // radio starts with form as its parent because the card's constructor needs it first.
        radio->setParent(modeCard);
        cardRow->addWidget(radio, 0, Qt::AlignVCenter);
        modes->addWidget(modeCard, 1);
        m_modeCards << modeCard;
        m_activeBadges << active;
        const QString value = mode.value;
        // clicked comes from the user or from the card's click(), not from setChecked().
        // refreshMode can therefore set the radios without running this handler again.
        connect(radio, &QRadioButton::clicked, this, [this, value] {
            m_state.invoiceType = value;
            refreshMode();
        });
        (mode.value == QLatin1String("digital") ? m_digital : m_ordinary) = radio;
    }
    body->addLayout(modes);
}

void BillingTab::buildNumbering(QWidget* form, QVBoxLayout* body)
{
    body->addWidget(divider(form));
    body->addWidget(heading(QStringLiteral("Correlativos y Control de Numeración"),
                            QStringLiteral("Define el número de inicio y el correlativo actual. El sistema "
                                           "incrementará automáticamente con cada factura emitida."),
                            form, 14));
    // Start and current number are kept as members because save checks them and marks the one in
    // error, as it does with the two tax rates. The prefix and the control numbers are not checked
    // there and need no pointer.
    m_start = new TextField(QStringLiteral("Número de Inicio"), QStringLiteral("1"), &m_state.invoiceStartText, form);
    m_start->setObjectName(QStringLiteral("invoiceStartField"));
    m_current = new TextField(QStringLiteral("Numeración Actual (Próxima)"), QStringLiteral("1"),
                              &m_state.invoiceCurrentText, form);
    m_current->setObjectName(QStringLiteral("invoiceCurrentField"));
    body->addWidget(row({new TextField(QStringLiteral("Prefijo de Factura"), QStringLiteral("FAC- o A-"),
                                       &m_state.invoicePrefix, form),
                         m_start, m_current},
                        form));
    body->addWidget(row({new TextField(QStringLiteral("N° de Control de Inicio (SENIAT)"),
                                       QStringLiteral("00-000001"), &m_state.invoiceControlStart, form),
                         new TextField(QStringLiteral("N° de Control Actual (Próximo)"), QStringLiteral("00-000001"),
                                       &m_state.invoiceControlCurrent, form)},
                        form));
}

void BillingTab::buildTaxRates(QWidget* form, QVBoxLayout* body)
{
    body->addWidget(divider(form));
    body->addWidget(heading(QStringLiteral("Alícuotas Impositivas (IVA / IGTF)"),
                            QStringLiteral("Tasas impositivas vigentes aplicables a los servicios de hospedaje, "
                                           "restaurante y consumos."),
                            form, 14));
    m_iva = new TextField(QStringLiteral("Alícuota General IVA (%)"), QStringLiteral("16.00"), &m_state.invoiceIvaText,
                          form);
    m_iva->setObjectName(QStringLiteral("invoiceIvaField"));
    m_iva->setSuffix(QStringLiteral("%"));
    m_igtf = new TextField(QStringLiteral("Alícuota IGTF (%) (Divisas)"), QStringLiteral("3.00"),
                           &m_state.invoiceIgtfText, form);
    m_igtf->setObjectName(QStringLiteral("invoiceIgtfField"));
    m_igtf->setSuffix(QStringLiteral("%"));
    body->addWidget(row({m_iva, m_igtf}, form));
    body->addWidget(new SwitchRow(QStringLiteral("Auto-calcular IGTF (3%) al registrar pagos en divisas / efectivo USD"),
                                  QStringLiteral("Aplica la percepción del impuesto a las grandes transacciones "
                                                 "financieras automáticamente al recibir divisas."),
                                  &m_state.invoiceAutoApplyIgtf, form));
}

// The parameters stay visible and editable in ordinary mode, since refreshMode changes only the
// block's selected role. They can be filled in before the switch to digital, and switching back
// leaves them in m_state.
void BillingTab::buildDigitalSection(QWidget* form, QVBoxLayout* body)
{
    body->addWidget(divider(form));
    auto* digitalHead = new QHBoxLayout;
    auto* digitalTitle = new QLabel(QStringLiteral("Parámetros de Imprenta Digital (SENIAT)"), form);
    digitalTitle->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 700;"));
    digitalHead->addWidget(digitalTitle);
    m_digitalBadge = badge(QStringLiteral("✓ MODO ACTIVO"), form);
    digitalHead->addWidget(m_digitalBadge);
    digitalHead->addStretch(1);
    body->addLayout(digitalHead);
    m_digitalLine = new QLabel(form);
    m_digitalLine->setWordWrap(true);
    m_digitalLine->setProperty("fieldLabel", true);
    body->addWidget(m_digitalLine);

    QVBoxLayout* blockBody = nullptr;
    auto* block = card(form, &blockBody);
    m_digitalBlock = block;
    m_providerBox = new QComboBox(block);
    m_providerBox->setObjectName(QStringLiteral("digitalProviderBox"));
    // Items are added in list order because chooseProvider uses the box's index directly as an
    // index into invoiceProviders(). Sorting or filtering the box would store the wrong provider.
    for (const InvoiceProvider& p : invoiceProviders())
        m_providerBox->addItem(p.label, p.id);
    // findData returns -1 for an id that is not in the list. The box then shows no choice, and
    // m_state keeps the id until the user picks a provider.
    m_providerBox->setCurrentIndex(m_providerBox->findData(m_state.invoiceDigitalProvider));
    // activated reports user choices only, so the setCurrentIndex above does not run
    // chooseProvider while the page is built.
    connect(m_providerBox, &QComboBox::activated, this, &BillingTab::chooseProvider);
    auto* envBox = new QComboBox(block);
    envBox->setObjectName(QStringLiteral("digitalEnvironmentBox"));
    envBox->addItem(QStringLiteral("Pruebas / Demo (Sandbox)"), QStringLiteral("sandbox"));
    envBox->addItem(QStringLiteral("Producción (En Vivo SENIAT)"), QStringLiteral("production"));
    envBox->setCurrentIndex(envBox->findData(m_state.invoiceDigitalEnvironment));
    connect(envBox, &QComboBox::activated, this, [this, envBox](int index) {
        if (index >= 0)
            m_state.invoiceDigitalEnvironment = envBox->itemData(index).toString();
    });
    blockBody->addWidget(row({labelled(QStringLiteral("Proveedor de Imprenta Digital"), m_providerBox, block),
                              labelled(QStringLiteral("Entorno de Operación"), envBox, block)},
                             block));
    m_apiUrl = new TextField(QStringLiteral("URL Base del Servicio API"), invoiceProviders().first().defaultApiUrl,
                             &m_state.invoiceDigitalApiUrl, block);
    m_apiUrl->setObjectName(QStringLiteral("digitalApiUrlField"));
    auto* apiKey = new TextField(QStringLiteral("Token / API Key del Emisor"), QStringLiteral("eyJhbGciOiJIUzI1NiIs..."), &m_state.invoiceDigitalApiKey, block);
    apiKey->setObjectName(QStringLiteral("digitalApiKeyField"));
    apiKey->makeSecret();
    blockBody->addWidget(row({m_apiUrl, apiKey}, block));
    blockBody->addWidget(row({new TextField(QStringLiteral("RIF de la Empresa Emisora"), QStringLiteral("J-123456789"),
                                            &m_state.invoiceDigitalCompanyRif, block),
                              new TextField(QStringLiteral("Sucursal / Punto de Emisión"),
                                            QStringLiteral("01 o CAJA-01"), &m_state.invoiceDigitalBranch, block)},
                             block));
    body->addWidget(block);
}

void BillingTab::buildLegalTexts(QWidget* form, QVBoxLayout* body)
{
    body->addWidget(divider(form));
    body->addWidget(heading(QStringLiteral("Datos Legales y Pie de Factura"),
                            QStringLiteral("Textos normativos que aparecerán en el pie del formato impreso o digital "
                                           "de la factura."),
                            form, 14));
    body->addWidget(new TextField(QStringLiteral("Resolución / Providencia Administrativa SENIAT"),
                                  QStringLiteral("Providencia Administrativa SNAT/2014/00032"),
                                  &m_state.invoiceSeniatResolution, form));
    body->addWidget(new TextArea(QStringLiteral("Leyenda Legal al Pie de la Factura"),
                                 QStringLiteral("Emitido conforme a la Providencia Administrativa SENIAT..."),
                                 &m_state.invoiceFooterNote, 2, form));
}

// Turns invoiceType and m_isTesting into what the page shows. It sets the mode-dependent widgets
// from those two values and relies on nothing from the last call, so it may run at any time after
// the builders.
void BillingTab::refreshMode()
{
    const bool digital = m_state.invoiceType == QLatin1String("digital");
    m_ordinary->setChecked(m_state.invoiceType == QLatin1String("ordinaria"));
    m_digital->setChecked(digital);
    for (int i = 0; i < m_modeCards.size(); ++i) {
        // With "digital", i = 0 compares false with true and is off, while i = 1 is on. With
        // "ordinaria", i = 0 compares false with false and is on, while i = 1 is off. The second
        // half covers other values: i = 0 would pass the first test, but neither card is then
        // marked.
        const bool selected = (i == 1) == digital && (digital || m_state.invoiceType == QLatin1String("ordinaria"));
        m_activeBadges[i]->setVisible(selected);
        AppTheme::setRole(m_modeCards[i], "selected", selected);
    }
    m_diagnosisButton->setVisible(digital);
    // Depends on the flag and not on the caller: changing the mode during a test leaves the button
    // disabled and reading "Probando..." until runDiagnosis clears the flag.
    m_diagnosisButton->setEnabled(!m_isTesting);
    m_diagnosisButton->setText(m_isTesting ? QStringLiteral("Probando...") : QStringLiteral("Probar Conexión Imprenta"));
    m_digitalBadge->setVisible(digital);
    m_digitalLine->setText(digital ? QStringLiteral("Completa los accesos del proveedor de imprenta digital autorizado "
                                                    "para certificar las facturas en tiempo real.")
                                   : QStringLiteral("Activa la modalidad de Facturación Digital arriba para habilitar "
                                                    "la transmisión electrónica automática."));
    AppTheme::setRole(m_digitalBlock, "selected", digital);
}

void BillingTab::chooseProvider(int index)
{
    if (index < 0)
        return;
    const InvoiceProvider& chosen = invoiceProviders().at(index);
    m_state.invoiceDigitalProvider = chosen.id;
    // Only an empty field receives the provider's address; any text stays as typed.
    if (!chosen.defaultApiUrl.isEmpty() && m_state.invoiceDigitalApiUrl.isEmpty())
        m_apiUrl->setText(chosen.defaultApiUrl);
}

// Checks the numeric fields, then hands the settings to the provider and waits; nothing is sent if
// a field has an error. m_saving is set after the checks, so a rejected attempt leaves it false
// and the user can correct the text and press again. From then on each path on which the tab still
// exists clears it.
QCoro::Task<void> BillingTab::save()
{
    if (m_saving)
        co_return;
    const QList<QPair<SettingsFormKit::TextField*, QString>> checks = {
        {m_start, SettingsEditState::billingFieldError(m_state.invoiceStartText, QStringLiteral("invoice_start_number"))},
        {m_current,
         SettingsEditState::billingFieldError(m_state.invoiceCurrentText, QStringLiteral("invoice_current_number"))},
        {m_iva, SettingsEditState::billingFieldError(m_state.invoiceIvaText, QStringLiteral("invoice_tax_iva"))},
        {m_igtf, SettingsEditState::billingFieldError(m_state.invoiceIgtfText, QStringLiteral("invoice_tax_igtf"))},
    };
    bool valid = true;
    for (const auto& [field, message] : checks) {
        // Runs for all four fields even after a failure, so the user sees the errors together. An
        // empty message is passed on too, so that an error from an earlier attempt does not
        // remain.
        field->setError(message);
        valid = valid && message.isEmpty();
    }
    if (!valid)
        co_return;

    QPointer<BillingTab> self(this);
    TaveloProvider& provider = m_provider;
    // Built before the first suspension and held in the coroutine frame, so edits made while the
    // save runs are not part of it.
    BillingSettings values = m_state.billingSettings();
    m_saving = true;
    // The guard lives in the coroutine frame, so it spans the wait and ends at whichever co_return
    // is taken. The button is found by the object name the constructor gives it; renaming it there
    // alone would make findChild return null.
    BusyGuard guard{findChild<QPushButton*>(QStringLiteral("saveBillingButton"))};
    try {
        auto task = provider.settings().saveBillingSettings(values);
        co_await std::move(task);
    } catch (const CredentialStoreError& error) {
        // A credential store failure is reported with its own message, other exceptions through
        // reportFailure with the name of what was being saved. The tab may be gone by now, so self
        // is tested before a member is used.
        if (self) {
            self->m_saving = false;
            MessageBar::show(self, error.message(), MessageBar::Tone::Error, 6000);
        }
        co_return;
    } catch (const std::exception& error) {
        if (self)
            self->m_saving = false;
        SettingsFormKit::reportFailure(self, QStringLiteral("los ajustes de facturación"), error);
        co_return;
    }
    if (!self)
        co_return;
    m_saving = false;
    // Success is announced only while the tab is on screen; the failures above are not tied to
    // that.
    if (isVisible())
        MessageBar::show(this, QStringLiteral("Ajustes de facturación guardados exitosamente."),
                         MessageBar::Tone::Success, 4000);
}

// Shows the testing state, pauses, then opens a dialog with what diagnoseDigitalInvoicing returns
// for m_state. The state is read after the pause, so edits made during it count.
QCoro::Task<void> BillingTab::runDiagnosis()
{
    if (m_isTesting)
        co_return;
    QPointer<BillingTab> self(this);
    m_isTesting = true;
    refreshMode();
    // The timer belongs to the coroutine frame and not to the tab, so it still fires if the tab is
    // destroyed within the 1200 ms. The coroutine then resumes, finds self null and ends.
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(1200);
    co_await wait;
    if (!self)
        co_return;
    // Cleared and shown before the visibility test: a user who has left the page gets no dialog,
    // but the button has to work again on return.
    m_isTesting = false;
    refreshMode();
    if (!isVisible())
        co_return;

    const InvoiceDiagnosis diagnosis = diagnoseDigitalInvoicing(m_state);
    // Has the main window as parent and is deleted on close, so it can stay open without the tab.
    // Its one connection uses the dialog itself as context.
    auto* dialog = new QDialog(DialogHost::mainWindow(this));
    dialog->setObjectName(QStringLiteral("invoiceDiagnosisDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(diagnosis.title);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(dialog);
    icon->setPixmap(Icons::pixmap(diagnosis.complete ? Icons::Icon::CheckCircle : Icons::Icon::Info,
                                  diagnosis.complete ? ShellPalette::emerald() : ShellPalette::amber(), 26,
                                  devicePixelRatioF()));
    titleRow->addWidget(icon);
    auto* title = new QLabel(diagnosis.title, dialog);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    title->setWordWrap(true);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto* lines = new QLabel(diagnosis.lines.join(QLatin1Char('\n')), dialog);
    lines->setObjectName(QStringLiteral("diagnosisLines"));
    lines->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(lines);
    auto* verdict = new QLabel(diagnosis.verdict, dialog);
    verdict->setObjectName(QStringLiteral("diagnosisVerdict"));
    verdict->setWordWrap(true);
    verdict->setMinimumWidth(420);
    verdict->setProperty("notice", diagnosis.complete ? QStringLiteral("success") : QStringLiteral("warning"));
    verdict->setStyleSheet(QStringLiteral("padding: 10px;"));
    column->addWidget(verdict);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("Entendido"), dialog);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // open() makes the dialog window-modal and returns at once, so the coroutine ends while the
    // dialog is still showing; exec() would hold it here in a nested event loop.
    dialog->open();
}
