#pragma once

#include "screens/cashier/RowButtonDelegate.h"

// Draws one payment of the cash book: date and "Recibo Caja", method and reference, notes, the
// two amounts with the rate, and the button that opens the payment's receipt.
class PaymentDelegate : public RowButtonDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 72;

    explicit PaymentDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
