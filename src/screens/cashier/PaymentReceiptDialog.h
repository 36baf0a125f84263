#pragma once

#include "models/CashBook.h"
#include "models/Property.h"
#include "screens/cashier/ReportPrinting.h"

#include <QDialog>

#include <optional>

// The cash book's receipt of one payment: the amount in both currencies and thirteen lines,
// fixed when it opens; prints a one-page receipt of the same lines.
class PaymentReceiptDialog : public QDialog {
    Q_OBJECT
public:
    // Prints to `printTo` (empty: the print panel).
    PaymentReceiptDialog(Payment payment, CashBook::ReceiptContext context, double currentRate,
                         std::optional<Property> property, QWidget* parent = nullptr,
                         ReportPrinting::Sink printTo = {});

private:
    Payment m_payment;
    CashBook::ReceiptContext m_context;
    double m_rate;
    std::optional<Property> m_property;
    ReportPrinting::Sink m_print;
};
