/*
 * Fixes the cent arithmetic done on doubles: rounding, plain text, equal shares, products of two
 * figures and the test for a positive amount. The tables centre on half cents, where the shortest
 * decimal form of the double decides the direction and ties go away from zero. A product has its
 * own path, which works from the decimal figures of both factors, so it can differ by a cent from
 * rounding the double product. The shares test also uses round2 to know what total the parts must
 * reach.
 */
#include "models/Money.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <cmath>
#include <limits>

class MoneyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void round2_data();
    void round2();
    void format_data();
    void format();
    void nonFiniteValuesPassThrough();
    void shares_data();
    void shares();
    void productOfFigures_data();
    void productOfFigures();
    void positiveCents_data();
    void positiveCents();
};

void MoneyTest::round2_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");

    // Exact ties go away from zero.
    QTest::newRow("104.625 is exact") << 104.625 << 104.63;
    QTest::newRow("-104.625 is exact") << -104.625 << -104.63;
    // An eighth is exact in binary, so this is a true tie; rounding half to even would give 0.12.
    QTest::newRow("0.125 is exact") << 0.125 << 0.13;
    QTest::newRow("-0.375 is exact") << -0.375 << -0.38;
    QTest::newRow("77.5 x 1.35") << 77.5 * 1.35 << 104.63;
    // A double computed just under a tie goes down: its shortest figure is under the tie too.
    QTest::newRow("55.5 x 1.15 = 63.824999999999996") << 55.5 * 1.15 << 63.82;
    QTest::newRow("-(55.5 x 1.15)") << -(55.5 * 1.15) << -63.82;
    // A figure typed or stored at a tie goes up, whatever the binary double beneath it.
    QTest::newRow("1.005 (the double is 1.00499...)") << 1.005 << 1.01;
    // Scaling by 100 and rounding is not enough for this figure: 1.005 * 100 is 100.49999999999999
    // in doubles and would end as 1.00.
    QTest::newRow("-1.005") << -1.005 << -1.01;
    QTest::newRow("1.115 (1.11499...)") << 1.115 << 1.12;
    QTest::newRow("2.675 (2.67499...)") << 2.675 << 2.68;
    QTest::newRow("0.285 (0.28499...)") << 0.285 << 0.29;
    // Values just over a tie go up.
    QTest::newRow("0.005 is 0.00500...01") << 0.005 << 0.01;
    QTest::newRow("-0.005") << -0.005 << -0.01;
    QTest::newRow("1234567.895 is 1234567.89500...02") << 1234567.895 << 1234567.9;
    // Plain cases.
    QTest::newRow("95 x 1.15 = 109.24999999999999") << 95.0 * 1.15 << 109.25;
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("whole") << 285.0 << 285.0;
    QTest::newRow("already two decimals") << 74.93 << 74.93;
    QTest::newRow("below half a cent") << 0.004999 << 0.0;
    QTest::newRow("0.004") << 0.004 << 0.0;
    // The result must be plain zero; the test body rejects a negative zero.
    QTest::newRow("tiny negative") << -1e-9 << 0.0;
    // The smallest positive double is not zero, but it still rounds to zero cents.
    QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min() << 0.0;
    // Large values: cents still exact, then whole numbers beyond 2^53.
    QTest::newRow("more cents than 2^53") << 123456789012345.67 << 123456789012345.67;
    // Doubles near 1e14 lie 1/64 apart. The figure rounded to .02 is nearest to the same double
    // again, so the value comes back unchanged.
    QTest::newRow("-1e14 - 0.015625") << -1e14 - 0.015625 << -1e14 - 0.015625;
    // At this size the next doubles are at .000 and .250, so both .12 and .13 lead back to .125.
    QTest::newRow("1e15 + 0.125 (exact tie)") << 1e15 + 0.125 << 1e15 + 0.125;
    // From 2^52 on every double is whole (the range where the cents' shift reached zero).
    QTest::newRow("2^52") << 4503599627370496.0 << 4503599627370496.0;
    // Odd whole numbers matter here: adding 0.5 to 2^52 + 1 is itself rounded to 2^52 + 2, so a
    // floor(x + 0.5) method would change the value.
    QTest::newRow("2^52 + 1") << 4503599627370497.0 << 4503599627370497.0;
    QTest::newRow("-(2^52 + 3)") << -4503599627370499.0 << -4503599627370499.0;
    QTest::newRow("2^53 - 1") << 9007199254740991.0 << 9007199254740991.0;
    QTest::newRow("2^52 - 0.5 (exact)") << 4503599627370495.5 << 4503599627370495.5;
    QTest::newRow("2^53") << 9007199254740992.0 << 9007199254740992.0;
    QTest::newRow("1e20") << 1e20 << 1e20;
    // No 64-bit count of cents could hold this; it has to pass through unchanged.
    QTest::newRow("-1e300") << -1e300 << -1e300;
}

