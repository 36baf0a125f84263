/*
 * Checks how a report period is built from a preset or from two dates, and how it is labelled in
 * Spanish. The preset cases pin the clock to a moment in a table, ask the clock for today and hand
 * that date to the period, so the expected dates do not depend on the day of the run. The moments
 * sit close to clock changes and to the turn of a month or year, where counting hours instead of
 * calendar days gives a wrong date.
 */
#include "models/Clock.h"
#include "models/ReportPeriod.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QTimeZone>

class ReportPeriodTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void presetsAreCalendarDays_data();
    void presetsAreCalendarDays();
    void label_data();
    void label();
    void customRangeNeverEndsBeforeItStarts();
};

void ReportPeriodTest::presetsAreCalendarDays_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("label");

    const QTimeZone newYork("America/New_York");
    const QTimeZone madrid("Europe/Madrid");
    // Half an hour into the first day after clocks went forward (New York: 9 March 2025;
    // Madrid: 30 March 2025) and after they went back (New York: 2 November 2025).
    const QDateTime springNy(QDate(2025, 3, 10), QTime(0, 30), newYork);
    const QDateTime springMadrid(QDate(2025, 3, 31), QTime(0, 30), madrid);
    // Late evening shows the opposite error: six times 24 hours back from here is 00:30 on 29
    // October, a day too late for a week that starts on the 28th.
    const QDateTime autumnNy(QDate(2025, 11, 3), QTime(23, 30), newYork);

    QTest::newRow("today") << springNy << "today" << "2025-03-10" << "2025-03-10" << "10 marzo 2025";
    QTest::newRow("yesterday across spring change") << springNy << "yesterday" << "2025-03-09" << "2025-03-09"
                                                    << "09 marzo 2025";
    // A week is today and the six days before it, 4 to 10 March, not the calendar week: 10 March
    // 2025 was a Monday.
    QTest::newRow("week across spring change") << springNy << "week" << "2025-03-04" << "2025-03-10"
                                               << "04/03/2025 al 10/03/2025";
    QTest::newRow("yesterday madrid") << springMadrid << "yesterday" << "2025-03-30" << "2025-03-30"
                                      << "30 marzo 2025";
    QTest::newRow("week madrid") << springMadrid << "week" << "2025-03-25" << "2025-03-31"
                                 << "25/03/2025 al 31/03/2025";
    QTest::newRow("yesterday across autumn change") << autumnNy << "yesterday" << "2025-11-02" << "2025-11-02"
                                                    << "02 noviembre 2025";
    QTest::newRow("week across autumn change") << autumnNy << "week" << "2025-10-28" << "2025-11-03"
                                               << "28/10/2025 al 03/11/2025";
    // A month runs from its first day up to today, not to its last day. On the 1st both ends meet
    // and the label takes the single-day form.
    QTest::newRow("month") << springNy << "month" << "2025-03-01" << "2025-03-10" << "01/03/2025 al 10/03/2025";
    QTest::newRow("month on its first day") << QDateTime(QDate(2025, 3, 1), QTime(9, 0)) << "month" << "2025-03-01"
                                            << "2025-03-01" << "01 marzo 2025";
    QTest::newRow("yesterday on new year") << QDateTime(QDate(2026, 1, 1), QTime(9, 0)) << "yesterday"
                                           << "2025-12-31" << "2025-12-31" << "31 diciembre 2025";
}

void ReportPeriodTest::presetsAreCalendarDays()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, preset);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, label);
    // The fixed clock has to be in place before Clock::today() is read on the next line; otherwise
    // the period would be built from the real date.
    FixedClock clock(now);
    const ReportPeriod period = ReportPeriod::fromPreset(preset, Clock::today());
    QCOMPARE(period.preset, preset);
    QCOMPARE(period.startText(), start);
    QCOMPARE(period.endText(), end);
    QCOMPARE(period.label(), label);
}

void ReportPeriodTest::label_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("label");

    // Equal ends give one date with the month spelled out and the day in two digits; different
    // ends give two numeric dates joined by "al", each with its year.
    QTest::newRow("single day") << QDate(2025, 3, 5) << QDate(2025, 3, 5) << "05 marzo 2025";
    QTest::newRow("september") << QDate(2025, 9, 30) << QDate(2025, 9, 30) << "30 septiembre 2025";
    QTest::newRow("range") << QDate(2025, 3, 1) << QDate(2025, 3, 10) << "01/03/2025 al 10/03/2025";
    QTest::newRow("across years") << QDate(2024, 12, 30) << QDate(2025, 1, 2) << "30/12/2024 al 02/01/2025";
}

void ReportPeriodTest::label()
{
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QString, label);
    QCOMPARE(ReportPeriod::custom(start, end).label(), label);
}

void ReportPeriodTest::customRangeNeverEndsBeforeItStarts()
{
    // When the end comes before the start, the start wins and the end is moved up to it, leaving
    // one day. The two dates are not swapped.
    const ReportPeriod period = ReportPeriod::custom(QDate(2025, 3, 10), QDate(2025, 3, 1));
    QCOMPARE(period.preset, QStringLiteral("custom"));
    QCOMPARE(period.start, QDate(2025, 3, 10));
    QCOMPARE(period.end, QDate(2025, 3, 10));
}

TAVELO_TEST(ReportPeriodTest)
#include "ReportPeriodTest.moc"
