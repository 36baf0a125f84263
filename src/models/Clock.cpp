/*
 * Reads the system's local time and formats moments down to milliseconds.
 */
#include "models/Clock.h"

QDateTime Clock::now()
{
    return QDateTime::currentDateTime();
}

QString Clock::isoOf(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}
