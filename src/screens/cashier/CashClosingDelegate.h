#pragma once

#include "screens/cashier/RowButtonDelegate.h"

// Draws one line of the closing history: the balance mark, the code with its shift chip, date
// and cashier, the system total with the difference, and the button that opens the receipt.
class CashClosingDelegate : public RowButtonDelegate {
    Q_OBJECT
public:
    explicit CashClosingDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
