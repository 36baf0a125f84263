/*
 * Gives SortedRowsPatch::plan an old list, a new list and the days that were read again, then
 * checks the answer in two ways. First the plan is compared with the numbers in the table. Then it
 * is replayed on the old ids, first the insertion or removal and then the refreshed ranges, and
 * must end at the new ids. Cases that expect a reset stop after the first comparison, as there is
 * nothing to replay.
 */
#include "providers/SortedRowsPatch.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <algorithm>

// How a model tells a write's change row by row: applying the plan's row signals to the old list
// must give the new one, or the plan must ask for a reset.
class SortedRowsPatchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plan_data();
    void plan();
};

namespace {
// id says which row it is, day is the sort key that plan() groups by, and value stands for the
// rest of the row's data.
struct Row {
    QString id;
    QString day;
    QString value;
};

// "a:2027-01-03" entries, listed latest day first as given.
QList<Row> rows(const QStringList& entries)
{
    QList<Row> list;
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(u':');
        // The third part is optional: value(2) gives an empty string when it is missing, so
        // "c:2027-01-04:paid" differs from the plain entry in value alone. The first two parts
        // must be there, since at() does not allow for a missing index.
        list.append({parts.at(0), parts.at(1), parts.value(2)});
    }
    return list;
}

QStringList ids(const QList<Row>& list)
{
    QStringList result;
    for (const Row& row : list)
        result << row.id;
    return result;
}
} // namespace

// delta is the number of rows inserted (positive) or removed (negative) at index at, while changed
// uses positions in the new list, after that shift. Where inPlace is false the remaining columns
// are fillers that are not compared.
void SortedRowsPatchTest::plan_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("days");
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("delta");
    QTest::addColumn<QString>("changed"); // "first-last" ranges of the new list

    const QStringList base{"a:2027-01-05", "b:2027-01-04", "c:2027-01-04", "d:2027-01-04", "e:2027-01-02",
                           "f:2027-01-01"};
    // Just c changes, but the range covers b to d: a day that was read again is refreshed as a
    // whole.
    QTest::newRow("a row of a day changes") << base
                                            << QStringList{"a:2027-01-05", "b:2027-01-04", "c:2027-01-04:paid",
                                                           "d:2027-01-04", "e:2027-01-02", "f:2027-01-01"}
                                            << QStringList{"2027-01-04"} << true << 0 << 0 << QStringLiteral("1-3");
    QTest::newRow("a stay added at the end of its day")
        << base
        << QStringList{"a:2027-01-05", "b:2027-01-04", "c:2027-01-04", "d:2027-01-04", "x:2027-01-04",
                       "e:2027-01-02", "f:2027-01-01"}
        << QStringList{"2027-01-04"} << true << 4 << 1 << QStringLiteral("1-4");
    QTest::newRow("a stay on a new day") << base
                                         << QStringList{"a:2027-01-05", "b:2027-01-04", "c:2027-01-04", "d:2027-01-04",
                                                        "x:2027-01-03", "e:2027-01-02", "f:2027-01-01"}
                                         << QStringList{"2027-01-03"} << true << 4 << 1 << QStringLiteral("4-4");
    QTest::newRow("a stay leaves the middle of its day (narrowed view)")
        << base << QStringList{"a:2027-01-05", "b:2027-01-04", "d:2027-01-04", "e:2027-01-02", "f:2027-01-01"}
        << QStringList{"2027-01-04"} << true << 2 << -1 << QStringLiteral("1-2");
    // No row of that day is left, so there is a removal and nothing to refresh.
    QTest::newRow("the last stay of a day leaves")
        << base << QStringList{"a:2027-01-05", "b:2027-01-04", "c:2027-01-04", "d:2027-01-04", "f:2027-01-01"}
        << QStringList{"2027-01-02"} << true << 4 << -1 << QString();
    // The length stays at six, but one day shrinks while another grows. A single position and
    // delta cannot describe two shifts, so a reset is expected.
    QTest::newRow("a stay moves to another day")
        << base
        << QStringList{"a:2027-01-05", "b:2027-01-04", "d:2027-01-04", "e:2027-01-02", "c:2027-01-02",
                       "f:2027-01-01"}
        << QStringList{"2027-01-04", "2027-01-02"} << false << 0 << 0 << QString();
    // The same day is listed twice and must still give one range.
    QTest::newRow("the first row of the list changes")
        << base
        << QStringList{"a:2027-01-05:x", "b:2027-01-04", "c:2027-01-04", "d:2027-01-04", "e:2027-01-02",
                       "f:2027-01-01"}
        << QStringList{"2027-01-05", "2027-01-05"} << true << 0 << 0 << QStringLiteral("0-0");
    QTest::newRow("a day read again that no row has") << base << base << QStringList{"2027-02-01"} << true << 0 << 0
                                                      << QString();
    QTest::newRow("rows outside the days read again differ")
        << base << QStringList{"a:2027-01-05", "b:2027-01-04", "c:2027-01-04", "d:2027-01-04", "f:2027-01-01"}
        << QStringList{"2027-01-05"} << false << 0 << 0 << QString();
    // One row becomes two, a net gain of one. Inserting at 3 gives a, b, c, blank, d, e, f, and
    // refreshing 1-4 then writes b, x, y, d over the middle.
    QTest::newRow("one stay replaced by two")
        << base
        << QStringList{"a:2027-01-05", "b:2027-01-04", "x:2027-01-04", "y:2027-01-04", "d:2027-01-04",
                       "e:2027-01-02", "f:2027-01-01"}
        << QStringList{"2027-01-04"} << true << 3 << 1 << QStringLiteral("1-4");
}

