/*
 * Reads typed numbers in two stages: a pattern decides whether the text is a plain number at all,
 * and read() then holds the parsed value against a Range from one of the builder functions. read()
 * stops at the first check that fails, so a Reading carries either a value or the message of that
 * one check. problem() runs the same reading and keeps just the message.
 */
#include "models/NumberText.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace NumberText {

std::optional<double> parse(const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    // A very long run of digits matches the pattern and can still exceed the range of a double.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double parseOr(const QString& text, double fallback)
{
    return parse(text).value_or(fallback);
}

std::optional<int> parseInt(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?\\d+$"));
    const QString trimmed = text.trimmed();
    if (!whole.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = QLocale::c().toInt(trimmed, &ok);
    // Digits beyond the range of int match the pattern but fail here, so 99999999999 gives none.
    if (!ok)
        return std::nullopt;
    return value;
}

int parseIntOr(const QString& text, int fallback)
{
    return parseInt(text).value_or(fallback);
}

Range usd()
{
    Range range;
    range.unit = QStringLiteral("$");
    return range;
}

Range ves(double rate)
{
    Range range;
    // At a rate of 40 the ceiling is 400,000,000. NaN, infinity and rates up to 1 leave it at
    // maxUsd, so it does not drop below the dollar ceiling.
    range.maximum = std::isfinite(rate) && rate > 1.0 ? maxUsd * rate : maxUsd;
    range.unit = QStringLiteral("Bs. ");
    return range;
}

Range count(double maximum)
{
    Range range;
    range.maximum = maximum;
    range.whole = true;
    return range;
}

Range percent()
{
    Range range;
    range.maximum = 100.0;
    range.unit = QStringLiteral("%");
    return range;
}

Range exchangeRate()
{
    Range range;
    range.minimum = 0.01;
    range.maximum = maxRate;
    range.unit = QStringLiteral("Bs. ");
    return range;
}

namespace {

// Bounds as the user reads them: grouped thousands, decimals only where the bound has them.
QString bound(double value, const QString& unit)
{
    // The magnitude is printed apart from its sign so that the minus stands before the unit: -5
    // with "$" reads "-$5", and 1000000 without a unit reads "1,000,000".
    const bool whole = std::floor(value) == value;
    const QString number = QLocale(QLocale::English, QLocale::UnitedStates)
                               .toString(std::abs(value), 'f', whole ? 0 : 2);
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    if (unit == QLatin1String("%"))
        return sign + number + unit;
    return sign + unit + number;
}

} // namespace

Reading read(const QString& text, const Range& range)
{
    Reading reading;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        // whenEmpty is taken as it stands, without the range checks below, so whoever sets it must
        // choose a value that fits the range.
        if (range.whenEmpty)
            reading.value = range.whenEmpty;
        else
            reading.message = QStringLiteral("Requerido");
        return reading;
    }
    const std::optional<double> value = parse(trimmed);
    if (!value) {
        reading.message = range.whole ? QStringLiteral("Escriba un número entero (ej. 12)")
                                      : QStringLiteral("Escriba un número con punto decimal (ej. 45.50)");
        return reading;
    }
    // Wholeness is judged by value, not by spelling: "12.0" is accepted here, although parseInt()
    // refuses it.
    if (range.whole && std::floor(*value) != *value) {
        reading.message = QStringLiteral("Escriba un número entero (ej. 12)");
        return reading;
    }
    // Both bounds are inclusive: 0.01 passes exchangeRate() and 100 passes percent().
    if (*value < range.minimum) {
        reading.message = range.minimum == 0.0 ? QStringLiteral("No puede ser negativo")
                                               : QStringLiteral("Debe ser al menos %1").arg(bound(range.minimum, range.unit));
        return reading;
    }
    if (*value > range.maximum) {
        reading.message = QStringLiteral("Debe ser como máximo %1").arg(bound(range.maximum, range.unit));
        return reading;
    }
    // "-0" is stored as 0.
    reading.value = *value == 0.0 ? 0.0 : *value;
    return reading;
}

QString problem(const QString& text, const Range& range)
{
    return read(text, range).message;
}

} // namespace NumberText
