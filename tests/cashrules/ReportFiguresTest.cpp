#include "CashFixture.h"

#include "models/CashBook.h"
#include "models/CashRules.h"
#include "models/ReportFigures.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <algorithm>
#include <utility>

namespace {

Room room(const QString& type, const QString& status)
{
    Room r;
    r.id = type + status;
    r.roomTypeName = type;
    r.status = status;
    return r;
}

Reservation stay(const QString& status, double total, const QString& checkIn = QStringLiteral("2027-03-10"))
{
    Reservation r;
    r.status = status;
    r.totalAmount = total;
    r.checkInDate = checkIn;
    return r;
}

Guest guest(const QString& nationality, bool vip = false)
{
    Guest g;
    g.nationality = nationality;
    g.isVip = vip;
    return g;
}

} // namespace

class ReportFiguresTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void occupancyCards_data();
    void occupancyCards();
    void roomTypesInFirstRoomOrder();
    void salesOfThePeriod();
    void salesListsTenNewest();
    void guestsAndNationalities();
    void noGuests();
    void generalReportMatchesTheBuckets();
    void reportTitles();
    void cashBookTotals();
    void rateText_data();
    void rateText();
    void paymentRowsAndReceipt_data();
    void paymentRowsAndReceipt();
    void receiptWithoutReservation();
};

void ReportFiguresTest::occupancyCards_data()
{
    QTest::addColumn<QList<Room>>("rooms");
    QTest::addColumn<QList<Reservation>>("reservations");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("adr");
    QTest::addColumn<double>("revPar");

    QTest::newRow("no rooms") << QList<Room>{} << QList<Reservation>{stay("checked_in", 300)} << 0.0 << 0.0 << 0.0;
    QTest::newRow("stay without occupied rooms")
        << QList<Room>{room("Suite", "available"), room("Suite", "cleaning")}
        << QList<Reservation>{stay("checked_in", 300)} << 0.0 << 0.0 << 150.0;
    QTest::newRow("whole totals, only checked in")
        << QList<Room>{room("Suite", "occupied"), room("Suite", "occupied"), room("Doble", "maintenance"),
                       room("Doble", "available")}
        << QList<Reservation>{stay("checked_in", 300), stay("checked_in", 100), stay("confirmed", 999),
                              stay("checked_out", 999)}
        << 50.0 << 200.0 << 100.0;
}

void ReportFiguresTest::occupancyCards()
{
    QFETCH(QList<Room>, rooms);
    QFETCH(QList<Reservation>, reservations);
    QFETCH(double, rate);
    QFETCH(double, adr);
    QFETCH(double, revPar);
    const ReportFigures::Occupancy figures = ReportFigures::occupancy(rooms, reservations);
    QCOMPARE(figures.rate, rate);
    QCOMPARE(figures.adr, adr);
    QCOMPARE(figures.revPar, revPar);
    QCOMPARE(figures.types.isEmpty(), rooms.isEmpty());
}

void ReportFiguresTest::roomTypesInFirstRoomOrder()
{
    const QList<Room> rooms = {room("Doble", "occupied"),   room("Suite", "occupied"),  room("", "available"),
                               room("Suite", "occupied"),   room("Doble", "available"), room("suite", "occupied"),
                               room("Suite", "occupied")};
    const ReportFigures::Occupancy figures = ReportFigures::occupancy(rooms, {});
    QCOMPARE(figures.types.size(), 4);
    QCOMPARE(figures.types[0].name, QStringLiteral("Doble"));
    QCOMPARE(figures.types[1].name, QStringLiteral("Suite"));
    QCOMPARE(figures.types[1].occupied, 3);
    QCOMPARE(figures.types[1].rooms, 3);
    QCOMPARE(figures.types[2].name, QStringLiteral("General"));
    QCOMPARE(figures.types[3].name, QStringLiteral("suite"));
    QCOMPARE(figures.available, 2);
}

