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
    return method.contains(QLatin1String("VES"), Qt::CaseSensitive);
}

double usdFor(double amount, double rate, bool bolivares)
{
    if (!bolivares)
        return amount;
    return rate > 0 ? amount / rate : 0.0;
}

double vesFor(double amount, double rate, bool bolivares)
{
    return bolivares ? amount : amount * rate;
}

QString amountTextFor(double balance, double rate, bool bolivares)
{
    return Money::format(bolivares ? balance * rate : balance);
}

QString noRateMessage()
{
    return QStringLiteral("No se puede registrar un pago en bolívares mientras la tasa de cambio sea 0 o menor.");
}

} // namespace PaymentAmounts
