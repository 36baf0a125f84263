#pragma once

#include "core/database/Sql.h"

#include <QList>

#include <algorithm>

// A write refused because a record it named is gone from the file (RecordGone): the store's copy
// of that record leaves `list` too, so that no screen offers it again. Answers whether the list
// held it (the caller then announces the list).
template <typename List> bool dropGoneCopy(List& list, const StaleRecord& stale)
{
    if (!dynamic_cast<const RecordGone*>(&stale))
        return false;
    const auto held =
        std::find_if(list.cbegin(), list.cend(), [&](const typename List::value_type& record) { return record.id == stale.id(); });
    if (held == list.cend())
        return false;
    list.removeAt(held - list.cbegin());
    return true;
}