void ReportFiguresTest::salesOfThePeriod()
{
    const QString day = QStringLiteral("2027-03-10");
    const QList<Payment> period =
        CashRules::paymentsInPeriod(CashFixture::payments(QDate(2027, 3, 10)), day, day);
    const ReportFigures::Sales figures = ReportFigures::sales(period, 42.5, 16.0);
    QCOMPARE(figures.count, 6);
    QCOMPARE(figures.totalUsd, 310.0);
    // 100·42.5 + 4250 + 50·42.5 + 30·42.5 (stored at 1) + 850 + 10·42.5
    QCOMPARE(figures.totalVes, 4250.0 + 4250.0 + 2125.0 + 1275.0 + 850.0 + 425.0);
    QCOMPARE(figures.usdPayments, 190.0);
    QCOMPARE(figures.iva, 49.6);
    QCOMPARE(figures.igtf, 190.0 * 0.03);
    // The configured IVA, whatever it is.
    QCOMPARE(ReportFigures::sales(period, 42.5, 15.5).iva, 48.05);
    QCOMPARE(ReportFigures::sales(period, 42.5, 0.0).iva, 0.0);
    // And its label.
    QCOMPARE(ReportFigures::percentText(16.0), QStringLiteral("16"));
    QCOMPARE(ReportFigures::percentText(15.5), QStringLiteral("15.5"));
    QCOMPARE(ReportFigures::percentText(12.75), QStringLiteral("12.75"));
    QCOMPARE(ReportFigures::percentText(100.0), QStringLiteral("100"));
    QCOMPARE(ReportFigures::percentText(0.0), QStringLiteral("0"));
}

void ReportFiguresTest::salesListsTenNewest()
{
    QList<Payment> payments;
    for (int i = 0; i < 12; ++i)
        payments << CashFixture::payment(QStringLiteral("Zelle"), QStringLiteral("USD"), 10, 10, 42.5,
                                         QStringLiteral("2027-03-%1").arg(20 - i, 2, 10, QLatin1Char('0')));
    const ReportFigures::Sales figures = ReportFigures::sales(payments, 42.5, 16.0);
    QCOMPARE(figures.count, 12);
    QCOMPARE(figures.latest.size(), 10);
    QCOMPARE(figures.latest.first().date, QStringLiteral("2027-03-20"));
    QCOMPARE(figures.latest.last().date, QStringLiteral("2027-03-11"));
}

void ReportFiguresTest::guestsAndNationalities()
{
    const QList<Guest> guests = {guest("Venezolana", true), guest("  Venezolana "), guest(""),
                                 guest("venezolana")};
    const QList<Reservation> reservations = {stay("cancelled", 1, "2027-03-10"), stay("blocked", 1, "2027-03-01"),
                                             stay("confirmed", 1, "2027-03-11"), stay("confirmed", 1, "2027-3-5")};
    const ReportFigures::Guests figures =
        ReportFigures::guests(guests, reservations, QStringLiteral("2027-03-01"), QStringLiteral("2027-03-10"));
    QCOMPARE(figures.total, 4);
    QCOMPARE(figures.vip, 1);
    QCOMPARE(ReportFigures::vipShareText(figures), QStringLiteral("25.0"));
    QCOMPARE(figures.periodCheckIns, 2);
    QCOMPARE(figures.nationalities.size(), 3);
    QCOMPARE(figures.nationalities[0].name, QStringLiteral("Venezolana"));
    QCOMPARE(figures.nationalities[0].guests, 2);
    QCOMPARE(figures.nationalities[1].name, QStringLiteral("No especificada"));
    QCOMPARE(figures.nationalities[2].name, QStringLiteral("venezolana"));

    // The same count over the store's order (latest check-in first), from the period's rows alone.
    QList<Reservation> listed = reservations;
    listed << stay("confirmed", 1, "2027-03-10T15:00:00") << stay("confirmed", 1, "2027-02-28")
           << stay("confirmed", 1, "2027-03-01");
    std::stable_sort(listed.begin(), listed.end(), [](const Reservation& a, const Reservation& b) {
        return QString::compare(a.checkInDate, b.checkInDate) > 0;
    });
    for (const auto& [start, end] : {std::pair{"2027-03-01", "2027-03-10"}, std::pair{"2027-03-10", "2027-03-10"},
                                     std::pair{"2027-03-02", "2027-03-09"}, std::pair{"2020-01-01", "2030-01-01"}}) {
        const QString from = QString::fromLatin1(start);
        const QString to = QString::fromLatin1(end);
        QCOMPARE(ReportFigures::periodCheckInsSorted(listed, from, to),
                 ReportFigures::guests({}, listed, from, to).periodCheckIns);
    }
}

