#pragma once

#include <QStyledItemDelegate>

// Draws one guest-directory row from GuestTableModel's roles (avatar, identity with the VIP tag,
// contact, note tags, notes) with its edit and delete buttons, and reports clicks on those.
class GuestRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int kRowHeight = 84;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the two buttons sit in a row drawn in `row`.
    static QRect editButtonRect(const QRect& row);
    static QRect deleteButtonRect(const QRect& row);

Q_SIGNALS:
    void editRequested(const QModelIndex& index);
    void deleteRequested(const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};
