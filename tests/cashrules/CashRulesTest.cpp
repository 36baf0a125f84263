#include "CashFixture.h"

#include "models/CashRules.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <algorithm>

using CashRules::Bucket;

Q_DECLARE_METATYPE(CashRules::Bucket)

class CashRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bucketOfMethod_data();
    void bucketOfMethod();
    void fixtureBucketsForToday();
    void dollarPaymentInBolivarBucketConverts_data();
    void dollarPaymentInBolivarBucketConverts();
    void periodTest_data();
    void periodTest();
    void periodOfASortedList_data();
    void periodOfASortedList();
    void countedAmount_data();
    void countedAmount();
    void differenceTexts_data();
    void differenceTexts();
    void closingCodeNeverRepeats_data();
    void closingCodeNeverRepeats();
    void closingFromForm_data();
    void closingFromForm();
    void receiptText();
    void receiptTextWithoutPropertyOrNotes();
};

void CashRulesTest::bucketOfMethod_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<Bucket>("bucket");

    QTest::newRow("usd cash") << "USD Efectivo" << "USD" << Bucket::CashUsd;
    QTest::newRow("zelle") << "Zelle" << "USD" << Bucket::ZelleUsd;
    QTest::newRow("pago movil accent") << "Pago Móvil (VES)" << "VES" << Bucket::PagomovilVes;
    QTest::newRow("pago movil plain") << "Pago Movil" << "VES" << Bucket::PagomovilVes;
    QTest::newRow("transfer ves") << "Transferencia (VES)" << "VES" << Bucket::TransferVes;
    QTest::newRow("pos") << "Punto de Venta (VES)" << "VES" << Bucket::PosVes;
    QTest::newRow("eur cash") << "EUR Efectivo" << "USD" << Bucket::CashUsd;
    QTest::newRow("bot transfer") << "Transferencia" << "USD" << Bucket::TransferVes;
    QTest::newRow("deposito holds pos") << "Deposito" << "USD" << Bucket::PosVes;
    QTest::newRow("cash in ves currency") << "Efectivo" << "VES" << Bucket::CashVes;
    QTest::newRow("cash named ves") << "Efectivo VES" << "USD" << Bucket::CashVes;
    QTest::newRow("other ves") << "Otro" << "VES" << Bucket::PagomovilVes;
    QTest::newRow("other usd") << "Otro" << "USD" << Bucket::CashUsd;
    QTest::newRow("zelle wins over transfer") << "Transferencia Zelle" << "USD" << Bucket::ZelleUsd;
    QTest::newRow("upper case") << "ZELLE" << "USD" << Bucket::ZelleUsd;
    QTest::newRow("currency compared exactly") << "Otro" << "ves" << Bucket::CashUsd;
}

void CashRulesTest::bucketOfMethod()
{
    QFETCH(QString, method);
    QFETCH(QString, currency);
    QFETCH(Bucket, bucket);
    Payment payment;
    payment.method = method;
    payment.currency = currency;
    QCOMPARE(CashRules::bucketOf(payment), bucket);
}

void CashRulesTest::fixtureBucketsForToday()
{
    const QDate today(2026, 12, 14);
    const QString day = QStringLiteral("2026-12-14");
    const QList<Payment> period = CashRules::paymentsInPeriod(CashFixture::payments(today), day, day);
    QCOMPARE(period.size(), 6);
    const CashRules::Buckets buckets = CashRules::sum(period, 42.5);
    QCOMPARE(buckets.count, 6);
    QCOMPARE(buckets.totalUsd, 310.0);
    QCOMPARE(buckets.cashUsd, 110.0);
    QCOMPARE(buckets.zelleUsd, 50.0);
    QCOMPARE(buckets.pagomovilVes, 4250.0);
    QCOMPARE(buckets.posVes, 850.0);
    QCOMPARE(buckets.transferVes, 1275.0);
    QCOMPARE(buckets.cashVes, 0.0);
}

