/*
 * Makes a table view act as a plain list: the constructor fixes the row height and turns the
 * table's features off, and setModel() keeps every column but the first hidden, again after a
 * reset or new columns.
 */
#include "widgets/UniformRowListView.h"

#include "widgets/SteadyScrollBar.h"

#include <QHeaderView>

UniformRowListView::UniformRowListView(int rowHeight, QWidget* parent) : QTableView(parent)
{
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
    // In Fixed mode neither the user nor the rows' content changes a height.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(rowHeight);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows' delegates draw the selection; a table would first fill a selected row with the
    // highlight colour.
    setStyleSheet(QStringLiteral("UniformRowListView::item:selected { background: transparent; }"));
}

void UniformRowListView::setModel(QAbstractItemModel* model)
{
    // Only this class's own connections are cut; otherwise a model no longer shown would go on
    // triggering showFirstColumnOnly().
    for (const QMetaObject::Connection& connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    // The base class goes first: its headers then know the new columns, and being connected
    // earlier they also handle a later insert or reset before showFirstColumnOnly() runs.
    QTableView::setModel(model);
    if (model) {
        m_modelConnections << connect(model, &QAbstractItemModel::columnsInserted, this,
                                      &UniformRowListView::showFirstColumnOnly)
                           << connect(model, &QAbstractItemModel::modelReset, this,
                                      &UniformRowListView::showFirstColumnOnly);
    }
    showFirstColumnOnly();
}

void UniformRowListView::showFirstColumnOnly()
{
    const int columns = model() ? model()->columnCount(rootIndex()) : 0;
    // Column 0 is shown explicitly, since a column inserted at the front moves the old first one
    // to 1, where it must now be hidden.
    for (int column = 0; column < columns; ++column)
        setColumnHidden(column, column != 0);
}

QModelIndex UniformRowListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // In a table Home and End stay in the row; in a list they go to its ends.
    if (cursorAction == MoveHome || cursorAction == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(cursorAction, modifiers);
}
