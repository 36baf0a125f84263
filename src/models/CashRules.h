#pragma once

#include "models/CashClosing.h"
#include "models/DayRows.h"
#include "models/NumberText.h"
#include "models/Payment.h"
#include "models/Property.h"
#include "models/UserModel.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The cash rules shared by the cash closing, its receipt and the general report: which
// payments a period holds, which of the six buckets a payment lands in, and the texts that
// judge a counted drawer against the system figures.
namespace CashRules {

// The day a payment belongs to: its date's first ten characters, or its created_at's when the
// date is shorter than that.
QString businessDay(const Payment& payment);
// start ≤ business day ≤ end, compared as "yyyy-MM-dd" texts, both ends included.
bool inPeriod(const Payment& payment, const QString& startText, const QString& endText);
// The payments of `payments` that lie in the period, in list order.
QList<Payment> paymentsInPeriod(const DayRows<Payment>& payments, const QString& startText, const QString& endText);
// The same result for a list in the store's order (latest `date` text first) whose rows with a
// `date` shorter than a day sit at the ascending positions `undated`: only the period's rows and
// those are visited.
QList<Payment> paymentsInPeriodSorted(const DayRows<Payment>& payments, const QList<qsizetype>& undated,
                                      const QString& startText, const QString& endText);
// The positions of the rows whose `date` is shorter than a day (their business day is their
// creation day, wherever the list sorted them).
QList<qsizetype> undatedPositions(const DayRows<Payment>& payments);

// The rate a payment converts at: its stored rate when above 1, else the property's.
double paymentRate(const Payment& payment, double propertyRate);
// What a payment is worth in bolívars: amount_original for "VES", amount_usd × its rate otherwise.
double bolivarFigure(const Payment& payment, double propertyRate);

enum class Bucket { CashUsd, CashVes, ZelleUsd, PagomovilVes, PosVes, TransferVes };

// The first matching test on the lower-cased method decides.
Bucket bucketOf(const Payment& payment);
bool isBolivarBucket(Bucket bucket);

struct Buckets {
    double cashUsd = 0.0;
    double cashVes = 0.0;
    double zelleUsd = 0.0;
    double pagomovilVes = 0.0;
    double posVes = 0.0;
    double transferVes = 0.0;
    double totalUsd = 0.0;
    int count = 0;
};

// One pass over the payments. Dollar buckets add amount_usd; bolívar buckets add
// amount_original of a "VES" payment and the bolívar figure of any other, so a bucket never
// mixes currencies.
Buckets sum(const QList<Payment>& payments, double propertyRate);

// ---- Counted drawer --------------------------------------------------------------------------

// A counted-cash field: blank counts as 0; any other text must be a plain decimal number from 0
// to the ceiling of one amount (in bolívars its equivalent at `rate`), else the reading carries
// the field's message.
NumberText::Reading countedReading(const QString& text, bool bolivars, double rate);
std::optional<double> countedAmount(const QString& text, bool bolivars, double rate);

enum class Tone { Balanced, Surplus, Shortage };
// Under one cent either way is balanced.
Tone toneOf(double difference);
// The badge beside a counted field: "Cuadrado", "+$0.01", "-Bs.5.00".
QString inlineBadgeText(double difference, bool bolivars);
// The receipt's badge: "CUADRADO (0.00)", "SOBRANTE (+Bs. 12.00)", "FALTANTE (-$3.00)".
QString receiptBadgeText(double difference, bool bolivars);
// The written state of a difference: "Sobrante" above +0.01, "Faltante" below -0.01,
// "Cuadrado" otherwise (so exactly ±0.01 reads "Cuadrado").
QString stateWord(double difference);
// The history line's difference: "Cuadrado", or "Dif: $-5.00".
QString historyDifferenceText(const CashClosing& closing);

// "CIE-yyyyMMdd-HHmm", with "-2", "-3", … when an earlier closing already holds that code.
QString closingCode(const QDateTime& now, const QStringList& existingCodes);

struct ClosingForm {
    QString shiftName;
    double countedUsd = 0.0;
    double countedVes = 0.0;
    QString notes;
};

// The closing that saving the form stores, built from the period's buckets.
CashClosing buildClosing(const Buckets& buckets, const ClosingForm& form, const QString& startText,
                         const QString& endText, const std::optional<UserModel>& user, const QDateTime& now,
                         const QStringList& existingCodes);

// The plain-text receipt placed on the clipboard; every line ends with a line break.
QString receiptText(const CashClosing& closing, const std::optional<Property>& property);

} // namespace CashRules
