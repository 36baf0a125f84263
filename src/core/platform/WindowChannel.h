#pragma once

#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <functional>

// The application's side of the "velmora/window" channel to the host program. The host (which
// owns the widgets) registers one handler; the application invokes methods by name and awaits
// the answer, which arrives on a later turn of the event loop, as it would across a real
// platform channel. Everything runs on the GUI thread.
class WindowChannel {
public:
    struct Reply {
        enum class Kind { Success, NotImplemented, Error };
        Kind kind = Kind::Success;
        QVariant value; // invalid when the host answered without a value
        QString errorCode;
        QString errorMessage;

        static Reply success(const QVariant& value = QVariant()) { return {Kind::Success, value, {}, {}}; }
        static Reply notImplemented() { return {Kind::NotImplemented, {}, {}, {}}; }
        static Reply error(const QString& code, const QString& message = QString())
        {
            return {Kind::Error, {}, code, message};
        }
    };

    using Handler = std::function<Reply(const QString& method, const QVariant& arguments)>;

    // Installs the host's handler; an empty handler removes it.
    static void setHandler(Handler handler);
    static bool hasHandler();

    // Without a handler the answer is NotImplemented, as for a method the host does not know.
    // Exceptions thrown by the handler reach the caller.
    static QCoro::Task<Reply> invoke(QString method, QVariant arguments = QVariant());

    // Asks the host to bring the main window to the front. True when the host answered at all
    // (with any value or none); false without a handler, for an unknown method or an error.
    static QCoro::Task<bool> showMainWindow();
};
