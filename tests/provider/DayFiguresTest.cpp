/*
 * Reaches the income figures in two ways and compares them: incomeOf() counts a list in full, and
 * patchIncome() corrects figures already counted from the rows a write removed and added. A data
 * row gives the rows before the write, the days it touched and the rows on those days afterwards.
 * The test replaces those days in a copy of the list, patches the old figures and counts the copy
 * afresh. Both results are turned into lines of text, so a failure points to the figure that
 * differs.
 */
#include "providers/DayFigures.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <algorithm>

// A write's patch of the payments' figures follows only the days it read again: the result must be
// what counting the whole list after the write gives, undated positions, methods and their order
// included.
class DayFiguresTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void patchEqualsACompleteCount_data();
    void patchEqualsACompleteCount();
};

namespace {

// Passed as today to both counts; the history has rows on this day, so some of the writes change
// it.
const QString kToday = QStringLiteral("2026-06-10");

// "date|method|amount"; a date shorter than a day is an undated row. Each row's id is its text.
Payment paymentOf(const QString& text)
{
    // Empty parts are kept, so "|USD Efectivo|2" yields an empty date and still has its method and
    // amount at positions 1 and 2.
    const QStringList parts = text.split(QLatin1Char('|'));
    Payment payment;
    payment.id = text;
    payment.date = parts.at(0);
    payment.method = parts.at(1);
    payment.amountUsd = parts.at(2).toDouble();
    payment.amountOriginal = payment.amountUsd;
    payment.createdAt = QStringLiteral("2026-06-01T09:00:00.000");
    return payment;
}

// The rows latest first, table order within a day, as the store reads them.
DayRows<Payment> listOf(const QStringList& rows)
{
    QList<Payment> payments;
    for (const QString& row : rows)
        payments << paymentOf(row);
    // Dates are compared as plain text: "2026-7" comes before "2026-06-12", "2026-06" after the
    // longer June dates, and the empty date last. The stable sort keeps rows with equal dates in
    // the order given.
    std::stable_sort(payments.begin(), payments.end(),
                     [](const Payment& a, const Payment& b) { return QString::compare(a.date, b.date) > 0; });
    return DayRows<Payment>(payments);
}

// Every figure of the income, in one text (sums to the cent).
QStringList linesOf(const DayFigures::Income& income)
{
    // Two decimals hide the tiny drift that adding and subtracting doubles leaves in a patched
    // sum, while a difference of a cent still shows.
    QStringList lines{QStringLiteral("income %1").arg(income.incomeUsd, 0, 'f', 2),
                      QStringLiteral("grand %1").arg(income.cashBook.grandUsd, 0, 'f', 2),
                      QStringLiteral("rows %1").arg(income.rows)};
    QStringList undated;
    // These are positions in the list, so a row added or removed further up has to shift them even
    // when the undated rows are untouched.
    for (const qsizetype at : income.undated)
        undated << QString::number(at);
    lines << QStringLiteral("undated ") + undated.join(QLatin1Char(' '));
    // The lines follow the order of the methods, so a patch with the right sums in another order
    // fails.
    for (const CashBook::MethodTotal& method : income.cashBook.methods) {
        const DayFigures::FirstRow first = income.methodFirstRows.value(method.method);
        lines << QStringLiteral("method %1 %2 payments %3 first '%4' row %5")
                     .arg(method.method)
                     .arg(method.usd, 0, 'f', 2)
                     .arg(income.methodPayments.value(method.method))
                     .arg(first.day)
                     .arg(first.row);
    }
    // The loop above visits just the methods in the cash book; the sizes reveal an entry left
    // behind in either map for a method that is gone.
    lines << QStringLiteral("methods counted %1").arg(income.methodPayments.size())
          << QStringLiteral("first rows %1").arg(income.methodFirstRows.size());
    return lines;
}

// Undated rows before, between and after the dated days; four methods, one of them met only on
// the oldest days.
const QStringList kHistory{
    QStringLiteral("2026-7|Zelle|5"),
    QStringLiteral("2026-06-12|Zelle|10"),
    QStringLiteral("2026-06-10|USD Efectivo|20"),
    QStringLiteral("2026-06-10|Zelle|1"),
    QStringLiteral("2026-06-08|Zelle|7"),
    QStringLiteral("2026-06|Pago Móvil|3"),
    QStringLiteral("2026-06|USD Efectivo|4"),
    QStringLiteral("2026-05-01|Transferencia|40"),
    QStringLiteral("2026-04-01|Zelle|6"),
    QStringLiteral("2026-04-01|Transferencia|1"),
    QStringLiteral("|USD Efectivo|2"),
};

} // namespace

