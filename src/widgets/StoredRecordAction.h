#pragma once

#include "providers/StoredRecord.h"
#include "widgets/MessageBar.h"

#include <QPointer>
#include <QWidget>

namespace StoredRecordAction {
// What the window says when a row's record is gone before its action ran.
inline QString goneText()
{
    return QStringLiteral("Este registro ya no existe: se eliminó desde otro puesto o programa.");
}
} // namespace StoredRecordAction

// A row action on the record as the store holds it (providers/StoredRecord.h); when the record is
// gone, the message bar of `window`'s window says so.
template <typename List, typename Action> auto onStoredRecord(QWidget* window, List list, QString id, Action action)
{
    return onStoredRecord(std::move(list), std::move(id), std::move(action), [window = QPointer<QWidget>(window)] {
        if (window)
            MessageBar::show(window, StoredRecordAction::goneText(), MessageBar::Tone::Warning);
    });
}
