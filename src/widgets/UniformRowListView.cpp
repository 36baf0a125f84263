#include "widgets/UniformRowListView.h"

UniformRowListView::UniformRowListView(QWidget* parent) : QListView(parent)
{
    setUniformItemSizes(true);
}

void UniformRowListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QList<int>& roles)
{
    // Only a top-to-bottom list without wrapping keeps every row where it was.
    if (uniformItemSizes() && viewMode() == ListMode && flow() == TopToBottom && !isWrapping())
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    else
        QListView::dataChanged(topLeft, bottomRight, roles);
}
