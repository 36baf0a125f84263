#include "models/ReservationFileRules.h"

#include "models/Money.h"
#include "models/MoneyText.h"

#include <QHash>

namespace ReservationFileRules {

bool isBalanceOpen(double balance)
{
    return balance > 0.01;
}

QList<Action> statusActions(const QString& status, double balance, const Rights& rights)
{
    if (!rights.reservations)
        return {};
    if (status == QLatin1String("blocked"))
        return {Action::Unblock};
    if (status == QLatin1String("pre_reservation"))
        return {Action::CancelPreReservation, Action::ConfirmPreReservation};
    if (status == QLatin1String("confirmed"))
        return {Action::CheckIn};
    if (status == QLatin1String("checked_in"))
        return {isBalanceOpen(balance) ? Action::CheckOutWithBalance : Action::CheckOut};
    return {};
}

QString actionLabel(Action action)
{
    switch (action) {
    case Action::Unblock:
        return QStringLiteral("Desbloquear Habitación");
    case Action::CancelPreReservation:
        return QStringLiteral("Cancelar Pre-Reserva");
    case Action::ConfirmPreReservation:
        return QStringLiteral("Confirmar Reservación");
    case Action::CheckIn:
        return QStringLiteral("Registrar Entrada (Check-In)");
    case Action::CheckOutWithBalance:
        return QStringLiteral("Check-Out (Con Saldo)");
    case Action::CheckOut:
        return QStringLiteral("Dar Salida (Check-Out)");
    }
    return QString();
}

bool transferOffered(const QString& status, const Rights& rights)
{
    return rights.reservations && (status == QLatin1String("pre_reservation") || status == QLatin1String("confirmed") ||
                                   status == QLatin1String("checked_in"));
}

bool invoiceOffered(const QString& status, double totalAmount, const Rights& rights)
{
    return rights.reservations && totalAmount > 0 &&
           (status == QLatin1String("checked_in") || status == QLatin1String("checked_out"));
}

QList<Room> transferCandidates(const QList<Room>& rooms, const QString& currentRoomId)
{
    QList<Room> result;
    for (const Room& room : rooms) {
        if (room.id != currentRoomId &&
            (room.status == QLatin1String("available") || room.status == QLatin1String("cleaning")))
            result << room;
    }
    return result;
}

QString transferEntry(const Room& room, double nightlyRate, bool perPerson)
{
    return QStringLiteral("Hab. ") + room.roomNumber + QStringLiteral(" - ") + room.name + QStringLiteral(" (") +
           room.roomTypeName + QStringLiteral(") · $") + MoneyText::fixed(nightlyRate, 0) +
           (perPerson ? QStringLiteral("/persona/noche (") : QStringLiteral("/noche (")) +
           (room.status == QLatin1String("available") ? QStringLiteral("Disponible") : QStringLiteral("En Limpieza")) +
           QLatin1Char(')');
}

QString isolated(const QString& field)
{
    return QChar(0x2068) + field + QChar(0x2069);
}

QString guestLine(const Reservation& reservation)
{
    return QStringLiteral("Huésped: ") + isolated(reservation.guestName) + QStringLiteral(" (") +
           isolated(reservation.guestPhone) + QStringLiteral(") • Habitación ") + isolated(reservation.roomNumber);
}

QString statusLabel(const QString& status)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("pre_reservation"), QStringLiteral("Pre-Reserva")},
        {QStringLiteral("blocked"), QStringLiteral("Bloqueada")},
        {QStringLiteral("confirmed"), QStringLiteral("Confirmada")},
        {QStringLiteral("checked_in"), QStringLiteral("En Casa (Huésped)")},
        {QStringLiteral("checked_out"), QStringLiteral("Completada")},
        {QStringLiteral("cancelled"), QStringLiteral("Cancelada")},
    };
    return labels.value(status, status);
}

QString occupants(int adults, int children)
{
    QString text = QString::number(adults) + QStringLiteral(" Ad. ");
    if (children > 0)
        text += QStringLiteral("• ") + QString::number(children) + QStringLiteral(" Niños");
    return text;
}

QString amountWithBolivares(double usd, double rate)
{
    // Two decimals, as the balance beside it: one view, one rounding of bolívars.
    return MoneyText::usd(usd) + QStringLiteral(" (Bs. ") + MoneyText::fixed(Money::times(usd, rate), 2) + QLatin1Char(')');
}

QString balanceText(double balance, double rate)
{
    QString text = MoneyText::usd(balance);
    if (isBalanceOpen(balance))
        text += QStringLiteral(" (Bs. ") + MoneyText::fixed(Money::times(balance, rate), 2) + QLatin1Char(')');
    return text;
}

} // namespace ReservationFileRules
