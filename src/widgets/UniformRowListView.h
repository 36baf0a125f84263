#pragma once

#include <QTableView>

// A one-column list of rows that all have the same height, for lists that hold the whole history.
// QListView keeps a position per row and lays every row out again when one is inserted, removed
// or changed: on 240,000 payments that walk costs milliseconds per write. A table view keeps row
// positions in its vertical header, which an insert shifts without asking the model for every
// row, and a changed row only repaints itself. As a list view does, it shows the model's first
// column only (the row's delegate reads the other columns); the headers and the grid are hidden
// and that column fills the width, so it looks and behaves as a list: Home and End go to the first
// and the last row, Tab leaves the list. The rows' delegate draws the selection: the view has a
// style sheet of its own for that, to which a screen adds its rules.
class UniformRowListView : public QTableView {
    Q_OBJECT
public:
    explicit UniformRowListView(int rowHeight, QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    void showFirstColumnOnly();

    QList<QMetaObject::Connection> m_modelConnections;
};
