#pragma once

#include <QList>
#include <QString>

// Every money figure is rounded and printed through these functions, so that all screens,
// documents and stored amounts agree to the cent.
//
// A double stands for the decimal figure that was typed or stored: the shortest decimal that
// reads back as the same double (1.005, although the double is 1.00499…). Rounding decides on
// that figure, halves away from zero, and a product of two figures is taken on their decimal
// values (178.2 × 42.5 is 7573.5, although the double product is 7573.4999…).
namespace Money {

// The shortest decimal figure of `value`, rounded to `decimals` (clamped to 0..12) halves away
// from zero; answers the double nearest to the rounded figure. NaN and infinities pass unchanged.
double round(double value, int decimals);
// Two decimals: 104.625 gives 104.63, 1.005 gives 1.01, 63.824999999999996 gives 63.82.
double round2(double value);

// a × b on their decimal figures, as the double nearest to the exact decimal product (its
// rounding is then the decimal one whenever the product has at most 15 significant digits, as
// every amount times every rate does). NaN and infinities follow IEEE.
double times(double a, double b);

// `amount`, rounded to the cent, split into `count` shares that add up to it exactly: equal
// shares of whole cents, the cents left over on the first (100.00 over three: 33.34, 33.33,
// 33.33). Empty for a count below 1.
QList<double> shares(double amount, int count);

// The rounded figure as text with `decimals` decimals (clamped to 0..12) and '.' as separator,
// no grouping ("1234.50", "-0.75", "7574"). Zero never carries a sign.
QString text(double value, int decimals);
// Two decimals.
QString format(double value);

// Whether an amount is worth at least one cent once rounded: a positive amount that rounds to
// $0.00 ("0.004") is no amount, the same as zero.
bool isPositiveCents(double value);

} // namespace Money
