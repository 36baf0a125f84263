#pragma once

#include <QString>

// The two ways money is shown. Most views write "$"/"Bs. " and a fixed count of decimals with no
// grouping; the closing, report and document views use the en-US currency form. Both round
// halves away from zero on the decimal figure the double stands for (Money::round), never
// printf rounding. A bolívar figure of a dollar amount is Money::times(usd, rate).
namespace MoneyText {

// '.' as decimal mark, no grouping, halves away from zero: fixed(12112.5, 0) = "12113",
// fixed(2.5, 0) = "3". Zero never carries a sign. decimals is clamped to 0..12.
QString fixed(double value, int decimals);
QString usd(double value, int decimals = 2); // "$" + fixed: "$-5.00" for -5
QString ves(double value, int decimals = 2); // "Bs. " + fixed
// en-US currency form: grouping by thousands, two decimals, the minus before the symbol.
QString currencyUsd(double value); // "$1,234.50", "-$3.00"
QString currencyVes(double value); // "Bs. 42,500.00", "-Bs. 3.00"

} // namespace MoneyText
