#pragma once

#include "models/FolioItem.h"
#include "models/Payment.h"

#include <QWidget>

class FolioItemTableModel;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;
class StayPaymentTableModel;

// The first tab of the reservation file: the stay's charges beside the payments received, with
// the receipt strip under the payments. It only shows what the file loaded and asks the file to
// act through its signals.
class FolioPaymentsTab : public QWidget {
    Q_OBJECT
public:
    explicit FolioPaymentsTab(QWidget* parent = nullptr);

    void setLists(QList<FolioItem> items, QList<Payment> payments);
    // The receipt strip and the two add buttons follow the stay's receipt and the role's rights.
    void setReceipt(const QString& receiptPath, bool canPay);

    StayPaymentTableModel* paymentModel() const { return m_paymentModel; }

Q_SIGNALS:
    void addChargeRequested();
    void addPaymentRequested();
    void viewReceiptRequested();
    void attachReceiptRequested();

private:
    FolioItemTableModel* m_folioModel;
    StayPaymentTableModel* m_paymentModel;
    QStackedWidget* m_folioStack;
    QStackedWidget* m_paymentStack;
    QPushButton* m_addCharge;
    QPushButton* m_addPayment;
    QLabel* m_receiptText;
    QPushButton* m_viewReceipt;
    QPushButton* m_changeReceipt;
    QPushButton* m_attachReceipt;
};
