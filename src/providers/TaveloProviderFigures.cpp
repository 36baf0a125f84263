#include "providers/TaveloProvider.h"

#include "core/database/Queries.h"
#include "core/platform/Clock.h"
#include "models/Money.h"
#include "providers/DatabaseJob.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

// The day's figures read the complete lists: the reservations directory's filter and search narrow
// only its own view, never the dashboard.

namespace {

int roomsWithStatus(const QList<Room>& rooms, QLatin1String status)
{
    return static_cast<int>(
        std::count_if(rooms.cbegin(), rooms.cend(), [&](const Room& room) { return room.status == status; }));
}

// The bot's bookings, including those that only mention it in their notes ("robot" counts too).
bool isBotMade(const Reservation& reservation)
{
    if (reservation.origin == QLatin1String("bot_whatsapp"))
        return true;
    if (!reservation.notes)
        return false;
    const QString notes = reservation.notes->toLower();
    return notes.contains(QLatin1String("whatsapp")) || notes.contains(QLatin1String("bot"));
}

bool isPreReservation(const Reservation& reservation)
{
    return reservation.status == QLatin1String("pre_reservation");
}

bool isBooking(const Reservation& reservation)
{
    return reservation.status != QLatin1String("pre_reservation") && reservation.status != QLatin1String("blocked") &&
           reservation.status != QLatin1String("cancelled");
}

template <typename Test> int createdTodayWhere(const QList<Reservation>& reservations, Test test)
{
    const QString today = Clock::todayText();
    return static_cast<int>(std::count_if(reservations.cbegin(), reservations.cend(), [&](const Reservation& r) {
        return r.createdAt.startsWith(today) && test(r);
    }));
}

QString digitsOf(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    return digits;
}

} // namespace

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
    if (m_rooms.isEmpty())
        return 0.0;
    return static_cast<double>(occupiedRooms()) / static_cast<double>(m_rooms.size()) * 100.0;
}

int TaveloProvider::todayCheckInsCount() const
{
    const QString today = Clock::todayText();
    return static_cast<int>(std::count_if(m_reservations.cbegin(), m_reservations.cend(), [&](const Reservation& r) {
        return r.checkInDate == today && r.status == QLatin1String("confirmed");
    }));
}

int TaveloProvider::todayCheckOutsCount() const
{
    const QString today = Clock::todayText();
    return static_cast<int>(std::count_if(m_reservations.cbegin(), m_reservations.cend(), [&](const Reservation& r) {
        return r.checkOutDate == today && r.status == QLatin1String("checked_in");
    }));
}

int TaveloProvider::todayDoorPreReservationsCount() const
{
    return createdTodayWhere(m_reservations, [](const Reservation& r) { return isPreReservation(r) && !isBotMade(r); });
}

int TaveloProvider::todayBotPreReservationsCount() const
{
    return createdTodayWhere(m_reservations, [](const Reservation& r) { return isPreReservation(r) && isBotMade(r); });
}

int TaveloProvider::todayDoorReservationsCount() const
{
    return createdTodayWhere(m_reservations, [](const Reservation& r) { return isBooking(r) && !isBotMade(r); });
}

int TaveloProvider::todayBotReservationsCount() const
{
    return createdTodayWhere(m_reservations, [](const Reservation& r) { return isBooking(r) && isBotMade(r); });
}

double TaveloProvider::todayIncomeUsd() const
{
    const QString today = Clock::todayText();
    double total = 0.0;
    for (const Payment& payment : m_payments) {
        if (payment.date.startsWith(today))
            total += payment.amountUsd;
    }
    return Money::round2(total);
}

double TaveloProvider::todayIncomeVes() const
{
    return Money::round2(todayIncomeUsd() * exchangeRate());
}

int TaveloProvider::todayWhatsappBotContactsCount() const
{
    const QString today = Clock::todayText();
    QSet<QString> phones;
    for (const Reservation& reservation : m_reservations) {
        if (!reservation.createdAt.startsWith(today) && reservation.checkInDate != today)
            continue;
        const QString digits = digitsOf(reservation.guestPhone);
        if (!digits.isEmpty())
            phones.insert(digits);
    }
    return std::max(m_todayBotContacts, static_cast<int>(phones.size()));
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
    if (!self)
        co_return;
    m_todayBotContacts = contacts;
    announce({StoreList::Figures});
}
