#pragma once

#include <QString>

#include <optional>

// The one reader of numbers typed into forms: a point as decimal mark, blanks around the text
// ignored. Anything else (empty, a decimal comma, a thousands separator, letters, an exponent,
// nan or inf) is no number, and the form takes the fallback it names for that field.
namespace NumberText {

std::optional<double> parse(const QString& text);
double parseOr(const QString& text, double fallback);
// Whole numbers only: "2.5" is no whole number.
std::optional<int> parseInt(const QString& text);
int parseIntOr(const QString& text, int fallback);

} // namespace NumberText
