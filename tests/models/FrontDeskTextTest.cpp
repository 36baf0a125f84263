/*
 * Checks how typed numbers become values and how values and dates become text, with literal
 * expectations throughout. Apart from the calendar test, the tests are table-driven: a slot ending
 * in _data fills named columns, and its partner runs once for each row and fetches them by name.
 * The range test also goes through a small lookup that turns a name in the row into a range.
 * Column names and types must therefore agree between addColumn and QFETCH, and messages are
 * compared letter for letter.
 */
#include "models/CalendarDays.h"
#include "models/MoneyText.h"
#include "models/NumberText.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <limits>
#include <optional>

// QTest::addColumn and QFETCH carry values through Qt's meta-type system, to which these optional
// types are declared here. The macro belongs at global scope, ahead of the first use of the type
// as a column.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<int>)

// The number reader, the money forms and the calendar-day helpers every form shares.
class FrontDeskTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls the private slots as tests and finds a table by adding _data to the test's
    // name, so the two names of a pair must change together.
    void fixedDecimals_data();
    void fixedDecimals();
    void moneyForms_data();
    void moneyForms();
    void parse_data();
    void parse();
    void parseInt_data();
    void parseInt();
    void readWithinRange_data();
    void readWithinRange();
    void calendarDays();
};

void FrontDeskTextTest::fixedDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");

    // Ties go away from zero. Rounding half to even would give 12112 here and 2 for the next row.
    QTest::newRow("12112.5 whole") << 12112.5 << 0 << "12113";
    QTest::newRow("2.5 whole") << 2.5 << 0 << "3";
    QTest::newRow("-2.5 whole") << -2.5 << 0 << "-3";
    QTest::newRow("0.5 whole") << 0.5 << 0 << "1";
    // The sign is settled after rounding: -0.4 becomes zero, and a zero must not read "-0".
    QTest::newRow("-0.4 whole has no sign") << -0.4 << 0 << "0";
    // Rounding follows the decimal figure as written, not the binary value under it, which would
    // give 9.9. The result also gains a digit before the point.
    QTest::newRow("9.95 one decimal (the double is 9.9499...)") << 9.95 << 1 << "10.0";
    QTest::newRow("0.25 one decimal, exact tie") << 0.25 << 1 << "0.3";
    QTest::newRow("99.96 carries") << 99.96 << 1 << "100.0";
    QTest::newRow("104.625 two decimals") << 104.625 << 2 << "104.63";
    QTest::newRow("1.005 two decimals (the double is 1.00499...)") << 1.005 << 2 << "1.01";
    QTest::newRow("1.0005 three decimals (the double is 1.00049...)") << 1.0005 << 3 << "1.001";
    QTest::newRow("0.0625 three decimals, exact tie") << 0.0625 << 3 << "0.063";
    // 1e20 is past the range of a 64-bit integer, so the digits cannot be produced by way of one.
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
    // The forms are called while the table is built and the row holds their finished text. That
    // lets one test body serve functions with different names and arguments.
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    QTest::newRow("usd") << MoneyText::usd(409.5) << "$409.50";
    // This form leaves the minus between symbol and figure, while the currency form below puts it
    // before the symbol. Both placements are fixed by these rows.
    QTest::newRow("usd negative") << MoneyText::usd(-5) << "$-5.00";
    QTest::newRow("usd whole") << MoneyText::usd(12112.5, 0) << "$12113";
    QTest::newRow("ves") << MoneyText::ves(42500) << "Bs. 42500.00";
    QTest::newRow("currency grouping") << MoneyText::currencyUsd(1234.5) << "$1,234.50";
    QTest::newRow("currency negative") << MoneyText::currencyUsd(-3) << "-$3.00";
    QTest::newRow("currency millions") << MoneyText::currencyUsd(-1234567.895) << "-$1,234,567.90";
    QTest::newRow("currency small") << MoneyText::currencyUsd(999.994) << "$999.99";
    // Grouping must come after rounding: 999.995 has three whole digits and needs no comma until
    // it turns into 1000.00.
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
    // Digits may be missing on one side of the point, as here and in the next row.
    QTest::newRow("leading point") << ".5" << std::optional<double>(0.5);
    QTest::newRow("trailing point") << "5." << std::optional<double>(5.0);
    // A comma is refused in either role, so "5,50" is not taken for 5.5 or 550, nor "1,000" for 1
    // or 1000.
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
    // 400 nines exceed the largest double, about 1.8e308, and must give no value rather than
    // infinity.
    QTest::newRow("too large") << QString(400, u'9') << none;
}