void ReportFiguresTest::noGuests()
{
    const ReportFigures::Guests figures = ReportFigures::guests({}, {}, QString(), QString());
    QCOMPARE(ReportFigures::vipShareText(figures), QStringLiteral("0"));
    QVERIFY(figures.nationalities.isEmpty());
}

void ReportFiguresTest::generalReportMatchesTheBuckets()
{
    const QString day = QStringLiteral("2027-03-10");
    const QList<Payment> period =
        CashRules::paymentsInPeriod(CashFixture::payments(QDate(2027, 3, 10)), day, day);
    const QVariantMap data = ReportFigures::generalReport(
        period, {room("A", "occupied"), room("A", "available"), room("B", "available")}, 42.5);
    const CashRules::Buckets buckets = CashRules::sum(period, 42.5);
    QCOMPARE(data.value("total_usd").toDouble(), 310.0);
    QCOMPARE(data.value("total_ves").toDouble(), ReportFigures::sales(period, 42.5, 16.0).totalVes);
    QCOMPARE(data.value("cash_usd").toDouble(), buckets.cashUsd);
    QCOMPARE(data.value("transfer_ves").toDouble(), 1275.0);
    QCOMPARE(data.value("pagomovil_ves").toDouble(), 4250.0);
    QCOMPARE(data.value("transactions_count").toInt(), 6);
    QCOMPARE(data.value("occupancy_rate").toDouble(), 100.0 / 3.0);
    QCOMPARE(ReportFigures::generalReport({}, {}, 42.5).value("occupancy_rate").toDouble(), 0.0);
}

void ReportFiguresTest::reportTitles()
{
    QCOMPARE(ReportFigures::reportTitle(0), QStringLiteral("Arqueo y Cierre de Caja"));
    QCOMPARE(ReportFigures::reportTitle(1), QStringLiteral("Ocupación y Métricas Hoteleras"));
    QCOMPARE(ReportFigures::reportTitle(2), QStringLiteral("Ventas y Facturación Fiscal"));
    QCOMPARE(ReportFigures::reportTitle(3), QStringLiteral("Huéspedes y Demografía"));
}

void ReportFiguresTest::cashBookTotals()
{
    QList<Payment> payments = CashFixture::payments(QDate(2027, 3, 10));
    payments << CashFixture::payment(QStringLiteral("zelle"), QStringLiteral("USD"), 10, 10, 42.5,
                                     QStringLiteral("2027-03-01"));
    const CashBook::Totals totals = CashBook::totals(payments);
    QCOMPARE(totals.grandUsd, 1319.0);
    QStringList chips;
    for (const CashBook::MethodTotal& method : totals.methods)
        chips << CashBook::chipText(method, 42.5);
    QCOMPARE(chips, (QStringList{"USD Efectivo: $1099.00 · Bs. 46708", "Pago Móvil (VES): $100.00 · Bs. 4250",
                                 "Zelle: $50.00 · Bs. 2125", "Transferencia: $30.00 · Bs. 1275",
                                 "Punto de Venta (VES): $20.00 · Bs. 850", "EUR Efectivo: $10.00 · Bs. 425",
                                 "zelle: $10.00 · Bs. 425"}));
    QCOMPARE(CashBook::grandTotalText(totals), QStringLiteral("$1319.00"));
    QCOMPARE(CashBook::approxText(totals, 42.5), QStringLiteral("Aprox: Bs. 56057.50 (Tasa 42.5)"));
    QCOMPARE(CashBook::approxText(CashBook::totals({}), 40), QStringLiteral("Aprox: Bs. 0.00 (Tasa 40.0)"));
}

void ReportFiguresTest::rateText_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("text");
    QTest::newRow("half") << 42.5 << "42.5";
    QTest::newRow("whole") << 40.0 << "40.0";
    QTest::newRow("long") << 36.4567 << "36.4567";
}

void ReportFiguresTest::rateText()
{
    QFETCH(double, rate);
    QFETCH(QString, text);
    QCOMPARE(CashBook::rateText(rate), text);
}

