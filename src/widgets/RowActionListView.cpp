/*
 * Gives assistive technology a tree over the list: an interface for the view and, under it, row
 * interfaces built when first asked for. A factory installed by the first view constructed makes
 * the list interface, whose child lookups go through accessibleRow(), where the id of each row
 * interface is kept by row number. A row interface holds just the view and its row number and
 * reads the model at each call; a requested action travels back through triggerRowAction(). The
 * row interfaces live in Qt's registry, so the view deletes them on reset and on destruction.
 */
#include "widgets/RowActionListView.h"

#include "widgets/SteadyScrollBar.h"

#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QPointer>
#include <QWindow>

// One row of the list: a list item named by its model roles, with the view's row actions.
class RowActionItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowActionItemAccessible(RowActionListView* view, int row) : m_view(view), m_row(row) {}

    bool isValid() const override
    {
        // A client may keep this object after rows are removed, so the view, the model and the row
        // are checked anew at each call. With 3 rows left, row 2 is valid and row 3 is not.
        return m_view && m_view->model() && m_row < m_view->model()->rowCount(m_view->rootIndex());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const QModelIndex index = modelIndex();
        if (t == QAccessible::Name) {
            const QString text = index.data(Qt::AccessibleTextRole).toString();
            return text.isEmpty() ? index.data(Qt::DisplayRole).toString() : text;
        }
        if (t == QAccessible::Description)
            return index.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_view->visualRect(modelIndex());
        // visualRect() answers in viewport coordinates, while accessibility clients work in screen
        // coordinates.
        return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        const QModelIndex index = modelIndex();
        state.focusable = true;
        state.selectable = true;
        state.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(index);
        state.focused = m_view->hasFocus() && m_view->currentIndex() == index;
        // A row partly scrolled out still meets the viewport and counts as visible.
        state.invisible = !m_view->viewport()->rect().intersects(m_view->visualRect(index));
        state.offscreen = state.invisible;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The result is a void pointer, so the cast must come first: the action interface is the
        // second base and does not start where the object does.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return m_view ? m_view->rowActionNames() : QStringList(); }
    QString localizedActionDescription(const QString& name) const override { return name; }
    void doAction(const QString& name) override
    {
        if (isValid())
            m_view->triggerRowAction(m_row, name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Dereferences the view and the model unchecked, so callers test isValid() first.
    QModelIndex modelIndex() const { return m_view->model()->index(m_row, m_view->modelColumn(), m_view->rootIndex()); }

    QPointer<RowActionListView> m_view;
    int m_row;
};

// The list itself, whose children are its rows in order (the row number is the child index, as
// the view's own focus and selection notifications count them).
class RowActionListAccessible : public QAccessibleWidget {
public:
    explicit RowActionListAccessible(RowActionListView* view) : QAccessibleWidget(view, QAccessible::List) {}

    RowActionListView* view() const { return static_cast<RowActionListView*>(widget()); }

    int childCount() const override
    {
        return view()->model() ? view()->model()->rowCount(view()->rootIndex()) : 0;
    }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return view()->accessibleRow(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // The hash runs from row to id, so the child's id is searched for among the values; an
        // interface that is not a kept row gives -1.
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
        for (auto it = view()->m_accessibleRows.cbegin(); it != view()->m_accessibleRows.cend(); ++it) {
            if (it.value() == id)
                return it.key();
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }
};

namespace {
QAccessibleInterface* rowActionListFactory(const QString& className, QObject* object)
{
    // The name must match the class name in the view's meta-object. Null for other classes leaves
    // them to Qt's other factories.
    if (className == QLatin1String("RowActionListView") && object && object->isWidgetType())
        return new RowActionListAccessible(static_cast<RowActionListView*>(object));
    return nullptr;
}
} // namespace

RowActionListView::RowActionListView(QWidget* parent) : QListView(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(rowActionListFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
}

RowActionListView::~RowActionListView()
{
    forgetAccessibleRows();
}

void RowActionListView::addRowAction(const QString& name, std::function<void(const QModelIndex&)> run)
{
    // Names are not checked for duplicates: both would be listed, but triggerRowAction() runs the
    // one added first.
    m_actions.append({name, std::move(run)});
}

QStringList RowActionListView::rowActionNames() const
{
    QStringList names;
    for (const RowAction& action : m_actions)
        names.append(action.name);
    return names;
}

bool RowActionListView::triggerRowAction(int row, const QString& name)
{
    if (!model())
        return false;
    const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
    if (!index.isValid())
        return false;
    for (const RowAction& action : std::as_const(m_actions)) {
        if (action.name == name) {
            // The row becomes current before the action runs, so code that reads currentIndex()
            // sees the same row. The action may remove the row; the index is not used after it
            // returns.
            setCurrentIndex(index);
            action.run(index);
            return true;
        }
    }
    return false;
}

void RowActionListView::reset()
{
    // A new set of rows: the interfaces handed out for the old ones go with them.
    forgetAccessibleRows();
    QListView::reset();
}

QAccessibleInterface* RowActionListView::accessibleRow(int row)
{
    if (const auto found = m_accessibleRows.constFind(row); found != m_accessibleRows.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto* item = new RowActionItemAccessible(this, row);
    // Registering hands the item to Qt and yields the id kept here. Later requests for this row
    // get the same object, which indexOfChild() relies on.
    m_accessibleRows.insert(row, QAccessible::registerAccessibleInterface(item));
    return item;
}

void RowActionListView::forgetAccessibleRows()
{
    for (const QAccessible::Id id : std::as_const(m_accessibleRows))
        QAccessible::deleteAccessibleInterface(id);
    // The ids are dead once their interfaces are deleted; left in the hash, they would be looked
    // up by the next accessibleRow().
    m_accessibleRows.clear();
}
