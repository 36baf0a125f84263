#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// The one source of "now" and "today": the system clock. Every reading goes through now(), which
// the test programs replace at link time with a clock of their own (tests/support/TestClock.cpp),
// so the helpers below are inline and nothing here can be set.
class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    // "YYYY-MM-DD" of the local date.
    static QString todayText() { return today().toString(QStringLiteral("yyyy-MM-dd")); }
    // Local ISO-8601 stamp without zone, as stored in created_at / updated_at.
    static QString nowIso() { return isoOf(now()); }
    static QString isoOf(const QDateTime& moment);
};
