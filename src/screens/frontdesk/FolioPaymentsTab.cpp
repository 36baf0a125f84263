/*
 * Builds two cards side by side, one for charges and one for payments, each pairing a table with a
 * placeholder text in a stack. The constructor creates and wires all of it once; after that,
 * setLists swaps the rows and setReceipt decides which buttons show, and neither depends on the
 * other having run. Clicks are passed on as signals, so nothing here changes a charge, a payment
 * or a receipt. Until setReceipt is called with the right to pay, the buttons that add or attach
 * stay hidden.
 */
#include "screens/frontdesk/FolioPaymentsTab.h"

#include "providers/StayFolioModels.h"
#include "screens/frontdesk/FrontDeskForm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Gives both tables the same read-only look, with whole rows selected. The model must already have
// its columns, because stretchColumn has to name an existing header section when its mode is set.
QTableView* listView(QAbstractItemModel* model, int stretchColumn, const QString& name, QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setModel(model);
    view->setAccessibleName(name);
    view->setShowGrid(false);
    // Wrapping works together with the row headers' ResizeToContents below: a long text makes its
    // row taller instead of being cut off.
    view->setWordWrap(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the file's next action; the arrows move between its rows.
    view->setTabKeyNavigation(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Has to follow the call that sets every column, which would otherwise overwrite this one. The
    // stretched column takes the width the others leave.
    view->horizontalHeader()->setSectionResizeMode(stretchColumn, QHeaderView::Stretch);
    return view;
}

// Page 0 is the placeholder and page 1 the table; setLists picks pages by these numbers, so the
// order of the two addWidget calls matters. The first page added is the current one, so a new
// stack starts on its placeholder. The stack becomes the view's parent and owner.
QStackedWidget* listOrEmpty(QTableView* view, const QString& emptyText, const QString& emptyName, QWidget* parent)
{
    auto* stack = new QStackedWidget(parent);
    auto* empty = new QLabel(emptyText, stack);
    empty->setObjectName(emptyName);
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    stack->addWidget(empty);
    view->setParent(stack);
    stack->addWidget(view);
    return stack;
}

} // namespace

// The models are made before the body runs because listView hands them straight to the views. They
// belong to the tab, not to the views.
FolioPaymentsTab::FolioPaymentsTab(QWidget* parent)
    : QWidget(parent), m_folioModel(new FolioItemTableModel(this)), m_paymentModel(new StayPaymentTableModel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);

    auto* charges = new QFrame(this);
    charges->setProperty("card", true);
    auto* chargesLayout = new QVBoxLayout(charges);
    auto* chargesHead = new QHBoxLayout;
    chargesHead->addWidget(FrontDeskForm::boldLabel(QStringLiteral("Cargos & Consumos (Folio)"), charges), 1);
    m_addCharge = new QPushButton(QStringLiteral("Cargar Extra"), charges);
    m_addCharge->setObjectName(QStringLiteral("addChargeButton"));
    chargesHead->addWidget(m_addCharge);
    chargesLayout->addLayout(chargesHead);
    QTableView* folioView = listView(m_folioModel, FolioItemTableModel::Description, QStringLiteral("Cargos del folio"), charges);
    folioView->setObjectName(QStringLiteral("folioView"));
    m_folioStack = listOrEmpty(folioView, QStringLiteral("No hay cargos registrados"), QStringLiteral("folioEmpty"), charges);
    chargesLayout->addWidget(m_folioStack, 1);
    // Stretch 5 here against 4 for the payments card: of 900 pixels to share, about 500 go to the
    // charges and 400 to the payments, minimum sizes permitting.
    layout->addWidget(charges, 5);

    auto* payments = new QFrame(this);
    payments->setProperty("card", true);
    auto* paymentsLayout = new QVBoxLayout(payments);
    auto* paymentsHead = new QHBoxLayout;
    paymentsHead->addWidget(FrontDeskForm::boldLabel(QStringLiteral("Abonos & Pagos"), payments), 1);
    m_addPayment = new QPushButton(QStringLiteral("Registrar Cobro"), payments);
    m_addPayment->setObjectName(QStringLiteral("addPaymentButton"));
    paymentsHead->addWidget(m_addPayment);
    paymentsLayout->addLayout(paymentsHead);
    QTableView* paymentView =
        listView(m_paymentModel, StayPaymentTableModel::Method, QStringLiteral("Pagos recibidos"), payments);
    paymentView->setObjectName(QStringLiteral("paymentView"));
    m_paymentStack =
        listOrEmpty(paymentView, QStringLiteral("Sin pagos registrados"), QStringLiteral("paymentsEmpty"), payments);
    paymentsLayout->addWidget(m_paymentStack, 1);

    paymentsLayout->addWidget(FrontDeskForm::divider(payments));
    auto* strip = new QHBoxLayout;
    m_receiptText = new QLabel(payments);
    m_receiptText->setObjectName(QStringLiteral("receiptStripText"));
    strip->addWidget(m_receiptText, 1);
    m_viewReceipt = new QPushButton(QStringLiteral("Ver"), payments);
    m_viewReceipt->setObjectName(QStringLiteral("viewReceiptStripButton"));
    m_viewReceipt->setAccessibleName(QStringLiteral("Ver comprobante"));
    m_changeReceipt = new QPushButton(QStringLiteral("Cambiar"), payments);
    m_changeReceipt->setObjectName(QStringLiteral("changeReceiptStripButton"));
    m_changeReceipt->setAccessibleName(QStringLiteral("Cambiar comprobante"));
    m_attachReceipt = new QPushButton(QStringLiteral("Adjuntar"), payments);
    m_attachReceipt->setObjectName(QStringLiteral("attachReceiptStripButton"));
    m_attachReceipt->setAccessibleName(QStringLiteral("Adjuntar comprobante"));
    strip->addWidget(m_viewReceipt);
    strip->addWidget(m_changeReceipt);
    strip->addWidget(m_attachReceipt);
    paymentsLayout->addLayout(strip);
    layout->addWidget(payments, 4);

    connect(m_addCharge, &QPushButton::clicked, this, &FolioPaymentsTab::addChargeRequested);
    connect(m_addPayment, &QPushButton::clicked, this, &FolioPaymentsTab::addPaymentRequested);
    connect(m_viewReceipt, &QPushButton::clicked, this, &FolioPaymentsTab::viewReceiptRequested);
    // Change and attach raise the same signal, so the receiver handles both as one request.
    // setReceipt never shows the two together.
    connect(m_changeReceipt, &QPushButton::clicked, this, &FolioPaymentsTab::attachReceiptRequested);
    connect(m_attachReceipt, &QPushButton::clicked, this, &FolioPaymentsTab::attachReceiptRequested);
    // Must stay after the widgets are created, since it uses the label and all five buttons, whose
    // pointers have no default value.
    setReceipt(QString(), false);
}

