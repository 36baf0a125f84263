#include "widgets/FlowLayout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.y();
    int index = 0;
    while (index < m_items.size()) {
        // Collect one row.
        int rowWidth = 0;
        int rowHeight = 0;
        int end = index;
        while (end < m_items.size()) {
            if (m_items[end]->isEmpty()) {
                ++end;
                continue;
            }
            const QSize hint = m_items[end]->sizeHint();
            const int next = rowWidth == 0 ? hint.width() : rowWidth + m_gap + hint.width();
            if (rowWidth > 0 && next > area.width())
                break;
            rowWidth = next;
            rowHeight = qMax(rowHeight, hint.height());
            ++end;
        }
        if (apply) {
            int x = area.x() + qMax(0, (area.width() - rowWidth) / 2);
            for (int i = index; i < end; ++i) {
                if (m_items[i]->isEmpty())
                    continue;
                const QSize hint = m_items[i]->sizeHint();
                const int width = qMin(hint.width(), area.width());
                m_items[i]->setGeometry(
                    QRect(QPoint(x, y + (rowHeight - hint.height()) / 2), QSize(width, hint.height())));
                x += width + m_gap;
            }
        }
        index = end;
        if (rowHeight > 0)
            y += rowHeight + (index < m_items.size() ? m_gap : 0);
    }
    const QMargins margins = contentsMargins();
    return y - rect.y() + margins.bottom();
}
