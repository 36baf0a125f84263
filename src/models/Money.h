#pragma once

#include <QList>
#include <QString>

// Every money figure is rounded and printed through these two functions, so that all screens,
// documents and stored amounts agree to the cent.
namespace Money {

// Two decimals, halves away from zero, decided on the exact decimal value that the double
// holds: 104.625 (exact) gives 104.63, 63.824999… gives 63.82, 1.005 (really 1.00499…) gives
// 1.0. Answers the double nearest to the rounded figure; NaN and infinities pass unchanged.
double round2(double value);

// `amount`, rounded to the cent, split into `count` shares that add up to it exactly: equal
// shares of whole cents, the cents left over on the first (100.00 over three: 33.34, 33.33,
// 33.33). Empty for a count below 1.
QList<double> shares(double amount, int count);

// The rounded figure as text with two decimals and '.' as separator, no grouping
// ("1234.50", "-0.75"). Zero never carries a sign.
QString format(double value);

} // namespace Money
