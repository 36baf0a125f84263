#pragma once

#include "models/CashClosing.h"
#include "models/Property.h"
#include "screens/cashier/ReportPrinting.h"

#include <QDialog>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;

// The receipt of one saved cash closing: identity, system figures, the counted drawer with its
// difference badges, notes and signatures; prints it, copies it as text, or closes.
class CashClosingReceiptDialog : public QDialog {
    Q_OBJECT
public:
    // Prints to `printTo` (empty: the print panel).
    CashClosingReceiptDialog(CashClosing closing, std::optional<Property> property, QWidget* parent = nullptr,
                             ReportPrinting::Sink printTo = {});

    // Opens the receipt over the main window of `context` and completes when it has closed.
    // (Hides QWidget::show on purpose: the receipt is always opened this way.)
    static QCoro::Task<void> show(QWidget* context, CashClosing closing, std::optional<Property> property,
                                  ReportPrinting::Sink printTo = {});

private:
    void copyToClipboard();
    QWidget* buildBody();
    QWidget* buildBadge(double difference, bool bolivars);
    QWidget* buildCountBox(const QString& title, const QString& amount, double difference, bool bolivars);

    CashClosing m_closing;
    ReportPrinting::Sink m_print;
    std::optional<Property> m_property;
};
