#include "screens/cashier/RowButtonDelegate.h"

#include "core/theme/ShellPalette.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QToolTip>

RowButtonDelegate::RowButtonDelegate(QString buttonToolTip, Icons::Icon icon, QObject* parent)
    : QStyledItemDelegate(parent), m_toolTip(std::move(buttonToolTip)), m_icon(icon)
{
}

QRect RowButtonDelegate::buttonRect(const QRect& row)
{
    return QRect(row.right() - 8 - 32, row.center().y() - 16, 32, 32);
}

QPixmap RowButtonDelegate::cachedIcon(Icons::Icon icon, const QColor& color, int size, qreal ratio)
{
    const QString key = QStringLiteral("row-icon-%1-%2-%3-%4").arg(int(icon)).arg(color.rgba()).arg(size).arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = Icons::pixmap(icon, color, size, ratio);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

void RowButtonDelegate::paintFrame(QPainter* painter, const QStyleOptionViewItem& option) const
{
    const QRect rect = option.rect;
    if (option.state & QStyle::State_Selected)
        painter->fillRect(rect, ShellPalette::withAlpha(option.palette.color(QPalette::Highlight), 40));
    painter->setPen(ShellPalette::withAlpha(option.palette.color(QPalette::PlaceholderText), 60));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    const QRect button = buttonRect(rect);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ShellPalette::withAlpha(ShellPalette::sky(), 35));
    painter->drawRoundedRect(button, 8, 8);
    painter->drawPixmap(button.center() - QPoint(9, 9),
                        cachedIcon(m_icon, ShellPalette::sky(), 18, painter->device()->devicePixelRatioF()));
}

bool RowButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && buttonRect(option.rect).contains(mouse->position().toPoint())) {
            Q_EMIT buttonClicked(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool RowButtonDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    Q_UNUSED(index);
    if (event->type() == QEvent::ToolTip && buttonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), m_toolTip, view);
        return true;
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}
