/*
 * Does money arithmetic on decimal digit strings instead of on binary fractions. decimalOf() turns
 * a magnitude into digits and a power of ten, scaledDigits() rounds those to a whole number of
 * units of the last decimal, and doubleOf() reads digits back as a double. The helpers know no
 * sign, so round(), times() and text() strip it first and put it back at the end. They also turn
 * NaN and infinities away beforehand, because those have no digits to work on.
 */
#include "models/Money.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace Money {

namespace {

// |value| = digits × 10^exponent; digits holds no leading zero ("0" for zero).
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// The shortest decimal figure that reads back as `magnitude` (finite, not negative).
Decimal decimalOf(double magnitude)
{
    std::array<char, 64> buffer{};
    // Called without a precision, to_chars gives the shortest form, such as "1.005e+00"; 17 digits
    // with point and exponent fit well within the buffer.
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                       std::chars_format::scientific);
    const std::string_view text(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
    const std::size_t e = text.find('e');
    const std::string_view mantissa = text.substr(0, e);
    std::string_view exponentText = text.substr(e + 1);
    // from_chars accepts no leading plus sign; without this step "1e+03" would leave the exponent
    // at 0.
    if (!exponentText.empty() && exponentText.front() == '+')
        exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    Decimal decimal;
    const std::size_t point = mantissa.find('.');
    if (point == std::string_view::npos) {
        decimal.digits = std::string(mantissa);
        decimal.exponent = exponent;
    } else {
        decimal.digits = std::string(mantissa.substr(0, point)) + std::string(mantissa.substr(point + 1));
        // Dropping the point lowers the exponent by the number of fraction digits: "1.005e+00"
        // becomes the digits 1005 with exponent 0 - 3 = -3.
        decimal.exponent = exponent - static_cast<int>(mantissa.size() - point - 1);
    }
    return decimal;
}

// Adds one to the digit string in place. The carry runs leftward over nines, and when it passes
// the first digit a new 1 goes in front, so 99 becomes 100.
void increment(std::string& digits)
{
    for (std::size_t index = digits.size(); index > 0; --index) {
        char& digit = digits[index - 1];
        if (digit != '9') {
            ++digit;
            return;
        }
        digit = '0';
    }
    digits.insert(digits.begin(), '1');
}

// round(|figure| × 10^decimals), halves away from zero, as decimal digits.
std::string scaledDigits(const Decimal& figure, int decimals)
{
    if (figure.digits == "0")
        return figure.digits;
    // For 1.005 at two decimals the shift is -3 + 2 = -1, so three of the four digits are kept:
    // 100, which the dropped 5 raises to 101.
    const int shift = figure.exponent + decimals;
    if (shift >= 0)
        return figure.digits + std::string(static_cast<std::size_t>(shift), '0');
    const int kept = static_cast<int>(figure.digits.size()) + shift;
    if (kept < 0)
        return "0"; // the first dropped digit is a leading zero
    std::string digits = figure.digits.substr(0, static_cast<std::size_t>(kept));
    // The first dropped digit decides alone, since the digits after it cannot bring the rest below
    // one half.
    const bool up = figure.digits[static_cast<std::size_t>(kept)] >= '5';
    // Nothing is kept when the first dropped digit is the leading one: 0.005 at two decimals
    // starts from 0 and is raised to 1.
    if (digits.empty())
        digits = "0";
    if (up)
        increment(digits);
    return digits;
}

double doubleOf(const std::string& digits, int exponent)
{
    // Reading "101e-2" as text gives the double nearest to 1.01 in a single rounding.
    const std::string text = digits + 'e' + std::to_string(exponent);
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

double round(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    decimals = std::clamp(decimals, 0, 12);
    const std::string digits = scaledDigits(decimalOf(std::fabs(value)), decimals);
    // A plain 0.0 is returned so that -0.001 does not come out as negative zero.
    if (digits == "0")
        return 0.0;
    const double rounded = doubleOf(digits, -decimals);
    return value < 0 ? -rounded : rounded;
}

double round2(double value)
{
    return round(value, 2);
}

double times(double a, double b)
{
    // The plain product already follows IEEE for these operands. Zeros must leave here too,
    // because the digit loop below would skip every digit of a zero product.
    if (!std::isfinite(a) || !std::isfinite(b) || a == 0.0 || b == 0.0)
        return a * b;
    const Decimal x = decimalOf(std::fabs(a));
    const Decimal y = decimalOf(std::fabs(b));
    // Schoolbook product of two figures of at most 17 digits each.
    std::vector<int> sum(x.digits.size() + y.digits.size(), 0);
    // Digit i of x times digit j of y lands in place i + j + 1; place 0 is left for the last
    // carry. A place gathers at most 17 products of at most 81, so an int is wide enough.
    for (std::size_t i = x.digits.size(); i-- > 0;) {
        for (std::size_t j = y.digits.size(); j-- > 0;)
            sum[i + j + 1] += (x.digits[i] - '0') * (y.digits[j] - '0');
    }
    for (std::size_t k = sum.size(); k-- > 1;) {
        sum[k - 1] += sum[k] / 10;
        sum[k] %= 10;
    }
    std::string digits;
    for (const int digit : sum) {
        if (!digits.empty() || digit != 0)
            digits += static_cast<char>('0' + digit);
    }
    // For 178.2 × 42.5 the digits 1782 and 425 give 757350, and the exponents -1 and -1 add up to
    // -2, which is 7573.5.
    const double product = doubleOf(digits, x.exponent + y.exponent);
    return (a < 0) != (b < 0) ? -product : product;
}

QList<double> shares(double amount, int count)
{
    QList<double> parts;
    if (count <= 0)
        return parts;
    parts.reserve(count);
    const double rounded = round2(amount);
    // Whole cents as an integer while they fit one exactly; anything else is split as it is.
    constexpr double kCentsLimit = 4503599627370496.0 / 100.0;
    // NaN and infinities must take this branch, as llround has no specified result for them.
    if (!std::isfinite(rounded) || std::fabs(rounded) >= kCentsLimit) {
        for (int i = 0; i < count; ++i)
            parts << rounded / count;
        return parts;
    }
    // The product can fall just beside the whole number of cents: 1.15 * 100.0 is slightly below
    // 115, and plain truncation would lose a cent.
    const auto cents = static_cast<std::int64_t>(std::llround(rounded * 100.0));
    const std::int64_t each = cents / count;
    // Division truncates toward zero, so the leftover has the sign of the amount: -1.00 over three
    // gives -0.34, -0.33 and -0.33.
    const std::int64_t first = cents - each * (count - 1);
    parts << static_cast<double>(first) / 100.0;
    for (int i = 1; i < count; ++i)
        parts << static_cast<double>(each) / 100.0;
    return parts;
}

QString text(double value, int decimals)
{
    if (!std::isfinite(value))
        return QString::number(value);
    decimals = std::clamp(decimals, 0, 12);
    std::string digits = scaledDigits(decimalOf(std::fabs(value)), decimals);
    // The sign is settled before the padding, while a zero figure is still the single digit "0".
    const bool negative = value < 0 && digits != "0";
    const auto width = static_cast<std::size_t>(decimals) + 1;
    // Padding guarantees a digit before the point: 0.05 at two decimals arrives as "5", becomes
    // "005" and prints as 0.05.
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    const std::size_t whole = digits.size() - static_cast<std::size_t>(decimals);
    QString result = QString::fromLatin1(digits.data(), static_cast<qsizetype>(whole));
    if (decimals > 0)
        result += QLatin1Char('.') + QString::fromLatin1(digits.data() + whole, decimals);
    return negative ? QLatin1Char('-') + result : result;
}

QString format(double value)
{
    return text(value, 2);
}

bool isPositiveCents(double value)
{
    // Without the finite test positive infinity would pass, since round2() returns it unchanged.
    return std::isfinite(value) && round2(value) > 0.0;
}

} // namespace Money
