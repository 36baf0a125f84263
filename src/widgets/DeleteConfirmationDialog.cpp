#include "widgets/DeleteConfirmationDialog.h"

#include "widgets/ConfirmDeleteDialog.h"
#include "widgets/DeleteBlockedDialog.h"
#include "widgets/DialogAwaiter.h"

#include <QWidget>

QCoro::Task<std::optional<bool>> showConfirmDeleteDialog(QWidget* context, QString warning, QString itemName,
                                                         QString entityLabel)
{
    auto* dialog = new ConfirmDeleteDialog(warning, itemName, entityLabel, context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const std::optional<int> code = co_await DialogAwaiter::finished(dialog);
    if (!code || *code == ConfirmDeleteDialog::Dismissed)
        co_return std::nullopt;
    co_return *code == ConfirmDeleteDialog::Yes;
}

void showDeleteBlockedDialog(QWidget* context, const QString& entityLabel, const QString& message)
{
    auto* dialog = new DeleteBlockedDialog(entityLabel, message, context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
