#include "widgets/MenuButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenu>

namespace {

// The button as a menu button whose one extra child is its menu (the menu's own interface
// lists the entries and presses them).
class MenuButtonAccessible : public QAccessibleWidget {
public:
    explicit MenuButtonAccessible(QToolButton* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.hasPopup = true;
        return s;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && button()->accessibleName().isEmpty()) {
            QString shown = button()->text();
            shown.remove(QLatin1Char('&'));
            return shown.isEmpty() ? button()->toolTip() : shown;
        }
        return QAccessibleWidget::text(kind);
    }

    int childCount() const override { return QAccessibleWidget::childCount() + (button()->menu() ? 1 : 0); }

    QAccessibleInterface* child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index == own && button()->menu())
            return QAccessible::queryAccessibleInterface(button()->menu());
        return QAccessibleWidget::child(index);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (child && button()->menu() && child->object() == button()->menu())
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
    }

    // Opens the menu as a press does. Queued: the menu runs its own loop, and the request that
    // asked for it should be answered first.
    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction() || actionName == showMenuAction()) {
            if (button()->isEnabled() && button()->menu())
                QMetaObject::invokeMethod(button(), &QToolButton::showMenu, Qt::QueuedConnection);
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    QToolButton* button() const { return static_cast<QToolButton*>(widget()); }
};

QAccessibleInterface* menuButtonAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("MenuButton") && object && object->isWidgetType())
        return new MenuButtonAccessible(static_cast<QToolButton*>(object));
    return nullptr;
}

} // namespace

MenuButton::MenuButton(QWidget* parent) : QToolButton(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(menuButtonAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setPopupMode(QToolButton::InstantPopup);
}