void CashRulesTest::dollarPaymentInBolivarBucketConverts_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("bolivars");

    // 30 dollars; the property rate is 42.5.
    QTest::newRow("stored rate above 1") << "Transferencia" << "USD" << 40.0 << 1200.0;
    QTest::newRow("stored rate 1") << "Transferencia" << "USD" << 1.0 << 1275.0;
    QTest::newRow("stored rate 0") << "Pago Movil" << "USD" << 0.0 << 1275.0;
    QTest::newRow("bolivar payment keeps its amount") << "Transferencia" << "VES" << 1.0 << 999.0;
}

void CashRulesTest::dollarPaymentInBolivarBucketConverts()
{
    QFETCH(QString, method);
    QFETCH(QString, currency);
    QFETCH(double, rate);
    QFETCH(double, bolivars);
    Payment payment = CashFixture::payment(method, currency, currency == QLatin1String("VES") ? 999 : 30, 30, rate,
                                           QStringLiteral("2026-12-14"));
    const CashRules::Buckets buckets = CashRules::sum({payment}, 42.5);
    QCOMPARE(buckets.transferVes + buckets.pagomovilVes, bolivars);
    QCOMPARE(buckets.totalUsd, 30.0);
}

void CashRulesTest::periodTest_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<bool>("inside");

    // Period 2025-03-01 .. 2025-03-10.
    QTest::newRow("first day") << "2025-03-01" << "2025-03-01T08:00:00" << true;
    QTest::newRow("last day") << "2025-03-10" << "2025-03-01T08:00:00" << true;
    QTest::newRow("day after") << "2025-03-11" << "2025-03-05T08:00:00" << false;
    QTest::newRow("day before") << "2025-02-28" << "2025-03-05T08:00:00" << false;
    QTest::newRow("stamp with time") << "2025-03-10T23:59:00" << "" << true;
    QTest::newRow("empty date uses created_at") << "" << "2025-03-04T10:00:00" << true;
    QTest::newRow("short date uses created_at") << "2025-3-4" << "2025-03-12T10:00:00" << false;
    QTest::newRow("neither placeable") << "" << "" << false;
}

void CashRulesTest::periodTest()
{
    QFETCH(QString, date);
    QFETCH(QString, createdAt);
    QFETCH(bool, inside);
    Payment payment;
    payment.date = date;
    payment.createdAt = createdAt;
    QCOMPARE(CashRules::inPeriod(payment, QStringLiteral("2025-03-01"), QStringLiteral("2025-03-10")), inside);
}

// The store's lists are sorted by their date text, latest first: the period is read from its slice
// and the rows whose date is too short to sort by, and gives what a scan of the whole list gives.
void CashRulesTest::periodOfASortedList_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("one day") << "2025-03-04" << "2025-03-04";
    QTest::newRow("a week") << "2025-03-01" << "2025-03-07";
    QTest::newRow("past the newest") << "2025-03-09" << "2025-04-30";
    QTest::newRow("before the oldest") << "2025-01-01" << "2025-02-01";
    QTest::newRow("everything") << "2000-01-01" << "2099-12-31";
    QTest::newRow("a day without payments") << "2025-03-05" << "2025-03-05";
}

