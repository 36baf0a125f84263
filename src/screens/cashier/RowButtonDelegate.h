#pragma once

#include "core/theme/Icons.h"

#include <QStyledItemDelegate>

// A delegate whose rows end in one painted button (an icon on a tinted square) that opens the
// row; the button has its own tooltip. Subclasses paint the rest of the row.
class RowButtonDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    RowButtonDelegate(QString buttonToolTip, Icons::Icon icon, QObject* parent = nullptr);

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the button of a row lies.
    static QRect buttonRect(const QRect& row);

Q_SIGNALS:
    void buttonClicked(const QModelIndex& index);

protected:
    // Paints the button and the divider under the row (and the selection tint).
    void paintFrame(QPainter* painter, const QStyleOptionViewItem& option) const;
    // An icon in a colour, cached across rows.
    static QPixmap cachedIcon(Icons::Icon icon, const QColor& color, int size, qreal ratio);

private:
    QString m_toolTip;
    Icons::Icon m_icon;
};
