#include "models/DayRows.h"
#include "support/TestRegistry.h"

#include <QDate>
#include <QTest>

#include <algorithm>

// The large lists' day blocks: a copy shares every row, replacing a day's rows leaves every other
// row where a list rebuilt whole would have it, and the copies taken before keep what they had.
class DayRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsLikeTheList();
    void replaceDay_data();
    void replaceDay();
    void replaceDayAcrossChunks_data();
    void replaceDayAcrossChunks();
};

namespace {

// "day:id" entries, latest day first.
QList<Payment> rows(const QStringList& entries)
{
    QList<Payment> list;
    for (const QString& entry : entries) {
        Payment payment;
        payment.date = entry.section(QLatin1Char(':'), 0, 0);
        payment.id = entry.section(QLatin1Char(':'), 1, 1);
        list << payment;
    }
    return list;
}

QStringList entriesOf(const DayRows<Payment>& list)
{
    QStringList entries;
    for (const Payment& payment : list)
        entries << payment.date + QLatin1Char(':') + payment.id;
    return entries;
}

// Every way of reaching the rows gives the same rows in the same order.
void checkReads(const DayRows<Payment>& list, const QStringList& expected)
{
    QCOMPARE(list.size(), expected.size());
    QCOMPARE(list.isEmpty(), expected.isEmpty());
    QCOMPARE(entriesOf(list), expected);
    QStringList byIndex;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Payment& row = list.at(i);
        QCOMPARE(&*(list.begin() + i), &row);
        QCOMPARE(list.end() - (list.begin() + i), list.size() - i);
        byIndex << row.date + QLatin1Char(':') + row.id;
    }
    QCOMPARE(byIndex, expected);
    QStringList backwards;
    for (auto it = list.end(); it != list.begin();) {
        --it;
        backwards.prepend(it->date + QLatin1Char(':') + it->id);
    }
    QCOMPARE(backwards, expected);
    QCOMPARE(list.toList().size(), expected.size());
}

} // namespace

void DayRowsTest::readsLikeTheList()
{
    const QStringList entries{"2026-03-05:a", "2026-03-05:b", "2026-03-04:c", "2026-03-01:d", "2026-03-01:e",
                              "2026-03-01:f"};
    const DayRows<Payment> list(rows(entries));
    checkReads(list, entries);
    checkReads(DayRows<Payment>(), {});
    QCOMPARE(list.first().id, QStringLiteral("a"));
    QCOMPARE(list.last().id, QStringLiteral("f"));
    QCOMPARE(entriesOf(DayRows<Payment>(list.mid(1, 3))), entries.mid(1, 3));

    // A search over the iterators finds a day's block, as over the list it came from.
    const auto later = [](const Payment& row) { return QString::compare(row.date, QStringLiteral("2026-03-04")) > 0; };
    QCOMPARE(std::partition_point(list.begin(), list.end(), later) - list.begin(), qsizetype(2));

    const DayRows<Payment> copy = list;
    QVERIFY(copy.isSharedWith(list));
    QVERIFY(copy.identity() == list.identity());
    QCOMPARE(&copy.at(3), &list.at(3));
}

void DayRowsTest::replaceDay_data()
{
    QTest::addColumn<QString>("day");
    QTest::addColumn<QStringList>("dayRows"); // the day's rows as read again
    QTest::addColumn<QStringList>("expected");

    // Three days: the latest (start of the list), one in the middle, the oldest (end).
    QTest::newRow("first day, a row added") << "2026-03-05" << QStringList{"2026-03-05:a", "2026-03-05:b", "2026-03-05:n"}
                                            << QStringList{"2026-03-05:a", "2026-03-05:b", "2026-03-05:n", "2026-03-04:c",
                                                           "2026-03-01:d", "2026-03-01:e"};
    QTest::newRow("middle day, row changed") << "2026-03-04" << QStringList{"2026-03-04:c2"}
                                             << QStringList{"2026-03-05:a", "2026-03-05:b", "2026-03-04:c2",
                                                            "2026-03-01:d", "2026-03-01:e"};
    QTest::newRow("last day, a row gone") << "2026-03-01" << QStringList{"2026-03-01:e"}
                                          << QStringList{"2026-03-05:a", "2026-03-05:b", "2026-03-04:c", "2026-03-01:e"};
    QTest::newRow("first day gone") << "2026-03-05" << QStringList{}
                                    << QStringList{"2026-03-04:c", "2026-03-01:d", "2026-03-01:e"};
    QTest::newRow("middle day gone") << "2026-03-04" << QStringList{}
                                     << QStringList{"2026-03-05:a", "2026-03-05:b", "2026-03-01:d", "2026-03-01:e"};
    QTest::newRow("last day gone") << "2026-03-01" << QStringList{}
                                   << QStringList{"2026-03-05:a", "2026-03-05:b", "2026-03-04:c"};
    QTest::newRow("new latest day") << "2026-03-09" << QStringList{"2026-03-09:n"}
                                    << QStringList{"2026-03-09:n", "2026-03-05:a", "2026-03-05:b", "2026-03-04:c",
                                                   "2026-03-01:d", "2026-03-01:e"};
    QTest::newRow("new day between") << "2026-03-02" << QStringList{"2026-03-02:n", "2026-03-02:m"}
                                     << QStringList{"2026-03-05:a", "2026-03-05:b", "2026-03-04:c", "2026-03-02:n",
                                                    "2026-03-02:m", "2026-03-01:d", "2026-03-01:e"};
    QTest::newRow("new oldest day") << "2026-02-28" << QStringList{"2026-02-28:n"}
                                    << QStringList{"2026-03-05:a", "2026-03-05:b", "2026-03-04:c", "2026-03-01:d",
                                                   "2026-03-01:e", "2026-02-28:n"};
    QTest::newRow("day without rows stays without") << "2026-03-03" << QStringList{}
                                                    << QStringList{"2026-03-05:a", "2026-03-05:b", "2026-03-04:c",
                                                                   "2026-03-01:d", "2026-03-01:e"};
}

