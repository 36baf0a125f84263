#include "models/ReservationAmounts.h"

#include "models/MoneyText.h"

namespace ReservationAmounts {

bool balanceDue(const Reservation& reservation)
{
    return reservation.balance() > 0.01;
}

QString amountLine(const Reservation& reservation, double rate)
{
    return MoneyText::usd(reservation.totalAmount) + QStringLiteral(" · Bs. ")
           + MoneyText::fixed(reservation.totalAmount * rate, 0);
}

QString balanceLine(const Reservation& reservation, double rate, bool paidInBolivars)
{
    if (balanceDue(reservation)) {
        const double balance = reservation.balance();
        return QStringLiteral("Saldo: ") + MoneyText::usd(balance) + QStringLiteral(" (Bs. ")
               + MoneyText::fixed(balance * rate, 0) + QLatin1Char(')');
    }
    if (!paidInBolivars)
        return QStringLiteral("Pagado");
    return QStringLiteral("Pagado (Bs. ") + MoneyText::fixed(reservation.paidAmount * rate, 0) + QLatin1Char(')');
}

} // namespace ReservationAmounts
