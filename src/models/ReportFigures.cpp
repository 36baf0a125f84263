/*
 * Turns lists of payments, rooms, guests and reservations into the totals, rates and texts of the
 * reports. The functions keep no state between calls, and each returns a new result. Groups by
 * room type or nationality use a hash from the name to a position in the result list, which keeps
 * first-seen order while finding a group quickly. Ratios are guarded so that empty lists give 0.
 */
#include "models/ReportFigures.h"

#include "models/CashRules.h"
#include "models/Money.h"
#include "models/MoneyText.h"

#include <QHash>

#include <algorithm>

namespace ReportFigures {

double checkedInRevenue(const DayRows<Reservation>& reservations)
{
    double revenue = 0.0;
    for (const Reservation& reservation : reservations) {
        if (reservation.status == QLatin1String("checked_in"))
            revenue += reservation.totalAmount;
    }
    return revenue;
}

Occupancy occupancy(const QList<Room>& rooms, const DayRows<Reservation>& reservations)
{
    return occupancy(rooms, checkedInRevenue(reservations));
}

Occupancy occupancy(const QList<Room>& rooms, double revenue)
{
    Occupancy figures;
    // Holds positions rather than pointers, because appending to the list may move its elements.
    QHash<QString, qsizetype> typeIndex;
    for (const Room& room : rooms) {
        ++figures.rooms;
        const bool occupied = room.status == QLatin1String("occupied");
        figures.occupied += occupied ? 1 : 0;
        figures.available += room.status == QLatin1String("available") ? 1 : 0;
        figures.cleaning += room.status == QLatin1String("cleaning") ? 1 : 0;
        figures.maintenance += room.status == QLatin1String("maintenance") ? 1 : 0;
        const QString type = room.roomTypeName.isEmpty() ? QStringLiteral("General") : room.roomTypeName;
        auto found = typeIndex.constFind(type);
        if (found == typeIndex.constEnd()) {
            // The size is taken before the append, so it is the index the new entry is about to
            // get.
            found = typeIndex.insert(type, figures.types.size());
            figures.types.append({type, 0, 0});
        }
        RoomTypeOccupancy& row = figures.types[*found];
        ++row.rooms;
        row.occupied += occupied ? 1 : 0;
    }
    figures.revenue = revenue;
    // With 10 rooms, 4 of them occupied, and revenue of 800, the rate is 40, adr 200 and revPar
    // 80. The cast to double is needed, as integer division would turn 4 / 10 into 0.
    figures.rate = figures.rooms > 0 ? double(figures.occupied) / figures.rooms * 100.0 : 0.0;
    figures.adr = figures.occupied > 0 ? figures.revenue / figures.occupied : 0.0;
    figures.revPar = figures.rooms > 0 ? figures.revenue / figures.rooms : 0.0;
    return figures;
}

Sales sales(const QList<Payment>& periodPayments, double propertyRate, double ivaPercent)
{
    Sales figures;
    figures.ivaPercent = ivaPercent;
    for (const Payment& payment : periodPayments) {
        ++figures.count;
        figures.totalUsd += payment.amountUsd;
        figures.totalVes += CashRules::bolivarFigure(payment, propertyRate);
        // Goes by the payment's currency, not by its method name.
        if (payment.currency == QLatin1String("USD"))
            figures.usdPayments += payment.amountUsd;
        if (figures.latest.size() < 10)
            figures.latest.append(payment);
    }
    // With 500 dollars in total, 200 of them paid in USD, 16 % gives an iva of 80 and the 3 % igtf
    // is 6.
    figures.iva = figures.totalUsd * ivaPercent / 100.0;
    figures.igtf = figures.usdPayments * 0.03;
    return figures;
}

QString percentText(double percent)
{
    QString text = Money::format(percent);
    // "16.00" -> "16", "15.50" -> "15.5".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    // The point stops the loop above, so "100.00" ends as "100" and not as "1".
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

Guests guests(const GuestList& guests, const DayRows<Reservation>& reservations, const QString& startText,
              const QString& endText)
{
    Guests figures;
    QHash<QString, qsizetype> keyIndex;
    for (const Guest& guest : guests) {
        ++figures.total;
        figures.vip += guest.isVip ? 1 : 0;
        // Only outer spaces are dropped; spellings that differ in case count as separate
        // nationalities.
        QString key = guest.nationality.trimmed();
        if (key.isEmpty())
            key = QStringLiteral("No especificada");
        auto found = keyIndex.constFind(key);
        if (found == keyIndex.constEnd()) {
            found = keyIndex.insert(key, figures.nationalities.size());
            figures.nationalities.append({key, 0});
        }
        ++figures.nationalities[*found].guests;
    }
    for (const Reservation& reservation : reservations) {
        if (reservation.checkInDate.size() < 10)
            continue;
        const QString day = reservation.checkInDate.left(10);
        // Comparing text matches date order only for year-month-day with fixed widths, so both
        // limits must have that form. Both end days count.
        if (startText <= day && day <= endText)
            ++figures.periodCheckIns;
    }
    return figures;
}

int periodCheckInsSorted(const DayRows<Reservation>& reservations, const QString& startText, const QString& endText)
{
    // The highest UTF-16 unit sorts after whatever follows the date, so "2024-05-31T18:00" still
    // falls before this limit and the last day is kept whole.
    const QString after = endText + QChar(0xFFFF);
    // The list runs from latest to earliest, so this holds for a leading stretch of rows and then
    // fails, which is what lower_bound needs. An unsorted list would give a wrong range.
    const auto notBefore = [](const Reservation& stay, const QString& key) {
        return QString::compare(stay.checkInDate, key) >= 0;
    };
    auto it = std::lower_bound(reservations.cbegin(), reservations.cend(), after, notBefore);
    const auto last = std::lower_bound(it, reservations.cend(), startText, notBefore);
    int count = 0;
    for (; it != last; ++it) {
        if (it->checkInDate.size() < 10)
            continue;
        // Applies the same day test as guests(), so both counts follow one rule.
        const QString day = it->checkInDate.left(10);
        if (startText <= day && day <= endText)
            ++count;
    }
    return count;
}

QString vipShareText(const Guests& figures)
{
    if (figures.total == 0)
        return QStringLiteral("0");
    return MoneyText::fixed(double(figures.vip) / figures.total * 100.0, 1);
}

QVariantMap generalReport(const QList<Payment>& periodPayments, const QList<Room>& rooms, double propertyRate)
{
    // The buckets supply the totals by payment kind; the overall bolívar total is added up
    // separately, with the same per-payment figure that sales() uses.
    const CashRules::Buckets buckets = CashRules::sum(periodPayments, propertyRate);
    double totalVes = 0.0;
    for (const Payment& payment : periodPayments)
        totalVes += CashRules::bolivarFigure(payment, propertyRate);
    int occupied = 0;
    for (const Room& room : rooms)
        occupied += room.status == QLatin1String("occupied") ? 1 : 0;
    return {
        {QStringLiteral("total_usd"), buckets.totalUsd},
        {QStringLiteral("total_ves"), totalVes},
        {QStringLiteral("cash_usd"), buckets.cashUsd},
        {QStringLiteral("cash_ves"), buckets.cashVes},
        {QStringLiteral("zelle_usd"), buckets.zelleUsd},
        {QStringLiteral("pagomovil_ves"), buckets.pagomovilVes},
        {QStringLiteral("pos_ves"), buckets.posVes},
        {QStringLiteral("transfer_ves"), buckets.transferVes},
        {QStringLiteral("transactions_count"), buckets.count},
        {QStringLiteral("occupancy_rate"), rooms.isEmpty() ? 0.0 : double(occupied) / rooms.size() * 100.0},
    };
}

QString reportTitle(int tabIndex)
{
    // Tab 0 and unknown indexes share the cash-closing title.
    switch (tabIndex) {
    case 1:
        return QStringLiteral("Ocupación y Métricas Hoteleras");
    case 2:
        return QStringLiteral("Ventas y Facturación Fiscal");
    case 3:
        return QStringLiteral("Huéspedes y Demografía");
    default:
        return QStringLiteral("Arqueo y Cierre de Caja");
    }
}

} // namespace ReportFigures
