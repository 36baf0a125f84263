/*
 * Asks for confirmation, runs the caller's delete and reports how it ended. Both entry points are
 * coroutines that watch the screen through a QPointer, since it can be destroyed during either
 * wait. A screen lost before the delete starts cancels it; one lost later only silences the
 * result. run() also handles a store that refuses, while runUnguarded() knows just success or an
 * exception.
 */
#include "screens/masters/CatalogueDelete.h"

#include "core/platform/LogCategories.h"
#include "models/FormRules.h"
#include "widgets/DeleteConfirmationDialog.h"
#include "widgets/MessageBar.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

#include <exception>

namespace {
// A destroyed screen reads as null here, so it counts as not shown.
bool stillShown(const QPointer<QWidget>& screen)
{
    return screen && screen->isVisible();
}

// A delete that failed (nothing was deleted) is told on the window's message bar while the screen
// exists, whether or not it is still shown.
void reportFailure(const QPointer<QWidget>& screen, const CatalogueDelete::Texts& texts, const std::exception& error)
{
    const QString reason = QString::fromUtf8(error.what());
    qCWarning(lcUi()).noquote() << QStringLiteral("Catalogue delete failed: ") + reason;
    if (screen)
        MessageBar::show(screen, QStringLiteral("Error al eliminar %1: %2").arg(texts.entityLabel.toLower(), reason),
                         MessageBar::Tone::Error, 6000);
}
} // namespace

QCoro::Task<void> CatalogueDelete::run(QWidget* screen, Texts texts, QString itemName, GuardedRemove remove)
{
    QPointer<QWidget> self(screen);
    const std::optional<bool> confirmed =
        co_await showConfirmDeleteDialog(screen, texts.warning, itemName, texts.entityLabel);
    // A dialog that ends without an answer counts as a no.
    if (!confirmed.value_or(false) || !self)
        co_return;
    DeleteValidationResult result;
    try {
        // Called inside the try, so an exception thrown before the task exists is reported too.
        auto task = remove();
        result = co_await std::move(task);
    } catch (const std::exception& error) {
        reportFailure(self, texts, error);
        co_return;
    }
    if (!stillShown(self))
        co_return;
    // A refusal is a normal result and not an exception, so it gets a dialog with the store's
    // reason, or the fallback text.
    if (result.allowed)
        MessageBar::show(self, deletedMessage(texts.noun, itemName, texts.feminine), MessageBar::Tone::Success);
    else
        showDeleteBlockedDialog(self, texts.entityLabel, result.message.value_or(texts.fallback));
}

QCoro::Task<void> CatalogueDelete::runUnguarded(QWidget* screen, Texts texts, QString itemName, Remove remove)
{
    QPointer<QWidget> self(screen);
    const std::optional<bool> confirmed =
        co_await showConfirmDeleteDialog(screen, texts.warning, itemName, texts.entityLabel);
    if (!confirmed.value_or(false) || !self)
        co_return;
    try {
        auto task = remove();
        co_await std::move(task);
    } catch (const std::exception& error) {
        reportFailure(self, texts, error);
        co_return;
    }
    if (stillShown(self))
        MessageBar::show(self, deletedMessage(texts.noun, itemName, texts.feminine), MessageBar::Tone::Success);
}
