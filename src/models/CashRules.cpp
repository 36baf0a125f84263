#include "models/CashRules.h"

#include "models/Clock.h"
#include "models/Money.h"
#include "models/MoneyText.h"
#include "models/NumberText.h"
#include "models/Uuid.h"

#include <algorithm>
#include <cmath>

namespace CashRules {

QString businessDay(const Payment& payment)
{
    if (payment.date.size() < 10)
        return payment.createdAt.left(10);
    return payment.date.left(10);
}

bool inPeriod(const Payment& payment, const QString& startText, const QString& endText)
{
    const QString day = businessDay(payment);
    return startText <= day && day <= endText;
}

QList<Payment> paymentsInPeriod(const DayRows<Payment>& payments, const QString& startText, const QString& endText)
{
    QList<Payment> result;
    for (const Payment& payment : payments) {
        if (inPeriod(payment, startText, endText))
            result.append(payment);
    }
    return result;
}

QList<Payment> paymentsInPeriodSorted(const DayRows<Payment>& payments, const QList<qsizetype>& undated,
                                      const QString& startText, const QString& endText)
{
    // Every date whose day lies in the period sorts between the period's end followed by the
    // highest code unit and its start.
    const QString after = endText + QChar(0xFFFF);
    const auto later = [](const Payment& payment, const QString& key) { return QString::compare(payment.date, key) >= 0; };
    const qsizetype first = std::lower_bound(payments.cbegin(), payments.cend(), after, later) - payments.cbegin();
    const auto notBefore = [](const Payment& payment, const QString& key) { return QString::compare(payment.date, key) >= 0; };
    const qsizetype last = std::lower_bound(payments.cbegin() + first, payments.cend(), startText, notBefore)
                           - payments.cbegin();
    QList<Payment> result;
    auto odd = undated.cbegin();
    const auto take = [&](qsizetype i) {
        if (inPeriod(payments.at(i), startText, endText))
            result.append(payments.at(i));
    };
    for (; odd != undated.cend() && *odd < first; ++odd)
        take(*odd);
    for (qsizetype i = first; i < last; ++i)
        take(i);
    for (; odd != undated.cend(); ++odd) {
        if (*odd >= last)
            take(*odd);
    }
    return result;
}

QList<qsizetype> undatedPositions(const DayRows<Payment>& payments)
{
    QList<qsizetype> positions;
    qsizetype i = 0;
    for (const Payment& payment : payments) {
        if (payment.date.size() < 10)
            positions.append(i);
        ++i;
    }
    return positions;
}

double paymentRate(const Payment& payment, double propertyRate)
{
    return payment.exchangeRate > 1.0 ? payment.exchangeRate : propertyRate;
}

double bolivarFigure(const Payment& payment, double propertyRate)
{
    if (payment.currency == QLatin1String("VES"))
        return payment.amountOriginal;
    return Money::times(payment.amountUsd, paymentRate(payment, propertyRate));
}

Bucket bucketOf(const Payment& payment)
{
    const QString method = payment.method.toLower();
    const bool ves = payment.currency == QLatin1String("VES");
    if (method.contains(QLatin1String("zelle")))
        return Bucket::ZelleUsd;
    if (method.contains(QStringLiteral("pago móvil")) || method.contains(QLatin1String("pago movil")))
        return Bucket::PagomovilVes;
    if (method.contains(QLatin1String("punto")) || method.contains(QLatin1String("pos")))
        return Bucket::PosVes;
    if (method.contains(QLatin1String("transferencia")))
        return Bucket::TransferVes;
    if (method.contains(QLatin1String("efectivo")))
        return ves || method.contains(QLatin1String("ves")) ? Bucket::CashVes : Bucket::CashUsd;
    return ves ? Bucket::PagomovilVes : Bucket::CashUsd;
}

bool isBolivarBucket(Bucket bucket)
{
    return bucket != Bucket::CashUsd && bucket != Bucket::ZelleUsd;
}

Buckets sum(const QList<Payment>& payments, double propertyRate)
{
    Buckets buckets;
    for (const Payment& payment : payments) {
        ++buckets.count;
        buckets.totalUsd += payment.amountUsd;
        const Bucket bucket = bucketOf(payment);
        const double amount = isBolivarBucket(bucket) ? bolivarFigure(payment, propertyRate) : payment.amountUsd;
        switch (bucket) {
        case Bucket::CashUsd:
            buckets.cashUsd += amount;
            break;
        case Bucket::CashVes:
            buckets.cashVes += amount;
            break;
        case Bucket::ZelleUsd:
            buckets.zelleUsd += amount;
            break;
        case Bucket::PagomovilVes:
            buckets.pagomovilVes += amount;
            break;
        case Bucket::PosVes:
            buckets.posVes += amount;
            break;
        case Bucket::TransferVes:
            buckets.transferVes += amount;
            break;
        }
    }
    return buckets;
}

NumberText::Reading countedReading(const QString& text, bool bolivars, double rate)
{
    NumberText::Range range = bolivars ? NumberText::ves(rate) : NumberText::usd();
    range.whenEmpty = 0.0;
    return NumberText::read(text, range);
}

std::optional<double> countedAmount(const QString& text, bool bolivars, double rate)
{
    return countedReading(text, bolivars, rate).value;
}

Tone toneOf(double difference)
{
    if (std::abs(difference) < 0.01)
        return Tone::Balanced;
    return difference > 0 ? Tone::Surplus : Tone::Shortage;
}

QString inlineBadgeText(double difference, bool bolivars)
{
    const QString sign = bolivars ? QStringLiteral("Bs.") : QStringLiteral("$");
    switch (toneOf(difference)) {
    case Tone::Balanced:
        return QStringLiteral("Cuadrado");
    case Tone::Surplus:
        return QStringLiteral("+") + sign + MoneyText::fixed(difference, 2);
    case Tone::Shortage:
        break;
    }
    return QStringLiteral("-") + sign + MoneyText::fixed(std::abs(difference), 2);
}

QString receiptBadgeText(double difference, bool bolivars)
{
    const QString symbol = bolivars ? QStringLiteral("Bs. ") : QStringLiteral("$");
    const QString magnitude = MoneyText::fixed(std::abs(difference), 2);
    switch (toneOf(difference)) {
    case Tone::Balanced:
        return QStringLiteral("CUADRADO (0.00)");
    case Tone::Surplus:
        return QStringLiteral("SOBRANTE (+%1%2)").arg(symbol, magnitude);
    case Tone::Shortage:
        break;
    }
    return QStringLiteral("FALTANTE (-%1%2)").arg(symbol, magnitude);
}

QString stateWord(double difference)
{
    if (difference > 0.01)
        return QStringLiteral("Sobrante");
    if (difference < -0.01)
        return QStringLiteral("Faltante");
    return QStringLiteral("Cuadrado");
}

QString historyDifferenceText(const CashClosing& closing)
{
    if (closing.isBalanced())
        return QStringLiteral("Cuadrado");
    return QStringLiteral("Dif: $") + MoneyText::fixed(closing.differenceUsd, 2);
}

QString closingCode(const QDateTime& now, const QStringList& existingCodes)
{
    const QString base = QStringLiteral("CIE-") + now.toString(QStringLiteral("yyyyMMdd-HHmm"));
    QString code = base;
    for (int suffix = 2; existingCodes.contains(code); ++suffix)
        code = base + QLatin1Char('-') + QString::number(suffix);
    return code;
}

CashClosing buildClosing(const Buckets& buckets, const ClosingForm& form, const QString& startText,
                         const QString& endText, const std::optional<UserModel>& user, const QDateTime& now,
                         const QStringList& existingCodes)
{
    CashClosing closing;
    closing.id = newUuid();
    closing.closingCode = closingCode(now, existingCodes);
    const QString shift = form.shiftName.trimmed();
    closing.shiftName = shift.isEmpty() ? QStringLiteral("Turno General") : shift;
    closing.openingDate = startText;
    closing.closingDate = startText == endText ? now.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                               : startText + QStringLiteral(" al ") + endText;
    closing.userId = user ? std::optional<QString>(user->id) : std::nullopt;
    closing.userName = user && !user->name.isEmpty() ? user->name : QStringLiteral("Administrador");
    closing.systemCashUsd = buckets.cashUsd;
    closing.systemCashVes = buckets.cashVes;
    closing.systemZelleUsd = buckets.zelleUsd;
    closing.systemPagomovilVes = buckets.pagomovilVes;
    closing.systemPosVes = buckets.posVes;
    closing.systemTransferVes = buckets.transferVes;
    closing.systemTotalUsd = buckets.totalUsd;
    closing.physicalCashUsd = form.countedUsd;
    closing.physicalCashVes = form.countedVes;
    closing.differenceUsd = form.countedUsd - buckets.cashUsd;
    closing.differenceVes = form.countedVes - buckets.cashVes;
    closing.status = QStringLiteral("closed");
    const QString notes = form.notes.trimmed();
    closing.notes = notes.isEmpty() ? std::nullopt : std::optional<QString>(notes);
    closing.createdAt = Clock::isoOf(now);
    return closing;
}

QString receiptText(const CashClosing& closing, const std::optional<Property>& property)
{
    const QString rule = QString(36, QLatin1Char('='));
    const QString bullet = QStringLiteral("\u2022 ");
    QStringList lines;
    lines << rule << (property ? property->name : QStringLiteral("VELMORA PMS"))
          << QStringLiteral("COMPROBANTE DE CIERRE DE CAJA") << QStringLiteral("Código: ") + closing.closingCode
          << QStringLiteral("Turno: ") + closing.shiftName << QStringLiteral("Fecha/Hora: ") + closing.closingDate
          << QStringLiteral("Responsable: ") + closing.userName << rule << QStringLiteral("DETALLE EN SISTEMA:")
          << bullet + QStringLiteral("USD Efectivo: ") + MoneyText::currencyUsd(closing.systemCashUsd)
          << bullet + QStringLiteral("VES Efectivo: ") + MoneyText::currencyVes(closing.systemCashVes)
          << bullet + QStringLiteral("Zelle: ") + MoneyText::currencyUsd(closing.systemZelleUsd)
          << bullet + QStringLiteral("Pago Móvil: ") + MoneyText::currencyVes(closing.systemPagomovilVes)
          << bullet + QStringLiteral("Punto de Venta: ") + MoneyText::currencyVes(closing.systemPosVes)
          << bullet + QStringLiteral("Transferencia: ") + MoneyText::currencyVes(closing.systemTransferVes)
          << QStringLiteral("TOTAL SISTEMA (USD): ") + MoneyText::currencyUsd(closing.systemTotalUsd)
          << QString(36, QLatin1Char('-')) << QStringLiteral("ARQUEO FÍSICO CONTADO:")
          << bullet + QStringLiteral("Físico USD: ") + MoneyText::currencyUsd(closing.physicalCashUsd)
          << bullet + QStringLiteral("Físico VES: ") + MoneyText::currencyVes(closing.physicalCashVes)
          << QStringLiteral("DIFERENCIAS:")
          << bullet + QStringLiteral("USD: ") + MoneyText::currencyUsd(closing.differenceUsd) + QStringLiteral(" (") +
                 stateWord(closing.differenceUsd) + QLatin1Char(')')
          << bullet + QStringLiteral("VES: ") + MoneyText::currencyVes(closing.differenceVes) + QStringLiteral(" (") +
                 stateWord(closing.differenceVes) + QLatin1Char(')');
    if (closing.notes && !closing.notes->trimmed().isEmpty())
        lines << QStringLiteral("Observaciones: ") + *closing.notes;
    lines << rule;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace CashRules
