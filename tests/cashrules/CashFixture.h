#pragma once

#include "models/CashClosing.h"
#include "models/Payment.h"

#include <QDate>
#include <QList>
#include <QString>

// The cash fixture: six payments of today, one per method family, and one of tomorrow.
// Property rate 42.5.
namespace CashFixture {

inline Payment payment(const QString& method, const QString& currency, double original, double usd, double rate,
                       const QString& date, const QString& reference = {})
{
    Payment p;
    p.id = method + QLatin1Char('-') + date + QLatin1Char('-') + QString::number(usd);
    p.reservationId = QStringLiteral("res-1");
    p.method = method;
    p.currency = currency;
    p.amountOriginal = original;
    p.amountUsd = usd;
    p.exchangeRate = rate;
    if (!reference.isEmpty())
        p.reference = reference;
    p.date = date;
    p.createdAt = date + QStringLiteral("T09:00:00.000");
    p.updatedAt = p.createdAt;
    return p;
}

// Newest date first, as the store lists them.
inline QList<Payment> payments(const QDate& today)
{
    const QString day = today.toString(QStringLiteral("yyyy-MM-dd"));
    const QString next = today.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    return {
        payment(QStringLiteral("USD Efectivo"), QStringLiteral("USD"), 999, 999, 42.5, next),
        payment(QStringLiteral("USD Efectivo"), QStringLiteral("USD"), 100, 100, 42.5, day),
        payment(QStringLiteral("Pago Móvil (VES)"), QStringLiteral("VES"), 4250, 100, 42.5, day,
                QStringLiteral("PM-7781")),
        payment(QStringLiteral("Zelle"), QStringLiteral("USD"), 50, 50, 42.5, day, QStringLiteral("ZL-204")),
        payment(QStringLiteral("Transferencia"), QStringLiteral("USD"), 30, 30, 1.0, day),
        payment(QStringLiteral("Punto de Venta (VES)"), QStringLiteral("VES"), 850, 20, 42.5, day),
        payment(QStringLiteral("EUR Efectivo"), QStringLiteral("USD"), 10, 10, 42.5, day),
    };
}

// The closing of the fixture's day with $105 counted against $110 of cash.
inline CashClosing shortClosing()
{
    CashClosing closing;
    closing.closingCode = QStringLiteral("CIE-20261214-1805");
    closing.shiftName = QStringLiteral("Turno Principal / Cierre General");
    closing.closingDate = QStringLiteral("2026-12-14 18:05");
    closing.userName = QStringLiteral("Ana Pérez");
    closing.systemCashUsd = 110;
    closing.systemZelleUsd = 50;
    closing.systemPagomovilVes = 4250;
    closing.systemPosVes = 850;
    closing.systemTransferVes = 1275;
    closing.systemTotalUsd = 310;
    closing.physicalCashUsd = 105;
    closing.differenceUsd = -5;
    return closing;
}

} // namespace CashFixture
