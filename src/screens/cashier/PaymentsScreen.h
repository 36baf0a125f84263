#pragma once

#include "screens/cashier/ReportPrinting.h"

#include <QWidget>

class FlowLayout;
class PaymentListModel;
class QLabel;
class TaveloProvider;
class UniformRowListView;

// "Caja & Cobros": the cash book. Every payment newest first with the grand total, the totals
// per method and a receipt view of each payment. Changes no data.
class PaymentsScreen : public QWidget {
    Q_OBJECT
public:
    // The receipts print to `printTo` (empty: the print panel).
    explicit PaymentsScreen(TaveloProvider& store, QWidget* parent = nullptr, ReportPrinting::Sink printTo = {});

    // Opens the receipt of a payment of the list.
    void showPaymentReceiptModal(int row);

private:
    void refreshTotals();

    TaveloProvider& m_store;
    ReportPrinting::Sink m_print;
    QLabel* m_grandTotal = nullptr;
    QLabel* m_approx = nullptr;
    QWidget* m_chips = nullptr;
    FlowLayout* m_chipLayout = nullptr;
    QLabel* m_empty = nullptr;
    UniformRowListView* m_list = nullptr;
    PaymentListModel* m_model = nullptr;
};
