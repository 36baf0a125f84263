/*
 * Builds one long form for bank accounts, digital wallets and front-desk payment methods, and
 * saves it as a whole. method() pairs a switch with a framed block that shows while the switch is
 * on, and fieldMaker() supplies most of the text fields; both receive pointers into m_state.bank,
 * so the edit state must outlive the widgets. Edits stay in that state until save() passes the
 * banking settings to the provider.
 */
#include "screens/settings/BankingTab.h"

#include "providers/SettingsEditState.h"
#include "providers/TaveloProvider.h"
#include "screens/settings/SettingsFormKit.h"
#include "widgets/BusyGuard.h"
#include "widgets/MessageBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace SettingsFormKit;

namespace {

// A switch followed, while it is on, by a framed block of fields.
QWidget* method(const QString& title, const QString& text, bool* flag, const QList<QWidget*>& rows, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* toggle = new SwitchRow(title, text, flag, box);
    column->addWidget(toggle);
    // With no rows there is nothing to fold, so only the switch is returned, with no empty frame
    // beneath it.
    if (rows.isEmpty())
        return box;
    QVBoxLayout* blockBody = nullptr;
    QFrame* block = card(box, &blockBody);
    for (QWidget* rowWidget : rows) {
        // The caller creates the rows on the form before this block exists. Moving them into it
        // makes them hide with the block and be deleted with it.
        rowWidget->setParent(block);
        blockBody->addWidget(rowWidget);
    }
    column->addWidget(block);
    // toggled fires only on a change, so the starting visibility has to be taken from the flag.
    // For a method stored as off, the fields would otherwise show until the switch was used.
    block->setVisible(*flag);
    // Switching off only hides the fields. This connection leaves their text alone, so the details
    // are there again when the method is switched back on.
    QObject::connect(toggle->box(), &QCheckBox::toggled, block, &QWidget::setVisible);
    return box;
}

// Makes the form's text fields, each bound to one setting of the edit state.
auto fieldMaker(QWidget* form)
{
    // The form pointer is captured by value, so the returned lambda stays valid after this
    // function ends. Each call creates a new field owned by the form through Qt's parent relation.
    return [form](const QString& label, const QString& hint, QString* target) {
        return new TextField(label, hint, target, form);
    };
}

} // namespace

