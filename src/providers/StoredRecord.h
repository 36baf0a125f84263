#pragma once

#include <QList>
#include <QString>

#include <utility>

// Row actions act on the record as the store holds it when they run, not on the copy the row was
// drawn from: the rows are rebuilt a moment after a list changes, and a press in between must not
// open (and save back) the old values.
//
// `list` answers the store's list now; `action` receives a copy of the record with `id` in it and
// is not called when the record is gone.
template <typename List, typename Action> auto onStoredRecord(List list, QString id, Action action)
{
    return [list = std::move(list), id = std::move(id), action = std::move(action)] {
        for (const auto& record : list()) {
            if (record.id == id) {
                const auto stored = record;
                action(stored);
                return;
            }
        }
    };
}
