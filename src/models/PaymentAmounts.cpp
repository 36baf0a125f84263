/*
 * Decides which currency a payment method takes, converts amounts between dollars and bolívars,
 * and words the reasons for turning an amount down. The functions keep no state: isBolivarMethod
 * turns a method name into the flag that the conversions and refusal take as an argument.
 */
#include "models/PaymentAmounts.h"

#include "models/Money.h"

namespace PaymentAmounts {

const QStringList& methods()
{
    static const QStringList list{QStringLiteral("USD Efectivo"),        QStringLiteral("Zelle"),
                                  QStringLiteral("Pago Móvil (VES)"),    QStringLiteral("Transferencia (VES)"),
                                  QStringLiteral("Punto de Venta (VES)"), QStringLiteral("EUR Efectivo")};
    return list;
}

bool isBolivarMethod(const QString& method)
{
    // The name itself carries the currency: "Pago Móvil (VES)" gives true and "Zelle" false, so
    // dropping "VES" from a label would make its amounts count as dollars.
    return method.contains(QLatin1String("VES"), Qt::CaseSensitive);
}

double usdFor(double amount, double rate, bool bolivares)
{
    if (!bolivares)
        return amount;
    // 425 bolívars at 42.5 make 10 dollars; the guard keeps a zero rate from being divided by.
    return rate > 0 ? amount / rate : 0.0;
}

double vesFor(double amount, double rate, bool bolivares)
{
    return bolivares ? amount : Money::times(amount, rate);
}

QString amountTextFor(double balance, double rate, bool bolivares)
{
    return Money::format(bolivares ? Money::times(balance, rate) : balance);
}

QString noRateMessage()
{
    return QStringLiteral("No se puede registrar un pago en bolívares mientras la tasa de cambio sea 0 o menor.");
}

QString refusal(double amountOriginal, double amountUsd, bool bolivares, double rate)
{
    if (!Money::isPositiveCents(amountOriginal))
        return QStringLiteral("Monto inválido");
    // Asked before the dollar value, since usdFor gives 0 without a rate and the message would
    // then blame the amount.
    if (bolivares && !(rate > 0))
        return noRateMessage();
    if (!Money::isPositiveCents(amountUsd))
        return QStringLiteral("Monto inválido: equivale a menos de $0.01");
    return {};
}

QString depositRefusal(double deposit)
{
    // None, or below zero (read as none by the store, refused by the forms' own range).
    if (!(deposit > 0.0) || Money::isPositiveCents(deposit))
        return {};
    return QStringLiteral("Debe ser 0 o al menos $0.01");
}

} // namespace PaymentAmounts
