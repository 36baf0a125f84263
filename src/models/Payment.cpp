/*
 * Converts a payment between its table row and the struct, under the same column names both ways.
 * fromMap fills a local Payment and returns it last, so a check that throws leaves no half-filled
 * payment behind. A column added to one direction has to be added to the other, or its value is
 * lost between reading and writing.
 */
#include "models/Payment.h"

#include "models/RowReader.h"

namespace {

// The amounts are what the cash book adds up: a row without them must not read as zero.
double requiredReal(const QVariantMap& row, const char* key)
{
    // Checked before converting, so a missing amount stops fromMap with an error naming the column
    // instead of giving a payment with a made-up figure.
    if (!Row::present(row, key))
        throw RecordError(QStringLiteral("Columna requerida sin importe válido: ") + QLatin1String(key));
    return Row::numberOf(row.value(QLatin1String(key)), key);
}

} // namespace

Payment Payment::fromMap(const QVariantMap& row)
{
    Payment payment;
    payment.id = Row::required(row, "id");
    payment.reservationId = Row::required(row, "reservation_id");
    payment.method = Row::required(row, "method");
    payment.amountUsd = requiredReal(row, "amount_usd");
    payment.amountOriginal = requiredReal(row, "amount_original");
    // The fallbacks for currency and rate repeat the struct's initial values, "USD" and 1.0;
    // change them together.
    payment.currency = Row::text(row, "currency", QStringLiteral("USD"));
    payment.exchangeRate = Row::real(row, "exchange_rate", 1.0);
    payment.reference = Row::optText(row, "reference");
    payment.date = Row::date(row, "date");
    payment.notes = Row::optText(row, "notes");
    payment.createdAt = Row::required(row, "created_at");
    payment.updatedAt = Row::required(row, "updated_at");
    payment.isSynced = Row::integer(row, "is_synced");
    return payment;
}

QVariantMap Payment::toMap() const
{
    // The wrapper types are unwrapped with text() here because the map holds plain variants.
    return {
        {QStringLiteral("id"), id.text()},
        {QStringLiteral("reservation_id"), reservationId.text()},
        {QStringLiteral("method"), method},
        {QStringLiteral("amount_usd"), amountUsd},
        {QStringLiteral("amount_original"), amountOriginal},
        {QStringLiteral("currency"), currency},
        {QStringLiteral("exchange_rate"), exchangeRate},
        {QStringLiteral("reference"), Row::nullable(reference)},
        {QStringLiteral("date"), date},
        {QStringLiteral("notes"), Row::nullable(notes)},
        {QStringLiteral("created_at"), createdAt.text()},
        {QStringLiteral("updated_at"), updatedAt.text()},
        {QStringLiteral("is_synced"), isSynced},
    };
}