void FolioPaymentsTab::setLists(QList<FolioItem> items, QList<Payment> payments)
{
    m_folioModel->setItems(std::move(items));
    m_paymentModel->setPayments(std::move(payments));
    // The row counts are read after the models take their new lists, so the page matches the new
    // content. Each side is judged alone: three charges and no payments show the charges table
    // beside the payments placeholder.
    m_folioStack->setCurrentIndex(m_folioModel->rowCount() > 0 ? 1 : 0);
    m_paymentStack->setCurrentIndex(m_paymentModel->rowCount() > 0 ? 1 : 0);
}

// The path is only tested for being empty; it is neither stored nor opened here. With a receipt
// and the right to pay, view and change show; with a receipt alone, just view; with the right
// alone, attach; with neither, no button at all.
void FolioPaymentsTab::setReceipt(const QString& receiptPath, bool canPay)
{
    const bool attached = !receiptPath.isEmpty();
    m_receiptText->setText(attached ? QStringLiteral("Comprobante de Pago Adjunto")
                                    : QStringLiteral("Sin comprobante adjunto"));
    m_viewReceipt->setVisible(attached);
    m_changeReceipt->setVisible(attached && canPay);
    m_attachReceipt->setVisible(!attached && canPay);
    m_addCharge->setVisible(canPay);
    m_addPayment->setVisible(canPay);
}
