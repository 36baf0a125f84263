#pragma once

#include <QAccessible>
#include <QLatin1Char>
#include <QStringList>
#include <QWidget>

namespace FocusStops {

// The focus stops under `root` (itself included) that assistive technology reads as nothing:
// shown, enabled, reached by Tab, not handing their focus on, and without a name. Each as
// "<class> <object name>".
inline QStringList unnamed(QWidget* root)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    QStringList found;
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus) ||
            widget->focusProxy())
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            found << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
    }
    return found;
}

} // namespace FocusStops
