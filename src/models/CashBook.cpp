#include "models/CashBook.h"

#include "models/CashRules.h"
#include "models/Money.h"
#include "models/MoneyText.h"

#include <QHash>
#include <QLocale>

namespace CashBook {

Totals totals(const DayRows<Payment>& payments)
{
    Totals result;
    QHash<QString, qsizetype> index;
    for (const Payment& payment : payments) {
        result.grandUsd += payment.amountUsd;
        auto found = index.constFind(payment.method);
        if (found == index.constEnd()) {
            found = index.insert(payment.method, result.methods.size());
            result.methods.append({payment.method, 0.0});
        }
        result.methods[*found].usd += payment.amountUsd;
    }
    return result;
}

QString rateText(double rate)
{
    QString text = QString::number(rate, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString grandTotalText(const Totals& totals)
{
    return MoneyText::usd(totals.grandUsd);
}

QString approxText(const Totals& totals, double currentRate)
{
    return QStringLiteral("Aprox: Bs. ") + MoneyText::fixed(Money::times(totals.grandUsd, currentRate), 2) +
           QStringLiteral(" (Tasa ") + rateText(currentRate) + QLatin1Char(')');
}

QString chipText(const MethodTotal& total, double currentRate)
{
    return total.method + QStringLiteral(": ") + MoneyText::usd(total.usd) + QStringLiteral(" · Bs. ") +
           MoneyText::fixed(Money::times(total.usd, currentRate), 0);
}

QString referenceLine(const Payment& payment)
{
    return payment.reference ? QStringLiteral("Ref: ") + *payment.reference : QString();
}

QString notesLine(const Payment& payment)
{
    return payment.notes && !payment.notes->isEmpty() ? *payment.notes : QStringLiteral("Pago regular a cuenta");
}

QString usdLine(const Payment& payment)
{
    return MoneyText::usd(payment.amountUsd) + QStringLiteral(" USD");
}

QString vesLine(const Payment& payment, double currentRate)
{
    return MoneyText::ves(CashRules::bolivarFigure(payment, currentRate)) + QStringLiteral(" VES");
}

QString rateLine(const Payment& payment, double currentRate)
{
    return QStringLiteral("Tasa: ") + MoneyText::fixed(CashRules::paymentRate(payment, currentRate), 2);
}

ReceiptContext lookUp(const Payment& payment, const DayRows<Reservation>& reservations, const GuestList& guests,
                      const QList<Room>& rooms)
{
    ReceiptContext context;
    for (const Reservation& reservation : reservations) {
        if (reservation.id == payment.reservationId) {
            context.reservation = reservation;
            break;
        }
    }
    if (!context.reservation)
        return context;
    for (const Guest& guest : guests) {
        if (guest.id == context.reservation->guestId) {
            context.guest = guest;
            break;
        }
    }
    for (const Room& room : rooms) {
        if (room.id == context.reservation->roomId) {
            context.room = room;
            break;
        }
    }
    return context;
}

QString receiptRateText(const Payment& payment, double currentRate)
{
    return QStringLiteral("Tasa Cambiaria Aplicada: Bs. ") +
           MoneyText::fixed(CashRules::paymentRate(payment, currentRate), 2) + QStringLiteral(" / $1.00 USD");
}

QList<ReceiptLine> receiptLines(const Payment& payment, const ReceiptContext& context, double currentRate)
{
    const bool ves = payment.currency == QLatin1String("VES");
    const double rate = CashRules::paymentRate(payment, currentRate);
    const QString reference =
        payment.reference && !payment.reference->isEmpty() ? *payment.reference : QStringLiteral("N/A (Efectivo / Directo)");
    const QString notes =
        payment.notes && !payment.notes->isEmpty() ? *payment.notes : QStringLiteral("Pago regular a folio de reserva");
    return {
        {QStringLiteral("Forma de Pago Recibida:"), payment.method + QStringLiteral(" (") + payment.currency + QLatin1Char(')'),
         true},
        {QStringLiteral("Moneda Original de Cobro:"), ves ? QStringLiteral("Bolívares (VES)") : QStringLiteral("Dólares ($ USD)")},
        {QStringLiteral("Monto en Moneda Recibida:"),
         ves ? MoneyText::ves(payment.amountOriginal) + QStringLiteral(" VES")
             : MoneyText::usd(payment.amountOriginal) + QStringLiteral(" USD")},
        {QStringLiteral("Equivalente USD:"), usdLine(payment)},
        {QStringLiteral("Equivalente Bolívares:"), vesLine(payment, currentRate)},
        {QStringLiteral("Tasa de Conversión:"), QStringLiteral("Bs. ") + MoneyText::fixed(rate, 2) + QStringLiteral(" / $")},
        {QStringLiteral("Número de Referencia:"), reference},
        {QStringLiteral("Fecha & Hora:"), payment.date},
        {QStringLiteral("Código de Reserva:"),
         context.reservation ? context.reservation->reservationCode : QStringLiteral("N/A (Cobro Directo)")},
        {QStringLiteral("Huésped Titular:"), context.guest ? context.guest->fullName() : QStringLiteral("Huésped no vinculado")},
        {QStringLiteral("Habitación:"),
         context.room ? QStringLiteral("Hab. ") + context.room->roomNumber + QStringLiteral(" (") +
                            context.room->roomTypeName + QLatin1Char(')')
                      : QStringLiteral("N/A")},
        {QStringLiteral("Concepto / Notas:"), notes},
        {QStringLiteral("Estado de Transacción:"), QStringLiteral("Acreditado & Conciliado"), false, true},
    };
}

} // namespace CashBook