void ReportFiguresTest::paymentRowsAndReceipt_data()
{
    QTest::addColumn<QString>("currency");
    QTest::addColumn<double>("original");
    QTest::addColumn<double>("usd");
    QTest::addColumn<double>("storedRate");
    QTest::addColumn<QString>("vesLine");
    QTest::addColumn<QString>("rateLine");
    QTest::addColumn<QString>("receivedLine");

    // Current property rate 40.
    QTest::newRow("bolivars keep their amount") << "VES" << 4250.0 << 100.0 << 42.5 << "Bs. 4250.00 VES"
                                                << "Tasa: 42.50" << "Bs. 4250.00 VES";
    QTest::newRow("dollars at their stored rate") << "USD" << 100.0 << 100.0 << 42.5 << "Bs. 4250.00 VES"
                                                  << "Tasa: 42.50" << "$100.00 USD";
    QTest::newRow("dollars stored at 1 use the current rate") << "USD" << 200.0 << 200.0 << 1.0 << "Bs. 8000.00 VES"
                                                              << "Tasa: 40.00" << "$200.00 USD";
    QTest::newRow("dollars stored at 0") << "USD" << 10.0 << 10.0 << 0.0 << "Bs. 400.00 VES" << "Tasa: 40.00"
                                         << "$10.00 USD";
}

void ReportFiguresTest::paymentRowsAndReceipt()
{
    QFETCH(QString, currency);
    QFETCH(double, original);
    QFETCH(double, usd);
    QFETCH(double, storedRate);
    QFETCH(QString, vesLine);
    QFETCH(QString, rateLine);
    QFETCH(QString, receivedLine);
    Payment payment = CashFixture::payment(QStringLiteral("Pago"), currency, original, usd, storedRate,
                                           QStringLiteral("2027-03-10"), QStringLiteral("R-1"));
    QCOMPARE(CashBook::vesLine(payment, 40), vesLine);
    QCOMPARE(CashBook::rateLine(payment, 40), rateLine);
    QCOMPARE(CashBook::referenceLine(payment), QStringLiteral("Ref: R-1"));
    QCOMPARE(CashBook::notesLine(payment), QStringLiteral("Pago regular a cuenta"));
    const QList<CashBook::ReceiptLine> lines = CashBook::receiptLines(payment, {}, 40);
    QCOMPARE(lines.size(), 13);
    QCOMPARE(lines[2].value, receivedLine);
    QCOMPARE(lines[4].value, vesLine);
    QCOMPARE(lines[5].value, QStringLiteral("Bs. ") + rateLine.mid(6) + QStringLiteral(" / $"));
}

void ReportFiguresTest::receiptWithoutReservation()
{
    Payment payment = CashFixture::payment(QStringLiteral("Zelle"), QStringLiteral("USD"), 50, 50, 42.5,
                                           QStringLiteral("2027-03-10"));
    payment.reference = QString();
    payment.reservationId = QStringLiteral("gone");
    Reservation other;
    other.id = QStringLiteral("other");
    const CashBook::ReceiptContext context = CashBook::lookUp(payment, {other}, {}, {});
    QVERIFY(!context.reservation);
    QCOMPARE(CashBook::referenceLine(payment), QStringLiteral("Ref: ")); // present but empty
    const QList<CashBook::ReceiptLine> lines = CashBook::receiptLines(payment, context, 42.5);
    QStringList values;
    for (const CashBook::ReceiptLine& line : lines)
        values << line.value;
    QCOMPARE(values, (QStringList{"Zelle (USD)", "Dólares ($ USD)", "$50.00 USD", "$50.00 USD", "Bs. 2125.00 VES",
                                  "Bs. 42.50 / $", "N/A (Efectivo / Directo)", "2027-03-10", "N/A (Cobro Directo)",
                                  "Huésped no vinculado", "N/A", "Pago regular a folio de reserva",
                                  "Acreditado & Conciliado"}));
    QVERIFY(lines.first().highlighted);
    QVERIFY(lines.last().success);
}

TAVELO_TEST(ReportFiguresTest)
#include "ReportFiguresTest.moc"
