#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <algorithm>

// How a list sorted by a text key (descending, table order among equal keys) changed when a write
// read again only the rows of some keys: every other row is the same record at the same place
// relative to its neighbours. A model follows such a change with row signals instead of a reset:
// the rows of each key read again are marked changed, and the rows that came or went are inserted
// or removed where they lie. Only one place may gain or lose rows; otherwise the model resets.
namespace SortedRowsPatch {

struct Plan {
    bool inPlace = false;            // false: the change cannot be told row by row (reset instead)
    int at = 0;                      // row of the old list where rows come or go
    int delta = 0;                   // rows inserted there (> 0) or removed from there (< 0)
    QList<QPair<int, int>> changed;  // first and last row, in the new list, whose data may differ
};

// The rows of `list` whose key is `key`, as [first, end).
template <typename List, typename KeyOf>
QPair<int, int> blockOf(const List& list, const QString& key, KeyOf keyOf)
{
    using T = typename List::value_type;
    const auto first = std::partition_point(list.cbegin(), list.cend(), [&](const T& row) {
        return QString::compare(keyOf(row), key) > 0;
    });
    const auto end = std::partition_point(first, list.cend(), [&](const T& row) {
        return QString::compare(keyOf(row), key) == 0;
    });
    return {int(first - list.cbegin()), int(end - list.cbegin())};
}

// `before` and `after` are sorted as above; `keys` are the keys whose rows were read again (every
// other row is unchanged). Rows are told apart by their `id`.
template <typename List, typename KeyOf>
Plan plan(const List& before, const List& after, QStringList keys, KeyOf keyOf)
{
    Plan result;
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return QString::compare(a, b) > 0; });
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    bool moved = false;
    for (const QString& key : std::as_const(keys)) {
        const auto [oldFirst, oldEnd] = blockOf(before, key, keyOf);
        const auto [newFirst, newEnd] = blockOf(after, key, keyOf);
        if (newFirst != oldFirst + result.delta)
            return {};
        const int oldCount = oldEnd - oldFirst;
        const int newCount = newEnd - newFirst;
        // The rows kept at the start and at the end of the block.
        int head = 0;
        while (head < oldCount && head < newCount && before.at(oldFirst + head).id == after.at(newFirst + head).id)
            ++head;
        int tail = 0;
        while (tail < oldCount - head && tail < newCount - head
               && before.at(oldEnd - 1 - tail).id == after.at(newEnd - 1 - tail).id)
            ++tail;
        const int oldMiddle = oldCount - head - tail;
        const int newMiddle = newCount - head - tail;
        if (oldMiddle != newMiddle) {
            if (moved)
                return {};
            moved = true;
            result.at = oldFirst + head + std::min(oldMiddle, newMiddle);
            result.delta = newMiddle - oldMiddle;
        }
        if (newCount > 0)
            result.changed.append({newFirst, newEnd - 1});
    }
    if (after.size() - before.size() != result.delta)
        return {};
    result.inPlace = true;
    return result;
}

} // namespace SortedRowsPatch
