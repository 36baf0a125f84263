#pragma once

#include <QStyledItemDelegate>

// Draws one reservations-directory row from ReservationTableModel's roles: code and room,
// guest with the plan tag, the stay, the two money lines, the status badge and a chevron.
class ReservationRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int kRowHeight = 64;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
