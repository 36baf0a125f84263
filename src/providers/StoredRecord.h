#pragma once

#include <QList>
#include <QString>

#include <utility>

// Row actions act on the record as the store holds it when they run, not on the copy the row was
// drawn from: the rows are rebuilt a moment after a list changes, and a press in between must not
// open (and save back) the old values.
//
// `list` answers the store's list now; `action` receives a copy of the record with `id` in it. When
// the record is gone (removed meanwhile, here or elsewhere), `gone` is called instead: the window
// says so (widgets/StoredRecordAction.h).
template <typename List, typename Action, typename Gone>
auto onStoredRecord(List list, QString id, Action action, Gone gone)
{
    return [list = std::move(list), id = std::move(id), action = std::move(action), gone = std::move(gone)] {
        for (const auto& record : list()) {
            if (record.id == id) {
                const auto stored = record;
                action(stored);
                return;
            }
        }
        gone();
    };
}
