#pragma once

#include <QString>

#include <limits>
#include <optional>

// The one table of what each number the program reads may hold: the numeric settings and the
// numeric columns whose bounds the rest of the program relies on. The settings screens refuse a
// value outside its domain and the full load reports one found stored, both from here.
//
// Rates and amounts have the ceilings the forms enforce (NumberText): no rate above Bs. 1,000,000
// per dollar, no amount above $10,000,000 or its bolívar equivalent.
//
// Kept as earlier versions could store it: the property's exchange rate of 0 (no rate set; the
// payment dialog then refuses bolívar amounts) and a payment's rate of 0 (recorded while the
// property's rate was 0; such a payment is read at the current rate), any finite nightly rate or
// catalogue amount (their forms took negative numbers), a blank number setting (read as its
// default).
namespace ValueDomains {

struct Domain {
    double minimum = 0.0;
    double maximum = std::numeric_limits<double>::infinity();
    // The minimum itself is outside (a rate must be above 0).
    bool aboveMinimum = false;
    bool whole = false;

    bool contains(double value) const;
    // The rule in words, lower case: "debe estar entre 0 y 100", "debe ser mayor que 0" …
    QString rule() const;
    // Why `value` is outside, lower case: the rule for a value below it, the ceiling for one above
    // an open-ended rule ("debe ser como máximo 2147483647"), "debe ser un número entero" for a
    // fraction within the bounds; empty when the value is within the domain.
    QString problem(double value) const;
};

// The domain of a numeric setting, or none for a key that is not one.
std::optional<Domain> ofSetting(const QString& key);

enum class Column {
    PropertyExchangeRate, // properties.exchange_rate
    PaymentExchangeRate,  // payments.exchange_rate
    PaymentAmountUsd,     // payments.amount_usd
    RoomMaxCapacity,      // rooms.max_capacity
    RoomTypeBaseCapacity, // room_types.base_capacity
    RoomTypeMaxCapacity,  // room_types.max_capacity
};
const Domain& ofColumn(Column column);
// payments.amount_original, in the payment's currency: up to the ceiling the payment forms take,
// in bolívars the dollar ceiling at the payment's own rate (at the highest rate when it holds none).
Domain ofPaymentAmountOriginal(const QString& currency, double exchangeRate);

// What a screen shows under a field whose value is outside `domain` ("Debe estar entre 0 y 100"),
// or empty when the value is within it.
QString fieldProblem(double value, const Domain& domain);

} // namespace ValueDomains
