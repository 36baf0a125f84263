#pragma once

#include "providers/DeleteValidationResult.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

// The delete flow of the catalogue screens: confirm, await the store, then (only while the
// screen is still shown) the green success message or the refusal dialog. A delete that fails
// shows its reason in red on the window's message bar.
namespace CatalogueDelete {

struct Texts {
    QString warning;     // the confirm dialog's highlighted note
    QString entityLabel; // "Temporada", "Plan de Hospedaje"
    QString noun;        // starts the success message: "Temporada", "Plan"
    bool feminine = false;
    QString fallback; // refusal text when the store gives none
};

using GuardedRemove = std::function<QCoro::Task<DeleteValidationResult>()>;
using Remove = std::function<QCoro::Task<void>()>;

// `remove` answers the store's guarded delete task (a plain lambda returning it).
QCoro::Task<void> run(QWidget* screen, Texts texts, QString itemName, GuardedRemove remove);
// For stores that delete without a guard: a confirmed delete always succeeds.
QCoro::Task<void> runUnguarded(QWidget* screen, Texts texts, QString itemName, Remove remove);

} // namespace CatalogueDelete
