#include "widgets/FocusReveal.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QScrollArea>

namespace {

class TabFocusWatcher : public QObject {
public:
    explicit TabFocusWatcher(QObject* owner) : QObject(owner) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
                FocusReveal::reveal(static_cast<QWidget*>(watched));
        }
        return false;
    }
};

} // namespace

namespace FocusReveal {

void reveal(QWidget* widget)
{
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(parent);
            scroll && scroll->widget() && scroll->widget()->isAncestorOf(widget))
            scroll->ensureWidgetVisible(widget);
    }
}

void watch(QObject* owner)
{
    QCoreApplication::instance()->installEventFilter(new TabFocusWatcher(owner));
}

} // namespace FocusReveal
