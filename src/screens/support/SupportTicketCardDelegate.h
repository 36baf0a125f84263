#pragma once

#include <QStyledItemDelegate>

// Draws one support ticket of the help-desk list as a card: number, status and priority pills
// and date; the subject; category, message count and the "new answer" mark; a chevron.
class SupportTicketCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QColor statusColor(const QString& status);
    static QColor priorityColor(const QString& priority); // priority in any letter case

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
