#include "screens/frontdesk/CreatePaymentDialog.h"

#include "models/MoneyText.h"
#include "models/NumberText.h"
#include "models/PaymentAmounts.h"
#include "providers/TaveloProvider.h"
#include "screens/frontdesk/FrontDeskForm.h"
#include "widgets/AskFirst.h"
#include "widgets/BusyGuard.h"
#include "widgets/FormKeys.h"
#include "widgets/MessageBar.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

CreatePaymentDialog::CreatePaymentDialog(Reservation reservation, TaveloProvider& store, QWidget* parent)
    : QDialog(parent), m_reservation(std::move(reservation)), m_store(store), m_exchangeRate(store.exchangeRate())
{
    setObjectName(QStringLiteral("createPaymentDialog"));
    setWindowTitle(QStringLiteral("Registrar Pago / Abono"));
    setModal(true);
    setMinimumWidth(480);

    const double balance = m_reservation.balance();
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addLayout(FrontDeskForm::header(this, QStringLiteral("Registrar Pago / Abono"),
                                            m_reservation.reservationCode + QStringLiteral(" • Hab. ") +
                                                m_reservation.roomNumber + QStringLiteral(" (") +
                                                m_reservation.guestName + QLatin1Char(')')));

    layout->addWidget(buildBalanceBox(balance));
    addAmountFields(layout);
    addReferenceFields(layout);
    layout->addLayout(buildButtons());

    if (balance > 0)
        m_amount->setText(MoneyText::fixed(balance, 2));
    updateConversion();

    connect(m_method, &QComboBox::currentIndexChanged, this, &CreatePaymentDialog::onMethodChanged);
    connect(m_amount, &QLineEdit::textChanged, this, &CreatePaymentDialog::updateConversion);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    FormKeys::install(this, m_confirm);
}

// The balance due beside the exchange rate.
QFrame* CreatePaymentDialog::buildBalanceBox(double balance)
{
    auto* box = new QFrame(this);
    box->setProperty("card", true);
    auto* boxRow = new QHBoxLayout(box);
    auto* balanceColumn = new QVBoxLayout;
    balanceColumn->addWidget(new QLabel(QStringLiteral("Saldo Pendiente:"), box));
    auto* balanceLabel = new QLabel(MoneyText::usd(balance), box);
    balanceLabel->setObjectName(QStringLiteral("balanceLabel"));
    balanceColumn->addWidget(balanceLabel);
    boxRow->addLayout(balanceColumn);
    boxRow->addStretch();
    auto* rateColumn = new QVBoxLayout;
    rateColumn->addWidget(new QLabel(QStringLiteral("Tasa de Cambio:"), box), 0, Qt::AlignRight);
    auto* rateLabel = new QLabel(MoneyText::ves(m_exchangeRate) + QStringLiteral(" / $"), box);
    rateLabel->setObjectName(QStringLiteral("rateLabel"));
    rateColumn->addWidget(rateLabel, 0, Qt::AlignRight);
    boxRow->addLayout(rateColumn);
    return box;
}

// The method, the amount in its currency with its error line, and the amount converted.
void CreatePaymentDialog::addAmountFields(QVBoxLayout* layout)
{
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("methodField"));
    m_method->addItems(PaymentAmounts::methods());
    layout->addLayout(FrontDeskForm::captioned(QStringLiteral("Forma de Pago"), m_method));

    m_amountCaption = new QLabel(this);
    layout->addWidget(m_amountCaption);
    auto* amountRow = new QHBoxLayout;
    m_amountPrefix = new QLabel(this);
    amountRow->addWidget(m_amountPrefix);
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("amountField"));
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amountCaption->setBuddy(m_amount);
    amountRow->addWidget(m_amount, 1);
    layout->addLayout(amountRow);
    m_amountError = FrontDeskForm::errorLine(this, QStringLiteral("amountError"));
    layout->addWidget(m_amountError);

    m_conversion = new QLabel(this);
    m_conversion->setObjectName(QStringLiteral("conversionLabel"));
    layout->addWidget(m_conversion);
}

void CreatePaymentDialog::addReferenceFields(QVBoxLayout* layout)
{
    m_reference = new QLineEdit(this);
    m_reference->setObjectName(QStringLiteral("referenceField"));
    m_reference->setPlaceholderText(QStringLiteral("Número de transferencia o aprobación de punto"));
    layout->addLayout(FrontDeskForm::captioned(QStringLiteral("Referencia / Voucher / Confirmación"), m_reference));
    m_notes = new QLineEdit(this);
    m_notes->setObjectName(QStringLiteral("notesField"));
    layout->addLayout(FrontDeskForm::captioned(QStringLiteral("Notas Adicionales (Opcional)"), m_notes));
}

