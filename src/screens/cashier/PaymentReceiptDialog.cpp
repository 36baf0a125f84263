#include "screens/cashier/PaymentReceiptDialog.h"

#include "core/theme/Icons.h"
#include "core/theme/ShellPalette.h"
#include "screens/cashier/CashierParts.h"
#include "screens/cashier/ReportPrinting.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using CashierParts::plain;

PaymentReceiptDialog::PaymentReceiptDialog(Payment payment, CashBook::ReceiptContext context, double currentRate,
                                           std::optional<Property> property, QWidget* parent,
                                           ReportPrinting::Sink printTo)
    : QDialog(parent), m_payment(std::move(payment)), m_context(std::move(context)), m_rate(currentRate),
      m_property(std::move(property)), m_print(std::move(printTo))
{
    using ShellPalette::css;
    setObjectName(QStringLiteral("paymentReceiptDialog"));
    setWindowTitle(QStringLiteral("Comprobante de Caja & Cobro"));
    setMinimumWidth(520);
    setStyleSheet(QStringLiteral("QFrame#amountBox { background-color: %1; border: 1px solid %2; border-radius: 12px; }"
                                 "QLabel#amountText { font-size: 18px; font-weight: bold; color: %3; }"
                                 "QLabel#dialogTitle { font-size: 17px; font-weight: bold; }")
                      .arg(css(ShellPalette::withAlpha(ShellPalette::emerald(), 25)),
                           css(ShellPalette::withAlpha(ShellPalette::emerald(), 90)), css(ShellPalette::emerald())));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 16);
    layout->setSpacing(12);

    layout->addLayout(CashierParts::dialogTitleRow(this, QStringLiteral("Comprobante de Caja & Cobro"),
                                                   QStringLiteral("Detalle de transacción registrada en el libro contable")));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 6, 0);
    bodyLayout->setSpacing(6);

    auto* amount = new QFrame(body);
    amount->setObjectName(QStringLiteral("amountBox"));
    auto* amountLayout = new QVBoxLayout(amount);
    amountLayout->setContentsMargins(14, 10, 14, 10);
    amountLayout->addWidget(plain(QStringLiteral("DETALLE DE MONTO COBRADO (DOBLE MONEDA)"), amount));
    amountLayout->addWidget(plain(CashBook::usdLine(m_payment) + QStringLiteral("  ≈  ") + CashBook::vesLine(m_payment, m_rate),
                                  amount, QStringLiteral("amountText")));
    amountLayout->addWidget(plain(CashBook::receiptRateText(m_payment, m_rate), amount, QStringLiteral("rateText")));
    bodyLayout->addWidget(amount);

    const QList<CashBook::ReceiptLine> lines = CashBook::receiptLines(m_payment, m_context, m_rate);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const CashBook::ReceiptLine& line = lines[i];
        if (i > 0) {
            auto* divider = new QFrame(body);
            divider->setProperty("divider", true);
            divider->setFrameShape(QFrame::HLine);
            bodyLayout->addWidget(divider);
        }
        auto* row = new QHBoxLayout;
        row->addWidget(plain(line.label, body));
        row->addStretch(1);
        auto* value = plain(line.value, body, QStringLiteral("receiptValue%1").arg(i));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setWordWrap(true);
        if (line.highlighted || line.success) {
            QFont font = value->font();
            font.setBold(true);
            value->setFont(font);
        }
        if (line.success)
            value->setStyleSheet(QStringLiteral("color: %1;").arg(css(ShellPalette::emerald())));
        row->addWidget(value);
        bodyLayout->addLayout(row);
    }
    bodyLayout->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* print = new QPushButton(QStringLiteral("Imprimir Recibo"), this);
    print->setObjectName(QStringLiteral("printReceiptButton"));
    connect(print, &QPushButton::clicked, this, [this] {
        ReportPdfService::PaymentReceipt receipt{m_payment, m_context, m_rate, m_property};
        ReportPrinting::print(
            this, m_print, ReportPdfService::paymentReceiptFileName(m_payment),
            [receipt](QPagedPaintDevice& device) { ReportPdfService::paintPaymentReceipt(device, receipt); });
    });
    auto* done = new QPushButton(QStringLiteral("Cerrar"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setProperty("variant", QStringLiteral("filled"));
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(print);
    buttons->addWidget(done);
    layout->addLayout(buttons);
    resize(560, 680);
}