void CashRulesTest::periodOfASortedList()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QList<Payment> table;
    for (int day = 1; day <= 8; ++day) {
        if (day == 5)
            continue;
        for (int n = 0; n < 3; ++n) {
            Payment payment = CashFixture::payment(QStringLiteral("Zelle"), QStringLiteral("USD"), day + n, day + n, 1,
                                                   QDate(2025, 3, day).toString(Qt::ISODate));
            if (n == 1)
                payment.date += QStringLiteral("T1%1:00:00").arg(day);
            table << payment;
        }
    }
    // Rows placed by their creation day, wherever their text sorts them.
    const auto odd = [](const QString& date, const QString& createdAt, double usd) {
        Payment payment;
        payment.id = QStringLiteral("odd-%1").arg(usd);
        payment.date = date;
        payment.createdAt = createdAt;
        payment.amountUsd = usd;
        return payment;
    };
    table << odd(QStringLiteral("2025-3-4"), QStringLiteral("2025-03-04T10:00:00"), 101)
          << odd(QString(), QStringLiteral("2025-03-07T10:00:00"), 102)
          << odd(QStringLiteral("2099"), QStringLiteral("2025-03-01T10:00:00"), 103)
          << odd(QStringLiteral("2025-03-0"), QStringLiteral("2025-04-20T10:00:00"), 104);
    std::stable_sort(table.begin(), table.end(),
                     [](const Payment& a, const Payment& b) { return QString::compare(a.date, b.date) > 0; });

    const QList<Payment> sliced =
        CashRules::paymentsInPeriodSorted(table, CashRules::undatedPositions(table), start, end);
    const QList<Payment> scanned = CashRules::paymentsInPeriod(table, start, end);
    QStringList slicedIds, scannedIds;
    for (const Payment& payment : sliced)
        slicedIds << payment.id;
    for (const Payment& payment : scanned)
        scannedIds << payment.id;
    QCOMPARE(slicedIds, scannedIds);
}

void CashRulesTest::countedAmount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bolivars");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("value");

    QTest::newRow("blank") << "" << false << true << 0.0;
    QTest::newRow("spaces") << "   " << false << true << 0.0;
    QTest::newRow("plain") << "105" << false << true << 105.0;
    QTest::newRow("decimals and blanks") << " 99.99 " << false << true << 99.99;
    QTest::newRow("decimal comma") << "1.250,00" << false << false << 0.0;
    QTest::newRow("letters") << "abc" << true << false << 0.0;
    QTest::newRow("negative") << "-5" << false << false << 0.0;
    QTest::newRow("dollar ceiling") << "10000000" << false << true << 10000000.0;
    QTest::newRow("above the dollar ceiling") << "10000000.01" << false << false << 0.0;
    // At 40 Bs. per dollar the bolívar ceiling is 400,000,000.
    QTest::newRow("bolívars at the ceiling") << "400000000" << true << true << 400000000.0;
    QTest::newRow("bolívars above the ceiling") << "400000001" << true << false << 0.0;
    QTest::newRow("308 nines") << QString(308, QLatin1Char('9')) << true << false << 0.0;
}

void CashRulesTest::countedAmount()
{
    QFETCH(QString, text);
    QFETCH(bool, bolivars);
    QFETCH(bool, accepted);
    QFETCH(double, value);
    const std::optional<double> amount = CashRules::countedAmount(text, bolivars, 40.0);
    QCOMPARE(amount.has_value(), accepted);
    if (accepted)
        QCOMPARE(*amount, value);
}

void CashRulesTest::differenceTexts_data()
{
    QTest::addColumn<double>("counted");
    QTest::addColumn<double>("system");
    QTest::addColumn<bool>("bolivars");
    QTest::addColumn<QString>("inlineBadge");
    QTest::addColumn<QString>("receiptBadge");
    QTest::addColumn<QString>("word");

    QTest::newRow("balanced") << 100.0 << 100.0 << false << "Cuadrado" << "CUADRADO (0.00)" << "Cuadrado";
    QTest::newRow("half a cent over") << 100.005 << 100.0 << false << "Cuadrado" << "CUADRADO (0.00)"
                                      << "Cuadrado";
    // 100.01 − 100 is a hair above one cent as a double; the state word's test is strict.
    QTest::newRow("one cent over") << 100.01 << 100.0 << false << "+$0.01" << "SOBRANTE (+$0.01)" << "Sobrante";
    QTest::newRow("one cent short") << 99.99 << 100.0 << false << "-$0.01" << "FALTANTE (-$0.01)" << "Faltante";
    QTest::newRow("exactly one cent") << 0.01 << 0.0 << false << "+$0.01" << "SOBRANTE (+$0.01)" << "Cuadrado";
    QTest::newRow("exactly one cent short") << 0.0 << 0.01 << true << "-Bs.0.01" << "FALTANTE (-Bs. 0.01)"
                                            << "Cuadrado";
    QTest::newRow("five short") << 105.0 << 110.0 << false << "-$5.00" << "FALTANTE (-$5.00)" << "Faltante";
    QTest::newRow("bolivar surplus") << 112.0 << 100.0 << true << "+Bs.12.00" << "SOBRANTE (+Bs. 12.00)"
                                     << "Sobrante";
    QTest::newRow("large bolivar shortage") << 0.0 << 1234.5 << true << "-Bs.1234.50" << "FALTANTE (-Bs. 1234.50)"
                                            << "Faltante";
}

