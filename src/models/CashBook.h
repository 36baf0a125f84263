#pragma once

#include "models/DayRows.h"
#include "models/Guest.h"
#include "models/Payment.h"
#include "models/Reservation.h"
#include "models/Room.h"

#include <QList>
#include <QString>

#include <optional>

// The cash book's figures and texts: the grand total, the totals per method, each payment's
// row and its receipt lines. Rates follow CashRules::paymentRate.
namespace CashBook {

struct MethodTotal {
    QString method; // compared exactly: case and accents matter
    double usd = 0.0;
};

struct Totals {
    double grandUsd = 0.0;
    QList<MethodTotal> methods; // in the order each method first appears in the list
};

// One pass over the payments, newest first as the store lists them.
Totals totals(const DayRows<Payment>& payments);

// 42.5 as "42.5", 40 as "40.0": the shortest form with at least one decimal.
QString rateText(double rate);
// "$1309.00" and "Aprox: Bs. 55632.50 (Tasa 42.5)".
QString grandTotalText(const Totals& totals);
QString approxText(const Totals& totals, double currentRate);
// "Zelle: $50.00 · Bs. 2125".
QString chipText(const MethodTotal& total, double currentRate);

// A row of the payment list.
QString referenceLine(const Payment& payment); // "Ref: …", empty when the payment has no reference
QString notesLine(const Payment& payment);  // notes, or "Pago regular a cuenta"
QString usdLine(const Payment& payment);    // "$100.00 USD"
QString vesLine(const Payment& payment, double currentRate); // "Bs. 4250.00 VES"
QString rateLine(const Payment& payment, double currentRate); // "Tasa: 42.50"

struct ReceiptLine {
    QString label;
    QString value;
    bool highlighted = false;
    bool success = false;
};

struct ReceiptContext {
    std::optional<Reservation> reservation;
    std::optional<Guest> guest;
    std::optional<Room> room;
};

// The payment's reservation (first with its id), and only then its guest and room.
ReceiptContext lookUp(const Payment& payment, const DayRows<Reservation>& reservations, const GuestList& guests,
                      const QList<Room>& rooms);

// The amount box of the receipt: "$100.00 USD", "Bs. 4250.00 VES" and
// "Tasa Cambiaria Aplicada: Bs. 42.50 / $1.00 USD".
QString receiptRateText(const Payment& payment, double currentRate);
// The thirteen lines of a payment's receipt.
QList<ReceiptLine> receiptLines(const Payment& payment, const ReceiptContext& context, double currentRate);

} // namespace CashBook
