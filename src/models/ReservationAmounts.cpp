#include "models/ReservationAmounts.h"

#include "models/Money.h"
#include "models/MoneyText.h"

namespace ReservationAmounts {

namespace {
// Whole bolívars of a dollar amount, halves away from zero on the decimal product.
QString whole(double usd, double rate)
{
    return MoneyText::fixed(Money::times(usd, rate), 0);
}
QString usd(double value)
{
    return QStringLiteral("$") + Money::format(value);
}
} // namespace

bool balanceDue(const Reservation& reservation)
{
    return reservation.balance() > 0.01;
}

QString amountLine(const Reservation& reservation, double rate)
{
    return usd(reservation.totalAmount) + QStringLiteral(" · Bs. ")
           + whole(reservation.totalAmount, rate);
}

QString balanceLine(const Reservation& reservation, double rate, bool paidInBolivars)
{
    if (balanceDue(reservation)) {
        const double balance = reservation.balance();
        return QStringLiteral("Saldo: ") + usd(balance) + QStringLiteral(" (Bs. ")
               + whole(balance, rate) + QLatin1Char(')');
    }
    if (!paidInBolivars)
        return QStringLiteral("Pagado");
    return QStringLiteral("Pagado (Bs. ") + whole(reservation.paidAmount, rate) + QLatin1Char(')');
}

} // namespace ReservationAmounts
