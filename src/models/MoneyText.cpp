#include "models/MoneyText.h"

#include "models/Money.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace MoneyText {

namespace {

// Every finite double has at most 1074 decimals, so this many digits write it exactly and the
// rounding below decides on the true value.
constexpr int kExactDecimals = 1074;

// |value| with `decimals` decimals, halves away from zero, and whether the result is non-zero.
QString roundedMagnitude(double magnitude, int decimals, bool* nonZero)
{
    std::array<char, 1500> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::fixed, kExactDecimals);
    const std::string exact(buffer.data(), result.ptr);
    const std::size_t point = exact.find('.');
    std::string digits = exact.substr(0, point) + exact.substr(point + 1, static_cast<std::size_t>(decimals));
    const bool roundUp = exact[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
    if (roundUp) {
        std::size_t index = digits.size();
        while (index > 0) {
            --index;
            if (digits[index] == '9') {
                digits[index] = '0';
            } else {
                ++digits[index];
                break;
            }
            if (index == 0)
                digits.insert(digits.begin(), '1');
        }
    }
    *nonZero = std::any_of(digits.begin(), digits.end(), [](char c) { return c != '0'; });
    const std::size_t whole = digits.size() - static_cast<std::size_t>(decimals);
    QString text = QString::fromLatin1(digits.data(), static_cast<qsizetype>(whole));
    if (decimals > 0)
        text += QLatin1Char('.') + QString::fromLatin1(digits.data() + whole, decimals);
    return text;
}

QString grouped(const QString& plain)
{
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? plain : plain.left(point);
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char(','));
    return point < 0 ? whole : whole + plain.mid(point);
}

QString currency(double value, const QString& symbol)
{
    if (!std::isfinite(value))
        return symbol + QString::number(value);
    const QString plain = Money::format(std::fabs(value));
    const bool negative = value < 0 && plain != QStringLiteral("0.00");
    return (negative ? QStringLiteral("-") : QString()) + symbol + grouped(plain);
}

} // namespace

QString fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return QString::number(value);
    decimals = std::clamp(decimals, 0, 12);
    if (decimals == 2)
        return Money::format(value);
    bool nonZero = false;
    const QString text = roundedMagnitude(std::fabs(value), decimals, &nonZero);
    return value < 0 && nonZero ? QLatin1Char('-') + text : text;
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