void SortedRowsPatchTest::plan()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, days);
    QFETCH(bool, inPlace);
    QFETCH(int, at);
    QFETCH(int, delta);
    QFETCH(QString, changed);

    const QList<Row> oldRows = rows(before);
    const QList<Row> newRows = rows(after);
    // The key is returned by reference into the row, which the explicit return type makes
    // possible; without it the lambda would return a copy of the string.
    const SortedRowsPatch::Plan plan =
        SortedRowsPatch::plan(oldRows, newRows, days, [](const Row& row) -> const QString& { return row.day; });
    QCOMPARE(plan.inPlace, inPlace);
    if (!inPlace)
        return;
    QCOMPARE(plan.at, at);
    QCOMPARE(plan.delta, delta);
    QStringList ranges;
    for (const auto& [first, last] : plan.changed)
        ranges << QStringLiteral("%1-%2").arg(first).arg(last);
    QCOMPARE(ranges.join(u','), changed);

    // The row signals turn the old ids into the new ones; every row whose data differs is marked.
    QStringList shown = ids(oldRows);
    // The length has to change before the ranges are applied, because they index the new list.
    // Inserted rows start blank, so one that no range covers makes the id comparison fail. With a
    // delta of 0 the other branch removes nothing.
    if (plan.delta > 0) {
        for (int i = 0; i < plan.delta; ++i)
            shown.insert(plan.at + i, QString());
    } else {
        shown.remove(plan.at, -plan.delta);
    }
    for (const auto& [first, last] : plan.changed) {
        for (int row = first; row <= last; ++row)
            shown[row] = newRows.at(row).id;
    }
    QCOMPARE(shown, ids(newRows));
    for (int row = 0; row < newRows.size(); ++row) {
        // Both ends of a range are inclusive.
        const bool marked = std::any_of(plan.changed.cbegin(), plan.changed.cend(),
                                        [row](const auto& range) { return row >= range.first && row <= range.second; });
        if (!marked) {
            // Looked up by id, not by position, since rows below an insertion or removal have
            // moved: with a stay added on a new day, e goes from index 4 to 5. An unmarked row
            // must have existed before and carry the same value, or a view would go on showing
            // stale data.
            const int old = ids(oldRows).indexOf(newRows.at(row).id);
            QVERIFY(old >= 0);
            QCOMPARE(oldRows.at(old).value, newRows.at(row).value);
        }
    }
}

TAVELO_TEST(SortedRowsPatchTest)
#include "SortedRowsPatchTest.moc"
