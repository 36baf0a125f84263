#pragma once

#include "models/CashBook.h"
#include "models/DayRows.h"
#include "models/Payment.h"
#include "models/Property.h"
#include "models/Reservation.h"
#include "models/Room.h"
#include "providers/DatabaseUser.h"
#include "providers/DayFigures.h"
#include "providers/StoreList.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// The store's figures: the day's counts over rooms, stays and payments, the cash book's totals and
// the period figures of the reports. Held by the store (TaveloProvider::figures()). The counts over
// the large lists are computed on the worker beside each list when the store reads it (DayFigures)
// and handed here; a getter computes them anew only once the day has turned. They count the
// complete lists: the reservations directory's filter and search never narrow them. Lives on the
// UI thread.
//
// listChanged(Figures) comes after this part's own writes (then changed()) and after every store
// write that replaced a list the figures count (the store's changed() follows then).
class StoreFigures : public QObject, private DatabaseUser {
    Q_OBJECT
public:
    // The store's lists and property row, which the figures count, and its connection; they
    // outlive this.
    StoreFigures(const DatabaseUser& store, const QList<Room>& rooms, const DayRows<Reservation>& reservations,
                 const DayRows<Payment>& payments, const std::optional<Property>& property, QObject* parent = nullptr);

    // ---- Day figures ("today" is Clock::todayText()) ---------------------------------------------
    int totalRooms() const;
    int availableRooms() const;
    int occupiedRooms() const;
    int cleaningRooms() const;
    int maintenanceRooms() const;
    // Occupied rooms over all rooms, in percent, unrounded; 0 without rooms.
    double occupancyRate() const;
    int todayCheckInsCount() const;
    int todayCheckOutsCount() const;
    int todayDoorPreReservationsCount() const;
    int todayBotPreReservationsCount() const;
    int todayDoorReservationsCount() const;
    int todayBotReservationsCount() const;
    double todayIncomeUsd() const;
    // At the property's rate (42.5 without a property row), rounded to cents.
    double todayIncomeVes() const;
    // The bot's own count of today's contacts, or the stays' distinct phones when more.
    int todayWhatsappBotContactsCount() const;
    int todayInvoicesCount() const { return m_todayInvoicesCount; }
    int todayBotContacts() const { return m_todayBotContacts; }

    // ---- Figures over the whole history ----------------------------------------------------------
    // The cash book's totals over every payment, counted beside the list when it was read.
    const CashBook::Totals& cashBookTotals() const { return m_income.cashBook; }
    // Whole-stay totals of the checked-in stays, counted beside the list when it was read.
    double checkedInRevenue() const { return m_stays.checkedInRevenue; }
    // The payments of a period ("YYYY-MM-DD" bounds, business days), in the list's order: what
    // CashRules::paymentsInPeriod gives, visiting only the period's rows.
    QList<Payment> paymentsInPeriod(const QString& startText, const QString& endText) const;
    // Reservations of any status checking in within the period.
    int checkInsInPeriod(const QString& startText, const QString& endText) const;

    // ---- Writes ------------------------------------------------------------------------------------
    // Logs one contact served by the bot and refreshes todayBotContacts().
    QCoro::Task<void> recordWhatsappBotAttendance(QString contactName, QString phone);

    // ---- For the store, which reads the lists (none of these notifies) ----------------------------
    // The figures computed beside a reservations or payments list the store now holds.
    void takeStays(DayFigures::Stays figures) { m_stays = std::move(figures); }
    void takeIncome(DayFigures::Income figures) { m_income = std::move(figures); }
    // The figures after a write replaced the rows `before` by `after` (DayFigures::patchStays,
    // patchIncome); `payments` is the payments list after it.
    void patchStays(const QList<Reservation>& before, const QList<Reservation>& after)
    {
        DayFigures::patchStays(m_stays, before, after);
    }
    void patchIncome(const DayRows<Payment>& payments, const QList<Payment>& before, const QList<Payment>& after)
    {
        DayFigures::patchIncome(m_income, payments, before, after);
    }
    // The longest stay that holds a room, in the reservations list as read.
    int longestHold() const { return m_stays.longestHold; }
    void setTodayInvoicesCount(int count) { m_todayInvoicesCount = count; }
    void setTodayBotContacts(int count) { m_todayBotContacts = count; }
    // Whether `list` is one of the lists held here.
    static bool holds(StoreList list) { return list == StoreList::Figures; }

Q_SIGNALS:
    // After each write of this part, once.
    void changed();
    // See the class comment.
    void listChanged(StoreList which);

private:
    const DayFigures::Stays& stays() const;
    const DayFigures::Income& income() const;

    const QList<Room>& m_rooms;
    const DayRows<Reservation>& m_reservations;
    const DayRows<Payment>& m_payments;
    const std::optional<Property>& m_property;
    mutable DayFigures::Stays m_stays;
    mutable DayFigures::Income m_income;
    int m_todayInvoicesCount = 0;
    int m_todayBotContacts = 0;
};
