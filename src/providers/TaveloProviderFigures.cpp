/*
 * Answers questions about the hotel's day from lists held in memory. Room counts are taken afresh
 * by status on each call, while stay and income counts come from two stored sets of figures, each
 * rebuilt when its day is no longer today. Income in bolívars is derived from the dollar figure.
 * Recording a bot contact is the one path here that goes to the database; it then stores the new
 * contact count and announces that the figures changed.
 */
#include "providers/TaveloProvider.h"

#include "core/database/Queries.h"
#include "models/CashRules.h"
#include "models/Clock.h"
#include "models/Money.h"
#include "models/ReportFigures.h"
#include "providers/DatabaseJob.h"
#include "providers/DayFigures.h"

#include <QPointer>

#include <algorithm>

// The day's figures read the complete lists: the reservations directory's filter and search narrow
// only its own view, never the dashboard. The counts over reservations and payments come from the
// figures computed beside each list when it was read (off the UI thread), taken anew only once the
// day has turned.

namespace {

int roomsWithStatus(const QList<Room>& rooms, QLatin1String status)
{
    return static_cast<int>(
        std::count_if(rooms.cbegin(), rooms.cend(), [&](const Room& room) { return room.status == status; }));
}

} // namespace

// A const reader that may still replace m_stayFigures, so a kept reference changes its contents
// once a later call finds that the day has turned. Read the value at once instead of holding the
// reference.
const DayFigures::Stays& TaveloProvider::stayFigures() const
{
    const QString today = Clock::todayText();
    if (m_stayFigures.day != today)
        m_stayFigures = DayFigures::staysOf(m_reservations, today);
    return m_stayFigures;
}

const DayFigures::Income& TaveloProvider::incomeFigures() const
{
    const QString today = Clock::todayText();
    if (m_incomeFigures.day != today)
        m_incomeFigures = DayFigures::incomeOf(m_payments, today);
    return m_incomeFigures;
}

int TaveloProvider::totalRooms() const
{
    return static_cast<int>(m_rooms.size());
}

int TaveloProvider::availableRooms() const
{
    return roomsWithStatus(m_rooms, QLatin1String("available"));
}

int TaveloProvider::occupiedRooms() const
{
    return roomsWithStatus(m_rooms, QLatin1String("occupied"));
}

int TaveloProvider::cleaningRooms() const
{
    return roomsWithStatus(m_rooms, QLatin1String("cleaning"));
}

int TaveloProvider::maintenanceRooms() const
{
    return roomsWithStatus(m_rooms, QLatin1String("maintenance"));
}

double TaveloProvider::occupancyRate() const
{
    // Without rooms the division below would be by zero. With 12 rooms and 3 occupied the result
    // is 25.0, a percentage and not a fraction.
    if (m_rooms.isEmpty())
        return 0.0;
    return static_cast<double>(occupiedRooms()) / static_cast<double>(m_rooms.size()) * 100.0;
}

int TaveloProvider::todayCheckInsCount() const
{
    return stayFigures().checkIns;
}

int TaveloProvider::todayCheckOutsCount() const
{
    return stayFigures().checkOuts;
}

int TaveloProvider::todayDoorPreReservationsCount() const
{
    return stayFigures().doorPreReservations;
}

int TaveloProvider::todayBotPreReservationsCount() const
{
    return stayFigures().botPreReservations;
}

int TaveloProvider::todayDoorReservationsCount() const
{
    return stayFigures().doorReservations;
}

int TaveloProvider::todayBotReservationsCount() const
{
    return stayFigures().botReservations;
}

double TaveloProvider::todayIncomeUsd() const
{
    return incomeFigures().incomeUsd;
}

double TaveloProvider::todayIncomeVes() const
{
    // Rounded only after the conversion: 10.01 dollars at a rate of 36.55 gives 365.8655, returned
    // as 365.87.
    return Money::round2(todayIncomeUsd() * exchangeRate());
}

int TaveloProvider::todayWhatsappBotContactsCount() const
{
    // The larger of the two counts and not their sum, so a contact known to both is not counted
    // twice: 3 and 5 give 5.
    return std::max(m_todayBotContacts, stayFigures().contactPhones);
}

QCoro::Task<void> TaveloProvider::recordWhatsappBotAttendance(QString contactName, QString phone)
{
    QPointer<TaveloProvider> self(this);
    const QString today = Clock::todayText();
    auto job = databaseJob([contactName, phone, today](QSqlDatabase& db) {
        Queries::logWhatsappBotInteraction(db, phone, contactName, today, QStringLiteral("bot_attendance"));
        return Queries::getTodayWhatsappBotUniqueContactsCount(db, today);
    });
    const int contacts = co_await job;
    // The provider may be destroyed while the job runs, so members are touched only after this
    // check.
    if (!self)
        co_return;
    m_todayBotContacts = contacts;
    announce({StoreList::Figures});
}

QList<Payment> TaveloProvider::paymentsInPeriod(const QString& startText, const QString& endText) const
{
    return CashRules::paymentsInPeriodSorted(m_payments, m_incomeFigures.undated, startText, endText);
}

int TaveloProvider::checkInsInPeriod(const QString& startText, const QString& endText) const
{
    return ReportFigures::periodCheckInsSorted(m_reservations, startText, endText);
}
