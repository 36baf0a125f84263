#include "support/TestSupport.h"

#include "core/database/AppDatabase.h"
#include "core/platform/AppPaths.h"
#include "core/platform/Clock.h"

#include <QEventLoop>

TestAppData::TestAppData()
{
    m_previous = qgetenv("XDG_DATA_HOME");
    syncAwait(AppDatabase::instance().close());
    qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
}

TestAppData::~TestAppData()
{
    syncAwait(AppDatabase::instance().close());
    qputenv("XDG_DATA_HOME", m_previous);
}

QString TestAppData::path() const
{
    return AppPaths::appDataDir();
}

FixedClock::FixedClock(const QDateTime& moment)
{
    Clock::setFixed(moment);
}

FixedClock::~FixedClock()
{
    Clock::clearFixed();
}

void FixedClock::set(const QDateTime& moment)
{
    Clock::setFixed(moment);
}

void TestDetail::pumpUntil(const bool& done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}