void MoneyTest::round2()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    // QCOMPARE allows doubles a small relative difference, which could hide a wrong cent in a
    // large amount, so plain equality is used. The 17 digits in the failure text are enough to
    // tell any two doubles apart.
    const double rounded = Money::round2(value);
    // Exact comparison: the answer must be the double nearest to the rounded figure.
    QVERIFY2(rounded == expected, qPrintable(QStringLiteral("%1 -> %2, expected %3")
                                                 .arg(value, 0, 'g', 17)
                                                 .arg(rounded, 0, 'g', 17)
                                                 .arg(expected, 0, 'g', 17)));
    // -0.0 equals 0.0, so the comparison above would let it through; only the sign bit shows it.
    QVERIFY(!std::signbit(rounded) || rounded != 0.0);
}

void MoneyTest::format_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("tie up") << 104.625 << QStringLiteral("104.63");
    QTest::newRow("just under a tie") << 55.5 * 1.15 << QStringLiteral("63.82");
    QTest::newRow("1.005") << 1.005 << QStringLiteral("1.01");
    QTest::newRow("whole") << 285.0 << QStringLiteral("285.00");
    QTest::newRow("one decimal") << 67.5 << QStringLiteral("67.50");
    QTest::newRow("no grouping") << 1234567.5 << QStringLiteral("1234567.50");
    QTest::newRow("negative") << -0.75 << QStringLiteral("-0.75");
    QTest::newRow("negative tie") << -2.125 << QStringLiteral("-2.13");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0.00");
    QTest::newRow("negative zero") << -0.0 << QStringLiteral("0.00");
    // The minus is dropped because it is judged on the rounded figure, not on the value passed in.
    QTest::newRow("rounds to zero from below") << -0.001 << QStringLiteral("0.00");
    QTest::newRow("small cents") << 0.07 << QStringLiteral("0.07");
    // At 1e15 doubles lie 0.125 apart: 1e15 + 0.125 reads back from "1000000000000000.1".
    QTest::newRow("figure finer than the double") << 1e15 + 0.125 << QStringLiteral("1000000000000000.10");
    QTest::newRow("2^52 + 1") << 4503599627370497.0 << QStringLiteral("4503599627370497.00");
    QTest::newRow("-(2^53 - 1)") << -9007199254740991.0 << QStringLiteral("-9007199254740991.00");
    // Large values are written out in full with their two decimals, never in exponent form.
    QTest::newRow("beyond 2^53") << 1e20 << QStringLiteral("100000000000000000000.00");
    QTest::newRow("large negative") << -123456789012.345 << QStringLiteral("-123456789012.35");
}

void MoneyTest::format()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(Money::format(value), expected);
}

void MoneyTest::nonFiniteValuesPassThrough()
{
    const double infinity = std::numeric_limits<double>::infinity();
    QCOMPARE(Money::round2(infinity), infinity);
    QCOMPARE(Money::round2(-infinity), -infinity);
    // NaN is not equal to itself under ==, so the result is tested by its kind.
    QVERIFY(std::isnan(Money::round2(std::numeric_limits<double>::quiet_NaN())));
}

void MoneyTest::shares_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<double>>("expected");
    // 10000 cents over three give 3333 each with one left over, and the first share takes it.
    QTest::newRow("100.00 over three") << 100.0 << 3 << QList<double>{33.34, 33.33, 33.33};
    QTest::newRow("50.01 over two") << 50.01 << 2 << QList<double>{25.01, 25.0};
    QTest::newRow("even") << 90.0 << 3 << QList<double>{30.0, 30.0, 30.0};
    // The amount is rounded to cents before it is split, so even a single share of 12.345 is
    // 12.35.
    QTest::newRow("one") << 12.345 << 1 << QList<double>{12.35};
    // Two cents over three give zero each, and both leftover cents go to the first share instead
    // of being spread as 0.01 and 0.01.
    QTest::newRow("fewer cents than shares") << 0.02 << 3 << QList<double>{0.02, 0.0, 0.0};
    // A negative amount splits as the mirror image of the positive one, with the larger part still
    // first.
    QTest::newRow("negative") << -100.0 << 3 << QList<double>{-33.34, -33.33, -33.33};
    QTest::newRow("zero") << 0.0 << 2 << QList<double>{0.0, 0.0};
    // Zero shares give an empty list, with no division by the count.
    QTest::newRow("no share") << 10.0 << 0 << QList<double>{};
}

