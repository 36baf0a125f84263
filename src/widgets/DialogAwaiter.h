#pragma once

#include <QDialog>
#include <qcoro/qcorotask.h>

#include <optional>

// Awaiting a dialog opened with open(): answers the code it finished with, or none when the
// dialog was destroyed without finishing (its window closed under it).
namespace DialogAwaiter {

QCoro::Task<std::optional<int>> finished(QDialog* dialog);

} // namespace DialogAwaiter