void DayRowsTest::replaceDay()
{
    QFETCH(QString, day);
    QFETCH(QStringList, dayRows);
    QFETCH(QStringList, expected);

    const QStringList before{"2026-03-05:a", "2026-03-05:b", "2026-03-04:c", "2026-03-01:d", "2026-03-01:e"};
    const DayRows<Payment> original(rows(before));
    DayRows<Payment> patched = original;
    patched.replaceDay(day, rows(dayRows));
    checkReads(patched, expected);
    // The copy taken before still reads the rows it had.
    checkReads(original, before);
    // A second day replaced after the first (a write that moved a row between two days).
    if (!dayRows.isEmpty() && day != QLatin1String("2026-03-04")) {
        patched.replaceDay(QStringLiteral("2026-03-04"), {});
        expected.removeAll(QStringLiteral("2026-03-04:c"));
        checkReads(patched, expected);
    }
}

void DayRowsTest::replaceDayAcrossChunks_data()
{
    const qsizetype chunk = DayRows<Payment>::kChunkDays;
    QTest::addColumn<qsizetype>("days");  // days held, two rows each, numbered from the latest
    QTest::addColumn<qsizetype>("at");    // the day replaced (a day past the last: an older one)
    QTest::addColumn<qsizetype>("times"); // new days put in there one after another, or -1: the day dropped
    QTest::newRow("a chunk's first day dropped") << 3 * chunk << chunk << qsizetype(-1);
    QTest::newRow("a chunk's last day dropped") << 3 * chunk << 2 * chunk - 1 << qsizetype(-1);
    QTest::newRow("the only day of a chunk dropped") << 2 * chunk + 1 << 2 * chunk << qsizetype(-1);
    QTest::newRow("new days until a chunk splits") << 3 * chunk << chunk + 5 << chunk + 2;
    QTest::newRow("new latest days") << 3 * chunk << qsizetype(0) << chunk + 2;
    QTest::newRow("new oldest days") << 3 * chunk << 3 * chunk << chunk + 2;
    QTest::newRow("into an empty list") << qsizetype(0) << qsizetype(0) << qsizetype(3);
}

void DayRowsTest::replaceDayAcrossChunks()
{
    QFETCH(qsizetype, days);
    QFETCH(qsizetype, at);
    QFETCH(qsizetype, times);

    // Day n is 1000 days after the first one, less n: the latest first.
    const QDate first(2020, 1, 1);
    const auto dayText = [&first](qsizetype n) { return first.addDays(1000 - n).toString(Qt::ISODate); };
    QStringList before;
    for (qsizetype n = 0; n < days; ++n)
        before << dayText(n) + QStringLiteral(":a%1").arg(n) << dayText(n) + QStringLiteral(":b%1").arg(n);
    const DayRows<Payment> original(rows(before));
    checkReads(original, before);
    QCOMPARE(original.dayCount(), days);

    DayRows<Payment> patched = original;
    QStringList expected = before;
    if (times < 0) {
        patched.replaceDay(dayText(at), {});
        expected.removeAll(dayText(at) + QStringLiteral(":a%1").arg(at));
        expected.removeAll(dayText(at) + QStringLiteral(":b%1").arg(at));
    } else {
        // New days between day `at - 1` and day `at` (day `at`'s date and a suffix), each later
        // than the one put in before it, so each goes where the one before went.
        for (qsizetype t = 0; t < times; ++t) {
            const QString day = dayText(at) + QStringLiteral("T%1").arg(t, 3, 10, QLatin1Char('0'));
            const QString entry = day + QStringLiteral(":n%1").arg(t);
            patched.replaceDay(day, rows({entry}));
            expected.insert(2 * at, entry);
        }
    }
    checkReads(patched, expected);
    checkReads(original, before);
    // The day index agrees with the rows: each day's first row, count and place.
    qsizetype row = 0;
    for (qsizetype block = 0; block < patched.dayCount(); ++block) {
        QCOMPARE(patched.dayStart(block), row);
        QCOMPARE(patched.dayAt(block), patched.at(row).date);
        QCOMPARE(patched.blockOf(patched.dayAt(block)), block);
        QCOMPARE(patched.rowsOn(patched.dayAt(block)).size(), patched.dayRows(block));
        row += patched.dayRows(block);
    }
    QCOMPARE(row, patched.size());
    // Replaced again whole, the list equals one read afresh.
    checkReads(DayRows<Payment>(rows(expected)), expected);
}

TAVELO_TEST(DayRowsTest)
#include "DayRowsTest.moc"