void FrontDeskTextTest::parse()
{
    QFETCH(QString, text);
    QFETCH(std::optional<double>, expected);
    QCOMPARE(NumberText::parse(text), expected);
    // No row expects -7, so a fallback cannot be mistaken for a parsed number.
    QCOMPARE(NumberText::parseOr(text, -7.0), expected.value_or(-7.0));
}

void FrontDeskTextTest::parseInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int>>("expected");

    const std::optional<int> none;
    QTest::newRow("whole") << " 2 " << std::optional<int>(2);
    QTest::newRow("negative") << "-1" << std::optional<int>(-1);
    // A fraction is refused, not cut down to 2.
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

namespace {

// Rows name their range as plain text, so the column can stay a QString. A name matching none of
// the four tests ends up with the optional range at the bottom.
NumberText::Range rangeNamed(const QString& name)
{
    if (name == QLatin1String("usd"))
        return NumberText::usd();
    // The rows depend on this 40: their bolívar ceiling of 400,000,000 is 40 times the dollar
    // ceiling of 10,000,000.
    if (name == QLatin1String("ves"))
        return NumberText::ves(40.0);
    if (name == QLatin1String("count"))
        return NumberText::count();
    if (name == QLatin1String("percent"))
        return NumberText::percent();
    NumberText::Range optional = NumberText::usd();
    // Only the answer for empty text differs from the dollar range: 7 instead of the "Requerido"
    // message.
    optional.whenEmpty = 7.0;
    return optional;
}

} // namespace

void FrontDeskTextTest::readWithinRange_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("expected");
    QTest::addColumn<QString>("message");

    const std::optional<double> none;
    const QString number = QStringLiteral("Escriba un número con punto decimal (ej. 45.50)");
    const QString whole = QStringLiteral("Escriba un número entero (ej. 12)");
    const QString negative = QStringLiteral("No puede ser negativo");
    const QString usdCeiling = QStringLiteral("Debe ser como máximo $10,000,000");
    QTest::newRow("money") << "usd" << " 245.72 " << std::optional<double>(245.72) << QString();
    QTest::newRow("money zero") << "usd" << "0" << std::optional<double>(0.0) << QString();
    // Since -0.0 equals 0.0 in the comparison, this shows that "-0" is not refused as negative,
    // but not which zero comes back.
    QTest::newRow("minus zero is zero") << "usd" << "-0" << std::optional<double>(0.0) << QString();
    // The ceiling itself is allowed; one cent more, in the next row, is refused.
    QTest::newRow("money at the ceiling") << "usd" << "10000000" << std::optional<double>(1e7) << QString();
    QTest::newRow("money a cent above") << "usd" << "10000000.01" << none << usdCeiling;
    QTest::newRow("eleven nines") << "usd" << "99999999999" << none << usdCeiling;
    // 308 nines still fit in a double, so the complaint is about the ceiling. The 400 nines below
    // do not fit and get the message for text that is no number.
    QTest::newRow("308 nines") << "usd" << QString(308, u'9') << none << usdCeiling;
    QTest::newRow("400 nines overflow") << "usd" << QString(400, u'9') << none << number;
    QTest::newRow("inf") << "usd" << "inf" << none << number;
    QTest::newRow("nan") << "usd" << "nan" << none << number;
    QTest::newRow("letters") << "usd" << "dos" << none << number;
    QTest::newRow("decimal comma") << "usd" << "12,50" << none << number;
    QTest::newRow("negative money") << "usd" << "-3" << none << negative;
    // Text made only of blanks counts as empty, so it asks for a value instead of reporting a bad
    // number.
    QTest::newRow("empty required") << "usd" << "  " << none << QStringLiteral("Requerido");
    QTest::newRow("empty optional") << "optional" << "" << std::optional<double>(7.0) << QString();
    QTest::newRow("bolívars at the ceiling") << "ves" << "400000000" << std::optional<double>(4e8) << QString();
    QTest::newRow("bolívars above") << "ves" << "400000000.5" << none
                                    << QStringLiteral("Debe ser como máximo Bs. 400,000,000");
    QTest::newRow("stock") << "count" << "24" << std::optional<double>(24.0) << QString();
    QTest::newRow("stock letters") << "count" << "abc" << none << whole;
    QTest::newRow("stock fraction") << "count" << "2.5" << none << whole;
    // A count is judged by its value and not its spelling: "3.0" is whole and passes, while "2.5"
    // does not.
    QTest::newRow("stock whole with point") << "count" << "3.0" << std::optional<double>(3.0) << QString();
    QTest::newRow("stock negative") << "count" << "-4" << none << negative;
    QTest::newRow("stock above") << "count" << "1000001" << none
                                 << QStringLiteral("Debe ser como máximo 1,000,000");
    QTest::newRow("percent") << "percent" << "100" << std::optional<double>(100.0) << QString();
    QTest::newRow("percent above") << "percent" << "100.5" << none << QStringLiteral("Debe ser como máximo 100%");
    QTest::newRow("percent negative") << "percent" << "-1" << none << negative;
}

