#include "models/ReportPeriod.h"

#include <array>

namespace {

const std::array<const char*, 12> kMonths = {"enero", "febrero", "marzo",     "abril",   "mayo",      "junio",
                                             "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};

} // namespace

ReportPeriod ReportPeriod::fromPreset(const QString& key, const QDate& today)
{
    ReportPeriod period;
    period.preset = key;
    period.end = today;
    if (key == QLatin1String("yesterday")) {
        period.start = today.addDays(-1);
        period.end = period.start;
    } else if (key == QLatin1String("week")) {
        period.start = today.addDays(-6);
    } else if (key == QLatin1String("month")) {
        period.start = QDate(today.year(), today.month(), 1);
    } else {
        period.preset = QStringLiteral("today");
        period.start = today;
    }
    return period;
}

ReportPeriod ReportPeriod::custom(const QDate& first, const QDate& last)
{
    ReportPeriod period;
    period.preset = QStringLiteral("custom");
    period.start = first;
    period.end = last < first ? first : last;
    return period;
}

QString ReportPeriod::startText() const
{
    return start.toString(QStringLiteral("yyyy-MM-dd"));
}

QString ReportPeriod::endText() const
{
    return end.toString(QStringLiteral("yyyy-MM-dd"));
}

QString ReportPeriod::label() const
{
    if (start == end) {
        return QStringLiteral("%1 %2 %3")
            .arg(start.day(), 2, 10, QLatin1Char('0'))
            .arg(QLatin1String(kMonths.at(start.month() - 1)))
            .arg(start.year(), 4, 10, QLatin1Char('0'));
    }
    return start.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" al ") +
           end.toString(QStringLiteral("dd/MM/yyyy"));
}
