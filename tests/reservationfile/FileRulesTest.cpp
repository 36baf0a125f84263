#include "models/PaymentAmounts.h"
#include "models/ReservationFileRules.h"
#include "providers/StayFolioModels.h"
#include "support/TestRegistry.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace ReservationFileRules;

Q_DECLARE_METATYPE(ReservationFileRules::Action)

using namespace Qt::StringLiterals;

class FileRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statusActions_data();
    void statusActions();
    void offeredByStatusAndRights_data();
    void offeredByStatusAndRights();
    void totals_data();
    void totals();
    void conversion_data();
    void conversion();
    void transferCandidatesAndEntries();
    void stayModels();
};

void FileRulesTest::statusActions_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<double>("balance");
    QTest::addColumn<bool>("reservations");
    QTest::addColumn<QList<Action>>("actions");

    QTest::newRow("blocked") << "blocked" << 0.0 << true << QList<Action>{Action::Unblock};
    QTest::newRow("pre") << "pre_reservation" << 10.0 << true
                         << QList<Action>{Action::CancelPreReservation, Action::ConfirmPreReservation};
    QTest::newRow("confirmed") << "confirmed" << 10.0 << true << QList<Action>{Action::CheckIn};
    QTest::newRow("in house, open") << "checked_in" << 0.02 << true << QList<Action>{Action::CheckOutWithBalance};
    QTest::newRow("in house, a cent left") << "checked_in" << 0.01 << true << QList<Action>{Action::CheckOut};
    QTest::newRow("in house, overpaid") << "checked_in" << -5.0 << true << QList<Action>{Action::CheckOut};
    QTest::newRow("checked out") << "checked_out" << 10.0 << true << QList<Action>{};
    QTest::newRow("cancelled") << "cancelled" << 0.0 << true << QList<Action>{};
    QTest::newRow("unknown") << "no_show" << 0.0 << true << QList<Action>{};
    QTest::newRow("no right") << "confirmed" << 10.0 << false << QList<Action>{};
}

void FileRulesTest::statusActions()
{
    QFETCH(QString, status);
    QFETCH(double, balance);
    QFETCH(bool, reservations);
    QFETCH(QList<Action>, actions);
    QCOMPARE(ReservationFileRules::statusActions(status, balance, {true, reservations}), actions);
}

void FileRulesTest::offeredByStatusAndRights_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<double>("total");
    QTest::addColumn<bool>("reservations");
    QTest::addColumn<bool>("transfer");
    QTest::addColumn<bool>("invoice");

    QTest::newRow("pre") << "pre_reservation" << 100.0 << true << true << false;
    QTest::newRow("confirmed") << "confirmed" << 100.0 << true << true << false;
    QTest::newRow("in house") << "checked_in" << 100.0 << true << true << true;
    QTest::newRow("in house, nothing billed") << "checked_in" << 0.0 << true << true << false;
    QTest::newRow("checked out") << "checked_out" << 100.0 << true << false << true;
    QTest::newRow("cancelled") << "cancelled" << 100.0 << true << false << false;
    QTest::newRow("blocked") << "blocked" << 0.0 << true << false << false;
    QTest::newRow("in house, no right") << "checked_in" << 100.0 << false << false << false;
}

void FileRulesTest::offeredByStatusAndRights()
{
    QFETCH(QString, status);
    QFETCH(double, total);
    QFETCH(bool, reservations);
    QFETCH(bool, transfer);
    QFETCH(bool, invoice);
    const Rights rights{true, reservations};
    QCOMPARE(transferOffered(status, rights), transfer);
    QCOMPARE(invoiceOffered(status, total, rights), invoice);
}

void FileRulesTest::totals_data()
{
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("paid");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("totalText");
    QTest::addColumn<QString>("balanceText");

    QTest::newRow("open") << 413.0 << 100.0 << 42.5 << "$413.00 (Bs. 17552.50)" << "$313.00 (Bs. 13302.50)";
    QTest::newRow("half bolívar kept") << 285.0 << 285.0 << 42.5 << "$285.00 (Bs. 12112.50)" << "$0.00";
    QTest::newRow("a cent left") << 100.0 << 99.991 << 36.5 << "$100.00 (Bs. 3650.00)" << "$0.01";
    QTest::newRow("overpaid") << 100.0 << 105.0 << 42.5 << "$100.00 (Bs. 4250.00)" << "$-5.00";
}

void FileRulesTest::totals()
{
    QFETCH(double, total);
    QFETCH(double, paid);
    QFETCH(double, rate);
    QFETCH(QString, totalText);
    QFETCH(QString, balanceText);
    QCOMPARE(amountWithBolivares(total, rate), totalText);
    QCOMPARE(ReservationFileRules::balanceText(total - paid, rate), balanceText);
}

