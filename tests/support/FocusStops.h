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

// The parts that assistive technology lists under `root` as a bare "panel", "filler" or image:
// containers and pictures that are shown and carry no name, walked down the accessibility tree.
// Each as "<role> <class> <object name>".
inline QStringList namelessParts(QWidget* root)
{
    QStringList found;
    QList<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(root)};
    while (!pending.isEmpty()) {
        QAccessibleInterface* face = pending.takeFirst();
        if (!face || face->state().invisible)
            continue;
        for (int at = 0; at < face->childCount(); ++at)
            pending << face->child(at);
        const QAccessible::Role role = face->role();
        const bool bare = role == QAccessible::Pane || role == QAccessible::Grouping || role == QAccessible::Client ||
                          role == QAccessible::Graphic;
        if (!bare || !face->text(QAccessible::Name).trimmed().isEmpty() || face->object() == root)
            continue;
        const QObject* object = face->object();
        found << QString::number(int(role)) + QLatin1Char(' ') +
                     (object ? QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(' ') +
                                   object->objectName()
                             : QString());
    }
    return found;
}

} // namespace FocusStops
