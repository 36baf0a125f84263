#include "models/Money.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace Money {

namespace {

// Every double from 2^52 on is a whole number.
constexpr double kTwoTo52 = 4503599627370496.0;

// |value| rounded to cents, as an exact integer count of cents, when |value| has a fractional
// part at all (|value| < 2^52). The double is m·2^e with an integer m of 53 bits, so
// 100·m fits in 64 bits and the rounding decision is made on exact integers.
std::uint64_t centsOfMagnitude(double magnitude)
{
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent); // magnitude = fraction · 2^exponent
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int shift = 53 - exponent; // magnitude = mantissa / 2^shift, shift > 0 below 2^52
    if (shift >= 64)
        return 0; // below 2^-11: far under half a cent
    const std::uint64_t scaled = mantissa * 100U;
    std::uint64_t cents = scaled >> shift;
    const std::uint64_t remainder = scaled & ((std::uint64_t{1} << shift) - 1U);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (remainder >= half)
        ++cents;
    return cents;
}

constexpr double kTwoTo53 = 9007199254740992.0;

QString centsText(bool negative, std::uint64_t cents)
{
    QString text = QString::number(cents / 100U) + QLatin1Char('.') +
                   QStringLiteral("%1").arg(cents % 100U, 2, 10, QLatin1Char('0'));
    if (negative && cents != 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

// The exact digits of a whole-number double, however large.
QString wholeText(double value)
{
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 0);
    return QString::fromLatin1(buffer.data(), static_cast<qsizetype>(result.ptr - buffer.data()));
}

} // namespace

double round2(double value)
{
    if (!std::isfinite(value))
        return value;
    const double magnitude = std::fabs(value);
    if (magnitude >= kTwoTo52)
        return value; // already a whole number
    const std::uint64_t cents = centsOfMagnitude(magnitude);
    if (cents == 0)
        return 0.0;
    double rounded = 0.0;
    if (cents < static_cast<std::uint64_t>(kTwoTo53)) {
        // Both operands are exact, so the one IEEE division gives the nearest double.
        rounded = static_cast<double>(cents) / 100.0;
    } else {
        // Too many cents for a double: let the correctly rounded text conversion decide.
        rounded = centsText(false, cents).toDouble();
    }
    return value < 0 ? -rounded : rounded;
}

QList<double> shares(double amount, int count)
{
    QList<double> parts;
    if (count <= 0)
        return parts;
    parts.reserve(count);
    const double rounded = round2(amount);
    // Whole cents as an integer while they fit one exactly; anything else is split as it is.
    if (!std::isfinite(rounded) || std::fabs(rounded) >= kTwoTo52 / 100.0) {
        for (int i = 0; i < count; ++i)
            parts << rounded / count;
        return parts;
    }
    const auto cents = static_cast<std::int64_t>(std::llround(rounded * 100.0));
    const std::int64_t each = cents / count;
    const std::int64_t first = cents - each * (count - 1);
    parts << static_cast<double>(first) / 100.0;
    for (int i = 1; i < count; ++i)
        parts << static_cast<double>(each) / 100.0;
    return parts;
}

QString format(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    const double magnitude = std::fabs(value);
    if (magnitude >= kTwoTo52)
        return wholeText(value) + QStringLiteral(".00");
    return centsText(value < 0, centsOfMagnitude(magnitude));
}

} // namespace Money