void FileRulesTest::conversion_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("usd");
    QTest::addColumn<double>("ves");

    QTest::newRow("pago móvil") << "Pago Móvil (VES)" << 4250.0 << 42.5 << 100.0 << 4250.0;
    QTest::newRow("cash dollars") << "USD Efectivo" << 100.0 << 42.5 << 100.0 << 4250.0;
    QTest::newRow("euros count as dollars") << "EUR Efectivo" << 50.0 << 42.5 << 50.0 << 2125.0;
    QTest::newRow("zelle") << "Zelle" << 20.0 << 36.5 << 20.0 << 730.0;
    QTest::newRow("bolívares without rate") << "Punto de Venta (VES)" << 500.0 << 0.0 << 0.0 << 500.0;
    QTest::newRow("lower-case ves is not bolívares") << "Transferencia (ves)" << 10.0 << 40.0 << 10.0 << 400.0;
}

void FileRulesTest::conversion()
{
    QFETCH(QString, method);
    QFETCH(double, amount);
    QFETCH(double, rate);
    QFETCH(double, usd);
    QFETCH(double, ves);
    const bool bolivares = PaymentAmounts::isBolivarMethod(method);
    QCOMPARE(PaymentAmounts::usdFor(amount, rate, bolivares), usd);
    QCOMPARE(PaymentAmounts::vesFor(amount, rate, bolivares), ves);
}

void FileRulesTest::transferCandidatesAndEntries()
{
    const auto room = [](const QString& id, const QString& status) {
        Room r;
        r.id = id;
        r.roomNumber = id;
        r.name = QStringLiteral("Vista Mar");
        r.roomTypeName = QStringLiteral("Doble");
        r.pricePerNight = 59.5;
        r.status = status;
        return r;
    };
    const QList<Room> rooms{room("101", "occupied"), room("102", "available"), room("103", "cleaning"),
                            room("104", "maintenance"), room("105", "available")};
    QList<QString> numbers;
    for (const Room& r : transferCandidates(rooms, QStringLiteral("102")))
        numbers << r.roomNumber;
    QCOMPARE(numbers, (QList<QString>{"103", "105"}));
    QCOMPARE(transferEntry(rooms[2], 60.0), QStringLiteral("Hab. 103 - Vista Mar (Doble) · $60/noche (En Limpieza)"));
    QCOMPARE(transferEntry(rooms[1], 45.5), QStringLiteral("Hab. 102 - Vista Mar (Doble) · $46/noche (Disponible)"));

    QCOMPARE(occupants(2, 0), QStringLiteral("2 Ad. "));
    QCOMPARE(occupants(2, 1), QStringLiteral("2 Ad. • 1 Niños"));
    Reservation stay;
    stay.guestName = QStringLiteral("Ana Pérez");
    stay.guestPhone.clear();
    stay.roomNumber = QStringLiteral("102");
    QCOMPARE(guestLine(stay), u"Huésped: \u2068Ana Pérez\u2069 (\u2068\u2069) • Habitación \u2068102\u2069"_s);
    QCOMPARE(PaymentAmounts::amountTextFor(80.0, 36.5, true), QStringLiteral("2920.00"));
    QCOMPARE(PaymentAmounts::amountTextFor(-20.0, 36.5, false), QStringLiteral("-20.00"));
}

void FileRulesTest::stayModels()
{
    FolioItemTableModel folio;
    QAbstractItemModelTester folioTester(&folio, QAbstractItemModelTester::FailureReportingMode::QtTest);
    FolioItem beer;
    beer.category = QStringLiteral("Bar / Bebidas");
    beer.description = QStringLiteral("Cerveza Polar");
    beer.quantity = 2;
    beer.unitPrice = 1.75;
    beer.total = 3.5;
    folio.setItems({beer});
    QCOMPARE(folio.rowCount(), 1);
    QCOMPARE(folio.index(0, FolioItemTableModel::Detail).data().toString(), QStringLiteral("2 x $1.75"));
    QCOMPARE(folio.index(0, FolioItemTableModel::Total).data().toString(), QStringLiteral("$3.50"));

    StayPaymentTableModel payments;
    QAbstractItemModelTester paymentTester(&payments, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Payment dollars;
    dollars.method = QStringLiteral("Zelle");
    dollars.amountUsd = 20;
    dollars.amountOriginal = 20;
    dollars.reference = QString();
    Payment bolivares;
    bolivares.method = QStringLiteral("Pago Móvil (VES)");
    bolivares.currency = QStringLiteral("VES");
    bolivares.amountUsd = 313;
    bolivares.amountOriginal = 13302.5;
    payments.setPayments({dollars, bolivares});
    QCOMPARE(payments.index(0, StayPaymentTableModel::Amount).data().toString(), QStringLiteral("$20.00"));
    QCOMPARE(payments.index(0, StayPaymentTableModel::Reference).data().toString(), QStringLiteral("Ref: "));
    QCOMPARE(payments.index(1, StayPaymentTableModel::Reference).data().toString(), QString());
    QCOMPARE(payments.index(1, StayPaymentTableModel::Amount).data().toString(),
             QStringLiteral("$313.00\nBs. 13302.50"));
    payments.setPayments({});
    QCOMPARE(payments.rowCount(), 0);
}

TAVELO_TEST(FileRulesTest)
#include "FileRulesTest.moc"
