// The test programs' clock. Clock::now() defined here, in the program, takes the place of the
// library's system clock for every caller in every library (the dynamic linker looks in the
// program first), so the program itself holds the only way to fix the time.
#include "models/Clock.h"
#include "support/TestSupport.h"

#include <mutex>

namespace {
std::mutex g_mutex;
QDateTime g_fixed;

void fix(const QDateTime& moment)
{
    std::lock_guard lock(g_mutex);
    g_fixed = moment;
}
} // namespace

QDateTime Clock::now()
{
    std::lock_guard lock(g_mutex);
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
}

FixedClock::FixedClock(const QDateTime& moment)
{
    fix(moment);
}

FixedClock::~FixedClock()
{
    fix(QDateTime());
}

void FixedClock::set(const QDateTime& moment)
{
    fix(moment);
}
