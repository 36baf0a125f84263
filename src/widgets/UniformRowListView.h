#pragma once

#include <QListView>

// A one-column list whose rows all have the same height. QListView lays out every row again on
// each dataChanged (it cannot know that a row's size stayed); on a list of the whole history that
// walk costs milliseconds per change. Here a row's data cannot move any row, so a data change only
// repaints the rows it names. Rows inserted, removed or reset still lay the list out again.
class UniformRowListView : public QListView {
    Q_OBJECT
public:
    explicit UniformRowListView(QWidget* parent = nullptr);

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
};
