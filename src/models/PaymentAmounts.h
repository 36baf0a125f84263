#pragma once

#include <QString>
#include <QStringList>

// The arithmetic of taking a payment in US dollars or in bolívars at the property's rate. Nothing
// here rounds: amounts are stored as computed and only display rounds.
namespace PaymentAmounts {

// The payment methods offered at the cash desk, in the order they are offered.
const QStringList& methods();
// A method whose name holds "VES" (case-sensitive) takes bolívars; every other one dollars.
bool isBolivarMethod(const QString& method);
// The dollar equivalent of `amount` received in the method's currency; 0 for bolívars at a rate
// of 0 or below.
double usdFor(double amount, double rate, bool bolivares);
// The bolívar figure of `amount` received in the method's currency.
double vesFor(double amount, double rate, bool bolivares);
// What a change of method writes into the amount field: the balance in the method's currency
// with two decimals, whatever its sign.
QString amountTextFor(double balance, double rate, bool bolivares);
// The refusal of a bolívar payment while the rate is 0 or below.
QString noRateMessage();
// Why a payment cannot be stored, or empty when it can: the amount received must come to at least
// one cent once rounded ("0.004" is no payment, as "0" is not), bolívars need a rate above 0, and
// their dollar value must come to a cent too. The payment dialog and the store both ask this.
QString refusal(double amountOriginal, double amountUsd, bool bolivares, double rate);
// Why a deposit typed with a booking cannot be taken, or empty: none (0 or below) is left as it
// was, a positive amount under one cent once rounded is refused rather than stored as $0.00.
QString depositRefusal(double deposit);

} // namespace PaymentAmounts