void CashRulesTest::differenceTexts()
{
    QFETCH(double, counted);
    QFETCH(double, system);
    QFETCH(bool, bolivars);
    QFETCH(QString, inlineBadge);
    QFETCH(QString, receiptBadge);
    QFETCH(QString, word);
    const double difference = counted - system;
    QCOMPARE(CashRules::inlineBadgeText(difference, bolivars), inlineBadge);
    QCOMPARE(CashRules::receiptBadgeText(difference, bolivars), receiptBadge);
    QCOMPARE(CashRules::stateWord(difference), word);
}

void CashRulesTest::closingCodeNeverRepeats_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("code");

    QTest::newRow("first") << QStringList{} << "CIE-20250310-1805";
    QTest::newRow("other minute") << QStringList{"CIE-20250310-1804"} << "CIE-20250310-1805";
    QTest::newRow("second in the minute") << QStringList{"CIE-20250310-1805"} << "CIE-20250310-1805-2";
    QTest::newRow("third in the minute") << QStringList{"CIE-20250310-1805-2", "CIE-20250310-1805"}
                                         << "CIE-20250310-1805-3";
}

void CashRulesTest::closingCodeNeverRepeats()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, code);
    QCOMPARE(CashRules::closingCode(QDateTime(QDate(2025, 3, 10), QTime(18, 5, 42)), existing), code);
}

void CashRulesTest::closingFromForm_data()
{
    QTest::addColumn<QString>("shift");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("savedShift");
    QTest::addColumn<QString>("closingDate");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("savedNotes");

    QTest::newRow("default shift, one day") << "Turno Principal / Cierre General" << "2025-03-10" << "2025-03-10"
                                            << true << "" << "Turno Principal / Cierre General"
                                            << "2025-03-10 18:05" << "Ana Pérez" << "";
    QTest::newRow("blank shift, yesterday") << "   " << "2025-03-09" << "2025-03-09" << true << " faltó cambio "
                                            << "Turno General" << "2025-03-10 18:05" << "Ana Pérez"
                                            << "faltó cambio";
    QTest::newRow("range, nobody signed in") << "Noche" << "2025-03-01" << "2025-03-10" << false << ""
                                             << "Noche" << "2025-03-01 al 2025-03-10" << "Administrador" << "";
}

