/*
 * Keeps one process-wide handler in a function-local static and passes named calls to it from a
 * coroutine that first yields to the event loop.
 */
#include "core/platform/WindowChannel.h"

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace {
WindowChannel::Handler& handlerSlot()
{
    static WindowChannel::Handler handler;
    return handler;
}
} // namespace

void WindowChannel::setHandler(Handler handler)
{
    handlerSlot() = std::move(handler);
}

bool WindowChannel::hasHandler()
{
    return static_cast<bool>(handlerSlot());
}

QCoro::Task<WindowChannel::Reply> WindowChannel::invoke(QString method, QVariant arguments)
{
    // Answer on a later turn of the event loop, never from inside the caller's own call.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Read after the wait, so a handler set or removed meanwhile counts; the copy stays valid even
    // if the handler replaces itself while running.
    const Handler handler = handlerSlot();
    if (!handler)
        co_return Reply::notImplemented();
    co_return handler(method, arguments);
}

QCoro::Task<bool> WindowChannel::showMainWindow()
{
    const Reply reply = co_await invoke(QStringLiteral("showMainWindow"));
    co_return reply.kind == Reply::Kind::Success;
}
