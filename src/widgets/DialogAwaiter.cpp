#include "widgets/DialogAwaiter.h"

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <memory>

QCoro::Task<std::optional<int>> DialogAwaiter::finished(QDialog* dialog)
{
    if (!dialog)
        co_return std::nullopt;
    // The code travels beside a void future: awaiting a valued future that finished without a
    // result would read a result that is not there when the dialog is destroyed unanswered.
    struct State {
        QPromise<void> promise;
        std::optional<int> code;
        bool settled = false;
    };
    auto state = std::make_shared<State>();
    QFuture<void> future = state->promise.future();
    state->promise.start();
    QObject::connect(dialog, &QDialog::finished, dialog, [state](int code) {
        if (state->settled)
            return;
        state->settled = true;
        state->code = code;
        state->promise.finish();
    });
    QObject::connect(dialog, &QObject::destroyed, [state] {
        if (state->settled)
            return;
        state->settled = true;
        state->promise.finish();
    });
    co_await future;
    co_return state->code;
}