void DayFiguresTest::patchEqualsACompleteCount_data()
{
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<QStringList>("days");    // the days the write read again
    QTest::addColumn<QStringList>("written"); // their rows after it (a day without any has none left)
    QTest::newRow("a row on a day between undated ones")
        << kHistory << QStringList{kToday}
        << QStringList{"2026-06-10|USD Efectivo|20", "2026-06-10|Zelle|1", "2026-06-10|Zelle|4"};
    QTest::newRow("a new day between two days")
        << kHistory << QStringList{"2026-06-11"} << QStringList{"2026-06-11|USD Efectivo|9"};
    // Transferencia was last met on 1 May. A row on 13 June moves its first row ahead of the other
    // dated rows, so its place among the methods can change.
    QTest::newRow("a method met only long ago, on the newest day")
        << kHistory << QStringList{"2026-06-13"} << QStringList{"2026-06-13|Transferencia|6"};
    QTest::newRow("a method's row ahead of another's on its first day")
        << kHistory << QStringList{"2026-06-12"} << QStringList{"2026-06-12|Pago Móvil|1", "2026-06-12|Zelle|10"};
    // Both methods start on 14 June after the write, so the row within the day has to decide which
    // one comes first.
    QTest::newRow("two methods' first rows on one day, the new one first")
        << QStringList(kHistory) + QStringList{"2026-06-14|Transferencia|1"} << QStringList{"2026-06-14"}
        << QStringList{"2026-06-14|Pago Móvil|2", "2026-06-14|Transferencia|1"};
    // The added Zelle row stands between the two old ones, so the position of the USD Efectivo row
    // moves by one.
    QTest::newRow("an undated day read again with more rows")
        << kHistory << QStringList{"2026-06"}
        << QStringList{"2026-06|Pago Móvil|3", "2026-06|Zelle|2", "2026-06|USD Efectivo|4"};
    QTest::newRow("the first undated day read again with fewer rows")
        << QStringList(kHistory) + QStringList{"2026-7|USD Efectivo|8"} << QStringList{"2026-7"}
        << QStringList{"2026-7|USD Efectivo|8"};
    // The empty text is itself a day here, and no written rows means that nothing is left on it.
    QTest::newRow("the last undated day gone") << kHistory << QStringList{QString()} << QStringList{};
    // Transferencia loses its row on 1 May, and its first row has to be found again further down,
    // on 1 April.
    QTest::newRow("a method's first day without it, its next row long after")
        << kHistory << QStringList{"2026-05-01"} << QStringList{"2026-05-01|USD Efectivo|40"};
    QTest::newRow("a method's first day without it, its next row on the next day")
        << kHistory << QStringList{"2026-06-12"} << QStringList{"2026-06-12|USD Efectivo|10"};
    QTest::newRow("two days at once")
        << kHistory << QStringList{"2026-06-13", QString()}
        << QStringList{"2026-06-13|Pago Móvil|2", "|USD Efectivo|2", "|Zelle|3"};
    QTest::newRow("a new method") << kHistory << QStringList{kToday}
                                  << QStringList{"2026-06-10|USD Efectivo|20", "2026-06-10|Zelle|1",
                                                 "2026-06-10|Punto de Venta|12"};
    // The history has one Pago Móvil row. Without it the method must disappear altogether, not
    // stay with a sum of 0.
    QTest::newRow("a method's last row gone") << kHistory << QStringList{"2026-06"}
                                              << QStringList{"2026-06|USD Efectivo|4"};
    QTest::newRow("the first row of an empty list")
        << QStringList{} << QStringList{kToday} << QStringList{"2026-06-10|Zelle|3"};
    QTest::newRow("the list's only row gone")
        << QStringList{"2026-06-10|Zelle|3"} << QStringList{kToday} << QStringList{};
}

void DayFiguresTest::patchEqualsACompleteCount()
{
    QFETCH(QStringList, history);
    QFETCH(QStringList, days);
    QFETCH(QStringList, written);
    const DayRows<Payment> list = listOf(history);
    // Counted before the write; the patch has to bring exactly these figures up to date.
    DayFigures::Income figures = DayFigures::incomeOf(list, kToday);

    DayRows<Payment> patched = list;
    QList<Payment> before, after;
    for (const QString& day : std::as_const(days)) {
        QList<Payment> rows;
        for (const QString& row : std::as_const(written)) {
            // The whole first field must match, so the day "2026-06" does not pick up rows of
            // 2026-06-10, and the empty day takes the rows that begin with the bar.
            if (row.section(QLatin1Char('|'), 0, 0) == day)
                rows << paymentOf(row);
        }
        // The old rows have to be read before replaceDay() puts the new ones in their place.
        before << patched.rowsOn(day);
        after << rows;
        patched.replaceDay(day, rows);
    }
    // The list is passed as it stands after the write, once all days have been replaced, because
    // positions and first rows refer to the new state.
    DayFigures::patchIncome(figures, patched, before, after);

    QCOMPARE(linesOf(figures), linesOf(DayFigures::incomeOf(patched, kToday)));
}

TAVELO_TEST(DayFiguresTest)
#include "DayFiguresTest.moc"
