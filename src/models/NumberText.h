#pragma once

#include <QString>

#include <optional>

// The one reader of numbers typed into forms: a point as decimal mark, blanks around the text
// ignored. Anything else (empty, a decimal comma, a thousands separator, letters, an exponent,
// nan or inf) is no number.
//
// Forms read their fields through read() with the field's range: a value, or the message to
// show on the field (and the save refused). parse()/parseInt() remain for texts that are not
// typed amounts (settings, day lists).
namespace NumberText {

std::optional<double> parse(const QString& text);
double parseOr(const QString& text, double fallback);
// Whole numbers only: "2.5" is no whole number.
std::optional<int> parseInt(const QString& text);
int parseIntOr(const QString& text, int fallback);

// The ceiling of one amount in US dollars: no inn charges, pays or stocks more in one line.
inline constexpr double maxUsd = 10'000'000.0;
// The ceiling of whole counts (stocks, quantities, capacities).
inline constexpr double maxCount = 1'000'000.0;
// The ceiling of an exchange rate in bolívars per dollar: with it, the largest amount's
// bolívar figure still holds its cents exactly.
inline constexpr double maxRate = 1'000'000.0;

// What a field accepts.
struct Range {
    double minimum = 0.0;
    double maximum = maxUsd;
    bool whole = false;
    // The value of an empty field; without one an empty field is refused.
    std::optional<double> whenEmpty;
    // How the bounds are written in the messages: "$", "Bs. ", "%" or nothing.
    QString unit;
};

// Dollars from 0 to the ceiling.
Range usd();
// Bolívars from 0 to the ceiling's equivalent at `rate` bolívars per dollar (the dollar ceiling
// when the rate is unknown).
Range ves(double rate);
// Whole counts from 0 (stocks, quantities, capacities).
Range count(double maximum = maxCount);
// 0 to 100.
Range percent();
// An exchange rate in bolívars per dollar: from 0.01 to the ceiling.
Range exchangeRate();

struct Reading {
    std::optional<double> value;
    QString message; // empty when the value is there
    bool ok() const { return value.has_value(); }
};

// The typed value within `range`, or the field's message.
Reading read(const QString& text, const Range& range);
// The message alone: empty for a valid text.
QString problem(const QString& text, const Range& range);

} // namespace NumberText
