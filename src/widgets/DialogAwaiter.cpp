#include "widgets/DialogAwaiter.h"

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <memory>

QCoro::Task<std::optional<int>> DialogAwaiter::finished(QDialog* dialog)
{
    if (!dialog)
        co_return std::nullopt;
    auto promise = std::make_shared<QPromise<int>>();
    auto settled = std::make_shared<bool>(false);
    QFuture<int> future = promise->future();
    promise->start();
    QObject::connect(dialog, &QDialog::finished, dialog, [promise, settled](int code) {
        if (*settled)
            return;
        *settled = true;
        promise->addResult(code);
        promise->finish();
    });
    QObject::connect(dialog, &QObject::destroyed, [promise, settled] {
        if (*settled)
            return;
        *settled = true;
        promise->finish();
    });
    co_await future;
    if (future.resultCount() > 0)
        co_return future.result();
    co_return std::nullopt;
}