BankingTab::BankingTab(TaveloProvider& provider, SettingsEditState& state, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_state(state)
{
    setObjectName(QStringLiteral("bankingTab"));
    // cardPage() provides two layouts: body holds the contents of the card, page holds the card
    // itself. The closing stretch goes to page, so the card keeps its height at the top instead of
    // spreading its rows.
    QVBoxLayout* page = nullptr;
    QVBoxLayout* body = cardPage(this, &page);
    QWidget* form = body->parentWidget();

    body->addWidget(heading(QStringLiteral("Cuentas Bancarias, Pasarelas & Métodos de Pago"),
                            QStringLiteral("Administra las cuentas y pasarelas donde tus huéspedes pueden realizar "
                                           "abonos y transferencias."),
                            form));

    // Each builder appends to the same body, so the order of these calls is the order on screen.
    buildBankAccounts(form, body);
    buildDigitalWallets(form, body);
    buildDeskMethods(form, body);
    buildVoucherOptions(form, body);

    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    auto* saveButton = filledButton(QStringLiteral("Guardar Cuentas y Formas de Pago"), form);
    // save() finds the button by this name, so the two strings must change together.
    saveButton->setObjectName(QStringLiteral("saveBankingButton"));
    saveRow->addWidget(saveButton);
    body->addLayout(saveRow);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    page->addStretch(1);
}

void BankingTab::buildBankAccounts(QWidget* form, QVBoxLayout* body)
{
    // A reference is needed here, as in the other builders: the widgets keep addresses of its
    // members, and with a local copy those would dangle as soon as the builder returned.
    BankingSettings& b = m_state.bank;
    const auto field = fieldMaker(form);
    auto* accountType = new QComboBox(form);
    accountType->setObjectName(QStringLiteral("bankAccountTypeBox"));
    accountType->setAccessibleName(QStringLiteral("Tipo de Cuenta"));
    accountType->addItem(QStringLiteral("Corriente"), QStringLiteral("Corriente"));
    accountType->addItem(QStringLiteral("Ahorro"), QStringLiteral("Ahorro"));
    // findData() gives -1 for a stored type that isn't in the list. The box then shows no
    // selection, and the stored value stays in the state until the user picks one of the entries.
    accountType->setCurrentIndex(accountType->findData(b.bankAccountType));
    // activated reports only choices made by the user, so setting the initial index can't write to
    // the state. This handler is needed because the box, unlike the text fields, isn't given a
    // pointer to its setting.
    connect(accountType, &QComboBox::activated, this, [this, accountType](int index) {
        if (index >= 0)
            m_state.bank.bankAccountType = accountType->itemData(index).toString();
    });
    // Wraps label and box in a column so they can sit next to a text field in the same row. The
    // stretch below keeps them at the top if the neighbour is taller.
    auto* typeBox = new QWidget(form);
    auto* typeColumn = new QVBoxLayout(typeBox);
    typeColumn->setContentsMargins(0, 0, 0, 0);
    typeColumn->setSpacing(4);
    auto* typeLabel = new QLabel(QStringLiteral("Tipo de Cuenta"), typeBox);
    typeLabel->setProperty("fieldLabel", true);
    // Ties the label to the box for keyboard access and assistive tools, which plain adjacency in
    // the layout wouldn't do.
    typeLabel->setBuddy(accountType);
    typeColumn->addWidget(typeLabel);
    accountType->setParent(typeBox);
    typeColumn->addWidget(accountType);
    typeColumn->addStretch(1);

    body->addWidget(divider(form));
    // Each row() becomes one line of the block, so the bank and account type share the first line
    // and the number, holder and tax identifier share the second. The hints are sample text only
    // and are never saved as values.
    body->addWidget(method(
        QStringLiteral("Cuentas Bancarias Nacionales (VES - Bolívares)"),
        QStringLiteral("Habilita la recepción de transferencias bancarias nacionales en bolívares."),
        &b.bankEnableTransfer,
        {row({field(QStringLiteral("Banco Emisor"), QStringLiteral("Banesco, Banco de Venezuela, Mercantil, etc."),
                    &b.bankName),
              typeBox},
             form),
         row({field(QStringLiteral("Número de Cuenta (20 dígitos)"), QStringLiteral("0134-0000-00-0000000000"),
                    &b.bankAccountNumber),
              field(QStringLiteral("Nombre del Titular"), QString(), &b.bankAccountHolder),
              field(QStringLiteral("Cédula o RIF del Titular"), QStringLiteral("J-12345678-9"), &b.bankAccountTaxId)},
             form)},
        form));

    body->addWidget(divider(form));
    body->addWidget(method(
        QStringLiteral("Pago Móvil Interbancario (VES)"),
        QStringLiteral("Facilita los cobros rápidos a través de Pago Móvil P2P y C2P."), &b.bankEnablePm,
        {row({field(QStringLiteral("Teléfono Afiliado"), QStringLiteral("04141234567"), &b.bankPmPhone),
              field(QStringLiteral("Banco Afiliado (Código o Nombre)"), QStringLiteral("0134 - Banesco"),
                    &b.bankPmBank),
              field(QStringLiteral("Cédula o RIF Afiliado"), QStringLiteral("V-12345678 o J-12345678-9"),
                    &b.bankPmTaxId)},
             form)},
        form));

    body->addWidget(divider(form));
    body->addWidget(
        method(QStringLiteral("Zelle (USD)"), QStringLiteral("Cobro en dólares a través del sistema Zelle en EE.UU."),
               &b.bankEnableZelle,
               {row({field(QStringLiteral("Correo o Teléfono Zelle"), QStringLiteral("pagos@mitavelo.com o +1 305 555 0100"),
                           &b.bankZelleEmail),
                     field(QStringLiteral("Nombre del Titular Zelle"), QString(), &b.bankZelleHolder)},
                    form)},
               form));
    // Follows the Zelle block without a divider, so the two read as one group, but it has its own
    // flag and folds independently.
    body->addWidget(method(
        QStringLiteral("Transferencia Bancaria Internacional (Wire / Panamá / EE.UU.)"),
        QStringLiteral("Datos para transferencias internacionales directas (SWIFT / Routing / ABA)."), &b.bankEnableInt,
        {row({field(QStringLiteral("Banco Internacional & País"),
                    QStringLiteral("Chase Bank (EE.UU.), Banesco Panamá, etc."), &b.bankIntName),
              field(QStringLiteral("Routing / ABA Number"), QStringLiteral("021000021"), &b.bankIntRouting),
              field(QStringLiteral("Código SWIFT / BIC"), QStringLiteral("CHASUS33"), &b.bankIntSwift)},
             form),
         row({field(QStringLiteral("Número de Cuenta / IBAN"), QString(), &b.bankIntAccountNumber),
              field(QStringLiteral("Beneficiario / Razón Social"), QString(), &b.bankIntBeneficiary)},
             form)},
        form));
}

// Each wallet needs a single identifier, so the field is passed directly as the only row instead
// of being wrapped in row(). Any number of wallets can be switched on together, because each has
// its own flag.
void BankingTab::buildDigitalWallets(QWidget* form, QVBoxLayout* body)
{
    BankingSettings& b = m_state.bank;
    const auto field = fieldMaker(form);
    body->addWidget(divider(form));
    body->addWidget(heading(QStringLiteral("Pasarelas Digitales & Criptomonedas"),
                            QStringLiteral("Activa billeteras virtuales para recibir pagos sin intermediarios."), form,
                            14));
    body->addWidget(method(QStringLiteral("Binance Pay (Cripto - USDT / USDC / BTC)"),
                           QStringLiteral("Recepción de criptomonedas con cero comisiones."), &b.bankEnableBinance,
                           {field(QStringLiteral("Binance Pay ID / Merchant ID"), QStringLiteral("ej. 123456789"),
                                  &b.bankBinanceId)},
                           form));
    body->addWidget(method(QStringLiteral("Billetera Zinli / Wally Tech"),
                           QStringLiteral("Tarjeta virtual Visa / Monedero internacional."), &b.bankEnableZinli,
                           {field(QStringLiteral("Correo o ID Afiliado a Zinli"), QStringLiteral("pagos@mitavelo.com"),
                                  &b.bankZinliEmail)},
                           form));
    body->addWidget(method(QStringLiteral("PayPal"), QStringLiteral("Cobros internacionales con tarjeta o saldo PayPal."),
                           &b.bankEnablePaypal,
                           {field(QStringLiteral("Correo Cuenta PayPal"), QStringLiteral("pagos@mitavelo.com"),
                                  &b.bankPaypalEmail)},
                           form));
}

// Covers payments taken in person. The card terminal has a detail to fill in and therefore uses
// method().
void BankingTab::buildDeskMethods(QWidget* form, QVBoxLayout* body)
{
    BankingSettings& b = m_state.bank;
    const auto field = fieldMaker(form);
    body->addWidget(divider(form));
    body->addWidget(heading(QStringLiteral("Métodos de Pago Presenciales (Recepción & Caja)"), QString(), form, 14));
    body->addWidget(method(QStringLiteral("Punto de Venta Físico (POS)"),
                           QStringLiteral("Habilitar cobros con tarjeta en recepción."), &b.bankEnablePos,
                           {field(QStringLiteral("Identificador del Terminal POS"),
                                  QStringLiteral("ej. POS Banesco Inalámbrico"), &b.bankPosName)},
                           form));
    // The cash options have no details, so they are bare switches placed side by side rather than
    // foldable blocks.
    body->addWidget(row({new SwitchRow(QStringLiteral("Efectivo Divisas (USD)"), QString(), &b.bankEnableCashUsd, form),
                         new SwitchRow(QStringLiteral("Efectivo Bolívares (VES)"), QString(), &b.bankEnableCashVes, form)},
                        form));
}

// These options concern how payment details are presented, not which methods are accepted. The
// note stays visible and editable whether or not the switch above it is on.
void BankingTab::buildVoucherOptions(QWidget* form, QVBoxLayout* body)
{
    BankingSettings& b = m_state.bank;
    body->addWidget(divider(form));
    body->addWidget(heading(QStringLiteral("Visualización en Vouchers y Formatos de Pago"), QString(), form, 14));
    body->addWidget(new SwitchRow(
        QStringLiteral("Incluir datos bancarios automáticamente en presupuestos y vouchers PDF"),
        QStringLiteral("Muestra las cuentas activas al pie de los comprobantes para facilitar la transferencia del "
                       "huésped."),
        &b.bankShowOnVouchers, form));
    body->addWidget(new TextArea(
        QStringLiteral("Instrucciones de Pago para el Huésped"),
        QStringLiteral("Una vez realizada la transferencia o Pago Móvil, favor enviar el comprobante..."),
        &b.bankInstructionsNote, 2, form));
}

void BankingTab::save()
{
    // The button is looked up by name rather than kept in a member, since this is the only place
    // that needs it after construction.
    auto* button = findChild<QPushButton*>(QStringLiteral("saveBankingButton"));
    // Ignores a further click while the button is marked busy, so two saves of the same form don't
    // overlap.
    if (BusyGuard::isBusy(button))
        return;
    // The settings are taken from the edit state at the moment of the click. The helper receives
    // the store call together with the button and the success text, so this method contains no
    // error handling of its own.
    saveAndReport(this, button, m_provider.settings().saveBankingSettings(m_state.bankingSettings()),
                  QStringLiteral("Configuración bancaria y métodos de pago guardados exitosamente"));
}
