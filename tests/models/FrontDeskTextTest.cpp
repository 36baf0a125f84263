#include "models/CalendarDays.h"
#include "models/MoneyText.h"
#include "models/NumberText.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <limits>
#include <optional>

Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<int>)

// The number reader, the money forms and the calendar-day helpers every form shares.
class FrontDeskTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fixedDecimals_data();
    void fixedDecimals();
    void moneyForms_data();
    void moneyForms();
    void parse_data();
    void parse();
    void parseInt_data();
    void parseInt();
    void calendarDays();
};

void FrontDeskTextTest::fixedDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");

    QTest::newRow("12112.5 whole") << 12112.5 << 0 << "12113";
    QTest::newRow("2.5 whole") << 2.5 << 0 << "3";
    QTest::newRow("-2.5 whole") << -2.5 << 0 << "-3";
    QTest::newRow("0.5 whole") << 0.5 << 0 << "1";
    QTest::newRow("-0.4 whole has no sign") << -0.4 << 0 << "0";
    QTest::newRow("9.95 one decimal is 9.9499...") << 9.95 << 1 << "9.9";
    QTest::newRow("0.25 one decimal, exact tie") << 0.25 << 1 << "0.3";
    QTest::newRow("99.96 carries") << 99.96 << 1 << "100.0";
    QTest::newRow("104.625 two decimals") << 104.625 << 2 << "104.63";
    QTest::newRow("1.005 two decimals is 1.00499...") << 1.005 << 2 << "1.00";
    QTest::newRow("1.0005 three decimals") << 1.0005 << 3 << "1.000";
    QTest::newRow("0.0625 three decimals, exact tie") << 0.0625 << 3 << "0.063";
    QTest::newRow("1e20 whole") << 1e20 << 0 << "100000000000000000000";
}

void FrontDeskTextTest::fixedDecimals()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(MoneyText::fixed(value, decimals), expected);
}

void FrontDeskTextTest::moneyForms_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    QTest::newRow("usd") << MoneyText::usd(409.5) << "$409.50";
    QTest::newRow("usd negative") << MoneyText::usd(-5) << "$-5.00";
    QTest::newRow("usd whole") << MoneyText::usd(12112.5, 0) << "$12113";
    QTest::newRow("ves") << MoneyText::ves(42500) << "Bs. 42500.00";
    QTest::newRow("currency grouping") << MoneyText::currencyUsd(1234.5) << "$1,234.50";
    QTest::newRow("currency negative") << MoneyText::currencyUsd(-3) << "-$3.00";
    QTest::newRow("currency millions") << MoneyText::currencyUsd(-1234567.895) << "-$1,234,567.90";
    QTest::newRow("currency small") << MoneyText::currencyUsd(999.994) << "$999.99";
    QTest::newRow("currency rounds into a group") << MoneyText::currencyUsd(999.995) << "$1,000.00";
    QTest::newRow("currency minus zero") << MoneyText::currencyUsd(-0.001) << "$0.00";
    QTest::newRow("currency ves") << MoneyText::currencyVes(42500) << "Bs. 42,500.00";
    QTest::newRow("currency ves negative") << MoneyText::currencyVes(-3) << "-Bs. 3.00";
}

void FrontDeskTextTest::moneyForms()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void FrontDeskTextTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("expected");

    const std::optional<double> none;
    QTest::newRow("plain") << "45.5" << std::optional<double>(45.5);
    QTest::newRow("blanks around") << " 3.5 " << std::optional<double>(3.5);
    QTest::newRow("whole") << "100" << std::optional<double>(100.0);
    QTest::newRow("negative") << "-2.25" << std::optional<double>(-2.25);
    QTest::newRow("leading point") << ".5" << std::optional<double>(0.5);
    QTest::newRow("trailing point") << "5." << std::optional<double>(5.0);
    QTest::newRow("decimal comma") << "5,50" << none;
    QTest::newRow("thousands separator") << "1,000" << none;
    QTest::newRow("empty") << "" << none;
    QTest::newRow("blank") << "   " << none;
    QTest::newRow("letters") << "abc" << none;
    QTest::newRow("trailing letters") << "12abc" << none;
    QTest::newRow("nan") << "nan" << none;
    QTest::newRow("inf") << "inf" << none;
    QTest::newRow("exponent") << "1e3" << none;
    QTest::newRow("blank inside") << "1 000" << none;
    QTest::newRow("two points") << "1.2.3" << none;
    QTest::newRow("too large") << QString(400, u'9') << none;
}

void FrontDeskTextTest::parse()
{
    QFETCH(QString, text);
    QFETCH(std::optional<double>, expected);
    QCOMPARE(NumberText::parse(text), expected);
    QCOMPARE(NumberText::parseOr(text, -7.0), expected.value_or(-7.0));
}

void FrontDeskTextTest::parseInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int>>("expected");

    const std::optional<int> none;
    QTest::newRow("whole") << " 2 " << std::optional<int>(2);
    QTest::newRow("negative") << "-1" << std::optional<int>(-1);
    QTest::newRow("decimal") << "2.5" << none;
    QTest::newRow("letters") << "dos" << none;
    QTest::newRow("empty") << "" << none;
    QTest::newRow("beyond int") << "99999999999" << none;
}

void FrontDeskTextTest::parseInt()
{
    QFETCH(QString, text);
    QFETCH(std::optional<int>, expected);
    QCOMPARE(NumberText::parseInt(text), expected);
}

void FrontDeskTextTest::calendarDays()
{
    const QDate from(2026, 3, 28);
    QCOMPARE(CalendarDays::nights(from, QDate(2026, 3, 31)), 3); // spans the change to summer time
    QCOMPARE(CalendarDays::nights(from, from), 1);
    QCOMPARE(CalendarDays::nights(from, QDate(2026, 3, 1)), 1);
    QCOMPARE(CalendarDays::nights(QDate(2024, 2, 28), QDate(2024, 3, 1)), 2);
    QCOMPARE(CalendarDays::display(QDate(2026, 7, 4)), QStringLiteral("04/07/2026"));
    QCOMPARE(CalendarDays::stored(QDate(2026, 7, 4)), QStringLiteral("2026-07-04"));
    QCOMPARE(CalendarDays::fromStored(QStringLiteral("2026-07-04T10:30:00")), QDate(2026, 7, 4));
    QVERIFY(!CalendarDays::fromStored(QStringLiteral("04/07/2026")).isValid());
    QVERIFY(!CalendarDays::fromStored(QString()).isValid());
}

TAVELO_TEST(FrontDeskTextTest)
#include "FrontDeskTextTest.moc"