QHBoxLayout* CreatePaymentDialog::buildButtons()
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_confirm = new QPushButton(QStringLiteral("Confirmar Cobro"), this);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setProperty("variant", QStringLiteral("filled"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    return buttons;
}

bool CreatePaymentDialog::isBolivares() const
{
    return PaymentAmounts::isBolivarMethod(m_method->currentText());
}

NumberText::Range CreatePaymentDialog::amountRange() const
{
    return isBolivares() ? NumberText::ves(m_exchangeRate) : NumberText::usd();
}

double CreatePaymentDialog::amount() const
{
    return NumberText::read(m_amount->text(), amountRange()).value.value_or(0.0);
}

double CreatePaymentDialog::computedUsd() const
{
    return PaymentAmounts::usdFor(amount(), m_exchangeRate, isBolivares());
}

double CreatePaymentDialog::computedVes() const
{
    return PaymentAmounts::vesFor(amount(), m_exchangeRate, isBolivares());
}

void CreatePaymentDialog::onMethodChanged()
{
    // What was typed gives way to the balance in the new method's currency.
    m_amount->setText(PaymentAmounts::amountTextFor(m_reservation.balance(), m_exchangeRate, isBolivares()));
    updateConversion();
}

void CreatePaymentDialog::updateConversion()
{
    const bool bolivares = isBolivares();
    m_amountCaption->setText(bolivares ? QStringLiteral("Monto a Cobrar (Bs. VES)") : QStringLiteral("Monto a Cobrar ($ USD)"));
    m_amountPrefix->setText(bolivares ? QStringLiteral("Bs. ") : QStringLiteral("$ "));
    m_amount->setAccessibleName(m_amountCaption->text());
    // An amount that cannot be taken shows no equivalent, rather than a reassuring $0.00.
    if (!NumberText::read(m_amount->text(), amountRange()).ok()) {
        m_conversion->setText(QStringLiteral("Equivalente en USD: —    En Bolívares: — (monto no válido)"));
        return;
    }
    m_conversion->setText(QStringLiteral("Equivalente en USD: $") + MoneyText::fixed(computedUsd(), 2) +
                          QStringLiteral("    En Bolívares: Bs. ") + MoneyText::fixed(computedVes(), 2));
}

QCoro::Task<void> CreatePaymentDialog::confirm()
{
    if (m_busy)
        co_return;
    const NumberText::Range range = amountRange();
    const NumberText::Reading reading = NumberText::read(m_amount->text(), range);
    const std::optional<double> parsed = reading.value;
    // Above the ceiling the field says so; anything else unusable is "Monto inválido", and an amount
    // that rounds to nothing is no payment (the store's own rule).
    const std::optional<double> typed = NumberText::parse(m_amount->text());
    const bool bolivares = isBolivares();
    QString problem;
    if (!parsed)
        problem = typed && *typed > range.maximum ? reading.message : QStringLiteral("Monto inválido");
    else
        problem = PaymentAmounts::refusal(*parsed, computedUsd(), bolivares, m_exchangeRate);
    FrontDeskForm::setError(m_amountError, problem);
    if (!problem.isEmpty())
        co_return;

    PaymentEntry entry;
    entry.reservationId = m_reservation.id;
    entry.method = m_method->currentText();
    entry.currency = bolivares ? QStringLiteral("VES") : QStringLiteral("USD");
    entry.amountOriginal = *parsed;
    entry.amountUsd = computedUsd();
    entry.exchangeRate = m_exchangeRate;
    entry.reference = FrontDeskForm::optionalText(m_reference->text());
    entry.notes = FrontDeskForm::optionalText(m_notes->text());

    m_busy = true;
    BusyGuard guard{m_confirm, m_cancel};
    QPointer<CreatePaymentDialog> self(this);
    // More than is owed leaves the guest a credit: the desk says so before it is stored.
    const double balance = m_reservation.balance();
    if (entry.amountUsd > balance + 0.005) {
        const double credit = entry.amountUsd - balance;
        AskFirst::Question question{
            QStringLiteral("overpaymentConfirm"), QStringLiteral("Pago mayor que el saldo"),
            QStringLiteral("El pago de %1 supera el saldo pendiente (%2).")
                .arg(MoneyText::usd(entry.amountUsd), MoneyText::usd(std::max(balance, 0.0))),
            QStringLiteral("Quedará un saldo a favor del huésped de %1. ¿Registrar el pago?").arg(MoneyText::usd(credit)),
            QStringLiteral("Registrar Pago"), QStringLiteral("Corregir Monto")};
        auto ask = AskFirst::ask(this, question);
        const bool proceed = co_await std::move(ask);
        if (!self)
            co_return;
        if (!proceed || !isVisible()) {
            m_busy = false;
            co_return;
        }
    }
    try {
        auto task = m_store.addPayment(entry);
        co_await std::move(task);
    } catch (const std::exception& error) {
        if (self) {
            m_busy = false;
            MessageBar::showOnDialog(this, QStringLiteral("No se pudo registrar el cobro: ") + QString::fromUtf8(error.what()),
                             MessageBar::Tone::Error);
        }
        co_return;
    }
    if (!self || !self->isVisible())
        co_return;
    accept();
}
