#include "screens/cashier/PaymentsScreen.h"

#include "core/theme/ShellPalette.h"
#include "models/CashBook.h"
#include "providers/PaymentListModel.h"
#include "providers/TaveloProvider.h"
#include "screens/cashier/CashierParts.h"
#include "screens/cashier/PaymentDelegate.h"
#include "screens/cashier/PaymentReceiptDialog.h"
#include "widgets/DialogHost.h"
#include "widgets/FlowLayout.h"
#include "widgets/UniformRowListView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using CashierParts::plain;
using CashierParts::setBold;

PaymentsScreen::PaymentsScreen(TaveloProvider& store, QWidget* parent, ReportPrinting::Sink printTo)
    : QWidget(parent), m_store(store), m_print(std::move(printTo))
{
    setObjectName(QStringLiteral("paymentsScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(14);

    auto* title = plain(QStringLiteral("Libro de Caja & Pagos Multidivisa"), this);
    setBold(title, 22);
    layout->addWidget(title);
    auto* subtitle = plain(QStringLiteral("Registro histórico de cobranzas, arqueo de caja y formas de pago"), this);
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);

    auto* panels = new QHBoxLayout;
    panels->setSpacing(16);
    auto* totalPanel = new QFrame(this);
    totalPanel->setProperty("card", true);
    auto* totalLayout = new QVBoxLayout(totalPanel);
    totalLayout->setContentsMargins(18, 14, 18, 14);
    totalLayout->addWidget(plain(QStringLiteral("Total Recaudado (Equivalente USD)"), totalPanel));
    m_grandTotal = plain({}, totalPanel, QStringLiteral("grandTotal"));
    setBold(m_grandTotal, 26);
    m_grandTotal->setStyleSheet(QStringLiteral("color: %1;").arg(ShellPalette::css(ShellPalette::emerald())));
    totalLayout->addWidget(m_grandTotal);
    m_approx = plain({}, totalPanel, QStringLiteral("grandTotalApprox"));
    totalLayout->addWidget(m_approx);
    totalLayout->addStretch(1);
    panels->addWidget(totalPanel, 1);

    auto* methodPanel = new QFrame(this);
    methodPanel->setProperty("card", true);
    auto* methodLayout = new QVBoxLayout(methodPanel);
    methodLayout->setContentsMargins(18, 14, 18, 14);
    methodLayout->addWidget(plain(QStringLiteral("Distribución por Método de Cobro"), methodPanel));
    m_chips = new QWidget(methodPanel);
    m_chips->setObjectName(QStringLiteral("methodChips"));
    m_chipLayout = new FlowLayout(m_chips, 8);
    methodLayout->addWidget(m_chips);
    methodLayout->addStretch(1);
    panels->addWidget(methodPanel, 2);
    layout->addLayout(panels);

    auto* listCard = new QFrame(this);
    listCard->setProperty("card", true);
    auto* listLayout = new QVBoxLayout(listCard);
    listLayout->setContentsMargins(8, 8, 8, 8);
    m_empty = plain(QStringLiteral("No hay registros de pago"), listCard, QStringLiteral("noPayments"));
    m_empty->setAlignment(Qt::AlignCenter);
    listLayout->addWidget(m_empty);
    m_model = new PaymentListModel(m_store, this);
    m_list = new UniformRowListView(PaymentDelegate::kRowHeight, listCard);
    m_list->setObjectName(QStringLiteral("paymentList"));
    m_list->setAccessibleName(QStringLiteral("Libro de caja"));
    m_list->setModel(m_model);
    auto* delegate = new PaymentDelegate(m_list);
    m_list->setItemDelegate(delegate);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(delegate, &PaymentDelegate::buttonClicked, this,
            [this](const QModelIndex& index) { showPaymentReceiptModal(index.row()); });
    // Activation is a double click or Enter on a row.
    connect(m_list, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { showPaymentReceiptModal(index.row()); });
    listLayout->addWidget(m_list, 1);
    layout->addWidget(listCard, 1);

    connect(&m_store, &TaveloProvider::listChanged, this, [this](StoreList which) {
        if (which == StoreList::Payments || which == StoreList::Property)
            refreshTotals();
    });
    refreshTotals();
}

void PaymentsScreen::refreshTotals()
{
    const CashBook::Totals& totals = m_store.figures().cashBookTotals();
    const double rate = m_store.exchangeRate();
    m_grandTotal->setText(CashBook::grandTotalText(totals));
    m_approx->setText(CashBook::approxText(totals, rate));

    // The chips stay; only their texts follow the totals.
    while (m_chipLayout->count() > totals.methods.size()) {
        QLayoutItem* item = m_chipLayout->takeAt(m_chipLayout->count() - 1);
        delete item->widget();
        delete item;
    }
    while (m_chipLayout->count() < totals.methods.size()) {
        auto* chip = plain(QString(), m_chips, QStringLiteral("methodChip"));
        chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border-radius: 10px; "
                                           "padding: 4px 10px; }")
                                .arg(ShellPalette::css(ShellPalette::sky()),
                                     ShellPalette::css(ShellPalette::withAlpha(ShellPalette::sky(), 35))));
        m_chipLayout->addWidget(chip);
    }
    for (int i = 0; i < m_chipLayout->count(); ++i) {
        auto* chip = static_cast<QLabel*>(m_chipLayout->itemAt(i)->widget());
        const QString text = CashBook::chipText(totals.methods.at(i), rate);
        if (chip->text() != text)
            chip->setText(text);
    }
    const bool empty = m_model->rowCount() == 0;
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
}

void PaymentsScreen::showPaymentReceiptModal(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const Payment payment = m_model->paymentAt(row);
    auto* dialog = new PaymentReceiptDialog(
        payment, CashBook::lookUp(payment, m_store.reservations(), m_store.guests(), m_store.rooms()),
        m_store.exchangeRate(), m_store.property(), DialogHost::mainWindow(this), m_print);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
