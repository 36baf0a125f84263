#include "models/CalendarDays.h"

#include <algorithm>

namespace CalendarDays {

int nights(const QDate& from, const QDate& to)
{
    if (!from.isValid() || !to.isValid())
        return 1;
    return static_cast<int>(std::max<qint64>(1, from.daysTo(to)));
}

QString display(const QDate& date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

QString stored(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QDate fromStored(const QString& text)
{
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

} // namespace CalendarDays
