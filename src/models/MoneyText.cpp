/*
 * Adds currency symbols and thousands separators to figures whose rounding and digits come from
 * Money. The fixed forms put the symbol before whatever Money::text() wrote, minus included, while
 * currency() formats the magnitude and places the minus itself.
 */
#include "models/MoneyText.h"

#include "models/Money.h"

#include <cmath>

namespace MoneyText {

namespace {

// Expects a figure without a sign; "-123" would get a comma right after the minus.
QString grouped(const QString& plain)
{
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? plain : plain.left(point);
    // Going from right to left keeps the later positions valid: 1234567 gets commas at 4 and then
    // at 1.
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char(','));
    return point < 0 ? whole : whole + plain.mid(point);
}

QString currency(double value, const QString& symbol)
{
    if (!std::isfinite(value))
        return symbol + QString::number(value);
    const QString plain = Money::format(std::fabs(value));
    // The test is on the rounded text, so -0.004 shows no minus.
    const bool negative = value < 0 && plain != QStringLiteral("0.00");
    return (negative ? QStringLiteral("-") : QString()) + symbol + grouped(plain);
}

} // namespace

QString fixed(double value, int decimals)
{
    return Money::text(value, decimals);
}

QString usd(double value, int decimals)
{
    return QStringLiteral("$") + fixed(value, decimals);
}

QString ves(double value, int decimals)
{
    return QStringLiteral("Bs. ") + fixed(value, decimals);
}

QString currencyUsd(double value)
{
    return currency(value, QStringLiteral("$"));
}

QString currencyVes(double value)
{
    return currency(value, QStringLiteral("Bs. "));
}

} // namespace MoneyText
