/*
 * Looks up, in the lists held in memory, the season for a check-in date and the tariff for a plan,
 * room type and season.
 */
#include "providers/TaveloProvider.h"

#include "providers/BookingRules.h"

std::optional<SeasonModel> TaveloProvider::resolveSeasonForDates(const QDate& checkIn) const
{
    return BookingRules::seasonFor(m_seasons, checkIn);
}

std::optional<RateTariffModel> TaveloProvider::findTariff(const QString& planId, const QString& roomTypeId,
                                                          const QString& seasonId) const
{
    // The first tariff matching all three ids wins.
    for (const RateTariffModel& tariff : m_rateTariffs) {
        if (tariff.planId == planId && tariff.roomTypeId == roomTypeId && tariff.seasonId == seasonId)
            return tariff;
    }
    return std::nullopt;
}
