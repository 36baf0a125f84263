#include "providers/TaveloProvider.h"

#include <QSet>
#include <QStringList>

namespace {

QSet<int> weekdaySet(const QString& daysOfWeek)
{
    QSet<int> days;
    for (const QString& piece : daysOfWeek.split(QLatin1Char(','))) {
        bool ok = false;
        const int day = piece.trimmed().toInt(&ok);
        if (ok)
            days.insert(day);
    }
    return days;
}

} // namespace

std::optional<SeasonModel> TaveloProvider::resolveSeasonForDates(const QDate& checkIn) const
{
    if (m_seasons.isEmpty())
        return std::nullopt;
    QList<const SeasonModel*> active;
    for (const SeasonModel& season : m_seasons) {
        if (season.isActive)
            active.append(&season);
    }
    if (active.isEmpty())
        return m_seasons.first();

    const QString date = checkIn.toString(QStringLiteral("yyyy-MM-dd"));
    const int weekday = checkIn.dayOfWeek();

    for (const SeasonModel* season : active) {
        if (season->type == QLatin1String("date_range") && season->startDate && season->endDate
            && *season->startDate <= date && date <= *season->endDate)
            return *season;
    }
    for (const SeasonModel* season : active) {
        if (season->type == QLatin1String("recurring_days") && season->daysOfWeek
            && weekdaySet(*season->daysOfWeek).contains(weekday))
            return *season;
    }
    for (const SeasonModel* season : active) {
        if (season->code == QLatin1String("TEMP-REG"))
            return *season;
    }
    return *active.first();
}

std::optional<RateTariffModel> TaveloProvider::findTariff(const QString& planId, const QString& roomTypeId,
                                                          const QString& seasonId) const
{
    for (const RateTariffModel& tariff : m_rateTariffs) {
        if (tariff.planId == planId && tariff.roomTypeId == roomTypeId && tariff.seasonId == seasonId)
            return tariff;
    }
    return std::nullopt;
}
