#include "screens/HostWindowChannel.h"

#include <QPointer>
#include <QWidget>

WindowChannel::Handler HostWindowChannel::makeHandler(QWidget* window)
{
    QPointer<QWidget> weak(window);
    return [weak](const QString& method, const QVariant&) -> WindowChannel::Reply {
        QWidget* target = weak.data();
        if (!target)
            return WindowChannel::Reply::success();
        if (method != QLatin1String("showMainWindow"))
            return WindowChannel::Reply::notImplemented();
        if (target->isMinimized())
            target->showNormal();
        else
            target->show();
        target->raise();
        target->activateWindow();
        return WindowChannel::Reply::success(true);
    };
}

void HostWindowChannel::install(QWidget* window)
{
    WindowChannel::setHandler(makeHandler(window));
}
