#include "models/Clock.h"

#include <mutex>

namespace {
std::mutex g_mutex;
QDateTime g_fixed;
} // namespace

QDateTime Clock::now()
{
    std::lock_guard lock(g_mutex);
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
}

QString Clock::todayText()
{
    return now().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString Clock::nowIso()
{
    return isoOf(now());
}

QString Clock::isoOf(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

void Clock::setFixed(const QDateTime& moment)
{
    std::lock_guard lock(g_mutex);
    g_fixed = moment;
}

void Clock::clearFixed()
{
    std::lock_guard lock(g_mutex);
    g_fixed = QDateTime();
}
