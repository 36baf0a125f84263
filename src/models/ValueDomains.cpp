#include "models/ValueDomains.h"

#include "models/NumberText.h"

#include <QHash>

#include <climits>
#include <cmath>

namespace ValueDomains {

namespace {

QString number(double value)
{
    return QString::number(value, 'g', 12);
}

Domain percent()
{
    return Domain{0.0, 100.0, false, false};
}

Domain counter()
{
    return Domain{0.0, double(INT_MAX), false, true};
}

Domain atLeastOne()
{
    return Domain{1.0, double(INT_MAX), false, true};
}

} // namespace

bool Domain::contains(double value) const
{
    if (!std::isfinite(value))
        return false;
    if (whole && std::floor(value) != value)
        return false;
    if (aboveMinimum ? value <= minimum : value < minimum)
        return false;
    return value <= maximum;
}

namespace {
// Whether the rule in words names the ceiling (a whole-number ceiling that is only the type's is not).
bool namesMaximum(const Domain& domain)
{
    return std::isfinite(domain.maximum) && domain.maximum < double(INT_MAX);
}
} // namespace

QString Domain::rule() const
{
    const bool bounded = namesMaximum(*this);
    if (bounded)
        return QStringLiteral("debe estar entre %1 y %2").arg(number(minimum), number(maximum));
    if (aboveMinimum)
        return QStringLiteral("debe ser mayor que %1").arg(number(minimum));
    if (minimum == 0.0)
        return QStringLiteral("no puede ser negativo");
    return QStringLiteral("debe ser al menos %1").arg(number(minimum));
}

QString Domain::problem(double value) const
{
    if (contains(value))
        return QString();
    if (std::isfinite(value) && value > maximum && !namesMaximum(*this))
        return QStringLiteral("debe ser como máximo %1").arg(number(maximum));
    if (std::isfinite(value) && whole && std::floor(value) != value && value >= minimum && value <= maximum)
        return QStringLiteral("debe ser un número entero");
    return rule();
}

std::optional<Domain> ofSetting(const QString& key)
{
    static const QHash<QString, Domain> settings{
        {QStringLiteral("invoice_tax_iva"), percent()},
        {QStringLiteral("invoice_tax_igtf"), percent()},
        {QStringLiteral("invoice_start_number"), counter()},
        {QStringLiteral("invoice_current_number"), counter()},
        {QStringLiteral("ai_temperature"), Domain{0.0, 1.0, false, false}},
        {QStringLiteral("ai_context_window_messages"), counter()},
        {QStringLiteral("ai_max_tokens"), atLeastOne()},
        {QStringLiteral("ftp_port"), Domain{1.0, 65535.0, false, true}},
    };
    const auto it = settings.constFind(key);
    if (it == settings.cend())
        return std::nullopt;
    return *it;
}

const Domain& ofColumn(Column column)
{
    // A rate of 0 is what earlier versions stored when no rate was set; the payment dialog refuses
    // bolívar amounts then, so it loads. Below 0 no version stored it.
    static const Domain rate{0.0, NumberText::maxRate, false, false};
    static const Domain paymentRate{0.0, NumberText::maxRate, false, false};
    static const Domain amountUsd{0.0, NumberText::maxUsd, false, false};
    static const Domain capacity = atLeastOne();
    switch (column) {
    case Column::PropertyExchangeRate:
        return rate;
    case Column::PaymentExchangeRate:
        return paymentRate;
    case Column::PaymentAmountUsd:
        return amountUsd;
    case Column::RoomMaxCapacity:
    case Column::RoomTypeBaseCapacity:
    case Column::RoomTypeMaxCapacity:
        break;
    }
    return capacity;
}

Domain ofPaymentAmountOriginal(const QString& currency, double exchangeRate)
{
    if (currency != QLatin1String("VES"))
        return ofColumn(Column::PaymentAmountUsd);
    const double rate = std::isfinite(exchangeRate) && exchangeRate > 0.0 ? exchangeRate : NumberText::maxRate;
    return Domain{0.0, NumberText::ves(rate).maximum, false, false};
}

QString fieldProblem(double value, const Domain& domain)
{
    QString problem = domain.problem(value);
    if (!problem.isEmpty())
        problem[0] = problem[0].toUpper();
    return problem;
}

} // namespace ValueDomains
