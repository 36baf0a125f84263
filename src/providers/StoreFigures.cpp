/*
 * Counts today's rooms, stays and income for display by reading lists the store owns through
 * references, without copying them. Room counts scan the list at each call, while stay and income
 * counts come from two cached sets, each stamped with the day it was computed for. The getters go
 * through stays() or income(), which recount when that stamp is no longer today's. The one write
 * here logs a bot contact on the worker and then updates the contact count and notifies.
 */
#include "providers/StoreFigures.h"

#include "core/database/Queries.h"
#include "models/CashRules.h"
#include "models/Clock.h"
#include "models/Money.h"
#include "models/ReportFigures.h"
#include "providers/DatabaseJob.h"

#include <QPointer>
#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace {

// The store's rate without a property row (TaveloProvider::exchangeRate()).
constexpr double kRateWithoutProperty = 42.5;

int roomsWithStatus(const QList<Room>& rooms, QLatin1String status)
{
    return static_cast<int>(
        std::count_if(rooms.cbegin(), rooms.cend(), [&](const Room& room) { return room.status == status; }));
}

} // namespace

StoreFigures::StoreFigures(const DatabaseUser& store, const QList<Room>& rooms, const DayRows<Reservation>& reservations,
                           const DayRows<Payment>& payments, const std::optional<Property>& property, QObject* parent)
    : QObject(parent), DatabaseUser(store), m_rooms(rooms), m_reservations(reservations), m_payments(payments),
      m_property(property)
{
}

// The day stamp is the only thing compared, so a changed reservations list does not cause a
// recount here: the store has to hand over new figures through takeStays() or patchStays(). Being
// const, it writes to the mutable cache, and the first getter called after midnight pays for the
// scan.
const DayFigures::Stays& StoreFigures::stays() const
{
    const QString today = Clock::todayText();
    if (m_stays.day != today)
        m_stays = DayFigures::staysOf(m_reservations, today);
    return m_stays;
}

const DayFigures::Income& StoreFigures::income() const
{
    const QString today = Clock::todayText();
    if (m_income.day != today)
        m_income = DayFigures::incomeOf(m_payments, today);
    return m_income;
}

int StoreFigures::totalRooms() const
{
    return static_cast<int>(m_rooms.size());
}

int StoreFigures::availableRooms() const
{
    return roomsWithStatus(m_rooms, QLatin1String("available"));
}

int StoreFigures::occupiedRooms() const
{
    return roomsWithStatus(m_rooms, QLatin1String("occupied"));
}

int StoreFigures::cleaningRooms() const
{
    return roomsWithStatus(m_rooms, QLatin1String("cleaning"));
}

int StoreFigures::maintenanceRooms() const
{
    return roomsWithStatus(m_rooms, QLatin1String("maintenance"));
}

double StoreFigures::occupancyRate() const
{
    // Guards the division below. With 8 rooms of which 3 are occupied, the result is 37.5.
    if (m_rooms.isEmpty())
        return 0.0;
    return static_cast<double>(occupiedRooms()) / static_cast<double>(m_rooms.size()) * 100.0;
}

int StoreFigures::todayCheckInsCount() const
{
    return stays().checkIns;
}

int StoreFigures::todayCheckOutsCount() const
{
    return stays().checkOuts;
}

int StoreFigures::todayDoorPreReservationsCount() const
{
    return stays().doorPreReservations;
}

int StoreFigures::todayBotPreReservationsCount() const
{
    return stays().botPreReservations;
}

int StoreFigures::todayDoorReservationsCount() const
{
    return stays().doorReservations;
}

int StoreFigures::todayBotReservationsCount() const
{
    return stays().botReservations;
}

double StoreFigures::todayIncomeUsd() const
{
    return income().incomeUsd;
}

double StoreFigures::todayIncomeVes() const
{
    // Without a property row, 10 USD gives 425. The product is rounded, not the rate.
    return Money::round2(todayIncomeUsd() * (m_property ? m_property->exchangeRate : kRateWithoutProperty));
}

int StoreFigures::todayWhatsappBotContactsCount() const
{
    return std::max(m_todayBotContacts, stays().contactPhones);
}

QCoro::Task<void> StoreFigures::recordWhatsappBotAttendance(QString contactName, QString phone)
{
    QPointer<StoreFigures> self(this);
    // Taken once before the wait, so the contact is logged and counted under the same day even
    // when midnight passes while the job is queued.
    const QString today = Clock::todayText();
    // A burst of messages shares its commits: a booking behind them waits for them (writes keep
    // their order), but not for one sync of the file each.
    auto job = sharedWriteJob(
        [contactName, phone, today](QSqlDatabase& db) {
            Queries::logWhatsappBotInteraction(db, phone, contactName, today, QStringLiteral("bot_attendance"));
            return Queries::getTodayWhatsappBotUniqueContactsCount(db, today);
        },
        WriteDoor::Unattended, false);
    const int contacts = co_await job;
    // The object may have been destroyed during the wait; the contact is logged by then, and only
    // the refresh is skipped.
    if (!self)
        co_return;
    m_todayBotContacts = contacts;
    Q_EMIT listChanged(StoreList::Figures);
    Q_EMIT changed();
}

QList<Payment> StoreFigures::paymentsInPeriod(const QString& startText, const QString& endText) const
{
    // Reads m_income directly instead of through income(), so asking for a period never triggers
    // the day's recount.
    return CashRules::paymentsInPeriodSorted(m_payments, m_income.undated, startText, endText);
}

int StoreFigures::checkInsInPeriod(const QString& startText, const QString& endText) const
{
    return ReportFigures::periodCheckInsSorted(m_reservations, startText, endText);
}
