#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// The one source of "now" and "today". Tests fix it; production reads the system clock.
class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    // "YYYY-MM-DD" of the local date.
    static QString todayText();
    // Local ISO-8601 stamp without zone, as stored in created_at / updated_at.
    static QString nowIso();
    static QString isoOf(const QDateTime& moment);

    static void setFixed(const QDateTime& moment);
    static void clearFixed();
};
