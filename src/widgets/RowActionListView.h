#pragma once

#include <QAccessible>
#include <QHash>
#include <QListView>

#include <functional>

// A list whose rows carry named actions (edit, delete...) that assistive technology lists on
// each row and can trigger, beside the buttons a delegate draws for the mouse. A screen reader
// sees the list as a list of items named by Qt::AccessibleTextRole (else the display text).
class RowActionListView : public QListView {
    Q_OBJECT
public:
    explicit RowActionListView(QWidget* parent = nullptr);
    ~RowActionListView() override;

    // Adds an action offered on every row; `run` gets the row's index in the view's model.
    void addRowAction(const QString& name, std::function<void(const QModelIndex&)> run);
    QStringList rowActionNames() const;
    // Makes the row current and runs the named action on it; false for an unknown name or row.
    bool triggerRowAction(int row, const QString& name);

    void reset() override;

private:
    friend class RowActionListAccessible;

    struct RowAction {
        QString name;
        std::function<void(const QModelIndex&)> run;
    };

    QAccessibleInterface* accessibleRow(int row);
    void forgetAccessibleRows();

    QList<RowAction> m_actions;
    QHash<int, QAccessible::Id> m_accessibleRows;
};
