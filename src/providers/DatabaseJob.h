#pragma once

#include "core/database/AppDatabase.h"
#include "providers/DatabaseUser.h"

#include <utility>

// A plain call that returns the job's future on purpose: GCC 12 mis-destroys the captures of a
// lambda handed by value to a coroutine (such as AppDatabase::run) inside a co_await expression.
template <typename F> auto DatabaseUser::databaseJob(F fn) const
{
    return m_database.jobFor(m_opened, std::move(fn));
}
