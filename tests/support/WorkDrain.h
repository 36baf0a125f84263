#pragma once

#include "core/database/AppDatabase.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>

namespace TestWaits {

// A positive marker for a check that something did not happen: the events posted so far have
// run (a call queued behind them has come round), and so has the work they handed to the
// database worker and the answers it posted back, until a few rounds in a row find the worker
// idle. Timers and sockets are not covered: a test waiting on those needs a marker of its own.
inline void drainStartedWork()
{
    const QDeadlineTimer deadline(kCeilingMs);
    int quietRounds = 0;
    while (quietRounds < 3 && !deadline.hasExpired()) {
        bool reached = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
        TestDetail::pumpUntil(reached);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quietRounds = testDatabase().jobsInFlight() == 0 ? quietRounds + 1 : 0;
    }
}

} // namespace TestWaits
