#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// The two shared delete dialogs. Both open window-modal over the window of `context` (the
// main window), so a screen rebuilt meanwhile does not take them down.

// True for "Sí, Eliminar", false for "Cancelar", none when dismissed (callers treat none as no).
QCoro::Task<std::optional<bool>> showConfirmDeleteDialog(QWidget* context, QString warning, QString itemName,
                                                         QString entityLabel);

// Opens the refusal dialog and returns at once.
void showDeleteBlockedDialog(QWidget* context, const QString& entityLabel, const QString& message);