void CashRulesTest::closingFromForm()
{
    QFETCH(QString, shift);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(bool, signedIn);
    QFETCH(QString, notes);
    QFETCH(QString, savedShift);
    QFETCH(QString, closingDate);
    QFETCH(QString, userName);
    QFETCH(QString, savedNotes);

    CashRules::Buckets buckets;
    buckets.cashUsd = 110;
    buckets.cashVes = 20;
    buckets.zelleUsd = 50;
    buckets.totalUsd = 310;
    std::optional<UserModel> user;
    if (signedIn) {
        user.emplace();
        user->id = QStringLiteral("u-1");
        user->name = QStringLiteral("Ana Pérez");
    }
    const QDateTime now(QDate(2025, 3, 10), QTime(18, 5, 42));
    const CashClosing closing =
        CashRules::buildClosing(buckets, {shift, 105.0, 20.0, notes}, start, end, user, now, {});

    QCOMPARE(closing.shiftName, savedShift);
    QCOMPARE(closing.openingDate, start);
    QCOMPARE(closing.closingDate, closingDate);
    QCOMPARE(closing.userName, userName);
    QCOMPARE(closing.userId.has_value(), signedIn);
    QCOMPARE(closing.notes.value_or(QString()), savedNotes);
    QCOMPARE(closing.notes.has_value(), !savedNotes.isEmpty());
    QCOMPARE(closing.closingCode, QStringLiteral("CIE-20250310-1805"));
    QCOMPARE(closing.status, QStringLiteral("closed"));
    QCOMPARE(closing.createdAt, QStringLiteral("2025-03-10T18:05:42.000"));
    QCOMPARE(closing.differenceUsd, -5.0);
    QCOMPARE(closing.differenceVes, 0.0);
    QCOMPARE(closing.systemTotalUsd, 310.0);
    QCOMPARE(closing.systemZelleUsd, 50.0);
    QVERIFY(!closing.id.isEmpty());
    QCOMPARE(CashRules::historyDifferenceText(closing), QStringLiteral("Dif: $-5.00"));
}

namespace {
CashClosing sampleClosing()
{
    CashClosing closing = CashFixture::shortClosing();
    closing.closingCode = QStringLiteral("CIE-20250310-1805");
    closing.closingDate = QStringLiteral("2025-03-10 18:05");
    closing.physicalCashVes = 1234.5;
    closing.differenceVes = 1234.5;
    closing.notes = QStringLiteral("Faltan 5 dólares");
    return closing;
}
} // namespace

void CashRulesTest::receiptText()
{
    Property property;
    property.name = QStringLiteral("Posada Añil");
    const QString expected = QStringLiteral("====================================\n"
                                            "Posada Añil\n"
                                            "COMPROBANTE DE CIERRE DE CAJA\n"
                                            "Código: CIE-20250310-1805\n"
                                            "Turno: Turno Principal / Cierre General\n"
                                            "Fecha/Hora: 2025-03-10 18:05\n"
                                            "Responsable: Ana Pérez\n"
                                            "====================================\n"
                                            "DETALLE EN SISTEMA:\n"
                                            "\u2022 USD Efectivo: $110.00\n"
                                            "\u2022 VES Efectivo: Bs. 0.00\n"
                                            "\u2022 Zelle: $50.00\n"
                                            "\u2022 Pago Móvil: Bs. 4,250.00\n"
                                            "\u2022 Punto de Venta: Bs. 850.00\n"
                                            "\u2022 Transferencia: Bs. 1,275.00\n"
                                            "TOTAL SISTEMA (USD): $310.00\n"
                                            "------------------------------------\n"
                                            "ARQUEO FÍSICO CONTADO:\n"
                                            "\u2022 Físico USD: $105.00\n"
                                            "\u2022 Físico VES: Bs. 1,234.50\n"
                                            "DIFERENCIAS:\n"
                                            "\u2022 USD: -$5.00 (Faltante)\n"
                                            "\u2022 VES: Bs. 1,234.50 (Sobrante)\n"
                                            "Observaciones: Faltan 5 dólares\n"
                                            "====================================\n");
    QCOMPARE(CashRules::receiptText(sampleClosing(), property), expected);
}

void CashRulesTest::receiptTextWithoutPropertyOrNotes()
{
    CashClosing closing = sampleClosing();
    closing.notes = QStringLiteral("   ");
    closing.differenceUsd = 0.01;
    const QStringList lines = CashRules::receiptText(closing, std::nullopt).split(QLatin1Char('\n'));
    QCOMPARE(lines.at(1), QStringLiteral("VELMORA PMS"));
    QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("Observaciones")));
    QVERIFY(lines.contains(QStringLiteral("\u2022 USD: $0.01 (Cuadrado)")));
    QCOMPARE(lines.last(), QString()); // the text ends with a line break
}

TAVELO_TEST(CashRulesTest)
#include "CashRulesTest.moc"