void FrontDeskTextTest::readWithinRange()
{
    QFETCH(QString, range);
    QFETCH(QString, text);
    QFETCH(std::optional<double>, expected);
    QFETCH(QString, message);
    const NumberText::Reading reading = NumberText::read(text, rangeNamed(range));
    QCOMPARE(reading.value, expected);
    QCOMPARE(reading.message, message);
    // The message-only call must agree with the full reading, including an empty message for
    // accepted text.
    QCOMPARE(NumberText::problem(text, rangeNamed(range)), message);
}

void FrontDeskTextTest::calendarDays()
{
    const QDate from(2026, 3, 28);
    QCOMPARE(CalendarDays::nights(from, QDate(2026, 3, 31)), 3); // spans the change to summer time
    // One night is the least: the same day, and in the next line a departure before the arrival,
    // both count as 1.
    QCOMPARE(CalendarDays::nights(from, from), 1);
    QCOMPARE(CalendarDays::nights(from, QDate(2026, 3, 1)), 1);
    // 2024 is a leap year, so 29 February lies between the two dates and adds a night.
    QCOMPARE(CalendarDays::nights(QDate(2024, 2, 28), QDate(2024, 3, 1)), 2);
    // Day 4 and month 7 differ, so swapping them would show in both written forms.
    QCOMPARE(CalendarDays::display(QDate(2026, 7, 4)), QStringLiteral("04/07/2026"));
    QCOMPARE(CalendarDays::stored(QDate(2026, 7, 4)), QStringLiteral("2026-07-04"));
    // A time after the date is accepted and dropped, whereas the displayed day-first form below
    // gives an invalid date.
    QCOMPARE(CalendarDays::fromStored(QStringLiteral("2026-07-04T10:30:00")), QDate(2026, 7, 4));
    QVERIFY(!CalendarDays::fromStored(QStringLiteral("04/07/2026")).isValid());
    QVERIFY(!CalendarDays::fromStored(QString()).isValid());
}

// The class with Q_OBJECT is declared in this .cpp, so its generated moc code has to be included
// at the end, after the class.
TAVELO_TEST(FrontDeskTextTest)
#include "FrontDeskTextTest.moc"
