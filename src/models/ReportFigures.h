#pragma once

#include "models/DayRows.h"
#include "models/Guest.h"
#include "models/Payment.h"
#include "models/Reservation.h"
#include "models/Room.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// The figures of the report tabs and of the printed general report, computed from the store's
// complete lists in one pass each.
namespace ReportFigures {

struct RoomTypeOccupancy {
    QString name; // "General" for rooms without a type name
    int rooms = 0;
    int occupied = 0;
};

struct Occupancy {
    int rooms = 0;
    int occupied = 0;
    int available = 0;
    int cleaning = 0;
    int maintenance = 0;
    double rate = 0.0;    // percent, 0 without rooms
    double revenue = 0.0; // whole-stay totals of the checked-in reservations
    double adr = 0.0;     // revenue per occupied room
    double revPar = 0.0;  // revenue per room
    QList<RoomTypeOccupancy> types; // in the order of each type's first room
};
Occupancy occupancy(const QList<Room>& rooms, const DayRows<Reservation>& reservations);
// The same from the rooms and the checked-in stays' revenue (checkedInRevenue of the reservations).
Occupancy occupancy(const QList<Room>& rooms, double checkedInRevenue);
double checkedInRevenue(const DayRows<Reservation>& reservations);

struct Sales {
    int count = 0;
    double totalUsd = 0.0;
    double totalVes = 0.0;    // bolívar figures (CashRules::bolivarFigure)
    double usdPayments = 0.0; // amount_usd of the payments in currency "USD"
    double ivaPercent = 0.0;  // the configured IVA the estimate applies
    double iva = 0.0;         // ivaPercent % of the total
    double igtf = 0.0;        // 3 % of the dollar payments
    QList<Payment> latest;    // the first ten, in list order
};
// `ivaPercent` is the configured IVA (16 for 16 %).
Sales sales(const QList<Payment>& periodPayments, double propertyRate, double ivaPercent);
// A percentage as labels show it: up to two decimals, no trailing zeros ("16", "15.5", "12.75").
QString percentText(double percent);

struct NationalityCount {
    QString name; // trimmed; "No especificada" when blank
    int guests = 0;
};

struct Guests {
    int total = 0;
    int vip = 0;
    int periodCheckIns = 0; // reservations of any status checking in within the period
    QList<NationalityCount> nationalities; // in the order of each key's first guest
};
Guests guests(const GuestList& guests, const DayRows<Reservation>& reservations, const QString& startText,
              const QString& endText);
// Guests::periodCheckIns for a list in the store's order (latest check-in text first), visiting
// only the period's rows.
int periodCheckInsSorted(const DayRows<Reservation>& reservations, const QString& startText, const QString& endText);

// "66.7" style share with one decimal; "0" when there is nothing to share.
QString vipShareText(const Guests& figures);

// The general report's data map for the period's payments and the rooms as they are now.
QVariantMap generalReport(const QList<Payment>& periodPayments, const QList<Room>& rooms, double propertyRate);

// The printed report's title for each tab of the reports screen.
QString reportTitle(int tabIndex);

} // namespace ReportFigures