void MoneyTest::shares()
{
    QFETCH(double, amount);
    QFETCH(int, count);
    QFETCH(QList<double>, expected);
    const QList<double> parts = Money::shares(amount, count);
    QCOMPARE(parts, expected);
    // The parts are added as whole cents, because figures such as 33.33 are not exact in binary
    // and their sum could drift.
    double cents = 0;
    for (const double part : parts)
        cents += std::round(part * 100.0);
    // With no shares the sum is 0 and cannot match the amount, so the total is checked only when
    // there are parts.
    if (count > 0)
        QCOMPARE(cents, std::round(Money::round2(amount) * 100.0));
}

// A bolívar figure is the product of the two decimal figures, rounded once: $178.20 at 42.5 is
// Bs. 7573.5 exactly (the double product is 7573.4999…), so whole bolívars read 7574.
void MoneyTest::productOfFigures_data()
{
    QTest::addColumn<double>("usd");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");

    QTest::newRow("178.20 at 42.5, whole") << 178.2 << 42.5 << 0 << "7574";
    QTest::newRow("178.20 at 42.5, cents") << 178.2 << 42.5 << 2 << "7573.50";
    QTest::newRow("-178.20 at 42.5, whole") << -178.2 << 42.5 << 0 << "-7574";
    QTest::newRow("0.1 at 3, cents") << 0.1 << 3.0 << 2 << "0.30";
    // One rounding gives 364.86. Going through three decimals first would make 364.865 and then
    // 364.87.
    QTest::newRow("10.01 at 36.45 (364.8645)") << 10.01 << 36.45 << 2 << "364.86";
    // The same factors multiplied as doubles give 63.824999999999996, which round2 takes down to
    // 63.82. Multiplying the decimal figures keeps the tie and gives 63.83.
    QTest::newRow("1.15 at 55.5 (63.825 in figures)") << 1.15 << 55.5 << 2 << "63.83";
    // The product is 7573.075, well below the half.
    QTest::newRow("under a half stays down") << 178.19 << 42.5 << 0 << "7573";
    QTest::newRow("zero rate") << 178.2 << 0.0 << 0 << "0";
    QTest::newRow("ceiling at the ceiling rate") << 10'000'000.0 << 1'000'000.0 << 2 << "10000000000000.00";
    // The exact product is 9999999890000.0001. Counted in ten-thousandths it exceeds 2^53, so a
    // double cannot be relied on to hold each digit.
    QTest::newRow("cents at the ceiling rate") << 9'999'999.99 << 999'999.99 << 2 << "9999999890000.00";
}

void MoneyTest::productOfFigures()
{
    QFETCH(double, usd);
    QFETCH(double, rate);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(Money::text(Money::times(usd, rate), decimals), expected);
    // Swapping the factors must not change the text, so neither argument may be rounded or treated
    // differently from the other.
    QCOMPARE(Money::text(Money::times(rate, usd), decimals), expected);
}

void MoneyTest::positiveCents_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("positive");
    // The answer is about the rounded amount: 0.005 becomes one cent and counts, while 0.0049999
    // becomes zero and does not.
    QTest::newRow("0.005 rounds to a cent") << 0.005 << true;
    QTest::newRow("0.01") << 0.01 << true;
    QTest::newRow("0.004 rounds to nothing") << 0.004 << false;
    QTest::newRow("0.0049999") << 0.0049999 << false;
    QTest::newRow("zero") << 0.0 << false;
    QTest::newRow("negative") << -5.0 << false;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << false;
    // Infinity is greater than zero, so a bare comparison would accept it; it has to be excluded
    // as not finite.
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false;
}

void MoneyTest::positiveCents()
{
    QFETCH(double, value);
    QFETCH(bool, positive);
    QCOMPARE(Money::isPositiveCents(value), positive);
}

TAVELO_TEST(MoneyTest)
#include "MoneyTest.moc"
