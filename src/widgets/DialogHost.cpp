#include "widgets/DialogHost.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QWidget>

namespace DialogHost {

QWidget* mainWindow(QWidget* from)
{
    QWidget* window = from ? from->window() : nullptr;
    while (window && qobject_cast<QDialog*>(window) && window->parentWidget())
        window = window->parentWidget()->window();
    if (window && !qobject_cast<QDialog*>(window))
        return window;
    const QWidgetList topLevels = QApplication::topLevelWidgets();
    for (QWidget* candidate : topLevels) {
        if (qobject_cast<QMainWindow*>(candidate))
            return candidate;
    }
    return window;
}

} // namespace DialogHost
