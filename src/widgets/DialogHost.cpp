#include "widgets/DialogHost.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <algorithm>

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

void fitScrollingBody(QDialog* dialog, QScrollArea* scroll, int percent)
{
    if (!dialog || !scroll || !scroll->widget())
        return;
    const QWidget* host = mainWindow(dialog->parentWidget() ? dialog->parentWidget() : dialog);
    const int available = host && host != dialog ? host->height()
                          : dialog->screen()     ? dialog->screen()->availableGeometry().height()
                                                 : 800;
    const int limit = std::min(dialog->maximumHeight(), available * percent / 100);
    dialog->ensurePolished();
    const int chrome = dialog->sizeHint().height() - scroll->sizeHint().height();
    const int wanted = chrome + scroll->widget()->sizeHint().height() + 2 * scroll->frameWidth() + 2;
    dialog->setMaximumHeight(limit);
    dialog->resize(dialog->width(), std::min(wanted, limit));
}

void centreOnParent(QDialog* dialog)
{
    if (!dialog)
        return;
    const QWidget* host = dialog->parentWidget() ? dialog->parentWidget()->window() : mainWindow(dialog);
    if (!host || host == dialog || !host->isVisible())
        return;
    QRect target = dialog->frameGeometry();
    target.moveCenter(host->frameGeometry().center());
    if (const QScreen* screen = host->screen()) {
        const QRect area = screen->availableGeometry();
        target.moveLeft(std::clamp(target.left(), area.left(), std::max(area.left(), area.right() + 1 - target.width())));
        target.moveTop(std::clamp(target.top(), area.top(), std::max(area.top(), area.bottom() + 1 - target.height())));
    }
    dialog->move(target.topLeft());
}

bool raiseOpenForm(QWidget* window)
{
    if (!window)
        return false;
    const QList<QDialog*> dialogs = window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
    for (QDialog* open : dialogs) {
        if (open->isVisible() && open->isModal()) {
            open->raise();
            open->activateWindow();
            return true;
        }
    }
    return false;
}

namespace {
class DialogCentring : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Show reaches a dialog after Qt placed it and before it appears; a show the window
        // system reports (de-iconifying) leaves the place the user gave it.
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog && dialog->isWindow() && dialog->windowType() != Qt::Popup) {
                centreOnParent(dialog);
                // The dialog may still settle its size: in its own show handling, which runs
                // after this filter, or in the layout pass posted for it.
                QTimer::singleShot(0, dialog, [dialog] { centreOnParent(dialog); });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

void centreDialogsWhenShown(QObject* owner)
{
    qApp->installEventFilter(new DialogCentring(owner));
}

} // namespace DialogHost
